// The search-path methods of the Risk component: names of environments, data sets and program
// files along the search path, one file or member found or resolved, the search path read and
// replaced, model and package names registered in the environment, and the debug settings.
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

#include "components/risk_bodies.h"
#include "components/risk_component.h"
#include "components/search_lists.h"
#include "engine/environment_routines.h"
#include "engine/file_naming.h"
#include "engine/rskcon.h"
#include "engine/search_path.h"
#include "envstore/search_paths.h"
#include "host/library.h"
#include "host/lists.h"

namespace qor {

namespace {

// The first letter of a text upper-cased; blank when the text is empty.
char first_upper(const std::string& text) {
  return text.empty() ? ' ' : static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
}

// Upper-cases a request argument in place (the client gets it back so).
void upper_in_place(std::string* text, bool first_only) {
  for (std::size_t i = 0; i < text->size() && (!first_only || i == 0); ++i)
    (*text)[i] = static_cast<char>(std::toupper(static_cast<unsigned char>((*text)[i])));
}

std::string libref_text(const char* libref) { return rsk_strip(std::string(libref, 8)); }

const std::string* files_in_search(rskdox_state* s, CLSCALL* c, int* length) {
  initMethod(s, length);
  upper_in_place(&c->args[0].text, true);
  char letter = first_upper(c->args[0].text);
  const std::string& sample = c->args.size() > 1 ? c->args[1].text : std::string();
  int rc = 0;
  switch (letter) {
    case ' ':
    case 'E':
      rc = get_risk_env(s->con, s->request,
                        !sample.empty() && (sample[0] == 'S' || sample[0] == 's'));
      break;
    case 'D':
      rc = get_qor_obj(s->con, "DATA    ", s->request);
      break;
    case 'S':
      rc = get_file_by_extension(s->con, "QOR     ", s->request);
      break;
    default:
      break;
  }
  if (rc != 0) rsk_fail(s, "%1zThe file was not found on the search paths: check its name, or add its directory with SetSearchPaths.");
  return rsk_answer(s, s->request_id, length);
}

// Kind 4 for a model ("M" in either case), else 6.
const std::string* add_model(rskdox_state* s, CLSCALL* c, int* length) {
  initMethod(s, length);
  Counted name(rsk_strip(c->args[0].text));
  Counted description(c->args[1].text);
  upper_in_place(&c->args[2].text, false);
  int kind = first_upper(c->args[2].text) == 'M' ? 4 : 6;
  RSKOBJF* object = nullptr;
  if (rssofid(s->con, &object, &name, &description, kind) != 0) s->status = 1;
  return rsk_answer(s, 0, length);
}

const std::string* add_package_symbol(rskdox_state* s, CLSCALL* c, int* length) {
  initMethod(s, length);
  Counted name(rsk_strip(c->args[0].text));
  upper_in_place(&c->args[1].text, false);
  std::string type = rsk_strip(c->args[1].text);
  Counted description(c->args[2].text);
  int kind = type == "RISK31" ? 32 : type == "FUNDCL" ? 2 : 33;
  RSKOBJF* object = nullptr;
  if (rssofid(s->con, &object, &name, &description, kind) != 0)
    rsk_fail(s, "%1zCannot add package %*s to symbol table.", static_cast<int>(name.length),
             name.text);
  return rsk_answer(s, 0, length);
}

const std::string* library_member(rskdox_state* s, CLSCALL* c, int* length) {
  initMethod(s, length);
  Counted name(rsk_strip(c->args[0].text));
  bool write = first_upper(c->args[1].text) == 'W';
  char libref[8];
  std::memset(libref, ' ', sizeof libref);
  MEMBERNAME member{};
  char path[kPathRoom] = {};
  int rc = write ? rskpthw(s->con, &name, "DATASET ", libref, &member, path, 0)
                 : rskpthg(s->con, &name, "DATASET ", 1, libref, &member, path, 0);
  std::string lib = libref_text(libref);
  if (rc != 0 || lib.empty()) {
    rsk_fail(s, "%1zCannot find data set %*s", static_cast<int>(name.length), name.text);
    return rsk_answer(s, 0, length);
  }
  std::string mem =
      rsk_strip(std::string(member.text, static_cast<std::size_t>(std::max<int>(0, member.len))));
  // An insertion into a list it holds cannot fail.
  (void)slinsc(s->request, lib.data(), static_cast<int>(lib.size()), "LIBNAME", 7, kSlAppend);
  (void)slinsc(s->request, mem.data(), static_cast<int>(mem.size()), "MEMNAME", 7, kSlAppend);
  return rsk_answer(s, s->request_id, length);
}

const std::string* search_paths(rskdox_state* s, CLSCALL*, int* length) {
  initMethod(s, length);
  for (RSKPTH* p = search_path_head(s->con); p; p = p->next) {
    std::string lib = libref_text(p->libref);
    if (slinsc(s->request, p->directory.text, p->directory.length, lib.data(),
               static_cast<int>(lib.size()), kSlAppend) != 0) {
      uninitMethod(s);
      return nullptr;
    }
  }
  return rsk_answer(s, s->request_id, length);
}

// The directory of a member found: the directory part of its physical path, or the
// library's own path when the name was given as library.member.
std::string member_directory(const char* libref, const std::string& path) {
  if (path.find('/') != std::string::npos) {
    const char* dir = nullptr;
    int n = 0;
    zchopst(path.data(), static_cast<int>(path.size()), &dir, &n, nullptr, nullptr, nullptr,
            nullptr);
    std::string d(dir ? dir : "", static_cast<std::size_t>(dir ? n : 0));
    if (d.size() > 1 && d.back() == '/') d.pop_back();
    return d;
  }
  const char* lib_path = nullptr;
  int n = 0;
  if (zlib2ph(libref, &lib_path, &n) != 0 || !lib_path) return "";
  return std::string(lib_path, static_cast<std::size_t>(n));
}

// A plain file's failure names the member type "FILE    ", as no member type is chosen for it.
const std::string* search_path(rskdox_state* s, CLSCALL* c, int* length) {
  initMethod(s, length);
  Counted name(rsk_strip(c->args[0].text));
  char letter = first_upper(c->args.size() > 1 ? c->args[1].text : std::string());
  const char* type = letter == ' ' || letter == 'E' ? "CATALOG "
                     : letter == 'D'                ? "DATASET "
                                                    : "FILE    ";
  std::string directory, lib;
  bool found = false;
  if (letter == ' ' || letter == 'E' || letter == 'D') {
    char libref[8];
    std::memset(libref, ' ', sizeof libref);
    char path[kPathRoom] = {};
    if (rskpthg(s->con, &name, type, 1, libref, nullptr, path, 0) == 0) {
      lib = libref_text(libref);
      directory = member_directory(libref, path);
      found = true;
    }
  } else if (RSKPTH* entry = rskpthz(s->con, &name, nullptr)) {
    directory.assign(entry->directory.text, entry->directory.length);
    lib = libref_text(entry->libref);
    found = true;
  }
  if (!found) {
    rsk_fail(s, "%1zCannot find %8b name %*s.", type, static_cast<int>(name.length), name.text);
    return rsk_answer(s, 0, length);
  }
  // An insertion into a list it holds cannot fail.
  (void)slinsc(s->request, directory.data(), static_cast<int>(directory.size()), "PATH", 4,
               kSlAppend);
  (void)slinsc(s->request, lib.data(), static_cast<int>(lib.size()), "LIBNAME", 7, kSlAppend);
  return rsk_answer(s, s->request_id, length);
}

// The debug settings in the order the request names them: each value truncated toward zero.
const std::string* set_debug_options(rskdox_state* s, CLSCALL* c, int* length) {
  initMethod(s, length);
  if (rsk_read_request(s, c->args[0]) != 0) return rsk_answer(s, 0, length);
  RSKCON* con = s->con;
  struct Setting {
    const char* name;
    int* word;
  };
  const Setting settings[] = {{"DEBUG", &con->debug},
                              {"DEBUGD", &con->debug_detailed},
                              {"DEBUGA", &con->debug_analysis},
                              {"DEBUGC", &con->debug_codegen},
                              {"DEBUGF", &con->debug_files},
                              {"DEBUGG", &con->debug_groups},
                              {"DEBUGM", &con->debug_memory},
                              {"DEBUGO", &con->debug_output},
                              {"DEBUGP", &con->debug_project},
                              {"DEBUGR", &con->debug_resolution},
                              {"DEBUGX", &con->debug_execution},
                              {"DEBUGAF", &con->debug_af},
                              {"DEBUGE", &con->debug_environment},
                              {"DEBUGT", &con->debug_instruments},
                              {"DEBUGV", &con->debug_vardefs},
                              {"TIMER", &con->timer}};
  for (const Setting& setting : settings) {
    double value = 0;
    if (slgnd(s->request, setting.name, -1, &value, 0) != 0 || !std::isfinite(value)) {
      rsk_fail(s, setting.word == &con->debug ? "%1zCannot get debug options"
                                              : "%1zCannot get debugd options");
      return rsk_answer(s, 0, length);
    }
    *setting.word = static_cast<int>(std::trunc(value));
  }
  return rsk_answer(s, s->request_id, length);
}

// Every item is tried: the directories that could be added stay on the path even when
// another is refused, but only a wholly good path is saved in the profile.
const std::string* set_search_paths(rskdox_state* s, CLSCALL* c, int* length) {
  initMethod(s, length);
  if (rsk_read_request(s, c->args[0]) != 0) return rsk_answer(s, 0, length);
  int count = slnitm(s->request);
  if (count <= 0) {
    rsk_fail(s, "%1zAt least one search path must be specified.");
    return rsk_answer(s, 0, length);
  }
  // The path is kept for later sessions in the user profile: without one it is refused and
  // the path stays as it was.
  if (xhlqusr() != 0) {
    rsk_fail_message(s, kSlxmlMessageSet, kRiskNoProfile, {});
    return rsk_answer(s, 0, length);
  }
  RSKCON* con = s->con;
  rskpthf(con);
  int errors = 0;
  for (int i = 1; i <= count; ++i) {
    char directory[kPathRoom];
    int n = 0;
    if (slitmc(s->request, i, directory, sizeof directory, &n) != 0 || n < 0 ||
        n >= static_cast<int>(sizeof directory)) {
      ++errors;
      continue;
    }
    if (rskpthd(con, directory, n, 1, nullptr) != 0) ++errors;
  }
  (void)keep_working_directory(con);  // reported by rskpthd when it cannot be added
  if (errors) {
    rsk_fail(s, "%1zThe search paths could not all be added: every directory must exist and be readable.");
  } else {
    if (rsspths(con) != 0) rsk_fail_message(s, kSlxmlMessageSet, kRiskProfileNotSaved, {});
    // The environments to offer: a library that cannot be listed is left out of the list.
    (void)rssenla(con);
  }
  return rsk_answer(s, 0, length);
}

}  // namespace

RskBody risk_search_body(int slot) {
  switch (slot) {
    case 6:
      return &files_in_search;
    case 10:
      return &add_model;
    case 11:
      return &add_package_symbol;
    case 25:
      return &library_member;
    case 26:
      return &search_paths;
    case 27:
      return &search_path;
    case 28:
      return &set_debug_options;
    case 32:
      return &set_search_paths;
    default:
      return nullptr;
  }
}

}  // namespace qor

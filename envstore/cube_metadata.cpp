// Metadata registration of cube outputs on a host without a metadata repository: every
// service logs, as a note, what it would register, rename or remove (names quoted as the
// repository's queries take them) and reports success; the directory lookup finds nothing
// registered. The library check and the information-map keys do their whole work.
#include "envstore/cube_metadata.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/options.h"
#include "engine/projects.h"
#include "engine/rskcon.h"
#include "records/object_record.h"
#include "host/dataset.h"
#include "host/library.h"
#include "host/log.h"
#include "host/options.h"
#include "results/generated_views.h"
#include "results/output_objects.h"

namespace qor {
namespace {

constexpr int kCubeNameLimit = 41;  // libref.member as the registration program takes it
constexpr int kFrontEndMode = 1;
constexpr char kDirectoryPrefix[] = "A0000001.";

std::string trimmed(const char* text, int length) {
  std::string s(text ? text : "", text ? static_cast<std::size_t>(std::max(length, 0)) : 0);
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

std::string libref_text(const char* libref) { return trimmed(libref, 8); }

std::string directory_of(const RSKOUT* output) {
  return trimmed(output->path.text, output->path.length);
}

// The FIRST value of a registration call: 2 or 1 for the first call of the run context
// (2 for the front end), 0 for every later one.
int first_call(RSKCON* con) {
  if (con->registration_started) return 0;
  con->registration_started = 1;
  return con->mode == kFrontEndMode ? 2 : 1;
}

// The cube members of a library, each quoted, separated by blanks; empty when it has none.
std::string cube_members(const std::string& libref) {
  XDMEMBER* members = nullptr;
  int count = 0;
  std::string padded = (libref + "        ").substr(0, 8);
  if (xdname2(padded.c_str(), "HCUB    ", &members, &count) != 0) return "";
  std::string list;
  for (int i = 0; i < count; ++i) {
    if (!list.empty()) list += ' ';
    list += repository_literal(libref + "." + members[i].name);
  }
  xdnamcl(members);
  return list;
}

// The text of an option name record, or its default when empty.
std::string setting(const NameHead& value, const char* fallback) {
  return value.length > 0 && value.text ? std::string(value.text, value.length) : fallback;
}

// A host option's text; empty when the host has no such option.
std::string host_option(const char* name) {
  char text[1025] = {};
  return xoptcgt(name, text, sizeof text) == 0 ? std::string(text) : std::string();
}

// The option record whose OLAP settings the information map takes: the running project's,
// else the context's current one.
const OptionRecord* settings_of(RSKCON* con) {
  if (con->exec_project_name && con->exec_project_name->length > 0)
    if (RSKOBJF* object = rskprj(con, con->exec_project_name))
      if (object->record) return &static_cast<RSKPRJ*>(object->record)->options;
  return con->options ? &con->options->records[1] : nullptr;
}

bool copy_out(const std::string& text, char* buffer, int room) {
  if (!buffer || room <= 0 || static_cast<int>(text.size()) >= room) return false;
  std::memcpy(buffer, text.data(), text.size());
  buffer[text.size()] = '\0';
  return true;
}

}  // namespace

void set_cube_registration(RSKCON* con, bool on) { con->outputs_registered = on ? 1 : 0; }
bool cube_registration(const RSKCON* con) { return con->outputs_registered != 0; }

std::string repository_literal(const std::string& name) {
  std::string out = "'";
  for (char c : name) {
    if (c == '\'') out += '\'';
    out += c;
  }
  return out + "'";
}

std::string repository_name_query(const std::string& name) {
  return "OBJNAME=" + repository_literal(name);
}

std::string repository_directory_query(const std::string& identifier) {
  return "ID=" + repository_literal(kDirectoryPrefix + identifier);
}

int rssrmbs(RSKCON* con, RSKOUT* output) {
  if (!cube_registration(con)) return 0;
  if (!output) {
    xpmlog(598, 3297, first_call(con));
    return 0;
  }
  std::string lib = libref_text(output->libref);
  std::string cubes = cube_members(lib);
  if (cubes.empty()) return 0;  // a library without cubes is not registered
  int first = first_call(con);
  xpmlog(598, 3290, cubes.c_str(), repository_literal(lib).c_str(),
         repository_literal(directory_of(output)).c_str(), first);
  return 0;
}

int rssrmbt(RSKCON* con, const char* libref, const char* member, int member_length) {
  std::string lib = libref_text(libref);
  std::string cube = lib + "." + trimmed(member, member_length);
  if (static_cast<int>(cube.size()) > kCubeNameLimit) {
    xpmlog(598, 3296, static_cast<int>(cube.size()), cube.c_str(), kCubeNameLimit);
    return 1;
  }
  if (!cube_registration(con)) return 0;
  xpmlog(598, 3291, repository_literal(cube).c_str(), first_call(con));
  return 0;
}

int rssrmbr(RSKCON* con, RSKOUT* output) {
  if (!cube_registration(con) || !output) return 0;
  if (!con->registration_started) rssrmbs(con, nullptr);
  xpmlog(598, 3292, repository_literal(libref_text(output->libref)).c_str(),
         repository_literal(directory_of(output)).c_str());
  return 0;
}

int rssrmbx(RSKCON*, const char* libref) {
  std::string padded = (libref_text(libref) + "        ").substr(0, 8);
  if (xdfxst2(padded.c_str(), "CNTAINER", 8, "DATA    ") != 0 ||
      xdfxst2(padded.c_str(), "MRRGSTRY", 8, "DATA    ") != 0)
    return 0;
  XOOPENREQ request{};
  std::memcpy(request.libref, padded.data(), 8);
  std::memcpy(request.member, "MRRGSTRY", 8);
  request.member_length = 8;
  std::memcpy(request.memtype, "DATA    ", 8);
  request.mode = kXoModeInput;
  XODS* handle = nullptr;
  if (xoopen(&handle, &request) != 0 || !handle) return 0;
  std::int64_t observations = 0;
  int rc = xoinfo(handle, kXoInfoObservations, &observations);
  (void)xoclose(handle, 0);  // only read: nothing to keep
  return rc == 0 && observations > 0 ? 1 : 0;
}

int rssrmbm(RSKCON* con, RSKOUT* output) {
  if (!cube_registration(con) || !output) return 0;
  xpmlog(598, 3293, repository_name_query(libref_text(output->libref)).c_str(),
         repository_literal(directory_of(output)).c_str());
  return 0;
}

int rssrmbz(RSKCON* con, const char* path, int path_length) {
  if (!cube_registration(con)) return 0;
  char name[61];
  if (isDirInGQTManager(con, path, path_length, name) == 1)
    return deleteReposRegister(con, name, static_cast<int>(std::strlen(name)));
  return 0;
}

int rssrmbd(RSKCON* con, RSKOUT* output) {
  if (!cube_registration(con) || !output) return 0;
  std::string lib = libref_text(output->libref);
  return deleteReposRegister(con, lib.data(), static_cast<int>(lib.size()));
}

int rssrmbc(RSKCON* con, const char* text, int length) {
  if (!cube_registration(con)) return 0;
  xpmlog(598, 3295, repository_literal(trimmed(text, length)).c_str());
  return 0;
}

int isDirInGQTManager(RSKCON*, const char*, int, char name[61]) {
  if (name) name[0] = '\0';
  return 0;
}

int deleteReposRegister(RSKCON* con, const char* name, int length) {
  if (!cube_registration(con)) return 0;
  xpmlog(598, 3294, repository_name_query(trimmed(name, length)).c_str());
  return 0;
}

void create_information_map() {}

int create_im_publish_info(RSKCON* con, char* text, int text_room, char* name, int name_room,
                           int n) {
  std::string project = con->exec_project_name
                            ? trimmed(con->exec_project_name->text, con->exec_project_name->length)
                            : std::string();
  std::string map = project + "_" + std::to_string(n);
  const OptionRecord* o = settings_of(con);
  static const RSKNAME kNone{};
  struct Key {
    const char* key;
    std::string value;
  } keys[] = {
      {"OLAP_IM_NAME", map},
      {"OLAP_CUBE", map},
      {"OLAP_IM_DESCRIPTION", map},
      {"OLAP_HOST", setting(o ? o->olap_host : kNone, "QORMain")},
      {"OLAP_SCHEMA", setting(o ? o->olap_schema : kNone, "QORMain - Olap Schema")},
      {"OLAP_IM_FOLDER", o && o->im_folder.length > 0 && o->im_folder.text
                             ? std::string(o->im_folder.text, o->im_folder.length)
                             : std::string("VTQ Tree")},
      {"KVL_HOST", host_option("METASERVER")},
      {"KVL_REPOSITORY", host_option("METAREPOSITORY")},
      {"KVL_DOMAIN", setting(o ? o->auth_domain : kNone, "DefaultAuth")},
      {"KVL_PORT", host_option("METAPORT")},
      {"KVL_USER", host_option("METAUSER")},
  };
  std::string keys_text;
  for (const Key& k : keys) {
    // A line break inside a value would start a key of its own.
    if (k.value.find_first_of("\r\n") != std::string::npos) {
      xpmlog(598, 3299, k.key, static_cast<int>(map.size()), map.c_str());
      return 1;
    }
    if (!keys_text.empty()) keys_text += '\n';
    keys_text += std::string(k.key) + "=" + k.value;
  }
  if (static_cast<int>(map.size()) >= name_room ||
      static_cast<int>(keys_text.size()) >= text_room || !name || !text) {
    xpmlog(598, 3298, static_cast<int>(map.size()), map.c_str());
    return 1;
  }
  copy_out(map, name, name_room);
  copy_out(keys_text, text, text_room);
  return 0;
}

}  // namespace qor

// The statements that handle the environment as a whole: ENVIRONMENT (open, create, save,
// save as), SETPATH, SETOPTIONS, IMPORT, CONVERT and USE, with the access code that
// definition statements ask for and the option list reader that SETOPTIONS shares with
// projects.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

#include "engine/code_tables.h"
#include "engine/environment_routines.h"
#include "engine/option_rows.h"
#include "engine/options.h"
#include "engine/rskcon.h"
#include "engine/search_path.h"
#include "engine/variables.h"
#include "records/env_record.h"
#include "envstore/env_import.h"
#include "envstore/env_save.h"
#include "envstore/environment.h"
#include "envstore/object_catalog.h"
#include "envstore/object_kinds.h"
#include "envstore/option_lists.h"
#include "envstore/search_paths.h"
#include "host/log.h"
#include "host/missing.h"
#include "statements/statement_slots.h"
#include "statements/statements.h"

namespace qor {

namespace stmt {

std::string first_text(const RSKSTMT* s, int n) {
  const RSKSLOT* slot = given(s, n);
  if (!slot) return {};
  if (slot->list_kind == kPsListTexts) {
    const char* t = rsknext(&slot->list, nullptr);
    return t ? std::string(t) : std::string();
  }
  if (slot->value_kind == kPsText && slot->value.text) return slot->value.text;
  if (slot->value_kind == kPsName && slot->value.name.text)
    return std::string(slot->value.name.text, static_cast<std::size_t>(slot->value.name.length));
  return {};
}

std::string rtrim(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace stmt

using stmt::given;
using stmt::name_of;

namespace {

constexpr const char* kHiddenPath = "<System-specific pathname>";

// ENVIRONMENT slots and flags.
constexpr int kEnvNew = 1, kEnvDesc = 2, kEnvInherit = 3, kEnvOpen = 4, kEnvInclude = 5,
              kEnvSaveAs = 6, kEnvOutpath = 8, kEnvIdLength = 9;
constexpr int kFlagAutosave = 1, kFlagNoAutosave = 2, kFlagSample = 3, kFlagNoSample = 4;

// The bytes used by a text list, and its buffer.
const char* list_text(const RSKSTMT* s, int n, int* length) {
  const RSKSLOT* slot = given(s, n);
  *length = slot && slot->list_kind == kPsListTexts ? slot->list.used : 0;
  return *length > 0 ? static_cast<const char*>(slot->list.buffer) : nullptr;
}

// The name and path of the environment that a successful open or save reports.
void report_environment(RSKCON* con) {
  const RSKENV* env = con->second_environment ? con->second_environment : con->environment;
  if (!env) return;
  std::string path = env->file ? env->file : "";
  if (con->generic || con->env_state.hide_paths) path = kHiddenPath;
  xpmlog(670, 1019, static_cast<int>(env->key_length), env->key, path.c_str());
}

int open_environment(RSKCON* con, RSKSTMT* s) {
  bool create = given(s, kEnvNew) != nullptr;
  std::string name = stmt::first_text(s, create ? kEnvNew : kEnvOpen);
  if (name.empty()) {
    xpmlog(670, 1013);
    (void)rssenvt(con);  // one that cannot be made has asked the step to end
    return 1;
  }
  const RSKSLOT* id = given(s, kEnvIdLength);
  con->instrument_id_length = id ? static_cast<int>(std::trunc(id->value.number)) : 0;

  NameHead env_name = name_of(name);
  std::string description;
  if (const RSKSLOT* d = given(s, kEnvDesc); d && d->value.name.text)
    description.assign(d->value.name.text, static_cast<std::size_t>(d->value.name.length));
  NameHead desc = name_of(description);
  std::string outpath = stmt::first_text(s, kEnvOutpath);
  NameHead out = name_of(outpath);
  int inherit_length = 0, include_length = 0;
  const char* inherit = list_text(s, kEnvInherit, &inherit_length);
  const char* include = list_text(s, kEnvInclude, &include_length);
  take_stored_refusal();  // a refusal noted before this open is not this open's
  int rc = rssenvl(con, &env_name, &desc, inherit, inherit_length, include, include_length, 0,
                   create ? 1 : 0, outpath.empty() ? nullptr : &out);
  if (rc != 0) {
    // One stored by another process at this moment was named with the advice to try again.
    if (!take_stored_refusal() || create)
      xpmlog(670, create ? 1015 : 1014, static_cast<int>(name.size()), name.c_str());
    return 1;
  }
  if (rskflag(s, kFlagAutosave) || rskflag(s, kFlagNoAutosave)) {
    // The setting lasts only when it is set and stored; one that is not fails the statement.
    if (rskopts(con, rskcdoc(con, "AUTOSAVE", 8), &con->options->records[1],
                rskflag(s, kFlagAutosave) ? 1 : 0, missing_value(), nullptr, 0) != kOptionSet ||
        rssopta(con) != 0)
      return 1;
  }
  if ((rskflag(s, kFlagSample) || rskflag(s, kFlagNoSample)) && con->environment) {
    const RSKENV* env = con->environment;
    if (rssensm(con, env->libref, env->catalog, env->catalog_length, nullptr,
                rskflag(s, kFlagSample) ? 1 : 0) != 0) {
      std::string libref(env->libref, strnlen(env->libref, 8));
      libref.erase(libref.find_last_not_of(' ') + 1);
      xpmlog(598, 9754, (libref + "." + std::string(env->catalog, env->catalog_length)).c_str());
      return 1;
    }
  }
  report_environment(con);
  return 0;
}

int save_environment(RSKCON* con, RSKSTMT* s) {
  // After a save refused because another process saved first, a SAVE AS still saves the
  // step's changes under another name; any other failure keeps the step from saving.
  bool save_as = given(s, kEnvSaveAs) != nullptr;
  if (con->statement_failed && !(save_as && con->statement_failed == kSaveRefusedStale)) {
    xpmlog(670, 1016);
    return 0;
  }
  if (!con->environment) {
    xebug("ENVIRONMENT statement but current_env==NULL.");
    return 1;
  }
  int rc = 0;
  if (save_as) {
    std::string name = stmt::first_text(s, kEnvSaveAs);
    if (name.empty()) {
      xpmlog(670, 1013);
      return 1;
    }
    NameHead target = name_of(name);
    std::string outpath = stmt::first_text(s, kEnvOutpath);
    NameHead out = name_of(outpath);
    rc = rssensa(con, &target, outpath.empty() ? nullptr : &out);
    if (rc != 0) xpmlog(670, 1017, static_cast<int>(name.size()), name.c_str());
  } else {
    rc = rssenva(con);
    if (rc != 0) xpmlog(670, 1018);
  }
  if (rc == 0) report_environment(con);
  return rc;
}

}  // namespace

int get_security_access(RSKCON* con, const RSKSTMT* s, bool access_options) {
  int code = 0;
  if (access_options && rskflag(s, 2)) {
    code = rskflag(s, 3) ? 0x300 : 0x200;
    static const int kBits[][2] = {{4, 0x80}, {5, 0x40},  {6, 0x20},  {7, 0x10},
                                   {16, 0x08}, {17, 0x04}, {18, 0x02}, {19, 0x01}};
    for (const auto& b : kBits)
      if (rskflag(s, b[0])) code += b[1];
  }
  if (con->guest) code |= 0x07;
  return code;
}

// The option codes of SIMADJUST and COMPDURATION.
constexpr int kOptionSimadjust = 112, kOptionCompduration = 273, kOptionPosneg = 253,
              kOptionFmttime = 246;

namespace {

bool session_option(int code) {
  switch (code) {
#define QOR_SESSION_CODE(code, kind, keyword, label, storage, field) case code:
    QOR_SYSTEM_OPTIONS(QOR_SESSION_CODE)
#undef QOR_SESSION_CODE
    return true;
    default:
      return false;
  }
}

int read_options(RSKCON* con, RSKSTMT* s, OptionRecord* options, const RSKNAME* project);

}  // namespace

int get_options(RSKCON* con, RSKSTMT* s, OptionRecord* options) {
  return read_options(con, s, options, nullptr);
}

int get_project_options(RSKCON* con, RSKSTMT* s, OptionRecord* options, const RSKNAME& project) {
  return read_options(con, s, options, &project);
}

namespace {

int read_options(RSKCON* con, RSKSTMT* s, OptionRecord* options, const RSKNAME* project) {
  RSKSLOT* names = rskslot(s, 20);
  const RSKSLOT* kinds = rskslot(s, 21);
  const RSKSLOT* numbers = rskslot(s, 22);
  const RSKSLOT* texts = rskslot(s, 23);
  if (!names || !names->given || names->list_kind != kPsListTexts || !kinds) return kOptionSet;
  int result = kOptionSet;
  const double* kind_values = static_cast<const double*>(kinds->list.buffer);
  const double* number_values =
      numbers && numbers->list.buffer ? static_cast<const double*>(numbers->list.buffer) : nullptr;
  int next_number = 0;
  const char* next_text = nullptr;
  int index = 0;
  for (char* word = const_cast<char*>(rsknext(&names->list, nullptr)); word;
       word = const_cast<char*>(rsknext(&names->list, word)), ++index) {
    int length = static_cast<int>(std::strlen(word));
    for (int i = 0; i < length; ++i)
      word[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[i])));
    double kind = index < kinds->list.used ? kind_values[index] : 0;
    long setting = 0;
    double number = missing_value();
    const char* text = nullptr;
    int text_length = 0;
    const char* key = word;
    int key_length = length;
    auto take_number = [&] {
      if (number_values && numbers && next_number < numbers->list.used)
        return number_values[next_number++];
      return missing_value();
    };
    if (kind == 1) {
      number = take_number();
    } else if (kind == 2) {
      double v = take_number();
      setting = is_missing(v) ? 0 : static_cast<long>(std::trunc(v));
    } else if (kind == 3) {
      if (length > 2 && word[0] == 'N' && word[1] == 'O') {
        key += 2;
        key_length -= 2;
        setting = 0;
      } else {
        setting = 1;
      }
    } else if (kind == 4) {
      next_text = texts && texts->list_kind == kPsListTexts ? rsknext(&texts->list, next_text)
                                                            : nullptr;
      text = next_text;
      text_length = text ? static_cast<int>(std::strlen(text)) : 0;
    } else {
      xebug("get_options: invalid type value %g.", kind);
      result = kOptionRefused;
      continue;
    }
    int code = rskcdoc(con, key, key_length);
    if (code == 9) {
      xpmlog(670, 1152, length, word);
      result = kOptionRefused;
      continue;
    }
    // Options that no step of a run reads are kept as given (they are saved and printed) and
    // the user is told, when one is set, that it changes nothing.
    struct UnreadOption {
      int code;
      int message;
    };
    static constexpr UnreadOption kUnread[] = {{kOptionSimadjust, 3661},
                                               {kOptionCompduration, 3662},
                                               {kOptionPosneg, 3669},
                                               {kOptionFmttime, 3673}};
    for (const UnreadOption& u : kUnread)
      if (code == u.code && (setting != 0 || text_length > 0)) xpmlog(670, u.message);
    if (project && session_option(code))
      xpmlog(670, 3667, length, word, project->length, project->text);
    // Numbers are clamped, flags and texts set; an option the setter refuses (a format that
    // does not parse, an ARCHIVE= that is no directory) is reported by it and keeps its value,
    // and the others are still set.
    if (rskopts(con, code, options, setting, number, text, text_length) != kOptionSet)
      result = kOptionRefused;
  }
  return result;
}

}  // namespace

int environment_stmt(RSKCON* con, RSKSTMT* s) {
  con->statement_access = get_security_access(con, s, false);
  if (given(s, kEnvNew) || given(s, kEnvOpen)) return open_environment(con, s);
  return save_environment(con, s);
}

int setpath_stmt(RSKCON* con, RSKSTMT* s) {
  const RSKSLOT* marks = rskslot(s, 2);
  const double* mark_values =
      marks && marks->list.buffer ? static_cast<const double*>(marks->list.buffer) : nullptr;
  int worst = 0;
  int index = 0;
  const RSKSLOT* paths = given(s, 1);
  if (paths && paths->list_kind == kPsListTexts) {
    for (const char* t = rsknext(&paths->list, nullptr); t;
         t = rsknext(&paths->list, t), ++index) {
      std::string path = stmt::rtrim(t);
      int mark = mark_values && index < marks->list.used ? static_cast<int>(mark_values[index]) : 1;
      std::error_code ec;
      if (path.empty() || !std::filesystem::exists(path, ec)) {
        xpmlog(670, 1035, path.c_str());
        continue;
      }
      int length = static_cast<int>(path.size());
      if (mark == 2) {
        if (int rc = rskpthr(con, path.c_str(), length); rc != 0) {
          xpmlog(670, 1176, path.c_str());
          worst = std::max(worst, rc);
        }
      } else if (int rc = rskpthd(con, path.c_str(), length, mark == 0 ? 0 : 1, nullptr);
                 rc != 0) {
        xpmlog(670, 1036, path.c_str());
        worst = std::max(worst, rc);
      }
    }
  }
  if (rskflag(s, 1)) {
    if (worst != 0) {
      xpmlog(670, 1177);
    } else if (rsspths(con) != 0) {
      xpmlog(670, 1178);
    }
  }
  return 0;
}

int setoptions_stmt(RSKCON* con, RSKSTMT* s) {
  // The options that were set last only when they are stored; a refused option or options
  // that are not stored fail the statement.
  int set = get_options(con, s, &con->options->records[1]);
  return rssopta(con) != 0 || set != kOptionSet ? 1 : 0;
}

int import_stmt(RSKCON* con, RSKSTMT* s) {
  std::string source = stmt::first_text(s, 31);
  xpmlog(670, 1060, static_cast<int>(source.size()), source.c_str());
  NameHead from = name_of(source);
  int rc = rssimp0(con, &from);
  if (rc == 0) {
    enum Service { Objects, Variables, Instruments, Reports, Models };
    struct Selection {
      int slot;
      Service service;
      int kind;
    };
    static const Selection kSelections[] = {
        {1, Objects, 37},  {2, Objects, 39},  {3, Variables, 0}, {4, Instruments, 0},
        {5, Objects, 9},   {6, Objects, 30},  {7, Objects, 34},  {8, Objects, 13},
        {9, Objects, 35},  {10, Objects, 36}, {11, Objects, 10}, {12, Objects, 38},
        {13, Reports, 0},  {14, Objects, 18}, {15, Objects, 24}, {16, Objects, 21},
        {17, Objects, 23}, {18, Models, 4},   {19, Models, 6}};
    for (const Selection& sel : kSelections) {
      const RSKSLOT* slot = given(s, sel.slot);
      if (!slot) continue;
      int all = slot->fill == 2 ? 1 : 0;
      const char* names = all ? nullptr : static_cast<const char*>(slot->list.buffer);
      int length = all ? 0 : slot->list.used;
      RSKTBL* table = nullptr;
      if (sel.service == Objects || sel.service == Models) {
        int position = object_table_of_kind(sel.kind);
        table = position >= 0 && con->current_catalogue ? catalogue_table(con, position) : nullptr;
      }
      int r = 0;
      switch (sel.service) {
        case Objects: r = rssimpo(con, all, names, length, 0, table, sel.kind); break;
        case Variables: r = rssimpv(con, all, names, length, 0); break;
        case Instruments: r = rssimpi(con, all, names, length, 0); break;
        case Reports: r = rssimpr(con, all, names, length, 0); break;
        case Models: r = rssimpm(con, all, names, length, 0, table, sel.kind); break;
      }
      rc = std::max(rc, r);
    }
  }
  rc = std::max(rc, rssimpx(con));
  if (rc == 0)
    xpmlog(670, 1061, static_cast<int>(source.size()), source.c_str());
  else
    xpmlog(670, 1062, static_cast<int>(source.size()), source.c_str());
  return rc;
}

// Conversion of a version-6 environment. A failed conversion, or a source that is not a
// version-6 environment, fails the statement (a failed statement keeps the environment from
// being saved); an empty name only warns.
int convert_stmt(RSKCON* con, RSKSTMT* s) {
  std::string from = stmt::first_text(s, 1), to = stmt::first_text(s, 2);
  if (from.empty()) {
    xpmlog(670, 1063, "FROMENV");
    return 0;
  }
  if (to.empty()) {
    xpmlog(670, 1063, "TOENV");
    return 0;
  }
  NameHead source = name_of(from), target = name_of(to);
  int rc = rssimpc(con, &source, &target);
  int f = static_cast<int>(from.size()), t = static_cast<int>(to.size());
  if (rc == 0) {
    xpmlog(670, 1065, f, from.c_str(), t, to.c_str());
    return 0;
  }
  if (rc == 1) {
    xpmlog(670, 1064, f, from.c_str(), t, to.c_str());
    return 1;
  }
  // -1: the source is not a version-6 environment; the conversion has said so.
  return 1;
}

int use_stmt(RSKCON* con, RSKSTMT* s) {
  int rc = 0;
  for (int slot : {1, 2}) {
    stmt::each_text(s, slot, [&](const char* text, int length) {
      NameHead name = name_of(text, length);
      if (RSKVAR* var = rskvar(con, &name))
        rc = rskvarm(con, var);
      else
        xpmlog(670, 1138, length, text);
    });
  }
  return rc;
}

}  // namespace qor

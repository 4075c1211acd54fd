// Saving environments. A save writes the work copy (or the current environment) into its
// target through a StagedSave: every file is written beside its target and the whole set is
// put in place at the end, the catalog last, so a failed or killed save leaves the target as
// it was. With option BACKSAVE the target's files are copied into its backup directory first;
// a failure moves the copies back, and after a successful save the backup holds the previous
// version.
#include "envstore/env_save.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <system_error>

#include "engine/audit.h"
#include "engine/environment_routines.h"
#include "engine/file_naming.h"
#include "engine/list_pool.h"
#include "engine/options.h"
#include "engine/output_routines.h"
#include "engine/portfolio_objects.h"
#include "engine/projects.h"
#include "engine/rskcon.h"
#include "engine/search_path.h"
#include "envstore/env_delete.h"
#include "envstore/env_files.h"
#include "envstore/env_transfer.h"
#include "envstore/environment.h"
#include "envstore/object_internal.h"
#include "envstore/object_kinds.h"
#include "envstore/object_catalog.h"
#include "envstore/output_lists.h"
#include "envstore/part_outputs.h"
#include "envstore/variable_lists.h"
#include "host/dates.h"
#include "host/generic.h"
#include "host/library.h"
#include "host/log.h"
#include "records/credit_config.h"
#include "results/output_objects.h"
#include "results/web_reports.h"

namespace qor {
namespace fs = std::filesystem;
namespace {

SavePart failing_part = SavePart::None;
// Set by a save refused because another process saved first; see take_stale_refusal.
thread_local bool stale_refusal = false;

bool backsave_on(const RSKCON* con) { return con->options && con->options->records[1].backsave; }

bool file_exists(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

bool directory_exists(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

std::string without_slash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string output_directory(const RSKENV* env) {
  return without_slash(text_of(&env->output_path));
}

NameHead head_of(const char* text, int length) {
  return NameHead{0, static_cast<std::uint16_t>(length), const_cast<char*>(text)};
}

// Makes sure a directory exists; false when it cannot be made.
bool ensure_directory(const std::string& path) {
  return directory_exists(path) || zmkdir(path.data(), static_cast<int>(path.size())) == 0;
}

// Calls visit for every object of a catalogue table that is bound to env.
template <class Visit>
void for_objects_of(RSKCON* con, int table, const RSKENV* env, Visit visit) {
  if (!con->current_catalogue) return;
  RSKTBL* t = catalogue_table(con, table);
  for (RSKSYM* s = t->buckets ? t->head : nullptr; s; s = s->list) {
    auto* object = static_cast<RSKOBJF*>(s->value);
    if (object && object->env == env) visit(object);
  }
}

// The member name under which a save stages target's catalog: a catalog member of its own
// beside the target, so that entries can be written into the staged copy before it commits.
std::string staged_catalog_name(const RSKENV* target) {
  return catalog_name(target).substr(0, 27) + "_SVNG";
}

// Stages the catalog of source over target's, with the data set and its index when source
// has both.
bool stage_catalog(StagedSave* staged, RSKENV* target, RSKENV* source) {
  std::string staged_file =
      member_file(directory_of(target), staged_catalog_name(target), "CATALOG ");
  if (save_part_fails(SavePart::Catalog) || staged_file.empty() ||
      !staged->file(source->file, target->file, kStagedCatalog, staged_file))
    return false;
  std::string from = directory_of(source), to = directory_of(target);
  std::string from_name = catalog_name(source), to_name = catalog_name(target);
  std::string data = member_file(from, from_name, "DATA    ");
  std::string index = member_file(from, from_name, "INDEX   ");
  if (!file_exists(data) || !file_exists(index)) return true;
  return staged->file(data, member_file(to, to_name, "DATA    ")) &&
         staged->file(index, member_file(to, to_name, "INDEX   "));
}

// What a save needs of a portfolio file: its two member names and its own directory.
struct PortfolioFileNames {
  std::string file, info, path;
};

// A character item of a list without trailing blanks; empty when absent.
std::string list_text(const SLIST* list, const char* name) {
  char text[kPathRoom];
  int n = 0;
  if (slgnc(list, name, -1, text, sizeof text, &n) != 0 || n <= 0) return {};
  return trimmed(text, std::min(n, kPathRoom - 1));
}

// The names of a portfolio-file object: from its record when it is loaded, else from the list
// it is stored as (a save does not load the objects it only moves the files of). False when
// neither can be read or a member name is missing.
bool portfolio_file_names(RSKCON* con, RSKOBJF* object, PortfolioFileNames* out) {
  if (const auto* file = static_cast<const RSKTDF*>(object->record)) {
    out->file = trimmed(file->file_name, std::min<int>(file->file_length, sizeof file->file_name));
    out->info = trimmed(file->info_name, std::min<int>(file->info_length, sizeof file->info_name));
    out->path = file->path.length > 0 && file->path.text
                    ? trimmed(file->path.text, file->path.length)
                    : std::string();
  } else {
    SLIST* list = new_work_list(con, "SAVE_OBJECT");
    if (!list) return false;
    bool read = rssofil(con, object, list) == 0;
    if (read) {
      out->file = list_text(list, "FILENAME");
      out->info = list_text(list, "INFONAME");
      out->path = list_text(list, "PATH");
    }
    sldel(list, kSlWithSublists);
    if (!read) return false;
  }
  return !out->file.empty() && !out->info.empty();
}

// The portfolio files of source's portfolio-file objects without a path of their own go to
// target's output directory: moved from source's (copied when keep_source is set), or copied
// from previous's. 0, or 1 after 598/3058 for each file set that could not be staged.
int save_trans_files(RSKCON* con, StagedSave* staged, RSKENV* target, RSKENV* source,
                     RSKENV* previous, bool keep_source) {
  int result = save_part_fails(SavePart::PortfolioFiles) ? 1 : 0;
  std::string to = output_directory(target);
  for_objects_of(con, kCatPortfolioFiles, source, [&](RSKOBJF* object) {
    PortfolioFileNames names;
    if (!portfolio_file_names(con, object, &names) || !names.path.empty()) return;
    bool ok = plain_component(names.file) && plain_component(names.info);
    auto both_in = [&](const std::string& dir) {
      return ok && file_exists(member_file(dir, names.file, "PUTILITY")) &&
             file_exists(member_file(dir, names.info, "PUTILITY"));
    };
    std::string origin;
    bool move = false;
    if (both_in(output_directory(source))) {
      origin = output_directory(source);
      move = !keep_source;
    } else if (previous && both_in(output_directory(previous))) {
      origin = output_directory(previous);
    } else if (ok) {
      return;  // found nowhere: nothing to save
    }
    ok = ok && ensure_directory(to);
    struct Member {
      std::string name;
      const char* type;
    } members[] = {{names.file, "PUTILITY"},
                   {names.info, "PUTILITY"},
                   {names.file, "DATA    "},
                   {names.file + "_", "DATA    "}};
    for (const Member& m : members) {
      if (!ok) break;
      std::string from = member_file(origin, m.name, m.type);
      if (m.type[0] == 'D' && !file_exists(from)) continue;
      // The portfolio members are only ever replaced whole: staged as links, not copies.
      const unsigned how = (move ? kStagedMove : kStagedCopy) |
                           (m.type[0] == 'P' ? kStagedWhole : kStagedCopy);
      ok = staged->file(from, member_file(to, m.name, m.type), how);
    }
    if (!ok) {
      xpmlog(598, 3058, static_cast<int>(object->name.length), object->name.text);
      result = 1;
    }
  });
  return result;
}

// An output whose directory a save moves, to be re-pointed once the save is in place.
struct MovedOutput {
  RSKOUT* output;
  std::string destination;
};

// The output directories of source's outputs without a destination of their own go to
// target's output directory: moved from source's (copied when copy is set), or copied from
// previous's. 0, or 1 after 598/3062 for each output that could not be staged. Outputs that
// are moved, or copied with repoint set, are listed in moved to take their new directory.
int save_outputs(RSKCON* con, StagedSave* staged, RSKENV* target, RSKENV* source,
                 RSKENV* previous, bool copy, bool repoint,
                 std::vector<MovedOutput>* moved) {
  int result = 0;
  std::string to = output_directory(target);
  for_objects_of(con, kCatOutputs, source, [&](RSKOBJF* object) {
    auto* output = static_cast<RSKOUT*>(rssofiq(con, object, kAccessRead));
    if (!output || output->destination.length > 0) return;
    std::string name = text_of(&output->name);
    bool ok = plain_component(name);
    std::string origin;
    bool move = false;
    if (ok && directory_exists(output_directory(source) + "/" + name)) {
      origin = output_directory(source) + "/" + name;
      move = !copy;
    } else if (ok && previous && directory_exists(output_directory(previous) + "/" + name)) {
      origin = output_directory(previous) + "/" + name;
    } else if (ok) {
      return;  // found nowhere: nothing to save
    }
    std::string destination = to + "/" + name;
    std::error_code ec;
    if (ok && fs::equivalent(origin, destination, ec)) return;  // already in place
    // A part of a split run joins the parts of that run that other saves put there.
    std::vector<std::string> kept;
    int parts =
        ok ? part_output_files(con, origin, destination, name, two_level_name(target), &kept) : 0;
    if (parts == 2) return;  // the part is saved there already
    if (!kept.empty()) move = false;  // the work copy's part stays until the others are added
    if (parts != 0) {
      // Refused like a save that another process saved before: the step's work stays whole
      // for a SAVE AS under another name, and the message names what is wrong.
      stale_refusal = true;
      result = std::max(result, kSaveRefused);
      return;
    } else if (ok && !ensure_directory(to)) {
      xpmlog(598, 3059, shown_path(con, to.data(), -1).c_str());
      ok = false;
    } else if (ok && (save_part_fails(SavePart::Outputs) ||
                      !staged->tree(origin, destination, move, kept))) {
      xpmlog(598, move ? 3046 : 3045, static_cast<int>(name.size()), name.data(),
             shown_path(con, to.data(), -1).c_str());
      ok = false;
    }
    if (!ok) {
      xpmlog(598, 3062, static_cast<int>(object->name.length), object->name.text);
      result = std::max(result, 1);
      return;
    }
    if (move || repoint) moved->push_back({output, destination});
  });
  return result;
}

// Runs again the web reports of the project that made an output: each report name of the
// project that is a web report. A report that does not run leaves the output where it is.
void rerun_web_reports(RSKCON* con, RSKOUT* output) {
  NameHead project_name{0, output->project.length, output->project.text};
  RSKOBJF* entry = project_name.length > 0 ? rskprj(con, &project_name) : nullptr;
  auto* project = entry ? static_cast<RSKPRJ*>(rssofiq(con, entry, kAccessRead)) : nullptr;
  if (!project) {
    xpslog("%1zUnable to find project %*s to run reports.", static_cast<int>(project_name.length),
           project_name.text);
    return;
  }
  for (NameListNode* n = project->reports.head; n; n = n->next) {
    NameHead report_name{0, n->name.length, n->name.text};
    RSKOBJF* report = rskweb(con, &report_name);
    auto* web = report ? static_cast<RSKWEB*>(rssofiq(con, report, kAccessRead)) : nullptr;
    if (web && rskwebr(con, web, output) != 0)
      xpmlog(598, 3098, static_cast<int>(n->name.length), n->name.text,
             static_cast<int>(output->name.length), output->name.text);
  }
}

// Moved outputs take their new directory; a libref of their own follows it; the web reports
// of an output with the web-report flag run again for its new place.
void repoint_outputs(RSKCON* con, const RSKENV* target, const std::vector<MovedOutput>& moved) {
  for (const MovedOutput& m : moved) {
    RSKOUT* output = m.output;
    rskpnam(con, &output->path, m.destination.data(), static_cast<int>(m.destination.size()));
    if (std::memcmp(output->libref, "        ", 8) != 0) {
      (void)xhldas2(output->libref);  // the assignment after it is checked
      int rc = xhlasn2(output->libref, m.destination.data(), static_cast<int>(m.destination.size()),
                       target->engine);
      if (rc != 0) xprrlog(rc);
    }
    if (output->web_reports) rerun_web_reports(con, output);
  }
}

// Stages copies of the residual data sets of source's models under target's names.
bool stage_residuals(StagedSave* staged, RSKENV* target, RSKENV* source) {
  if (save_part_fails(SavePart::ResidualData)) return false;
  std::vector<std::pair<std::string, std::string>> files;
  if (!residual_files(target, source, &files)) return true;  // a catalog without models
  for (const auto& [from, to] : files)
    if (!staged->file(from, to)) return false;
  return true;
}

// Sets (or, with no path, removes) the OUTPATH of env's INHERIT entry; 0 or 1.
int fix_outpath(RSKCON* con, RSKENV* env, const std::string& output) {
  SLIST* list = nullptr;
  if (rsseopg(con, env, "INHERIT", &list, 0) != 0) return 1;
  if (!list && !(list = new_work_list(con, "SAVE_PARENT"))) return 1;
  for (int at; (at = slsrchn(list, "OUTPATH", -1)) > 0;) slditm(list, at);
  int failed = output.empty() ? 0
                              : slinsc(list, output.data(), static_cast<int>(output.size()),
                                       "OUTPATH", -1, kSlAppend);
  NameHead description = head_of(env->description, env->description_length);
  int result = failed ? 1 : rsseops(con, env, list, "INHERIT", &description);
  sldel(list, kSlWithSublists);
  return result;
}

// A copy of a record whose text pointers point at the copy's own buffers.
void copy_record(const RSKENV* from, RSKENV* to) {
  std::memcpy(static_cast<void*>(to), from, sizeof *to);
  to->file = to->file_buffer;
  to->key = to->key_buffer;
  to->output_path.text = to->output_path.buffer;
  to->link = nullptr;
  to->library = nullptr;
  to->inherit_first = to->inherit_last = nullptr;
}

// The stored output path of env (its INHERIT entry's OUTPATH through the output-path rules).
bool stored_output_path(RSKCON* con, RSKENV* env, std::string* out) {
  LocatedEnv located{};
  std::string directory = directory_of(env);
  std::snprintf(located.directory, sizeof located.directory, "%s", directory.c_str());
  located.directory_length = static_cast<int>(directory.size());
  std::memcpy(located.libref, env->libref, 8);
  std::memcpy(located.catalog, env->catalog, sizeof located.catalog);
  located.catalog_length = env->catalog_length;
  SLIST* list = nullptr;
  if (rsseopg(con, env, "INHERIT", &list, 0) == 0 && list) {
    int n = 0;
    if (slgnc(list, "OUTPATH", -1, located.output_path, sizeof located.output_path, &n) == 0)
      located.output_path_length = n < static_cast<int>(sizeof located.output_path) ? n : 0;
    sldel(list, kSlWithSublists);
  }
  return located_output_path(con, located, out) == 0;
}

// Who this session is, as a refused save names it and as the lock file notes a saver.
std::string session_name(const RSKCON* con) {
  char host[256] = "";
  if (::gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
  int length = std::clamp(con->user_name_length, 0, static_cast<int>(sizeof con->user_name));
  std::string user(con->user_name, static_cast<std::size_t>(length));
  // A session that gave no user name (a batch run, a server session, an editor's own run
  // context) is named by the account it runs under.
  if (user.empty())
    if (const passwd* account = ::getpwuid(::geteuid()); account && account->pw_name)
      user = account->pw_name;
  if (user.empty())
    if (const char* login = std::getenv("USER"); login && *login) user = login;
  if (user.empty()) user = "user " + std::to_string(::geteuid());
  std::string where = host[0] ? " on " + std::string(host) : std::string();
  return user + " (process " + std::to_string(::getpid()) + where + ")";
}

// The saved files become the ones recorded, and the lock file notes this session as the saver.
void record_saved(RSKCON* con, const EnvLock& lock, RSKENV* target, RSKENV* source) {
  record_catalog(target);
  if (source) record_catalog(source);
  lock.note_saver(session_name(con) + " at " + datetime_text(target->recorded_time));
}

// A save of an environment whose catalog another process saved (or created, or deleted) since
// this session opened it would write over that process's changes: it is refused, and the
// changes stay in this session, which the user may save under another name or make again in
// the environment as it now is. Result 1.
int refuse_stale_save(RSKCON* con, const RSKENV* hold, const EnvLock& lock) {
  std::string other = lock.last_saver();
  if (other.empty()) other = "another process";
  std::string opened = hold->recorded_serial == 0 ? std::string("(it did not exist yet)")
                                                  : datetime_text(hold->recorded_time);
  // Named by its catalog and directory: a libref the server generated means nothing to the
  // user, and the directory is where the other saver wrote.
  std::string name = trimmed(hold->catalog, hold->catalog_length) + " (" +
                     shown_path(con, directory_of(hold).c_str(), -1) + ")";
  // Without a work copy only the variable definitions are still this session's own.
  int message = con->second_environment ? 3075 : 3279;
  xpmlog(598, message, name.c_str(), other.c_str(), session_name(con).c_str(), opened.c_str());
  stale_refusal = true;
  return 1;
}

// The counterparty and mitigation configurations live in their containers until a save
// stores them into the current environment's catalog; every save that writes does so first,
// so that a save by AUTOSAVE keeps what ENVIRONMENT SAVE keeps.
void store_configurations(RSKCON* con) {
  auto store = [con](RSKOBJF* catdesc, const char* what) {
    if (!catdesc || rssofis(con, catdesc, nullptr) != 0)
      xpmlog(670, 1090, what, "Environment Save");
  };
  if (con->counterparty && con->counterparty_marker == kCounterpartyMarker)
    store(con->counterparty->catdesc, "counterparty");
  if (con->mitigation) store(con->mitigation->catdesc, "mitigation");
}

// After a save into another environment: the target's old data set and index go when the
// source had none, so the target holds only what the source holds.
void drop_old_data(RSKENV* target, RSKENV* source) {
  std::string from = directory_of(source), to = directory_of(target);
  std::string from_name = catalog_name(source), to_name = catalog_name(target);
  if (file_exists(member_file(from, from_name, "DATA    ")) &&
      file_exists(member_file(from, from_name, "INDEX   ")))
    return;
  std::error_code ec;
  fs::remove(member_file(to, to_name, "DATA    "), ec);
  fs::remove(member_file(to, to_name, "INDEX   "), ec);
}

void audit_save(RSKCON* con, const NameHead* name) {
  if (!con->audit) return;
  std::string when = datetime_text(wzdttme());
  if (name)
    rskadtp(con, 598, 3902, static_cast<int>(name->length), name->text, con->user_name_length,
            con->user_name, when.c_str());
  else
    rskadtp(con, 598, 3903, con->user_name_length, con->user_name, when.c_str());
}

// The target of a save-as or web-report copy, taken as a record of its own.
struct Target {
  RSKENV* env = nullptr;
  std::string output;
};

constexpr int kPlainSave = 2;

// Locates the target for writing and takes a record for it with the current environment's
// description; 0, 1 refused after a message, kPlainSave when the target is the environment
// that a plain save writes.
int take_target(RSKCON* con, const NameHead* name, const NameHead* output_path, Target* t) {
  LocatedEnv located;
  if (!con->environment || check_env_name(name) != 0 || locate_env_write(con, name, &located) != 0)
    return 1;
  RSKENV* open = rssenvs(con, located.libref, located.catalog, located.catalog_length);
  if (open && (open == con->second_environment ||
               (!env_copy_on(con) && open == con->environment)))
    return kPlainSave;
  if (isEnvInherited(con, open, name->text, name->length)) {
    xpmlog(598, 3035, static_cast<int>(name->length), name->text);
    return 1;
  }
  if (open) (void)rssenvf(con, open);  // a record still inherited stays open
  t->output = text_of(output_path);
  if (t->output == kDefaultOutpath) t->output.clear();
  RSKENV* current = con->environment;
  NameHead description = head_of(current->description, current->description_length);
  NameHead output = head_of(t->output.data(), static_cast<int>(t->output.size()));
  if (rssenvi(con, &t->env, located.directory, located.directory_length, located.libref,
              located.catalog, located.catalog_length, &description, &output) != 0)
    return 1;
  t->env->security = current->security;
  return 0;
}

// A new environment whose output directory is the root or already holds other things is
// warned about: deleting the environment later keeps what it did not write.
void warn_shared_output(RSKCON* con, const RSKENV* env) {
  std::string output = output_directory(env);
  std::error_code ec;
  if (output != "/" && (!directory_exists(output) || fs::is_empty(output, ec) || ec)) return;
  xpmlog(598, 3271, shown_path(con, output.data(), -1).c_str(), two_level_name(env).c_str());
}

// Re-binds what belongs to from (its objects, variables and inherit list, the first node of
// the flattened inherit list) to to, which takes from's place as the current environment.
void hand_over(RSKCON* con, RSKENV* from, RSKENV* to) {
  to->inherit_first = from->inherit_first;
  to->inherit_last = from->inherit_last;
  to->inherit_names = from->inherit_names;
  from->inherit_first = from->inherit_last = nullptr;
  for (int table = kCatProjects; con->current_catalogue && table < kCatalogueTables; ++table)
    for_objects_of(con, table, from, [to](RSKOBJF* object) { object->env = to; });
  for (RSKVAR* v = con->variables_head; v; v = v->next)
    if (v->env == from) v->env = to;
  if (auto* first = static_cast<InheritNode*>(con->inherit_head); first && first->env == from)
    first->env = to;
}

// The entries of env's catalog by type and name, each with its payload; false when the
// catalog cannot be read.
bool catalog_entries(const RSKENV* env, std::map<std::string, std::string>* out) {
  XLHANDLE* catalog = nullptr;
  if (xlopen(env->libref, env->catalog, env->catalog_length, kXlInput, &catalog) != 0)
    return false;
  XLDIR* dir = nullptr;
  bool ok = xldopen(catalog, nullptr, &dir) == 0;
  XLENTRY entry{};
  int varlists = 0;
  while (ok && xldread(dir, &entry) == 0) {
    XLMEMBER* member = nullptr;
    int name_length = static_cast<int>(std::strlen(entry.name));
    if (xlmopen(catalog, entry.name, name_length, entry.type, kXlInput, nullptr, &member) != 0) {
      ok = false;
      break;
    }
    std::string payload;
    char buffer[8192];
    long got = 0;
    while (xlmread(member, buffer, sizeof buffer, &got) == 0 && got > 0) payload.append(buffer, got);
    (void)xlmclos(member, 0);  // only read: nothing to keep
    // Every save writes the variable lists afresh under the next numbers of its session: they
    // are told apart by their order and content, not by their names and numbers.
    std::string key = std::string(entry.type) + "\t" + entry.name;
    if (std::strncmp(entry.name, "_VARLIST", 8) == 0) {
      key = std::string(entry.type) + "\t_VARLIST#" + std::to_string(varlists++);
      constexpr std::size_t kNumbered = 16;  // "_LISTNO_" and its number end the list
      if (payload.size() >= kNumbered &&
          payload.compare(payload.size() - kNumbered, 8, "_LISTNO_") == 0)
        payload.resize(payload.size() - 8);
    }
    (*out)[key] = std::move(payload);
  }
  if (dir) xldclos(dir);
  xlclose(catalog);
  return ok;
}

bool is_output_entry(const std::string& key) {
  return rssobfx(key.substr(0, key.find('\t')).c_str()) == kObjOutput;
}

// True when the work copy differs from the hold environment as it now is only in outputs that
// hold parts of a split run: its other entries, its variable lists and its data set are those
// in place, so that another part's save in between changed nothing that this save would write
// over.
// True when an output of current in its own directory holds parts of a split run.
bool holds_part_outputs(RSKCON* con, RSKENV* current) {
  bool parts = false;
  for_objects_of(con, kCatOutputs, current, [&](RSKOBJF* object) {
    auto* output = static_cast<RSKOUT*>(rssofiq(con, object, kAccessRead));
    if (output && output->destination.length == 0 &&
        holds_parts(output_directory(current) + "/" + text_of(&output->name)))
      parts = true;
  });
  return parts;
}

bool only_parts_changed(RSKCON* con, RSKENV* hold, RSKENV* current) {
  bool parts = holds_part_outputs(con, current);
  // The session's variable lists go into its work copy first, as a save writes them.
  std::map<std::string, std::string> mine, theirs;
  if (!parts || rssvarx(con, current) != 0 || !catalog_entries(current, &mine) ||
      !catalog_entries(hold, &theirs))
    return false;
  for (auto* side : {&mine, &theirs})
    for (auto it = side->begin(); it != side->end();)
      it = is_output_entry(it->first) ? side->erase(it) : std::next(it);
  if (mine != theirs) return false;
  std::string from = directory_of(current), to = directory_of(hold);
  for (const char* type : {"DATA    ", "INDEX   "}) {
    std::string a = member_file(from, catalog_name(current), type);
    std::string b = member_file(to, catalog_name(hold), type);
    if (file_exists(a) != file_exists(b) || (file_exists(a) && !same_bytes(a, b))) return false;
  }
  return true;
}

// Copies the output entries of source's objects into the catalog of target; 0 or 1.
int copy_output_entries(RSKCON* con, RSKENV* source, RSKENV* target) {
  XLHANDLE *from = nullptr, *to = nullptr;
  if (xlopen(source->libref, source->catalog, source->catalog_length, kXlInput, &from) != 0)
    return 1;
  if (xlopen(target->libref, target->catalog, target->catalog_length, kXlUpdate, &to) != 0) {
    xlclose(from);
    return 1;
  }
  int result = 0;
  char type[9] = {};
  (void)rssobex(kObjOutput, type);  // an object's own kind is in range
  for_objects_of(con, kCatOutputs, source, [&](RSKOBJF* object) {
    const NameHead* entry = entry_of(object);
    std::string name(entry->text, std::min<std::size_t>(entry->length, 32));
    int length = static_cast<int>(name.size());
    if (xlmfind(from, name.data(), length, type) == 0 &&
        xlmcopy(from, name.data(), length, type, to, name.data(), length, kXlmReplace) != 0)
      result = 1;
  });
  xlclose(to);
  xlclose(from);
  return result;
}

// Saves the parts of a split run that this session wrote into the hold environment as another
// part's save left it: the catalog in place with this session's output entries, and the
// members of its parts beside those of the others. The other parts' saves are kept; the hold
// stays recorded as opened, so that a later save of other changes is still refused. 0, 1
// after a message, or kSaveRefused.
int save_parts(RSKCON* con, RSKENV* hold, RSKENV* current, const EnvLock& lock) {
  std::string name = two_level_name(hold);
  auto failed = [&](const char* part) {
    xpmlog(598, 3222, name.c_str(), part);
    xpmlog(598, 3048);
    return 1;
  };
  StagedSave staged(con, directory_of(hold));
  if (!staged.file(hold->file, hold->file, kStagedCatalog, staged_catalog_file(hold)))
    return failed("catalog");
  std::vector<MovedOutput> moved;
  int outputs = save_outputs(con, &staged, hold, current, nullptr, true, false, &moved);
  if (outputs == kSaveRefused) return kSaveRefused;
  if (outputs != 0) return failed("output");
  RSKENV copy{};
  staged_catalog_record(hold, &copy);
  if (copy_output_entries(con, current, &copy) != 0 || !staged.commit()) return failed("catalog");
  record_catalog(current);
  lock.note_saver(session_name(con) + " at " + datetime_text(wzdttme()));
  xpmlog(598, 3047, shown_directory(con, hold).c_str());
  con->env_changed = 0;
  audit_save(con, nullptr);
  return 0;
}

}  // namespace

void fail_save_part(SavePart part) { failing_part = part; }

namespace {
thread_local bool stored_refusal = false;
}  // namespace

bool name_storing_process(RSKCON* con, const std::string& directory, const std::string& catalog,
                          const std::string& shown, const RSKENV* env) {
  std::string lock_path = EnvLock::path(directory, catalog);
  std::string who;
  if (int pid = EnvLock::holder(lock_path); pid > 0)
    who = "process " + std::to_string(pid);
  else if (env && saved_since_recorded(env))
    who = EnvLock::noted_saver(lock_path);
  if (who.empty()) return false;
  (void)con;
  xpmlog(598, 3278, shown.c_str(), who.c_str());
  stored_refusal = true;
  return true;
}

bool name_storing_process(RSKCON* con, const RSKENV* env) {
  if (!env || !env->file || con->env_state.temporary) return false;
  return name_storing_process(con, directory_of(env), catalog_name(env), two_level_name(env), env);
}

bool take_stored_refusal() {
  bool refused = stored_refusal;
  stored_refusal = false;
  return refused;
}

bool take_stale_refusal() {
  bool refused = stale_refusal;
  stale_refusal = false;
  return refused;
}

bool save_part_fails(SavePart part) {
  if (part == SavePart::None || failing_part != part) return false;
  failing_part = SavePart::None;
  return true;
}

int isCatalogWritable(RSKCON*, const RSKENV* env) {
  // A save that could not be finished, or a damaged record of one, keeps the environment
  // read-only until the record goes.
  if (save_committing(env->file)) return 0;
  if (!file_exists(env->file)) return 1;
  XLHANDLE* catalog = nullptr;
  if (xlopen(env->libref, env->catalog, env->catalog_length, kXlUpdate, &catalog) != 0) return 0;
  xlclose(catalog);
  return 1;
}

int located_output_path(RSKCON* con, const LocatedEnv& located, std::string* out) {
  std::string stored(located.output_path, static_cast<std::size_t>(located.output_path_length));
  if (stored == kDefaultOutpath) stored.clear();
  NameHead output = head_of(stored.data(), static_cast<int>(stored.size()));
  unsigned char registering = con->env_state.no_register;
  con->env_state.no_register = 1;
  RSKENV* env = nullptr;
  int rc = rssenvi(con, &env, located.directory, located.directory_length, located.libref,
                   located.catalog, located.catalog_length, nullptr, &output);
  con->env_state.no_register = registering;
  if (rc != 0) return 1;
  *out = text_of(&env->output_path);
  give_env_record(con, env);
  return 0;
}

void staged_catalog_record(const RSKENV* env, RSKENV* copy) {
  copy_record(env, copy);
  std::string name = staged_catalog_name(env);
  std::memset(copy->catalog, ' ', sizeof copy->catalog);
  std::memcpy(copy->catalog, name.data(), std::min(name.size(), sizeof copy->catalog));
  copy->catalog_length = static_cast<decltype(copy->catalog_length)>(name.size());
}

std::string staged_catalog_file(const RSKENV* env) {
  return member_file(directory_of(env), staged_catalog_name(env), "CATALOG ");
}

int recover_located(RSKCON* con, const LocatedEnv& located) {
  std::string directory(located.directory, static_cast<std::size_t>(located.directory_length));
  std::string catalog = trimmed(located.catalog, located.catalog_length);
  std::string catalog_file = member_file(directory, catalog, "CATALOG ");
  if (catalog_file.empty() || !save_committing(catalog_file)) return 0;
  RecoveryScope scope;
  scope.anchor_staged = member_file(directory, catalog.substr(0, 27) + "_SVNG", "CATALOG ");
  scope.staged_prefix = kNewMemberPrefix;  // a READ's new portfolio members
  // The output folder as the catalog in place names it and as the staged catalog names it: a
  // save under another name may give the environment a new one.
  for (const std::string& member : {catalog, catalog.substr(0, 27) + "_SVNG"}) {
    std::string file = member_file(directory, member, "CATALOG ");
    if (file.empty() || !file_exists(file)) continue;
    LocatedEnv where{};
    std::memcpy(where.libref, located.libref, sizeof where.libref);
    std::memcpy(where.catalog, located.catalog, sizeof where.catalog);
    where.catalog_length = located.catalog_length;
    std::memcpy(where.directory, located.directory, sizeof where.directory);
    where.directory_length = located.directory_length;
    if (SLIST* list = new_work_list(con, "RECOVERY_OUTPATH")) {
      std::string two = trimmed(located.libref, 8) + "." + member;
      char description[258] = {};
      if (slofile('R', two.c_str(), "INHERIT", "RISK12  ", slid(list), description) == 0) {
        std::string stored = list_text(list, "OUTPATH");
        std::snprintf(where.output_path, sizeof where.output_path, "%s", stored.c_str());
        where.output_path_length = static_cast<int>(std::strlen(where.output_path));
      }
      sldel(list, kSlWithSublists);
    }
    std::string output;
    if (located_output_path(con, where, &output) == 0) scope.outputs.push_back(output);
  }
  return finish_save(con, catalog_file, directory, scope);
}

int recover_env(RSKCON* con, const RSKENV* env) {
  LocatedEnv located{};
  std::string directory = directory_of(env);
  std::snprintf(located.directory, sizeof located.directory, "%s", directory.c_str());
  located.directory_length = static_cast<int>(std::strlen(located.directory));
  std::memcpy(located.libref, env->libref, 8);
  std::memcpy(located.catalog, env->catalog, sizeof located.catalog);
  located.catalog_length = env->catalog_length;
  return recover_located(con, located);
}

int saveEnv(RSKCON* con, RSKENV* target, RSKENV* source, RSKENV* previous, int full,
            bool keep_source, const std::function<int(RSKENV* staged)>& before_commit) {
  std::string name = two_level_name(target);
  auto failed = [&](const char* part) {
    xpmlog(598, 3222, name.c_str(), part);
    return 1;
  };
  // A source that is the stored environment itself (no work copy) is held for the whole copy:
  // its variable lists are written in place and its catalog and portfolio files are copied,
  // while another process could be saving or reading into it.
  std::optional<EnvLock> source_lock;
  if (keep_source && source->file && source->file[0]) source_lock.emplace(directory_of(source), catalog_name(source));
  if (save_part_fails(SavePart::VariableLists) || rssvarx(con, source) != 0)
    return failed("variable lists");
  StagedSave staged(con, directory_of(target));
  if (!stage_catalog(&staged, target, source)) return failed("catalog");
  if (full && save_trans_files(con, &staged, target, source, previous, keep_source) != 0)
    return failed("portfolio files");
  std::vector<MovedOutput> moved;
  int outputs = save_outputs(con, &staged, target, source, previous, !full || keep_source,
                             full && keep_source, &moved);
  if (outputs == kSaveRefused) return kSaveRefused;
  if (outputs != 0) return failed("output");
  if (full && !stage_residuals(&staged, target, source)) return failed("model residual data sets");
  if (before_commit) {
    RSKENV copy{};
    staged_catalog_record(target, &copy);
    if (before_commit(&copy) != 0) return failed("catalog");
  }
  if (save_part_fails(SavePart::Commit) || !staged.commit()) return failed("catalog");
  repoint_outputs(con, target, moved);
  std::string directory = directory_of(target);
  // The save is committed: a directory that cannot go on the search path is reported by rskpthd,
  // and the libref that the saved environment needs is checked below.
  (void)rskpthd(con, directory.data(), static_cast<int>(directory.size()), 1, target->libref);
  const char* path = nullptr;
  int length = 0;
  return zlib2ph(target->libref, &path, &length) == 0 ? 0 : 1;
}

std::string rssenvsv(RSKCON* con) {
  const RSKENV* hold = con ? con->second_environment : nullptr;
  if (!hold || !hold->file || !catalog_replaced(hold)) return {};
  EnvLock lock(directory_of(hold), catalog_name(hold));
  std::string who = lock.last_saver();
  return who.empty() ? "another process" : who;
}

int rssenva(RSKCON* con) {
  RSKENV* hold = con->second_environment;
  RSKENV* current = con->environment;
  if (!current) return 0;
  if (!hold) {
    // Without a work copy this session's changes went into the stored environment as they
    // were made; what its save still writes, the variable lists when they changed, would write
    // over those of a process that saved the environment since this one opened it. Parts of a
    // split run, whose members went in beside the other parts', save at once as with a copy.
    std::optional<EnvLock> lock;
    if (!con->env_state.temporary) {
      lock.emplace(directory_of(current), catalog_name(current));
      if (con->vardefs_changed && saved_since_recorded(current) &&
          !holds_part_outputs(con, current))
        return refuse_stale_save(con, current, *lock);
    }
    store_configurations(con);
    con->env_state.temporary = 0;
    xpmlog(598, 3047, shown_directory(con, current).c_str());
    if (rssvarx(con, current) != 0) return 1;
    if (lock) {
      lock->note_saver(session_name(con) + " at " + datetime_text(wzdttme()));
      record_saver_note(current);
    }
    return 0;
  }
  if (std::memcmp(hold->engine, "V9      ", 8) != 0) {
    xpmlog(598, 3083, trimmed(hold->libref, 8).c_str());
    return 1;
  }
  // Held until the save, its backup and any recovery are done; a second saver waits here and
  // then finds the catalog changed since it opened it.
  EnvLock lock(directory_of(hold), catalog_name(hold));
  // A save interrupted after its commit point is finished first; one that cannot be leaves the
  // environment read-only, and the save is refused below (598/3084).
  (void)recover_env(con, hold);
  double time = 0;
  (void)zlastmt(current->file, -1, nullptr, &time);  // unknown: 0
  if (time <= current->recorded_time && !con->env_changed && !con->vardefs_changed) return 0;
  if (catalog_replaced(hold)) {
    // Parts of a split run save one after the other, each adding its members to those of the
    // parts saved since it opened the environment.
    if (only_parts_changed(con, hold, current)) {
      int rc = save_parts(con, hold, current, lock);
      return rc == kSaveRefused ? 1 : rc;
    }
    return refuse_stale_save(con, hold, lock);
  }
  store_configurations(con);

  if (!isCatalogWritable(con, hold)) {
    xpmlog(598, 3084, two_level_name(hold).c_str());
    return 1;
  }
  RSKENV saved{}, backup{};
  bool backed_up = false;
  if (backsave_on(con) && file_exists(hold->file)) {
    copy_record(hold, &saved);
    backed_up = backupEnv(con, &saved, &backup) == 0;
    if (!backed_up) xpmlog(598, 3221, two_level_name(hold).c_str());
  }
  if (int saved_rc = saveEnv(con, hold, current, nullptr, 1, false); saved_rc != 0) {
    if (saved_rc != kSaveRefused) xpmlog(598, 3048);
    // The restored files are those this session opened (the lock was held throughout), even
    // where the backup put copies back: they are recorded, and not taken for another's save.
    if (backed_up && recoverEnv(con, &saved, &backup) == 0) record_catalog(hold);
    return 1;
  }
  if (backed_up) rskptlr(con, backup.libref);
  record_saved(con, lock, hold, current);
  xpmlog(598, 3047, shown_directory(con, hold).c_str());
  con->env_changed = 0;
  RSKPNAME& temporary = con->work_directory_path;
  if (con->env_state.files_pending && temporary.length > 0) {
    // The files were saved into the hold; leftovers go with WORK at the end of the session.
    (void)zclrdir(temporary.text, temporary.length);
    con->env_state.files_pending = 0;
  }
  audit_save(con, nullptr);
  return 0;
}

int refuse_unfinished_save(RSKCON* con, const char* what) {
  const RSKENV* hold = con->second_environment;
  if (!hold || !save_committing(hold->file)) return 0;
  {
    // The record is also there while a live save puts its files in place: that save holds the
    // lock until it is done. Waiting for the lock tells the two apart, and a save that was
    // stopped after its commit point is finished here as an open would.
    EnvLock lock(directory_of(hold), catalog_name(hold));
    if (recover_env(con, hold) == 0 && !save_committing(hold->file)) return 0;
  }
  xpmlog(598, 3276, two_level_name(hold).c_str(), what);
  return 1;
}

int rssensa(RSKCON* con, const NameHead* name, const NameHead* output_path) {
  if (refuse_unfinished_save(con, "saving it under another name") != 0) return 1;
  store_configurations(con);
  Target target;
  int rc = take_target(con, name, output_path, &target);
  if (rc == kPlainSave) return rssenva(con);
  if (rc != 0) return 1;
  EnvLock lock(directory_of(target.env), catalog_name(target.env));
  // A save interrupted after its commit point is finished first; one that cannot be leaves the
  // environment read-only, and the save is refused below (598/3084).
  (void)recover_env(con, target.env);
  RSKENV* previous = con->second_environment;
  RSKENV* current = con->environment;
  con->second_environment = target.env;
  auto give_up = [&]() {
    con->second_environment = previous;
    (void)rssenvf(con, target.env);  // a record still inherited stays open
    return 1;
  };
  if (!isCatalogWritable(con, target.env)) {
    xpmlog(598, 3084, two_level_name(target.env).c_str());
    return give_up();
  }
  RSKENV saved{}, backup{};
  bool backed_up = false;
  if (backsave_on(con) && file_exists(target.env->file)) {
    copy_record(target.env, &saved);
    std::string stored;
    if (stored_output_path(con, target.env, &stored))
      rskpnam(con, &saved.output_path, stored.data(), static_cast<int>(stored.size()));
    if (backupEnv(con, &saved, &backup) != 0) {
      xpmlog(598, 3221, two_level_name(target.env).c_str());
      return give_up();
    }
    backed_up = true;
  }
  if (file_exists(target.env->file))
    xpmlog(598, 3052, shown_directory(con, target.env).c_str());
  else
    warn_shared_output(con, target.env);
  // The copy's own output path is written into its staged catalog, so that it commits with
  // the rest: a copy never names the source's output directory.
  auto own_outpath = [&](RSKENV* staged) { return fix_outpath(con, staged, target.output); };
  // Without a hold environment the current one is the stored environment itself (or a new
  // one never saved): its portfolio files and outputs are copied, never moved, so that the
  // source keeps everything its catalog names.
  bool keep_source = previous == nullptr;
  if (int saved_rc = saveEnv(con, target.env, current, previous, 1, keep_source, own_outpath);
      saved_rc != 0) {
    if (saved_rc != kSaveRefused) xpmlog(598, 3048);
    if (backed_up) (void)recoverEnv(con, &saved, &backup);  // the save fails either way
    return give_up();
  }
  if (backed_up) rskptlr(con, backup.libref);
  drop_old_data(target.env, current);
  record_saved(con, lock, target.env, current);
  xpmlog(598, 3047, shown_directory(con, target.env).c_str());
  con->env_changed = 0;
  if (previous) {
    con->second_environment = previous;
    // The save is done; files of the previous hold that cannot be moved into it are reported
    // (598/9755) and stay where they wait.
    (void)rssenvx(con);
    (void)rssenvf(con, previous);  // a record still inherited stays open
  }
  con->second_environment = target.env;
  if (!env_copy_on(con)) {
    hand_over(con, current, target.env);
    con->environment = target.env;
    con->second_environment = nullptr;
    (void)rssenvf(con, current);  // a record still inherited stays open
  }
  audit_save(con, name);
  return 0;
}

int rsswebr(RSKCON* con, const NameHead* name, const NameHead* output_path) {
  Target target;
  int rc = take_target(con, name, output_path, &target);
  if (rc == kPlainSave) return rssenva(con);
  if (rc != 0) return 1;
  EnvLock lock(directory_of(target.env), catalog_name(target.env));
  // A save interrupted after its commit point is finished first; one that cannot be leaves the
  // environment read-only, and the save is refused below (598/3084).
  (void)recover_env(con, target.env);
  int result = 0;
  if (!isCatalogWritable(con, target.env)) {
    xpmlog(598, 3084, two_level_name(target.env).c_str());
    result = 1;
  } else if (int saved_rc =
                 saveEnv(con, target.env, con->environment, con->second_environment, 0, false);
             saved_rc != 0) {
    if (saved_rc != kSaveRefused) xpmlog(598, 3048);
    result = 1;
  } else {
    drop_old_data(target.env, con->environment);
    xpmlog(598, 3047, shown_directory(con, target.env).c_str());
  }
  (void)rssenvf(con, target.env);  // a record still inherited stays open
  if (result == 0) audit_save(con, name);
  return result;
}

}  // namespace qor

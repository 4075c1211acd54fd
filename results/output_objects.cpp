// Output objects: definition with the directory rules, location, listing, freeing and
// deletion. The directory of an output is always its name under a parent path, and only such
// a path (a single name component under the parent) is ever made, removed or moved.
#include "results/output_objects.h"

#include <strings.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/higher_routines.h"
#include "engine/object_define.h"
#include "engine/print_line.h"
#include "engine/rskcon.h"
#include "engine/run_context_startup.h"
#include "engine/search_path.h"
#include "records/env_record.h"
#include "engine/environment_routines.h"
#include "records/object_record.h"
#include "host/dates.h"
#include "host/files.h"
#include "host/generic.h"
#include "host/log.h"
#include "host/missing.h"
#include "host/symbols.h"
#include "results/output_datasets.h"
#include "records/execution_block.h"
#include "engine/file_naming.h"

namespace qor {
namespace {

constexpr int kRecordRefill = 10;
constexpr const char kDefaultOutputName[] = "risk_results";
constexpr int kFullPathRoom = 1025;

// A null pointer or a length of zero or less gives an empty string, which the rest of the file
// reads as "no path". The length decides, not a terminator, so a NUL inside the text survives and
// is caught later in output_directory_of.
std::string text_of(const char* text, int length) {
  return text && length > 0 ? std::string(text, static_cast<std::size_t>(length)) : std::string();
}
std::string text_of(const NameHead& name) { return text_of(name.text, name.length); }

// The output's file nodes go back to the context's free list.
void drop_files(RSKCON* con, RSKOUT* output) {
  // Each node leaves the output's list before it is wiped, because the memset also clears its
  // link. Only then is the link set again, to the head of the free list.
  while (RSKOUTFILE* node = output->files_head) {
    output->files_head = node->link;
    std::memset(node, 0, sizeof *node);
    node->link = static_cast<RSKOUTFILE*>(con->free->output_files);
    con->free->output_files = node;
  }
  // The loop has already brought files_head to null. The tail and the count must follow, or the
  // output would still point at a node that now belongs to the free list.
  output->files_tail = nullptr;
  output->file_count = 0;
}

// Handed to define_object as the routine that empties a record. The file nodes go back first,
// since overwriting the record loses files_head and with it the whole chain.
void clear_output(RSKCON* con, RSKOUT* output) {
  drop_files(con, output);
  *output = RSKOUT{};
}

void clear_location(RSKOUT* output) {
  // Only the length is reset and the old characters stay in the text, so a reader must go by
  // length. The libref has no length of its own, and eight blanks stand for none.
  output->path.length = 0;
  std::memset(output->libref, ' ', sizeof output->libref);
}

// The full physical form of a path; false when it cannot be expanded.
bool expand(const char* path, int length, std::string* out) {
  char full[kFullPathRoom];
  int full_length = 0;
  // The result is built in a local buffer and *out is written only on success. A caller may
  // therefore pass the same string as input and output, as remove_directory does with the
  // destination.
  if (zfulpth(path, length, full, sizeof full, &full_length) != 0 || full_length <= 0)
    return false;
  *out = std::string(full, static_cast<std::size_t>(full_length));
  return true;
}

// zisdir answers 0 for a directory; this turns that into a plain true, as the callers expect.
bool is_directory(const std::string& path) {
  return zisdir(path.data(), static_cast<int>(path.size())) == 0;
}

// The name under parent when that is an existing directory.
bool directory_under(const std::string& parent, const RSKNAME& name, std::string* out) {
  std::string path;
  // An empty parent is refused by output_directory_of, so an environment without an output path
  // simply finds nothing. *out is written only once the directory is known to exist.
  if (!output_directory_of(parent.data(), static_cast<int>(parent.size()), name.text,
                           name.length, &path) ||
      !is_directory(path))
    return false;
  *out = path;
  return true;
}

std::string output_path_of(const RSKENV* env) {
  return env ? text_of(env->output_path.text, env->output_path.length) : std::string();
}

// Parents in the order an output's directory is looked for: the destination path, the
// environment's output path and, for the current environment, the hold environment's.
struct Parents {
  // Three slots are enough: at most one entry comes from each of the destination, env and the hold
  // environment.
  std::string list[3];
  int count = 0;
};
Parents parents_of(RSKCON* con, const std::string& destination, RSKENV* env) {
  Parents p;
  if (!destination.empty()) p.list[p.count++] = destination;
  // An environment's path is added even when it is empty, unlike the destination, so whoever walks
  // the list has to skip empty entries.
  if (env) p.list[p.count++] = output_path_of(env);
  if (env && env == con->environment && con->second_environment)
    p.list[p.count++] = output_path_of(con->second_environment);
  return p;
}

// Keeps at least one character, so the root survives: "/a//" becomes "/a", while "/" stays "/".
std::string without_slash(std::string s) {
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

bool same_path(const std::string& a, const std::string& b) {
  // Trailing slashes are cut from both sides first, so "/out/" and "/out" reach the comparison as
  // the same text.
  std::string x = without_slash(a), y = without_slash(b);
  return zfphcom(x.data(), static_cast<int>(x.size()), y.data(), static_cast<int>(y.size())) == 0;
}

// Removes path, a file or a directory with its files and first-level subdirectories. A link
// goes itself: what it points to is not the output's and stays.
int remove_entry(const std::string& path) {
  int length = static_cast<int>(path.size());
  std::error_code ec;
  // The link test has to come before the directory test, because a link to a directory may pass as
  // a directory and its target's contents would then be removed. A link that cannot be removed
  // gives 1.
  if (std::filesystem::is_symlink(path, ec)) return std::filesystem::remove(path, ec) ? 0 : 1;
  if (zisdir(path.data(), length) == 0) {
    register_owned_directory(path.data(), length);
    return zrmdir(path.data(), length);
  }
  return zfildel(path.data(), length);
}

// Moves directory into the run context's garbage directory, replacing an entry of the same
// name there; 0 or 1.
int move_to_garbage(RSKCON* con, const std::string& directory, const RSKNAME& name) {
  if (rskgbgc(con) != 0) return 1;
  std::string target;
  // The target is the same name under the work directory path, so outputs of one name from
  // different places share one spot there and the latest one moved is kept.
  if (!output_directory_of(con->work_directory_path.text, con->work_directory_path.length,
                           name.text, name.length, &target))
    return 1;
  int target_length = static_cast<int>(target.size());
  // An entry already at the target must be gone before the move. If it cannot be removed, the
  // function stops here and the output's directory stays where it was.
  if (zfexist(target.data(), target_length) == 0 && remove_entry(target) != 0) return 1;
  if (zmvfile(directory.data(), static_cast<int>(directory.size()), target.data(),
              target_length) != 0)
    return 1;
  // Set only after the move has succeeded, so a failed move does not announce pending files.
  con->env_state.files_pending = 1;
  return 0;
}

// Removes or moves the output's directory; 0 when there was none or it is gone.
int remove_directory(RSKCON* con, RSKOUT* output, RSKENV* env) {
  // An output marked missing has nothing to remove. This counts as success, so rskoutx goes on to
  // withdraw the object without a message.
  if (output->missing) return 0;
  std::string destination = text_of(output->destination.text, output->destination.length);
  // A destination that cannot be expanded is dropped rather than treated as a failure; the search
  // then starts with the environment's output path.
  if (!destination.empty() && !expand(destination.data(), static_cast<int>(destination.size()),
                                      &destination))
    destination.clear();
  Parents parents = parents_of(con, destination, env);
  // The first parent that holds a directory of this name decides and ends the search. If both the
  // destination and the environment have one, only the destination's is touched.
  for (int i = 0; i < parents.count; ++i) {
    const std::string& parent = parents.list[i];
    if (parent.empty()) continue;
    std::string directory;
    if (!output_directory_of(parent.data(), static_cast<int>(parent.size()), output->name.text,
                             output->name.length, &directory))
      return 1;  // not a single name under the parent: never touched
    if (!is_directory(directory)) continue;
    // The current environment's outputs go for good; others wait in the garbage directory
    // until the environment is saved.
    if (con->environment && same_path(parent, output_path_of(con->environment)))
      return remove_entry(directory) == 0 ? 0 : 1;
    // Reached when the parent is not the current environment's output path, or when there is no
    // current environment. The test above compares paths, so a destination that names the current
    // output path is removed for good too.
    return move_to_garbage(con, directory, output->name);
  }
  // No parent had the directory, so there is nothing left to delete and the caller may go on.
  return 0;
}

// Locates the output's directory (see rskoutv); report: log what the destination path lacks.
int locate_output(RSKCON* con, RSKOUT* output, RSKENV* env, const NameHead* destination,
                  bool report) {
  // Cleared before any search, so every failing return below leaves the path empty and no location
  // from an earlier call remains.
  clear_location(output);
  const int name_length = output->name.length;
  const char* name = output->name.text;
  std::string found;
  bool ok = false;
  if (destination && destination->length > 0) {
    std::string given = text_of(*destination), parent, joined;
    if (!expand(given.data(), static_cast<int>(given.size()), &parent)) {
      // A destination that cannot be expanded ends the search at once. One that expands but lacks
      // the directory only gets a message, and the environments are still tried.
      if (report) xpmlog(598, 1411, path_text(given).c_str(), name_length, name);
      return 1;
    }
    if (!output_directory_of(parent.data(), static_cast<int>(parent.size()), name, name_length,
                             &joined) ||
        zfexist(joined.data(), static_cast<int>(joined.size())) != 0) {
      // Reporting does not mean failing: after this message the directory may still be found under
      // an environment, and the function then returns 0.
      if (report) xpmlog(598, 1416, name_length, name);
    } else if (!is_directory(joined)) {
      if (report) xpmlog(598, 1417, path_text(joined).c_str(), name_length, name);
    } else {
      found = joined;
      ok = true;
    }
  }
  // Each fallback runs only while nothing has been found, so the order is destination, env, hold
  // environment. With env null, only the destination counts.
  if (!ok && env) ok = directory_under(output_path_of(env), output->name, &found);
  RSKENV* hold = con->second_environment;
  if (!ok && env && env == con->environment && hold)
    ok = directory_under(output_path_of(hold), output->name, &found);
  if (!ok) return 1;
  // The path is recorded only here, once the directory has been confirmed.
  rskpnam(con, &output->path, found.data(), static_cast<int>(found.size()));
  return 0;
}

}  // namespace

bool output_directory_of(const char* parent, int parent_length, const char* name,
                         int name_length, std::string* out) {
  // A null name or a length of zero or less becomes an empty view, which the test below refuses.
  std::string_view n(name ? name : "", name && name_length > 0 ? name_length : 0);
  // These checks keep the result directly below the parent: with parent "/data/out", the name "q1"
  // gives "/data/out/q1", while ".." and "a/b" are refused. A NUL is refused as well, since it
  // would cut the path short in calls that take C strings.
  if (n.empty() || n == "." || n == ".." || n.find('/') != std::string_view::npos ||
      n.find('\0') != std::string_view::npos)
    return false;
  std::string path = text_of(parent, parent_length);
  if (path.empty() || path.find('\0') != std::string::npos) return false;
  // The slash is added only when the parent lacks one, so "/data/out" and "/data/out/" give the
  // same result.
  if (path.back() != '/') path.push_back('/');
  path.append(n);
  *out = std::move(path);
  return true;
}

std::string environment_output_directory(RSKCON* con, const char* name, int name_length) {
  const std::string wanted = text_of(name, name_length);
  std::string probe;
  // Only tests the name, with "." as a stand-by parent; the path built in probe is not used. A
  // name that is not a single component ends the search before any directory is read.
  if (!output_directory_of(".", 1, wanted.data(), static_cast<int>(wanted.size()), &probe))
    return {};
  std::vector<std::string> parents;
  if (con->environment) parents.push_back(output_path_of(con->environment));
  if (con->second_environment) parents.push_back(output_path_of(con->second_environment));
  // One parent is finished before the next is tried, so a name differing only in case in the
  // current environment wins over an exact match in the hold environment.
  for (const std::string& parent : parents) {
    if (parent.empty() || !is_directory(parent)) continue;
    std::string exact;
    // The exact spelling is tried before the scan, so it wins within a parent where "Run1" and
    // "RUN1" both exist.
    if (output_directory_of(parent.data(), static_cast<int>(parent.size()), wanted.data(),
                            static_cast<int>(wanted.size()), &exact) &&
        is_directory(exact))
      return exact;
    std::error_code ec;
    // With ec passed, a parent that cannot be opened gives an empty range instead of an exception.
    // The order of entries is unspecified, so among several case variants any one may be returned.
    for (const auto& entry : std::filesystem::directory_iterator(parent, ec)) {
      const std::string found = entry.path().filename().string();
      // The lengths must agree first, because strncasecmp compares only found.size() characters:
      // without this test an entry "run" would match a wanted "RUN10".
      if (found.size() == wanted.size() &&
          strncasecmp(found.data(), wanted.data(), found.size()) == 0 &&
          is_directory(entry.path().string()))
        return entry.path().string();
    }
  }
  return {};
}

RSKOBJF* rskout(RSKCON* con, const NameHead* name) {
  return static_cast<RSKOBJF*>(rsksym(con, catalogue_table(con, kCatOutputs), name));
}

int rskoutd(RSKCON* con, RSKOBJF** out, const NameHead* name, SLIST*,
            const NameHead* destination, int create, RSKOBJF* existing) {
  // Set to null at once, so that each failing return leaves the caller without an entry.
  if (out) *out = nullptr;
  // The name becomes a directory name: blanks and slashes turn into underscores.
  std::string text = name && name->length > 0 ? text_of(*name) : std::string(kDefaultOutputName);
  bool replaced = false;
  // Each character is replaced one for one, so the length stays the same: "my run/1" becomes
  // "my_run_1". The message below shows the name after the change.
  for (char& c : text)
    if (c == ' ' || c == '/') c = '_', replaced = true;
  if (replaced) xpmlog(598, 1402, static_cast<int>(text.size()), text.data());
  // given only points into text, so text has to stay alive and unchanged while define_object uses
  // it.
  NameHead given{0, static_cast<std::uint16_t>(text.size()), text.data()};
  RSKOBJF* entry = nullptr;
  if (define_object<RSKOUT>(con, &entry, &given, nullptr, existing, kObjOutput,
                            &con->free->output_objects, kRecordRefill, &clear_output) != 0)
    return 1;
  auto* output = static_cast<RSKOUT*>(entry->record);
  // Both librefs are blank padded fields, so an empty one must hold eight blanks, not zero bytes.
  std::memset(output->libref, ' ', sizeof output->libref);
  std::memset(output->saved_libref, ' ', sizeof output->saved_libref);
  if (destination && destination->length > 0)
    rskpnam(con, &output->destination, destination->text, destination->length);
  // The entry's own environment comes first; the current one serves only when the entry has none.
  RSKENV* env = entry->env ? entry->env : con->environment;
  if (create) {
    if (make_output_directory(con, output, env, destination) != 0) {
      xpmlog(598, 1401, static_cast<int>(output->name.length), output->name.text);
      return 1;
    }
  } else {
    // A directory that is not found leaves the output defined with an empty path: opening
    // the environment checks it again (rskoutv), reports it and marks it missing, and a
    // stored environment still loads.
    locate_output(con, output, env, destination, false);
  }
  if (out) *out = entry;
  return 0;
}

int make_output_directory(RSKCON* con, RSKOUT* output, RSKENV* env,
                          const NameHead* destination) {
  // Cleared first, so a failure at any step below leaves the output without a path.
  clear_location(output);
  const int name_length = output->name.length;
  const char* name = output->name.text;
  std::string parent;
  if (destination && destination->length > 0) {
    std::string given = text_of(*destination);
    if (!expand(given.data(), static_cast<int>(given.size()), &parent)) {
      xpmlog(598, 1411, path_text(given).c_str(), name_length, name);
      return 1;
    }
    if (!is_directory(parent) && zmkdir(parent.data(), static_cast<int>(parent.size())) != 0) {
      xpmlog(598, 1412, path_text(parent).c_str(), name_length, name);
      return 1;
    }
  } else {
    // A null env gives an empty parent, which ends in message 1419 just like a path that cannot be
    // made.
    parent = output_path_of(env);
    if (parent.empty() ||
        (!is_directory(parent) && zmkdir(parent.data(), static_cast<int>(parent.size())) != 0)) {
      xpmlog(598, 1419, path_text(parent).c_str(), name_length, name);
      return 1;
    }
  }
  std::string directory;
  if (!output_directory_of(parent.data(), static_cast<int>(parent.size()), name, name_length,
                           &directory)) {
    xpmlog(598, 1413, path_text(parent).c_str(), name_length, name);
    return 1;
  }
  // The directory is made first and looked for only after a failure. A separate check beforehand
  // would leave a gap in which another process could create it.
  int rc = zmkdir(directory.data(), static_cast<int>(directory.size()));
  if (rc != 0) {
    if (!is_directory(directory)) {
      xpmlog(598, 1413, path_text(directory).c_str(), name_length, name);
      return 1;
    }
    // It exists already: it and its contents stay as they are.
    std::string shown = folder_text(std::string_view(name, static_cast<std::size_t>(name_length)));
    // This is a note, not a failure: control goes on to record the path and return 0.
    xpmlog(598, 1414, static_cast<int>(shown.size()), shown.data(), path_text(directory).c_str());
  }
  rskpnam(con, &output->path, directory.data(), static_cast<int>(directory.size()));
  return 0;
}

int rskoutv(RSKCON* con, RSKOUT* output, RSKENV* env, const NameHead* destination) {
  // The same search that rskoutd makes without create, but here with messages on what the
  // destination lacks.
  return locate_output(con, output, env, destination, true);
}

int open_output(RSKCON* con, RSKOUT* output) {
  // Eight characters and a terminator. The zeroed start gives strlen below an end even when all
  // eight are used.
  char libref[9] = {};
  const char* assigned = nullptr;
  int assigned_length = 0, made = 0;
  // An empty path is caught before zlibnm2 is called, so an output whose directory was not found
  // fails here with message 1415.
  if (output->path.length == 0 ||
      zlibnm2(output->path.text, output->path.length, libref, &assigned, &assigned_length, &made,
              nullptr) != 0) {
    std::string shown = path_text(text_of(output->path.text, output->path.length));
    xpmlog(598, 1415, static_cast<int>(output->name.length), output->name.text, shown.c_str());
    std::memset(output->libref, ' ', sizeof output->libref);
    return 1;
  }
  // Turns zero bytes into blanks: "RES" followed by zeros is stored as "RES" and five blanks, with
  // no terminator in the record.
  for (int i = 0; i < 8; ++i) output->libref[i] = libref[i] ? libref[i] : ' ';
  if (made) (void)rskpths(con, output->libref);  // unrecorded: stays assigned, loses nothing
  // The symbol gets the libref without its padding: "RES" followed by blanks gives a length of 3.
  int used = static_cast<int>(std::strlen(libref));
  while (used > 0 && libref[used - 1] == ' ') --used;
  xjsympc(xalanch(con->session), "RESLIB1", -1, libref, used, 'G');
  // The list restarts with each successful open, so files noted by an earlier run are not counted
  // with the new ones.
  drop_files(con, output);
  return 0;
}

int rskouto(RSKCON* con, RSKOUT* output, int open) {
  if (!output) return 1;
  if (open && open_output(con, output) != 0) return 1;
  // Indexed by role, so the order must follow the kRole constants. Entry 0 repeats "Result" for an
  // output whose role was not set.
  static const char* const kRoles[] = {"Result", "Market state", "Position valuation",
                                       "Aggregation", "Result"};
  // Guards the index into kRoles. A role outside 0 to 4 gets no note, but the opening goes on.
  if (output->role >= 0 && output->role <= kRoleResult) {
    std::string where = text_of(output->path.text, output->path.length);
    // An output written into the work copy of an environment moves into the environment's
    // own directory when the environment is saved: the log names that place.
    const RSKENV* copy = con->environment;
    const RSKENV* hold = con->second_environment;
    std::string copy_dir = copy ? text_of(copy->output_path.text, copy->output_path.length) : "";
    if (output->stored && hold && hold->output_path.length > 0 && !copy_dir.empty() &&
        where.compare(0, copy_dir.size(), copy_dir) == 0) {
      // The copy's directory at the front is exchanged for the hold environment's: with copy
      // "/w/env" and hold "/p/env", "/w/env/r1" is logged as "/p/env/r1". Only the message
      // changes; output->path keeps the real place.
      std::string final_place =
          text_of(hold->output_path.text, hold->output_path.length) + where.substr(copy_dir.size());
      xpmlog(598, 9505, kRoles[output->role], path_text(final_place).c_str());
    } else {
      xpmlog(598, 1400, kRoles[output->role], output->stored ? "stored in" : "read from",
             path_text(where).c_str());
    }
  }
  // A failure returns the step's own code, before the project, run name and run time are filled
  // in.
  if (int rc = setup_output(con)) return rc;
  if (RSKEXEC* exec = con->exec) {
    // An empty name in the execution block leaves the output's earlier value in place.
    if (exec->project_name.length > 0)
      rskname(con, &output->project, exec->project_name.text, exec->project_name.length);
    if (exec->run_name.length > 0)
      rskname(con, &output->run_name, exec->run_name.text, exec->run_name.length);
  }
  // The run's start when the run set it, else the time the output is opened.
  const OutputRunState* state = output_run_state(con);
  output->run_time = state && state->run_datetime != 0 ? state->run_datetime : wzdttme();
  return 0;
}

void rskoutf(RSKCON* con, RSKOUT* output) {
  if (!output) return;
  // Returns the nodes while files_head is still known. The cubes come from the context's memory
  // pool, so only the pointer to them is dropped with the record.
  drop_files(con, output);
  *output = RSKOUT{};
  // Must follow the reset above, which would wipe the link and cut off the rest of the free list.
  output->link = static_cast<RSKOUT*>(con->free->output_objects);
  con->free->output_objects = output;
}

void rskoutp(RSKCON*, void* record) {
  auto* output = static_cast<RSKOUT*>(record);
  if (!output) return;
  const bool generic = generic_output();
  auto path = [&](const RSKPNAME& p) {
    return p.length > 0 ? path_text(text_of(p.text, p.length)) : std::string();
  };
  xpmout(598, 2191, static_cast<int>(output->name.length), output->name.text);
  xpmout(598, 2197, static_cast<int>(output->project.length), output->project.text);
  xpmout(598, 2192, path(output->destination).c_str());
  xpmout(598, 2198, static_cast<int>(output->run_name.length), output->run_name.text);
  // Generic output shows "." in place of the time, as does a missing time.
  std::string when = generic || is_missing(output->run_time) ? std::string(".")
                                                      : datetime_text(output->run_time);
  xpmout(598, 2194, when.c_str());
  xpmout(598, 2193, path(output->path).c_str());
  xpmout(598, 2195, static_cast<int>(output->file_count));
  int ordinal = 0;
  for (const RSKOUTFILE* f = output->files_head; f; f = f->link)
    xpmout(598, 2196, ++ordinal, f->form == 1 ? "HCUB" : "DATA",
           static_cast<int>(f->member.length), f->member.text, static_cast<int>(f->label.length),
           f->label.text);
  // The count and the pointer are both tested, so a count without an array lists no cubes.
  if (output->cube_count > 0 && output->cubes) {
    xpmout(598, 8203, static_cast<int>(output->cube_count));
    for (int i = 0; i < output->cube_count; ++i) {
      const RSKCUBE& c = output->cubes[i];
      xpmout(598, 8204, i + 1, static_cast<int>(c.name.length), c.name.text,
             static_cast<int>(c.kind.length), c.kind.text, static_cast<int>(c.variable.length),
             c.variable.text);
      if (c.date_count > 0 && c.dates) {
        // The dates are joined into one line with a blank before each but the first, where k is 0.
        std::string dates;
        for (int k = 0; k < c.date_count; ++k)
          dates += (k ? " " : "") + format_text(c.dates[k], "DATE", 9);
        xpmout(598, 8205, dates.c_str());
      }
    }
  }
  xpsout("");
}

int rskoutx(RSKCON* con, RSKOBJF* object) {
  // A null object, or one for which no record is returned, gives 1 before anything is deleted.
  auto* output = object ? static_cast<RSKOUT*>(higher.rssofiq(con, object, 0)) : nullptr;
  if (!output) return 1;
  int rc = 0;
  // The directory goes before the object is withdrawn, because finding it needs the name and
  // destination held in the record. A failure here is logged and remembered, but the object is
  // still withdrawn and the result is 1.
  if (remove_directory(con, output, object->env ? object->env : con->environment) != 0) {
    xpmlog(598, 3601, static_cast<int>(output->name.length), output->name.text);
    rc = 1;
  }
  if (higher.rssofif(con, object) != 0) rc = 1;
  return rc;
}

}  // namespace qor

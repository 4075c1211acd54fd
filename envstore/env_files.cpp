// Deleting and copying the files of an environment, and file modification times. Copies are
// written beside their target and renamed over it, so a reader never meets half a file.
#include "envstore/env_files.h"

#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <system_error>

#include "engine/rskcon.h"
#include "envstore/env_delete.h"
#include "envstore/env_internal.h"
#include "records/env_record.h"
#include "engine/list_pool.h"
#include "host/dates.h"
#include "host/files.h"
#include "host/library.h"
#include "host/lists.h"
#include "host/log.h"
#include "engine/file_naming.h"
#include "envstore/env_transfer.h"
#include "envstore/object_catalog.h"

namespace qor {
namespace fs = std::filesystem;
namespace {

// Builds the physical path of a member through zxname. An empty string marks a name that could not
// be built, and exists() reads that as absent. The text is taken by the length n, so the buffer
// needs no terminator.
std::string member_path(const std::string& directory, const char* member, int length,
                        const char* member_type) {
  char path[kPathRoom];
  int n = 0;
  if (zxname(path, sizeof path, &n, member, length, member_type, directory.data(),
             static_cast<int>(directory.size())) != 0)
    return {};
  return std::string(path, static_cast<std::size_t>(n));
}

// zfexist answers 0 for a file that is there. The empty test comes first so that a failed
// member_path never reaches it.
bool exists(const std::string& path) {
  return !path.empty() && zfexist(path.data(), static_cast<int>(path.size())) == 0;
}

// Copies a file to a temporary name beside the target and renames it over the target.
bool copy_file_whole(const std::string& from, const std::string& to) {
  // The temporary sits in the target's own directory, so the rename stays within one file system
  // and can replace the target in a single step.
  std::string temporary = to + ".copying";
  std::error_code ec;
  // A ".copying" file left by an interrupted copy would make this call fail without
  // overwrite_existing.
  fs::copy_file(from, temporary, fs::copy_options::overwrite_existing, ec);
  if (!ec) fs::rename(temporary, to, ec);
  if (ec) {
    // Reached after a failed copy or a failed rename. The error_code overload keeps a failed
    // removal from throwing.
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return false;
  }
  return true;
}

// Copies the catalog and, when the source has both, the data set and its index.
bool copy_member_files(const std::string& from_dir, const std::string& from_name,
                       const std::string& to_dir, const std::string& to_name) {
  auto file = [](const std::string& dir, const std::string& name, const char* type) {
    return member_path(dir, name.data(), static_cast<int>(name.size()), type);
  };
  if (!copy_file_whole(file(from_dir, from_name, "CATALOG "), file(to_dir, to_name, "CATALOG ")))
    return false;
  std::string data = file(from_dir, from_name, "DATA    ");
  std::string index = file(from_dir, from_name, "INDEX   ");
  // A source with only one of the two counts as having neither: the copy has succeeded with the
  // catalog alone, and the target's data set and index are not touched.
  if (!exists(data) || !exists(index)) return true;
  return copy_file_whole(data, file(to_dir, to_name, "DATA    ")) &&
         copy_file_whole(index, file(to_dir, to_name, "INDEX   "));
}

// The residual data set name of a model entry for a catalog: the entry, "_" and the catalog,
// at most 32 characters; an entry of 31 characters or more stands alone.
std::string residual_name(const std::string& entry, const std::string& catalog) {
  // With 31 characters the "_" would fill the last place and leave none for the catalog. An entry
  // of 20 and a catalog of 15 make 36, cut to 32, which keeps 11 characters of the catalog.
  if (entry.size() >= 31) return entry;
  return (entry + "_" + catalog).substr(0, 32);
}

// The host date-time of a file time, in local time as the host clock gives it.
double host_datetime(fs::file_time_type time) {
  auto system = std::chrono::file_clock::to_sys(time);
  // floor rounds towards the past even before 1970, so the fraction stays at or above 0 and below
  // 1.
  auto seconds = std::chrono::floor<std::chrono::seconds>(system);
  double fraction = std::chrono::duration<double>(system - seconds).count();
  std::time_t t = std::chrono::system_clock::to_time_t(seconds);
  std::tm local{};
  localtime_r(&t, &local);
  double date = ziddmdy(local.tm_mon + 1, local.tm_mday, local.tm_year + 1900);
  // The date counts days, hence 86400 seconds each; a local time of 01:02:03.5 adds 3600 + 120 +
  // 3.5 = 3723.5.
  return date * 86400.0 + local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + fraction;
}

}  // namespace

// Deletes the three member files, then on request the output directory. A failure is logged and
// makes the result 1, but the remaining deletions are still tried.
int rssenvz(RSKCON* con, const char* directory, int directory_length, const char* catalog,
            int catalog_length, const NameHead* output_path, int message, int delete_output) {
  if (directory_length < 0) directory_length = static_cast<int>(std::strlen(directory));
  if (catalog_length < 0) catalog_length = static_cast<int>(std::strlen(catalog));
  std::string dir(directory, static_cast<std::size_t>(directory_length));
  int result = 0;
  std::string file = member_path(dir, catalog, catalog_length, "CATALOG ");
  // The catalog file decides for all three: without it, a data set or index of the same name stays
  // where it is.
  if (exists(file)) {
    if (message) xpmlog(598, 3052, shown_path(con, dir.data(), -1).c_str());
    for (const char* type : {"CATALOG ", "DATA    ", "INDEX   "}) {
      std::string f = member_path(dir, catalog, catalog_length, type);
      // A missing data set or index is no failure.
      if (!exists(f)) continue;
      if (zfildel(f.data(), static_cast<int>(f.size())) != 0) {
        xpmlog(598, 3076, shown_path(con, f.data(), -1).c_str());
        result = 1;
      }
    }
  }
  if (delete_output && output_path && output_path->length > 0) {
    // Trailing slashes are dropped, yet a lone "/" keeps its one character.
    std::string out = text_of(output_path);
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    bool is_dir = zisdir(out.data(), static_cast<int>(out.size())) == 0;
    // An output path that is neither a directory nor an existing file is passed over without an
    // error.
    if ((is_dir || exists(out)) && remove_tree(con, out, dir) != 0) {
      xpmlog(598, 3077, shown_path(con, out.data(), -1).c_str());
      result = 1;
    }
  }
  return result;
}

int copy_env(RSKCON*, RSKENV* target, RSKENV* source) {
  return copy_member_files(directory_of(source), trimmed(source->catalog, source->catalog_length),
                           directory_of(target), trimmed(target->catalog, target->catalog_length))
             ? 0
             : 1;
}

std::string member_file(const std::string& directory, const std::string& member,
                        const char* member_type) {
  return member_path(directory, member.data(), static_cast<int>(member.size()), member_type);
}

// Collects the entry names first and closes the directory before any object is read. One work list
// serves every entry and is deleted at the end, so visit must copy what it wants to keep.
bool for_stored_objects(RSKCON* con, XLHANDLE* library, const char* entry_type,
                        const std::function<void(const SLIST*)>& visit) {
  std::vector<std::string> names;
  XLDIR* dir = nullptr;
  // A type whose directory cannot be opened looks like a type without entries: no visits, and
  // still true.
  if (xldopen(library, entry_type, &dir) == 0) {
    XLENTRY entry;
    while (xldread(dir, &entry) == 0) names.emplace_back(entry.name);
    xldclos(dir);
  }
  SLIST* list = new_work_list(con, "STORED_OBJECTS");
  if (!list) return false;
  SLPOOL* pool = env_list_pool(con);
  for (const std::string& name : names)
    if (rssoflr(pool, library, list, name.data(), static_cast<int>(name.size()), entry_type, 0) ==
        0)
      visit(list);
  sldel(list, kSlWithSublists);
  return true;
}

std::string stored_item(const SLIST* list, const char* name) {
  char text[kPathRoom];
  int n = 0;
  if (slgnc(list, name, -1, text, sizeof text, &n) != 0 || n <= 0 || n >= kPathRoom) return {};
  // Blanks go before slashes, so "/out/  " becomes "/out"; a value of "/" alone is kept.
  std::string value(text, static_cast<std::size_t>(n));
  while (!value.empty() && value.back() == ' ') value.pop_back();
  while (value.size() > 1 && value.back() == '/') value.pop_back();
  return value;
}

bool written_files(RSKCON* con, const char* libref, const char* catalog, int catalog_length,
                   const std::string& output_directory, WrittenFiles* out) {
  XLHANDLE* library = nullptr;
  if (xlopen(libref, catalog, catalog_length, kXlInput, &library) != 0) return false;
  auto portfolio_file = [&](const SLIST* list) {
    // A portfolio file with a PATH of its own does not lie in the output directory, so it adds
    // nothing.
    if (!stored_item(list, "PATH").empty()) return;
    std::string file = stored_item(list, "FILENAME"), info = stored_item(list, "INFONAME");
    // Both names must pass before either is used: one that fails drops all four files of this
    // entry.
    if (!plain_component(file) || !plain_component(info)) return;
    for (const std::string& member : {file, info}) {
      out->files.push_back(member_file(output_directory, member, "PUTILITY"));
      // A name that could not be built stays in files as an empty string but is kept out of
      // members.
      if (!out->files.back().empty()) out->members.push_back(out->files.back());
    }
    out->files.push_back(member_file(output_directory, file, "DATA    "));
    // A FILENAME of PORT thus gives two data sets, PORT and PORT_.
    out->files.push_back(member_file(output_directory, file + "_", "DATA    "));
  };
  auto output = [&](const SLIST* list) {
    std::string name = stored_item(list, "NAME");
    if (stored_item(list, "DESTINPATH").empty() && plain_component(name))
      out->directories.push_back(output_directory + "/" + name);
  };
  // Outputs are not read once the portfolio pass has failed. The result is held in a variable so
  // that the library is closed either way.
  bool read = for_stored_objects(con, library, "RISK7   ", portfolio_file) &&
              for_stored_objects(con, library, "RISK9   ", output);
  xlclose(library);
  return read;
}

std::string directory_of(const RSKENV* env) {
  int n = env->directory_length;
  // directory_length may count the closing '/': a length of 5 on "/env/" gives "/env", while the
  // root "/" stays whole.
  if (n > 1 && env->file[n - 1] == '/') --n;
  return std::string(env->file, static_cast<std::size_t>(n));
}

std::string catalog_name(const RSKENV* env) {
  return trimmed(env->catalog, env->catalog_length);
}

// Pairs each model entry's existing residual data set with its target path and touches no file
// itself; copy_resid_ds acts on the pairs.
bool residual_files(RSKENV* target, RSKENV* source,
                    std::vector<std::pair<std::string, std::string>>* files) {
  XLHANDLE* catalog = nullptr;
  if (xlopen(source->libref, source->catalog, source->catalog_length, kXlInput, &catalog) != 0)
    return false;
  XLDIR* dir = nullptr;
  bool listed = xldopen(catalog, "MODPARMS", &dir) == 0;
  std::string from_dir = directory_of(source), to_dir = directory_of(target);
  std::string from_catalog = trimmed(source->catalog, source->catalog_length);
  std::string to_catalog = trimmed(target->catalog, target->catalog_length);
  XLENTRY entry;
  while (dir && xldread(dir, &entry) == 0) {
    std::string name = entry.name;
    std::string from = member_file(from_dir, residual_name(name, from_catalog), "DATA    ");
    // The catalog-suffixed name is tried first, then the bare entry name. Either way the target
    // gets the suffixed form: for model M1, catalogs CATA and CATB, M1_CATA or else M1 becomes
    // M1_CATB.
    if (!exists(from)) from = member_file(from_dir, name, "DATA    ");
    if (!exists(from)) continue;
    files->emplace_back(from, member_file(to_dir, residual_name(name, to_catalog), "DATA    "));
  }
  if (dir) xldclos(dir);
  xlclose(catalog);
  return listed;
}

// One failed file sets the result to 1 without stopping the others. A catalog that cannot be
// listed gives 1 and no pairs.
int copy_resid_ds(RSKCON*, RSKENV* target, RSKENV* source, int move) {
  std::vector<std::pair<std::string, std::string>> files;
  int result = residual_files(target, source, &files) ? 0 : 1;
  for (const auto& [from, to] : files) {
    bool ok = move ? zmvfile(from.data(), static_cast<int>(from.size()), to.data(),
                             static_cast<int>(to.size())) == 0
                   : copy_file_whole(from, to);
    if (!ok) result = 1;
  }
  return result;
}

int zlastmt(const char* path, int length, void*, double* out) {
  *out = 0;
  if (!path) return 1;
  if (length < 0) length = static_cast<int>(std::strlen(path));
  char fileref[9] = "        ";
  if (xxrasgn(fileref, path, length) != 0) return 1;
  std::error_code ec;
  fs::path file(std::string(path, static_cast<std::size_t>(length)));
  auto time = fs::last_write_time(file, ec);
  // An unreadable time is not a failure of the call: *out keeps its 0 and the result is still 0.
  if (!ec) *out = host_datetime(time);
  (void)xxrdasg(fileref);  // assigned here: released either way
  return 0;
}

namespace {

// Identifies one state of a catalog file. A file renamed over the old one brings another inode
// number, a write in place another modification time. Both zero stands for no file.
struct CatalogStamp {
  std::uint64_t serial = 0;
  std::int64_t mtime_ns = 0;
};

CatalogStamp stamp_of(const char* file) {
  struct stat st {};
  if (!file || ::stat(file, &st) != 0) return {};
  // Seconds and nanoseconds join in one integer: 5 s and 7 ns give 5000000007.
  return {static_cast<std::uint64_t>(st.st_ino),
          static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec};
}

}  // namespace

// Only the serial and the nanosecond time are compared by catalog_replaced; recorded_time is the
// same file's time on the host's clock.
void record_catalog(RSKENV* env) {
  (void)zlastmt(env->file, -1, nullptr, &env->recorded_time);  // unknown: 0
  CatalogStamp now = stamp_of(env->file);
  env->recorded_serial = now.serial;
  env->recorded_mtime_ns = now.mtime_ns;
}

bool catalog_replaced(const RSKENV* env) {
  CatalogStamp now = stamp_of(env->file);
  // A file that is gone stamps as zeros, so a deletion differs from a recorded file, and a
  // creation differs from a recorded absence.
  return now.serial != env->recorded_serial || now.mtime_ns != env->recorded_mtime_ns;
}

namespace {
// The note of env's last saver as a number (0 when none is noted): an empty lock file, made by
// a lock taken for the first time, notes nobody, as no lock file does.
std::uint64_t saver_note(const RSKENV* env) {
  std::string note = EnvLock::noted_saver(
      EnvLock::path(directory_of(env), trimmed(env->catalog, env->catalog_length)));
  // Setting the lowest bit keeps a real note from ever being 0, the value for nobody: a hash of 0
  // becomes 1, one of 6 becomes 7.
  return note.empty() ? 0 : static_cast<std::uint64_t>(std::hash<std::string>{}(note)) | 1;
}

// The notes recorded, by catalog file: a process opens an environment without a work copy
// once at a time.
std::map<std::string, std::uint64_t>& recorded_notes() {
  static std::map<std::string, std::uint64_t> notes;
  return notes;
}
}  // namespace

void record_saver_note(RSKENV* env) {
  // Recording again for the same path replaces the earlier note, which makes it the new baseline
  // for saved_since_recorded.
  if (env->file) recorded_notes()[env->file] = saver_note(env);
}

bool saved_since_recorded(const RSKENV* env) {
  if (!env->file) return false;
  auto found = recorded_notes().find(env->file);
  // The lock file is read only when a note was recorded for this path. A recorded 0 counts as a
  // note too, so the first saver to appear afterwards gives true.
  return found != recorded_notes().end() && saver_note(env) != found->second;
}

}  // namespace qor

// Deleting an environment by name, and the one guarded way in which the environment store
// removes a directory tree whose path it read from stored data: a stored OUTPATH or output
// name can name any directory, so the trees that hold the catalog, the working directory and
// the home directory are never removed, and links are removed without being followed.
#include "envstore/env_delete.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "engine/options.h"
#include "engine/rskcon.h"
#include "engine/search_path.h"
#include "envstore/access_rights.h"
#include "envstore/env_files.h"
#include "envstore/env_internal.h"
#include "envstore/env_save.h"
#include "envstore/env_transfer.h"
#include "envstore/environment.h"
#include "engine/list_pool.h"
#include "envstore/object_kinds.h"
#include "host/log.h"
#include "engine/file_naming.h"

namespace qor {
namespace fs = std::filesystem;
namespace {

// The absolute form of a path with links and "..", "." resolved as far as the path exists.
fs::path resolved(const std::string& path) {
  std::error_code ec;
  fs::path p = fs::weakly_canonical(fs::absolute(path, ec), ec);
  return ec ? fs::path(path).lexically_normal() : p;
}

// True when directory is inside (or is) tree.
bool lies_within(const fs::path& directory, const fs::path& tree) {
  auto d = directory.begin(), t = tree.begin();
  for (; t != tree.end(); ++t, ++d) {
    if (t->empty()) continue;  // a trailing separator
    if (d == directory.end() || *d != *t) return false;
  }
  return true;
}

// Whether the environment of a located name is in use: open and inherited, current or held.
bool in_use(RSKCON* con, RSKENV* open) {
  return open && (open->inherit_count > 0 || open == con->environment ||
                  open == con->second_environment);
}

std::string without_slash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Deletes the files and output directories that an environment wrote into its output
// directory, then the directory itself when nothing else is left in it; a directory that
// still holds other files is kept with a note. 0, or 1 after a message for each failure.
int delete_written(RSKCON* con, const std::string& output, const std::string& catalog_directory,
                   const WrittenFiles& written) {
  int result = 0;
  std::error_code ec;
  for (const std::string& file : written.files) {
    if (!fs::exists(fs::symlink_status(file, ec))) continue;
    if (!fs::remove(file, ec) || ec) {
      xpmlog(598, 3076, shown_path(con, file.data(), -1).c_str());
      result = 1;
    }
  }
  for (const std::string& directory : written.directories) {
    if (remove_tree(con, directory, catalog_directory) != 0) {
      xpmlog(598, 3077, shown_path(con, directory.data(), -1).c_str());
      result = 1;
    }
  }
  if (output.empty() || !fs::is_directory(fs::symlink_status(output, ec))) return result;
  if (fs::is_empty(output, ec) && !ec && removable_tree(output, catalog_directory)) {
    if (!fs::remove(output, ec) || ec) {
      xpmlog(598, 3077, shown_path(con, output.data(), -1).c_str());
      result = 1;
    }
  } else if (!fs::is_empty(output, ec)) {
    xpmlog(598, 3270, shown_path(con, output.data(), -1).c_str());
  }
  return result;
}

}  // namespace

bool removable_tree(const std::string& path, const std::string& catalog_directory) {
  std::string trimmed_path = path;
  while (trimmed_path.size() > 1 && trimmed_path.back() == '/') trimmed_path.pop_back();
  if (trimmed_path.empty() || trimmed_path == "/" || trimmed_path == "." || trimmed_path == "..")
    return false;
  fs::path target = resolved(trimmed_path);
  if (target.empty() || target == target.root_path()) return false;
  std::vector<fs::path> kept;
  std::error_code ec;
  kept.push_back(fs::current_path(ec));
  if (const char* home = std::getenv("HOME"); home && *home) kept.push_back(resolved(home));
  if (!catalog_directory.empty()) kept.push_back(resolved(catalog_directory));
  for (const fs::path& k : kept)
    if (!k.empty() && lies_within(k, target)) return false;
  return true;
}

int remove_tree(RSKCON* con, const std::string& path, const std::string& catalog_directory) {
  std::error_code ec;
  fs::file_status status = fs::symlink_status(path, ec);
  if (ec || !fs::exists(status)) return 0;
  if (fs::is_symlink(status)) return fs::remove(path, ec) && !ec ? 0 : 1;
  if (!removable_tree(path, catalog_directory)) {
    xpmlog(598, 3223, shown_path(con, path.data(), static_cast<int>(path.size())).c_str());
    return 1;
  }
  fs::remove_all(path, ec);
  return ec ? 1 : 0;
}

int rssenvc(RSKCON* con, const NameHead* name) {
  if (!env_list_pool(con)) {
    xpmlog(598, 113, 17, "CHECK_ENVIRONMENT");
    return -1;
  }
  if (check_env_name(name) != 0) return 1;
  // Only the named library is looked in, whatever option SEARCH says.
  unsigned char* search = con->options ? &con->options->records[1].search : nullptr;
  unsigned char saved = search ? *search : 0;
  if (search) *search = 0;
  char libref[8];
  MEMBERNAME member{};
  char path[kPathRoom];
  int found = name && name->length > 0
                  ? rskpthg(con, name, "CATALOG ", 1, libref, &member, path, 0)
                  : 1;
  LocatedEnv located{};
  int rc = found == 0 ? locate_env_read(con, name, &located) : 1;
  if (search) *search = saved;
  int length = name ? name->length : 0;
  const char* text = name ? name->text : "";
  if (found != 0) {
    xpmlog(598, 3073, length, text);
    return 1;
  }
  if (rc != 0) return 1;

  RSKENV* open = rssenvs(con, located.libref, located.catalog, located.catalog_length);
  if (in_use(con, open)) {
    xpmlog(598, 3074, length, text);
    drop_located(&located);
    return 1;
  }
  if (open) (void)rssenvf(con, open);  // a record still inherited stays open

  std::string output;
  std::string directory(located.directory, static_cast<std::size_t>(located.directory_length));
  WrittenFiles written;
  int result = 0;
  if (located_output_path(con, located, &output) != 0 ||
      !rsssec(con, &located.security, kAccessWrite, nullptr, "INHERIT", 7, kObjEnvironmentInfo,
              kSecCheckBlock)) {
    result = 1;
  } else if (!written_files(con, located.libref, located.catalog, located.catalog_length,
                            without_slash(output), &written)) {
    // What the environment wrote cannot be listed: nothing is deleted.
    result = 1;
  } else {
    EnvLock lock(directory, trimmed(located.catalog, located.catalog_length));
    // A save that cannot be finished keeps its files where they are: nothing is deleted.
    // The catalog goes first: once it is gone no one opens the environment, and a deletion
    // stopped halfway leaves files that no catalog names rather than a catalog without them.
    if (recover_located(con, located) != 0)
      result = 1;
    else
      result = rssenvz(con, located.directory, located.directory_length, located.catalog,
                       located.catalog_length, nullptr, 0, 0) == 0
                   ? 0
                   : 1;
    if (result == 0) result = delete_written(con, without_slash(output), directory, written);
    std::error_code ec;
    if (result == 0)
      fs::remove(EnvLock::path(directory, trimmed(located.catalog, located.catalog_length)), ec);
  }
  if (result != 0) xpmlog(598, 3079, length, text);
  drop_located(&located);
  return result;
}

}  // namespace qor

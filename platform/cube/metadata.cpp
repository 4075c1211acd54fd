// The metadata root, its library directories and the OLAP schema registry.
#include "platform/cube/metadata.h"

#include <sqlite3.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>

#include "host/options.h"
#include "platform/cube/cube_store.h"

namespace qor::platform::cube {
namespace {
namespace fs = std::filesystem;

// This runs at every open, hence IF NOT EXISTS. The primary key allows one path for each pair of
// schema and cube.
constexpr const char* kRegistrySchema =
    "CREATE TABLE IF NOT EXISTS cube_registration(schema TEXT NOT NULL, cube TEXT NOT NULL, "
    "path TEXT NOT NULL, created TEXT NOT NULL, PRIMARY KEY (schema, cube))";

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The registry, opened (created when missing) with its table; null when that fails.
sqlite3* open_registry() {
  // The error code is not examined: if the directory can't be made, the open below fails and
  // reports it.
  std::error_code ec;
  fs::create_directories(metadata_root(), ec);
  sqlite3* db = nullptr;
  // The busy timeout is set before the table is created, so that statement already waits up to 10
  // seconds for another connection's lock instead of failing at once.
  if (sqlite3_open_v2(schema_registry_path().c_str(), &db,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK ||
      sqlite3_busy_timeout(db, 10000) != SQLITE_OK ||
      sqlite3_exec(db, kRegistrySchema, nullptr, nullptr, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return nullptr;
  }
  return db;
}

// Runs one statement with the texts bound in order; false on failure.
bool run_bound(const char* sql, std::initializer_list<std::string> texts) {
  sqlite3* db = open_registry();
  if (!db) return false;
  sqlite3_stmt* s = nullptr;
  // After a failed prepare the statement is null: the binds are then refused by SQLite, and the
  // step is skipped because ok is false.
  bool ok = sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK;
  int i = 1;
  for (const std::string& t : texts) bind_text(s, i++, t);
  ok = ok && step_once(s);
  sqlite3_finalize(s);
  // The close stands first in the condition so that it runs even when the statement failed.
  ok = sqlite3_close(db) == SQLITE_OK && ok;
  return ok;
}

}  // namespace

std::string metadata_root() {
  char value[1024];
  std::string root;
  if (wzosvar("QORMETA", value) == 0) root = value;
  // A value given in quotes on the command line keeps them: they are not part of the path.
  if (root.size() >= 2 && (root.front() == '\'' || root.front() == '"') &&
      root.back() == root.front())
    root = root.substr(1, root.size() - 2);
  // The test comes after the quotes are stripped, so a value of two quotes alone also falls back
  // to the metadata directory under HOME, or under the current directory when HOME is unset or
  // empty.
  if (root.empty()) {
    const char* home = std::getenv("HOME");
    root = std::string(home && *home ? home : ".") + "/metadata";
  }
  return root;
}

// Points and slashes are refused, so a name such as ".." fails and an accepted name is a single
// path component.
bool is_metadata_library_name(const std::string& name) {
  if (name.empty() || name.size() > 64 || name[0] == ' ') return false;
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != ' ' && c != '_' && c != '-')
      return false;
  return true;
}

bool metadata_library_directory(const std::string& name, std::string* directory) {
  if (!is_metadata_library_name(name)) return false;
  fs::path dir = fs::path(metadata_root()) / "libraries" / name;
  std::error_code ec;
  fs::create_directories(dir, ec);
  // The outcome is judged by what exists now: a directory already there is accepted, a plain file
  // of that name is not. The output is set only on success.
  if (!fs::is_directory(dir, ec)) return false;
  *directory = dir.string();
  return true;
}

std::string schema_registry_path() { return (fs::path(metadata_root()) / "schemas.sqlite").string(); }

// The cube name is stored in upper case and looked up the same way, so its case doesn't matter,
// while the schema must match exactly. Registering the same pair again replaces its path and time.
bool register_cube(const std::string& schema, const std::string& cube, const std::string& path) {
  return run_bound(
      "INSERT OR REPLACE INTO cube_registration(schema, cube, path, created) VALUES (?, ?, ?, ?)",
      {schema, upper(cube), path, timestamp_now()});
}

// Returns 0 when found, 1 when the registry has no such row and 2 when the registry can't be
// opened or read. The path is written only for 0.
int find_registered_cube(const std::string& schema, const std::string& cube, std::string* path) {
  sqlite3* db = open_registry();
  if (!db) return 2;
  sqlite3_stmt* s = nullptr;
  int result = 2;
  if (sqlite3_prepare_v2(db, "SELECT path FROM cube_registration WHERE schema = ? AND cube = ?",
                         -1, &s, nullptr) == SQLITE_OK) {
    bind_text(s, 1, schema);
    bind_text(s, 2, upper(cube));
    int rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) {
      *path = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
      result = 0;
    } else if (rc == SQLITE_DONE) {
      result = 1;
    }
  }
  // The column text belongs to the statement, so it has to be copied into the path before this
  // point.
  sqlite3_finalize(s);
  sqlite3_close(db);
  return result;
}

// Deleting a pair that isn't registered also returns true, since the statement still runs to its
// end.
bool unregister_cube(const std::string& schema, const std::string& cube) {
  return run_bound("DELETE FROM cube_registration WHERE schema = ? AND cube = ?",
                   {schema, upper(cube)});
}

}  // namespace qor::platform::cube

// The cube store: a cube is an SQLite database file with the schema of docs/cube-format.md.
// The cube writer (vector 416) and PROC OLAP both write through here: a new file is built in
// a temporary file beside its target in one transaction and renamed over the target at commit.
#pragma once
#include <sqlite3.h>

#include <string>

namespace qor::platform::cube {

// An SQL identifier: the name in double quotes, embedded double quotes doubled.
std::string quoted_identifier(const std::string& name);
// An SQL string literal: the text in single quotes, embedded single quotes doubled.
std::string quoted_literal(const std::string& text);

// The date and time of now as "YYYY-MM-DDTHH:MM:SS" (local time).
std::string timestamp_now();

// A cube file being built. Destroying it before commit removes the temporary file and leaves
// the target as it was.
class CubeFile {
 public:
  CubeFile() = default;
  ~CubeFile();
  CubeFile(const CubeFile&) = delete;
  CubeFile& operator=(const CubeFile&) = delete;

  // Creates the temporary file beside path, opens it, creates the schema and begins the
  // transaction. False when any of that fails (nothing is left behind).
  [[nodiscard]] bool create(const std::string& path);
  // Runs SQL text (no rows); false on failure.
  [[nodiscard]] bool exec(const std::string& sql);
  // A prepared statement, or null.
  sqlite3_stmt* prepare(const std::string& sql);
  // Commits, closes and renames the file over the target; false (and the target untouched)
  // when that fails.
  [[nodiscard]] bool commit();
  // Removes what was written.
  void abandon();

  sqlite3* db() const { return db_; }
  const std::string& path() const { return path_; }

 private:
  sqlite3* db_ = nullptr;
  int fd_ = -1;  // holds the temporary file's lock while the cube is built
  std::string path_, temp_path_;
};

// Runs one prepared statement once with its bindings and resets it; false on failure.
[[nodiscard]] bool step_once(sqlite3_stmt* statement);

// Binds a text (SQLITE_TRANSIENT: the statement keeps its own copy).
void bind_text(sqlite3_stmt* statement, int index, const std::string& text);

// The text with trailing blanks (and NULs) removed.
std::string trimmed_right(const std::string& text);
// A fixed-length blank-padded field as a trimmed text.
std::string field_text(const char* field, std::size_t length);

}  // namespace qor::platform::cube

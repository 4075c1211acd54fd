// The cube store's files: the schema every cube file has, and the building of a cube in a
// temporary file that replaces its target only when complete.
#include "platform/cube/cube_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

#include "platform/library/temporary_files.h"

namespace qor::platform::cube {
namespace {

// The tables every cube has. A hierarchy's or an aggregation's cells are in the fact table
// that its row names; the views named after the hierarchies are made with the fact tables.
constexpr const char* kSchema = R"sql(
CREATE TABLE cube(name TEXT NOT NULL, label TEXT, kind TEXT NOT NULL, source_library TEXT,
  source_member TEXT, created TEXT NOT NULL, missing_value REAL, drillthrough_table TEXT);
CREATE TABLE class_variable(position INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE,
  type TEXT NOT NULL CHECK (type IN ('N', 'C')), format TEXT, width INTEGER,
  decimals INTEGER, label TEXT, level_count INTEGER NOT NULL);
CREATE TABLE level(variable TEXT NOT NULL, level_number INTEGER NOT NULL, number_value REAL,
  text_value TEXT, PRIMARY KEY (variable, level_number));
CREATE TABLE measure(position INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE,
  aggr_column TEXT NOT NULL, statistic TEXT, caption TEXT, format TEXT, label TEXT);
CREATE TABLE hierarchy(position INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE,
  level_count INTEGER NOT NULL, fact_table TEXT);
CREATE TABLE hierarchy_level(hierarchy TEXT NOT NULL, level_order INTEGER NOT NULL,
  variable TEXT NOT NULL, PRIMARY KEY (hierarchy, level_order));
CREATE TABLE dimension(name TEXT NOT NULL, position INTEGER NOT NULL, hierarchy TEXT NOT NULL,
  PRIMARY KEY (name, position));
CREATE TABLE aggregation(position INTEGER PRIMARY KEY, fact_table TEXT NOT NULL, source TEXT,
  row_count INTEGER NOT NULL);
CREATE TABLE aggregation_level(aggregation INTEGER NOT NULL, level_order INTEGER NOT NULL,
  variable TEXT NOT NULL, PRIMARY KEY (aggregation, level_order));
)sql";

// Doubling the quote character keeps an embedded one from ending the token early: it's with a
// single quote becomes 'it''s'. An empty text gives just the two quotes.
std::string quoted(const std::string& text, char quote) {
  std::string out(1, quote);
  for (char c : text) {
    if (c == quote) out.push_back(quote);
    out.push_back(c);
  }
  out.push_back(quote);
  return out;
}

}  // namespace

std::string quoted_identifier(const std::string& name) { return quoted(name, '"'); }

std::string quoted_literal(const std::string& text) { return quoted(text, '\''); }

std::string timestamp_now() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  return text;
}

std::string trimmed_right(const std::string& text) {
  // The explicit length of 2 puts the NUL in the set of characters to strip; built from the bare
  // literal, the set would stop at the NUL and hold only the blank.
  std::size_t end = text.find_last_not_of(std::string(" \0", 2));
  return end == std::string::npos ? "" : text.substr(0, end + 1);
}

// The text ends at the first NUL or after length characters, whichever comes first, so a full
// field needs no terminator. Blanks before that point are then trimmed: "AB  " with length 4 gives
// "AB".
std::string field_text(const char* field, std::size_t length) {
  std::size_t n = 0;
  while (n < length && field[n]) ++n;
  return trimmed_right(std::string(field, n));
}

CubeFile::~CubeFile() { abandon(); }

bool CubeFile::create(const std::string& path) {
  // Dropping any earlier build first lets one object be used for several cubes in turn.
  abandon();
  library::remove_stale_temporaries(path);
  fd_ = library::open_temporary(path, &temp_path_);
  if (fd_ < 0) return false;
  path_ = path;
  // The temporary file is private until the rename, so it needs no journal: a cube that is
  // not committed is removed whole.
  if (sqlite3_open_v2(temp_path_.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
      !exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; BEGIN;") || !exec(kSchema)) {
    // SQLite can hand back a handle even when the open fails, so this path closes it as well as
    // removing the temporary file.
    abandon();
    return false;
  }
  return true;
}

bool CubeFile::exec(const std::string& sql) {
  return db_ && sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

// The caller owns the statement and must finalize it before commit().
sqlite3_stmt* CubeFile::prepare(const std::string& sql) {
  sqlite3_stmt* statement = nullptr;
  if (!db_ || sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
    sqlite3_finalize(statement);
    return nullptr;
  }
  return statement;
}

bool CubeFile::commit() {
  if (!db_ || !exec("COMMIT")) {
    abandon();
    return false;
  }
  // sqlite3_close refuses to close while a prepared statement is still unfinalized, and the commit
  // then fails without touching the target.
  bool ok = sqlite3_close(db_) == SQLITE_OK;
  db_ = nullptr;
  // The order matters: the data is forced to disk before the rename, so the target's name never
  // moves to contents that are still unwritten. Each step runs only if the one before it
  // succeeded.
  ok = ok && ::fsync(fd_) == 0 && std::rename(temp_path_.c_str(), path_.c_str()) == 0;
  if (!ok) {
    abandon();
    return false;
  }
  ::close(fd_);
  fd_ = -1;
  // With the path and the descriptor cleared, the abandon() in the destructor finds nothing to
  // remove after a successful commit.
  temp_path_.clear();
  return true;
}

// Each member is reset once released, so repeated calls do nothing more. Unlike sqlite3_close,
// sqlite3_close_v2 accepts statements that are still open and puts off the real close until they
// are finalized.
void CubeFile::abandon() {
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
  if (!temp_path_.empty()) ::unlink(temp_path_.c_str());
  temp_path_.clear();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool step_once(sqlite3_stmt* statement) {
  int rc = sqlite3_step(statement);
  sqlite3_reset(statement);
  // A reset alone keeps the old bindings. Clearing them makes a parameter left unbound in the next
  // run NULL instead of the previous row's value.
  sqlite3_clear_bindings(statement);
  return rc == SQLITE_DONE || rc == SQLITE_ROW;
}

void bind_text(sqlite3_stmt* statement, int index, const std::string& text) {
  // The length is passed explicitly, and an empty text is stored as an empty string, not as NULL.
  sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()),
                    SQLITE_TRANSIENT);
}

}  // namespace qor::platform::cube

// Catalogs: one SQLite database file per catalog member (rollback journal, full sync), one row
// per entry. An entry written through xlmopen/xlmwrite is kept in memory and replaces the
// stored entry at xlmclos in one transaction, so a failed or killed writer leaves it intact.
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/library.h"
#include "host/screen.h"
#include "platform/library/fault_hooks.h"
#include "platform/library/librefs.h"
#include "platform/library/padded_names.h"

namespace qor {

struct XLHANDLE {
  sqlite3* db = nullptr;
  int mode = kXlInput;
  bool batch = false;      // writes and deletions join the transaction xlbatch began
  // While a snapshot is taken (kXlBatchRead): the catalog file's own connection; db is then the
  // copy in memory the reads go to, and the handle writes nothing.
  sqlite3* file_db = nullptr;
  bool checksums = false;  // the catalog has the checksum column (catalogs made before lack it)
};

struct XLDIR {
  std::vector<XLENTRY> entries;
  std::size_t next = 0;
};

struct XLMEMBER {
  XLHANDLE* catalog = nullptr;
  std::string name, type, description;
  int mode = kXlInput;
  std::string payload;
  std::size_t position = 0;
  bool keep_description = false;
};

namespace {
namespace fs = std::filesystem;
using platform::library::counted_text;
using platform::library::Fault;
using platform::library::padded_text;
using platform::library::take_fault;
using platform::library::upper_text;

// Every entry carries a checksum of its description and payload, so that damage inside an
// entry is refused rather than read as data. Catalogs made before the column existed gain it
// when first opened for update; their entries without a checksum are read as they are.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS entries(name TEXT NOT NULL, type TEXT NOT NULL,"
    " description TEXT NOT NULL, created REAL NOT NULL, modified REAL NOT NULL,"
    " payload BLOB NOT NULL, checksum INTEGER, PRIMARY KEY(name, type))";

// 64-bit FNV-1a over the description, a separator and the payload, as a signed SQLite integer.
sqlite3_int64 entry_checksum(const std::string& description, const std::string& payload) {
  std::uint64_t h = 14695981039346656037ull;
  auto add = [&h](const std::string& text) {
    for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
  };
  add(description);
  h = (h ^ 0xffu) * 1099511628211ull;
  add(payload);
  return static_cast<sqlite3_int64>(h);
}


double now_seconds() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

// Entry names are valid names of at most 32 characters; types at most 8, stored upper case
// without trailing blanks.
bool entry_key(const char* entry, int entry_len, const char* entry_type, std::string* name,
               std::string* type) {
  *name = upper_text(counted_text(entry, entry_len));
  while (!name->empty() && name->back() == ' ') name->pop_back();
  *type = upper_text(padded_text(entry_type));
  return platform::is_valid_name(*name, 32) && !type->empty();
}

// A prepared statement that finalizes itself.
struct Stmt {
  sqlite3_stmt* s = nullptr;
  Stmt(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &s, nullptr); }
  ~Stmt() { sqlite3_finalize(s); }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
  void text(int i, const std::string& v) {
    sqlite3_bind_text(s, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
  }
  void blob(int i, const std::string& v) {
    sqlite3_bind_blob(s, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
  }
  void real(int i, double v) { sqlite3_bind_double(s, i, v); }
  int step() { return s ? sqlite3_step(s) : SQLITE_ERROR; }
  std::string column_text(int i) {
    auto p = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
    return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(s, i))) : "";
  }
  std::string column_blob(int i) {
    auto p = static_cast<const char*>(sqlite3_column_blob(s, i));
    return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(s, i))) : "";
  }
};

bool exec(sqlite3* db, const char* sql) {
  return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool is_damage(int sqlite_rc) {
  int primary = sqlite_rc & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// Checks the structure of the catalog file (SQLite's quick check, which also rolls back the
// journal of a writer that died): 0, kHostDamaged, or kHostOpenRefused when it cannot be read.
int check_catalog(sqlite3* db) {
  Stmt q(db, "PRAGMA quick_check");
  int rc = q.step();
  if (rc == SQLITE_ROW) return q.column_text(0) == "ok" ? 0 : kHostDamaged;
  if (rc == SQLITE_DONE) return kHostDamaged;
  return is_damage(sqlite3_errcode(db)) ? kHostDamaged : kHostOpenRefused;
}

struct Row {
  std::string description, payload;
  double created = 0, modified = 0;
};

// Whether the catalog's entries table has the checksum column.
bool has_checksum_column(sqlite3* db) {
  Stmt q(db, "SELECT 1 FROM pragma_table_info('entries') WHERE name='checksum'");
  return q.step() == SQLITE_ROW;
}

// Reads one entry: 0, kHostNotFound, or kHostDamaged when its stored checksum does not match
// what it holds.
int read_row(const XLHANDLE* h, const std::string& name, const std::string& type, Row* row) {
  Stmt q(h->db, h->checksums ? "SELECT description, created, modified, payload, checksum"
                               " FROM entries WHERE name=?1 AND type=?2"
                             : "SELECT description, created, modified, payload, NULL"
                               " FROM entries WHERE name=?1 AND type=?2");
  q.text(1, name);
  q.text(2, type);
  if (q.step() != SQLITE_ROW) return kHostNotFound;
  Row read;
  read.description = q.column_text(0);
  read.created = sqlite3_column_double(q.s, 1);
  read.modified = sqlite3_column_double(q.s, 2);
  read.payload = q.column_blob(3);
  if (sqlite3_column_type(q.s, 4) != SQLITE_NULL &&
      sqlite3_column_int64(q.s, 4) != entry_checksum(read.description, read.payload))
    return kHostDamaged;
  if (row) *row = std::move(read);
  return 0;
}

bool entry_present(const XLHANDLE* h, const std::string& name, const std::string& type) {
  Stmt q(h->db, "SELECT 1 FROM entries WHERE name=?1 AND type=?2");
  q.text(1, name);
  q.text(2, type);
  return q.step() == SQLITE_ROW;
}

// Replaces (or creates) one entry inside the open transaction. The created time of an
// existing entry is kept; keep_description keeps its description too.
bool insert_row(XLHANDLE* h, const std::string& name, const std::string& type,
                std::string description, bool keep_description, const std::string& payload) {
  Row old;
  double now = now_seconds();
  double created = now;
  // An old entry that is damaged is replaced whole: its description is not kept.
  if (read_row(h, name, type, &old) == 0) {
    created = old.created;
    if (keep_description) description = old.description;
  }
  description = description.substr(0, 256);
  Stmt ins(h->db, "INSERT OR REPLACE INTO entries(name, type, description, created, modified,"
                  " payload, checksum) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)");
  ins.text(1, name);
  ins.text(2, type);
  ins.text(3, description);
  ins.real(4, created);
  ins.real(5, now);
  ins.blob(6, payload);
  sqlite3_bind_int64(ins.s, 7, entry_checksum(description, payload));
  return ins.step() == SQLITE_DONE;
}

// Replaces (or creates) one entry in one transaction of its own, or in the handle's batch.
int write_row(XLHANDLE* h, const std::string& name, const std::string& type,
              std::string description, bool keep_description, const std::string& payload) {
  if (!h || !h->db || h->mode != kXlUpdate || h->file_db) return kHostNotOpen;
  if (take_fault(Fault::Write)) return kHostIoError;
  if (h->batch)
    return insert_row(h, name, type, std::move(description), keep_description, payload)
               ? 0
               : kHostIoError;
  if (!exec(h->db, "BEGIN IMMEDIATE")) return kHostIoError;
  if (!insert_row(h, name, type, std::move(description), keep_description, payload)) {
    exec(h->db, "ROLLBACK");
    return kHostIoError;
  }
  platform::library::pause_point();
  if (!exec(h->db, "COMMIT")) {
    exec(h->db, "ROLLBACK");
    return kHostIoError;
  }
  return 0;
}

void copy_text(char* out, std::size_t room, const std::string& text) {
  std::size_t n = std::min(text.size(), room - 1);
  std::memcpy(out, text.data(), n);
  out[n] = 0;
}

}  // namespace

int xlopen(const char* libref, const char* catalog, int catalog_len, int mode,
           XLHANDLE** handle) {
  if (!handle) return kHostNotOpen;
  *handle = nullptr;
  std::string path;
  int rc = platform::member_path(padded_text(libref), counted_text(catalog, catalog_len),
                                 "qor7bcat", &path);
  if (rc == 2) return kHostBadName;
  if (rc != 0) return kHostNotAssigned;
  if (take_fault(Fault::Open)) return kHostOpenRefused;
  std::error_code ec;
  bool update = mode == kXlUpdate;
  if (!update && !fs::is_regular_file(path, ec)) return kHostNotFound;
  auto h = std::make_unique<XLHANDLE>();
  h->mode = update ? kXlUpdate : kXlInput;
  // Input opens read and write when they can, so that the journal of a writer that died is
  // rolled back; the handle's mode keeps them from writing.
  int flags = update ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READWRITE;
  if (sqlite3_open_v2(path.c_str(), &h->db, flags, nullptr) != SQLITE_OK && !update) {
    sqlite3_close(h->db);
    h->db = nullptr;
    flags = SQLITE_OPEN_READONLY;
    sqlite3_open_v2(path.c_str(), &h->db, flags, nullptr);
  }
  if (!h->db || sqlite3_errcode(h->db) != SQLITE_OK) {
    sqlite3_close(h->db);
    return kHostOpenRefused;
  }
  // A file that cannot be written is opened for reading alone, and a folder that cannot be
  // written cannot hold the journal of a write: neither is opened for update.
  fs::path folder = fs::path(path).parent_path();
  if (folder.empty()) folder = ".";
  if (update && (sqlite3_db_readonly(h->db, "main") == 1 || ::access(folder.c_str(), W_OK) != 0)) {
    sqlite3_close(h->db);
    return kHostOpenRefused;
  }
  sqlite3_busy_timeout(h->db, 10000);
  // A damaged catalog is refused before anything is read from or written into it.
  rc = check_catalog(h->db);
  bool ok = rc == 0;
  if (ok && update) {
    ok = exec(h->db, "PRAGMA journal_mode=DELETE") && exec(h->db, "PRAGMA synchronous=FULL") &&
         exec(h->db, kSchema) &&
         (has_checksum_column(h->db) ||
          exec(h->db, "ALTER TABLE entries ADD COLUMN checksum INTEGER"));
    h->checksums = ok;
  } else if (ok) {
    Stmt probe(h->db, "SELECT count(*) FROM entries");
    ok = probe.step() == SQLITE_ROW;
    h->checksums = ok && has_checksum_column(h->db);
  }
  if (!ok) {
    if (rc == 0) rc = is_damage(sqlite3_errcode(h->db)) ? kHostDamaged : kHostOpenRefused;
    sqlite3_close(h->db);
    return rc;
  }
  *handle = h.release();  // released by xlclose
  return 0;
}

int xlclose(XLHANDLE* handle) {
  std::unique_ptr<XLHANDLE> h(handle);
  if (!h) return kHostNotOpen;
  if (h->file_db) {
    sqlite3_close(h->db);
    h->db = h->file_db;
  }
  if (h->batch) exec(h->db, "ROLLBACK");  // an unfinished batch stores nothing
  return sqlite3_close(h->db) == SQLITE_OK ? 0 : kHostIoError;
}

int xldopen(XLHANDLE* handle, const char* entry_type, XLDIR** dir) {
  if (!dir) return kHostNotOpen;
  *dir = nullptr;
  if (!handle || !handle->db) return kHostNotOpen;
  std::string type = upper_text(padded_text(entry_type));
  bool all = type.empty() || type == "*" || type == "ALLNM" || type == "ALL";
  Stmt q(handle->db, all ? "SELECT name, type, description, created, modified, length(payload)"
                           " FROM entries ORDER BY name, type"
                         : "SELECT name, type, description, created, modified, length(payload)"
                           " FROM entries WHERE type=?1 ORDER BY name");
  if (!all) q.text(1, type);
  auto d = std::make_unique<XLDIR>();
  int rc;
  while ((rc = q.step()) == SQLITE_ROW) {
    XLENTRY e{};
    copy_text(e.name, sizeof e.name, q.column_text(0));
    copy_text(e.type, sizeof e.type, q.column_text(1));
    copy_text(e.description, sizeof e.description, q.column_text(2));
    e.created = sqlite3_column_double(q.s, 3);
    e.modified = sqlite3_column_double(q.s, 4);
    e.size = sqlite3_column_int64(q.s, 5);
    d->entries.push_back(e);
  }
  if (rc != SQLITE_DONE) return kHostIoError;
  *dir = d.release();  // released by xldclos
  return 0;
}

int xldread(XLDIR* dir, XLENTRY* entry) {
  if (!dir) return kHostNotOpen;
  if (dir->next >= dir->entries.size()) return kHostEnd;
  if (entry) *entry = dir->entries[dir->next];
  ++dir->next;
  return 0;
}

int xldclos(XLDIR* dir) {
  std::unique_ptr<XLDIR> d(dir);
  return d ? 0 : kHostNotOpen;
}

int xlmopen(XLHANDLE* handle, const char* entry, int entry_len, const char* entry_type, int mode,
            const char* description, XLMEMBER** member) {
  if (!member) return kHostNotOpen;
  *member = nullptr;
  if (!handle || !handle->db) return kHostNotOpen;
  auto m = std::make_unique<XLMEMBER>();
  if (!entry_key(entry, entry_len, entry_type, &m->name, &m->type)) return kHostBadName;
  if (take_fault(Fault::Open)) return kHostOpenRefused;
  m->catalog = handle;
  m->mode = mode == kXlOutput ? kXlOutput : kXlInput;
  if (m->mode == kXlOutput) {
    if (handle->mode != kXlUpdate) return kHostNotOpen;
    m->keep_description = description == nullptr;
    if (description) m->description = description;
  } else {
    Row row;
    if (int rc = read_row(handle, m->name, m->type, &row); rc != 0) return rc;
    m->description = row.description;
    m->payload = std::move(row.payload);
  }
  *member = m.release();  // released by xlmclos
  return 0;
}

int xlmread(XLMEMBER* member, void* buf, long n, long* got) {
  if (got) *got = 0;
  if (!member || member->mode != kXlInput || n < 0) return kHostNotOpen;
  std::size_t left = member->payload.size() - member->position;
  if (left == 0 && n > 0) return kHostEnd;
  std::size_t k = std::min(left, static_cast<std::size_t>(n));
  if (k) std::memcpy(buf, member->payload.data() + member->position, k);
  member->position += k;
  if (got) *got = static_cast<long>(k);
  return 0;
}

int xlmwrite(XLMEMBER* member, const void* buf, long n) {
  if (!member || member->mode != kXlOutput || n < 0) return kHostNotOpen;
  member->payload.append(static_cast<const char*>(buf), static_cast<std::size_t>(n));
  return 0;
}

int xlmclos(XLMEMBER* member, int option) {
  std::unique_ptr<XLMEMBER> m(member);
  if (!m) return kHostNotOpen;
  if (m->mode != kXlOutput || (option & kXlmDiscard)) return 0;
  return write_row(m->catalog, m->name, m->type, m->description, m->keep_description,
                   m->payload);
}

int xlminfo(XLMEMBER* member, int item, long* number, char* text, int room) {
  if (!member) return kHostNotOpen;
  if (item == kXlmSize) {
    if (number) *number = static_cast<long>(member->payload.size());
    return 0;
  }
  if (item == kXlmRecordLength) {  // the longest line of a line-wise entry
    std::size_t longest = 0, start = 0;
    const std::string& p = member->payload;
    while (start < p.size()) {
      std::size_t nl = p.find('\n', start);
      std::size_t end = nl == std::string::npos ? p.size() : nl;
      longest = std::max(longest, end - start);
      start = end + 1;
    }
    if (number) *number = static_cast<long>(longest);
    return 0;
  }
  if (item == kXlmDescription) {
    if (text && room > 0) copy_text(text, static_cast<std::size_t>(room), member->description);
    if (number) *number = static_cast<long>(member->description.size());
    return 0;
  }
  return kHostBadName;
}

int xlmfind(XLHANDLE* handle, const char* entry, int entry_len, const char* entry_type) {
  std::string name, type;
  if (!handle || !handle->db) return kHostNotOpen;
  if (!entry_key(entry, entry_len, entry_type, &name, &type)) return kHostBadName;
  return entry_present(handle, name, type) ? 0 : kHostNotFound;
}

int xlmdel(XLHANDLE* handle, const char* entry, int entry_len, const char* entry_type) {
  std::string name, type;
  if (!handle || !handle->db || handle->mode != kXlUpdate || handle->file_db)
    return kHostNotOpen;
  if (!entry_key(entry, entry_len, entry_type, &name, &type)) return kHostBadName;
  if (take_fault(Fault::Delete)) return kHostIoError;
  Stmt del(handle->db, "DELETE FROM entries WHERE name=?1 AND type=?2");
  del.text(1, name);
  del.text(2, type);
  if (del.step() != SQLITE_DONE) return kHostIoError;
  return sqlite3_changes(handle->db) > 0 ? 0 : kHostNotFound;
}

int xlbatch(XLHANDLE* handle, int op) {
  if (!handle || !handle->db) return kHostNotOpen;
  if (op == kXlBatchRead) {
    // The catalog is copied into memory under one read lock, held only while it is copied;
    // the reads that follow go to the copy, so nothing waits for them.
    if (handle->batch || handle->file_db) return kHostIoError;
    sqlite3* copy = nullptr;
    if (sqlite3_open_v2(":memory:", &copy, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
      sqlite3_close(copy);
      return kHostIoError;
    }
    int rc = SQLITE_ERROR;
    for (int tries = 0; tries < 1000; ++tries) {
      sqlite3_backup* backup = sqlite3_backup_init(copy, "main", handle->db, "main");
      if (!backup) break;
      rc = sqlite3_backup_step(backup, -1);
      sqlite3_backup_finish(backup);
      if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED) break;
      sqlite3_sleep(10);  // a writer is committing: its commit takes milliseconds
    }
    if (rc != SQLITE_DONE) {
      sqlite3_close(copy);
      return kHostIoError;
    }
    handle->file_db = handle->db;
    handle->db = copy;
    return 0;
  }
  if (handle->file_db) {
    sqlite3_close(handle->db);
    handle->db = handle->file_db;
    handle->file_db = nullptr;
    return 0;
  }
  if (handle->mode != kXlUpdate) return kHostNotOpen;
  if (op == kXlBatchBegin) {
    if (handle->batch || !exec(handle->db, "BEGIN IMMEDIATE")) return kHostIoError;
    handle->batch = true;
    return 0;
  }
  if (!handle->batch) return kHostNotOpen;
  handle->batch = false;
  if (op == kXlBatchCommit) {
    platform::library::pause_point();
    if (exec(handle->db, "COMMIT")) return 0;
  }
  exec(handle->db, "ROLLBACK");
  return op == kXlBatchCommit ? kHostIoError : 0;
}

int xlmcopy(XLHANDLE* from, const char* entry, int entry_len, const char* entry_type,
            XLHANDLE* to, const char* to_entry, int to_len, int option) {
  std::string name, type, to_name, to_type;
  if (!from || !from->db) return kHostNotOpen;
  if (!entry_key(entry, entry_len, entry_type, &name, &type) ||
      !entry_key(to_entry ? to_entry : entry, to_entry ? to_len : entry_len, entry_type,
                 &to_name, &to_type))
    return kHostBadName;
  Row row;
  if (int rc = read_row(from, name, type, &row); rc != 0) return rc;
  if (!to || !to->db) return kHostNotOpen;
  if (!(option & kXlmReplace) && entry_present(to, to_name, to_type)) return kHostExists;
  return write_row(to, to_name, to_type, row.description, false, row.payload);
}

// ---- Line-wise entries (SOURCE): one newline-ended UTF-8 line per record ----

int xlmputl(XLMEMBER* member, const char* line, int len, int) {
  if (!member || member->mode != kXlOutput || len < 0 || (len > 0 && !line)) return kHostNotOpen;
  if (len > 0 && std::memchr(line, '\n', static_cast<std::size_t>(len))) return kHostBadName;
  member->payload.append(line ? line : "", static_cast<std::size_t>(len));
  member->payload.push_back('\n');
  return 0;
}

int xlmgetl(XLMEMBER* member, char* out, int room, int* len) {
  if (len) *len = 0;
  if (!member || member->mode != kXlInput) return kHostNotOpen;
  const std::string& p = member->payload;
  if (member->position >= p.size()) return kHostEnd;
  std::size_t nl = p.find('\n', member->position);
  std::size_t end = nl == std::string::npos ? p.size() : nl;
  std::size_t n = end - member->position;
  if (len) *len = static_cast<int>(n);
  if (out && room > 0) {
    std::size_t k = std::min(n, static_cast<std::size_t>(room - 1));
    std::memcpy(out, p.data() + member->position, k);
    out[k] = 0;
  }
  member->position = nl == std::string::npos ? p.size() : nl + 1;
  return 0;
}

int xlmrenm(XLHANDLE* handle, const char* entry, int entry_len, const char* entry_type,
            const char* new_entry, int new_len) {
  std::string name, type, to_name, to_type;
  if (!handle || !handle->db || handle->mode != kXlUpdate) return kHostNotOpen;
  if (!entry_key(entry, entry_len, entry_type, &name, &type) ||
      !entry_key(new_entry, new_len, entry_type, &to_name, &to_type))
    return kHostBadName;
  if (!entry_present(handle, name, type)) return kHostNotFound;
  if (name == to_name) return 0;
  if (entry_present(handle, to_name, to_type)) return kHostExists;
  Stmt ren(handle->db, "UPDATE entries SET name=?1 WHERE name=?2 AND type=?3");
  ren.text(1, to_name);
  ren.text(2, name);
  ren.text(3, type);
  return ren.step() == SQLITE_DONE && sqlite3_changes(handle->db) > 0 ? 0 : kHostIoError;
}

}  // namespace qor

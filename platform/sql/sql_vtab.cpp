// The "qords" virtual-table module. A data set is opened once when its table is made and that
// one handle serves the declaration and every cursor (random access, so a rescan in a join
// only rewinds): a member replaced meanwhile is never read with the layout of the old one. A
// view is run once when its table is made and its rows are kept, so a join does not run it
// again for every outer row.
#include "platform/sql/sql_vtab.h"

#include <sqlite3.h>

#include <cstring>
#include <memory>

#include "host/dataset.h"
#include "host/missing.h"
#include "platform/data/dataset_handle.h"
#include "platform/program/member_rows.h"
#include "platform/sql/sql_translate.h"

namespace qor::platform::sql {
namespace {

struct MemberTable {
  sqlite3_vtab base;  // first: SQLite sees a sqlite3_vtab*
  std::string libref, member;
  data::Header header;
  bool is_view = false;
  XODS* handle = nullptr;                // data sets: open from connect to disconnect
  std::vector<unsigned char> view_rows;  // all rows of a view, row_length bytes each
  std::int64_t view_count = 0;
  ~MemberTable() {
    if (handle) (void)xoclose(handle, 0);  // only read: nothing to keep
  }
};

// Cursors share the table's handle, whose row is valid only until its next read, so each
// cursor keeps a copy of its current data set row.
struct Cursor {
  sqlite3_vtab_cursor base;
  std::int64_t index = 0;
  bool at_end = true;
  const unsigned char* row = nullptr;  // valid while !at_end (null for a row of no columns)
  std::vector<unsigned char> row_copy;
};

void set_error(sqlite3_vtab* vt, const std::string& text) {
  sqlite3_free(vt->zErrMsg);
  vt->zErrMsg = sqlite3_mprintf("%s", text.c_str());
}

int open_member(const std::string& libref, const std::string& member, XODS** h) {
  XOOPENREQ req = open_request(libref, member, "        ", kXoModeInput);
  return xoopen(h, &req);
}

// The table declaration: numbers as DOUBLE, characters as CHAR(n) so that the declared type
// of a result column tells its length. Names are quoted as identifiers whatever they hold.
std::string declaration(const data::Header& h) {
  std::string s = "CREATE TABLE x(";
  for (std::size_t i = 0; i < h.columns.size(); ++i) {
    const data::Column& c = h.columns[i];
    if (i > 0) s += ", ";
    s += quote_identifier(c.name) + " ";
    s += c.type == kXoNumeric ? "DOUBLE" : "CHAR(" + std::to_string(c.length) + ")";
  }
  return s + ")";
}

int connect(sqlite3* db, void* aux, int argc, const char* const* argv, sqlite3_vtab** out,
            char** err) {
  if (argc < 5) {
    *err = sqlite3_mprintf("qords needs a libref and a member");
    return SQLITE_ERROR;
  }
  auto t = std::make_unique<MemberTable>();
  std::memset(&t->base, 0, sizeof t->base);
  t->libref = argv[3];
  t->member = argv[4];
  XODS* h = nullptr;
  if (int rc = open_member(t->libref, t->member, &h)) {
    data::report_status(rc);
    *err = sqlite3_mprintf("the member %s.%s cannot be opened", t->libref.c_str(),
                           t->member.c_str());
    return SQLITE_ERROR;
  }
  t->header = h->header();
  t->is_view = h->is_view;
  if (!t->is_view) {
    t->handle = h;
  } else {
    int status = 0;
    for (std::int64_t i = 0;; ++i) {
      const unsigned char* r = data::fetch_row(h, i, &status);
      if (!r) break;
      t->view_rows.insert(t->view_rows.end(), r, r + t->header.row_length);
      ++t->view_count;
    }
    (void)xoclose(h, 0);  // only read: nothing to keep
    if (status != kXoEndOfData) {
      data::report_status(status);
      *err = sqlite3_mprintf("the view %s.%s failed", t->libref.c_str(), t->member.c_str());
      return SQLITE_ERROR;
    }
  }
  if (int rc = sqlite3_declare_vtab(db, declaration(t->header).c_str()); rc != SQLITE_OK) {
    *err = sqlite3_mprintf("the columns of %s.%s cannot be declared", t->libref.c_str(),
                           t->member.c_str());
    return rc;
  }
  auto* catalog = static_cast<TableCatalog*>(aux);
  catalog->columns[t->libref + "." + t->member] = t->header.columns;
  *out = &t.release()->base;
  return SQLITE_OK;
}

int best_index(sqlite3_vtab* vt, sqlite3_index_info* info) {
  auto* t = reinterpret_cast<MemberTable*>(vt);
  double rows = t->is_view ? static_cast<double>(t->view_count)
                           : static_cast<double>(std::max<std::int64_t>(t->header.observations, 1));
  info->estimatedCost = rows;
  info->estimatedRows = static_cast<sqlite3_int64>(rows);
  return SQLITE_OK;
}

int disconnect(sqlite3_vtab* vt) {
  delete reinterpret_cast<MemberTable*>(vt);
  return SQLITE_OK;
}

int open_cursor(sqlite3_vtab* vt, sqlite3_vtab_cursor** out) {
  auto c = std::make_unique<Cursor>();
  std::memset(&c->base, 0, sizeof c->base);
  *out = &c.release()->base;
  return SQLITE_OK;
}

int close_cursor(sqlite3_vtab_cursor* cur) {
  delete reinterpret_cast<Cursor*>(cur);
  return SQLITE_OK;
}

// Points the cursor at row c->index (row null past the end).
int load_row(Cursor* c) {
  auto* t = reinterpret_cast<MemberTable*>(c->base.pVtab);
  c->at_end = true;
  if (t->is_view) {
    c->at_end = c->index >= t->view_count;
    if (!c->at_end) c->row = t->view_rows.data() + c->index * t->header.row_length;
    return SQLITE_OK;
  }
  int status = 0;
  const unsigned char* r = data::fetch_row(t->handle, c->index, &status);
  if (!r) {
    if (status == kXoEndOfData) return SQLITE_OK;
    data::report_status(status);
    set_error(c->base.pVtab, "reading " + t->libref + "." + t->member + " failed");
    return SQLITE_ERROR;
  }
  c->row_copy.assign(r, r + t->header.row_length);
  c->row = c->row_copy.data();
  c->at_end = false;
  return SQLITE_OK;
}

int filter(sqlite3_vtab_cursor* cur, int, const char*, int, sqlite3_value**) {
  auto* c = reinterpret_cast<Cursor*>(cur);
  c->index = 0;
  return load_row(c);
}

int next(sqlite3_vtab_cursor* cur) {
  auto* c = reinterpret_cast<Cursor*>(cur);
  ++c->index;
  return load_row(c);
}

int eof(sqlite3_vtab_cursor* cur) { return reinterpret_cast<Cursor*>(cur)->at_end; }

int column(sqlite3_vtab_cursor* cur, sqlite3_context* ctx, int i) {
  auto* c = reinterpret_cast<Cursor*>(cur);
  auto* t = reinterpret_cast<MemberTable*>(cur->pVtab);
  if (i < 0 || static_cast<std::size_t>(i) >= t->header.columns.size() || c->at_end) {
    set_error(cur->pVtab, "column " + std::to_string(i) + " of " + t->libref + "." + t->member +
                              " does not exist");
    return SQLITE_ERROR;
  }
  const data::Column& col = t->header.columns[static_cast<std::size_t>(i)];
  const unsigned char* p = c->row + col.offset;
  if (col.type == kXoNumeric) {
    double v;
    std::memcpy(&v, p, 8);
    if (is_missing(v)) sqlite3_result_null(ctx);
    else sqlite3_result_double(ctx, v);
  } else {
    int n = col.length;
    while (n > 0 && p[n - 1] == ' ') --n;
    sqlite3_result_text(ctx, reinterpret_cast<const char*>(p), n, SQLITE_TRANSIENT);
  }
  return SQLITE_OK;
}

int rowid(sqlite3_vtab_cursor* cur, sqlite3_int64* out) {
  *out = reinterpret_cast<Cursor*>(cur)->index + 1;
  return SQLITE_OK;
}

sqlite3_module make_module() {
  sqlite3_module m;
  std::memset(&m, 0, sizeof m);
  m.iVersion = 1;
  m.xCreate = connect;
  m.xConnect = connect;
  m.xBestIndex = best_index;
  m.xDisconnect = disconnect;
  m.xDestroy = disconnect;
  m.xOpen = open_cursor;
  m.xClose = close_cursor;
  m.xFilter = filter;
  m.xNext = next;
  m.xEof = eof;
  m.xColumn = column;
  m.xRowid = rowid;
  return m;
}

const sqlite3_module kModule = make_module();

}  // namespace

int register_member_module(sqlite3* db, TableCatalog* catalog) {
  return sqlite3_create_module_v2(db, "qords", &kModule, catalog, nullptr);
}

}  // namespace qor::platform::sql

// The cube writer of routine vector 416: checks the order of the calls and each definition,
// and writes the cube through the cube store (class variables with their levels, measures,
// one fact table and one view per hierarchy). Refused calls return a writer code and change
// nothing; a failed write makes the cube fail at mdclos, leaving the old file whole.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/cube_writer.h"
#include "platform/cube/cube_store.h"
#include "platform/library/librefs.h"

namespace qor {

// A hierarchy's table: the class variable of each level, and its fact table's insert
// statements: one for a single cell and one for a batch of cells. Cells wait in the pending
// vectors until a batch is full or the table is closed.
struct MDTABLE {
  std::string name;
  std::vector<int> levels;  // class variable indices, outermost first
  sqlite3_stmt* insert = nullptr;
  sqlite3_stmt* insert_batch = nullptr;
  int batch = 1;  // cells an insert_batch writes
  std::vector<int> pending_keys;
  std::vector<double> pending_values;
  int pending = 0;

  ~MDTABLE() {
    sqlite3_finalize(insert);
    sqlite3_finalize(insert_batch);
  }
};

namespace platform::cube {
namespace {

enum class Phase { kClasses, kAnalyses, kHierarchies, kCells };

struct ClassVariable {
  std::string name;
  int level_count;
};

struct Writer {
  CubeFile file;
  Phase phase = Phase::kClasses;
  int class_count = 0, analysis_count = 0, hierarchy_count = 0;  // as the open block says
  std::vector<ClassVariable> classes;
  std::vector<std::string> measures;
  std::vector<std::unique_ptr<MDTABLE>> tables;
  MDTABLE* current = nullptr;
  bool missing_declared = false;
  double missing_value = 0;
  int failure = 0;  // the first write failure
  std::vector<double> memory;
  bool memory_reserved = false;

  int failed() {
    if (!failure) failure = kMdWriteFailed;
    return failure;
  }
  bool name_taken(const std::string& name) const {
    for (const ClassVariable& c : classes)
      if (c.name == name) return true;
    for (const std::string& m : measures)
      if (m == name) return true;
    return false;
  }
  int class_index(const std::string& name) const {
    for (std::size_t i = 0; i < classes.size(); ++i)
      if (classes[i].name == name) return static_cast<int>(i);
    return -1;
  }
};

Writer* writer_of(MDAREA* area) {
  return area ? static_cast<Writer*>(area->writer) : nullptr;
}

// "LIB.member" to the path of the member's cube file; false when the name is not of that form
// or the library is not assigned.
bool cube_path(const char* file_name, int length, std::string* path) {
  std::string name(file_name, length < 0 ? std::strlen(file_name) : static_cast<std::size_t>(length));
  name = trimmed_right(name);
  std::size_t dot = name.find('.');
  if (dot == std::string::npos) return false;
  std::string lib = name.substr(0, dot), member = name.substr(dot + 1);
  for (char& c : lib) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return is_valid_name(lib, 8) && is_valid_name(member, kMdNameLength) &&
         member_path(lib, member, "qor7bhcb", path) == 0;
}

bool write_cube_row(Writer& w, const MDOPEN& block, const std::string& member) {
  sqlite3_stmt* s = w.file.prepare(
      "INSERT INTO cube(name, label, kind, source_library, source_member, created, "
      "missing_value) VALUES (?, ?, 'HCUB', ?, ?, ?, ?)");
  if (!s) return false;
  std::string name = field_text(block.member, sizeof block.member);
  bind_text(s, 1, name.empty() ? member : name);
  bind_text(s, 2, field_text(block.label, sizeof block.label));
  bind_text(s, 3, field_text(block.source_libref, sizeof block.source_libref));
  bind_text(s, 4, field_text(block.source_member, sizeof block.source_member));
  bind_text(s, 5, timestamp_now());
  if (w.missing_declared) sqlite3_bind_double(s, 6, w.missing_value);
  bool ok = step_once(s);
  sqlite3_finalize(s);
  return ok;
}

// One level of a class variable: character levels as their text, numeric levels as their
// number (a missing value, shown as a point or a letter, as NULL) and their text.
bool write_levels(Writer& w, const std::string& variable, const MDCLASS& c, const char* levels) {
  sqlite3_stmt* s = w.file.prepare(
      "INSERT INTO level(variable, level_number, number_value, text_value) VALUES (?, ?, ?, ?)");
  if (!s) return false;
  bool ok = true;
  for (int i = 0; ok && i < c.level_count; ++i) {
    std::string text = trimmed_right(
        std::string(levels + static_cast<std::size_t>(i) * c.level_width, c.level_width));
    bind_text(s, 1, variable);
    sqlite3_bind_int(s, 2, i);
    if (c.type == 1) {
      std::size_t start = text.find_first_not_of(' ');
      text = start == std::string::npos ? "" : text.substr(start);
      char* end = nullptr;
      double v = std::strtod(text.c_str(), &end);
      if (!text.empty() && end && *end == 0 && std::isfinite(v)) sqlite3_bind_double(s, 3, v);
    }
    bind_text(s, 4, text);
    ok = step_once(s);
  }
  sqlite3_finalize(s);
  return ok;
}

bool write_class_row(Writer& w, const std::string& name, const MDCLASS& c) {
  sqlite3_stmt* s = w.file.prepare(
      "INSERT INTO class_variable(position, name, type, format, width, decimals, label, "
      "level_count) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
  if (!s) return false;
  sqlite3_bind_int(s, 1, static_cast<int>(w.classes.size()));
  bind_text(s, 2, name);
  bind_text(s, 3, c.type == 1 ? "N" : "C");
  std::string format = field_text(c.format, sizeof c.format);
  if (!format.empty()) bind_text(s, 4, format);
  sqlite3_bind_int(s, 5, c.format_width);
  sqlite3_bind_int(s, 6, c.decimals);
  bind_text(s, 7, field_text(c.label, sizeof c.label));
  sqlite3_bind_int(s, 8, c.level_count);
  bool ok = step_once(s);
  sqlite3_finalize(s);
  return ok;
}

bool write_measure_row(Writer& w, const std::string& name, const MDANALYSIS& a) {
  sqlite3_stmt* s = w.file.prepare(
      "INSERT INTO measure(position, name, aggr_column, format, label) VALUES (?, ?, ?, ?, ?)");
  if (!s) return false;
  sqlite3_bind_int(s, 1, static_cast<int>(w.measures.size()));
  bind_text(s, 2, name);
  bind_text(s, 3, name);
  std::string format = field_text(a.format, sizeof a.format);
  if (!format.empty()) {
    format += std::to_string(a.format_width) + ".";
    if (a.decimals > 0) format += std::to_string(a.decimals);
    bind_text(s, 4, format);
  }
  bind_text(s, 5, field_text(a.label, sizeof a.label));
  bool ok = step_once(s);
  sqlite3_finalize(s);
  return ok;
}

// The hierarchy's rows, its fact table (a level number column per level, then a REAL column
// per measure), the view named after it that reads the cells with their class values, and
// the insert statement of its cells.
bool write_hierarchy(Writer& w, MDTABLE& t) {
  int position = static_cast<int>(w.tables.size());
  std::string fact = "fact_" + std::to_string(position);
  std::string sql = "INSERT INTO hierarchy(position, name, level_count, fact_table) VALUES (" +
                    std::to_string(position) + ", " + quoted_literal(t.name) + ", " +
                    std::to_string(t.levels.size()) + ", " + quoted_literal(fact) + ");";
  std::string columns, select, joins, marks;
  for (std::size_t i = 0; i < t.levels.size(); ++i) {
    const std::string& var = w.classes[t.levels[i]].name;
    sql += "INSERT INTO hierarchy_level(hierarchy, level_order, variable) VALUES (" +
           quoted_literal(t.name) + ", " + std::to_string(i) + ", " + quoted_literal(var) + ");";
    columns += (columns.empty() ? "" : ", ") + quoted_identifier(var) + " INTEGER NOT NULL";
    std::string alias = "l" + std::to_string(i);
    std::string value_column = "text_value";
    // Numeric class variables show their numbers, character ones their texts.
    sqlite3_stmt* type = w.file.prepare("SELECT type FROM class_variable WHERE name = ?");
    if (!type) return false;
    bind_text(type, 1, var);
    if (sqlite3_step(type) == SQLITE_ROW &&
        std::strcmp(reinterpret_cast<const char*>(sqlite3_column_text(type, 0)), "N") == 0)
      value_column = "number_value";
    sqlite3_finalize(type);
    select += (select.empty() ? "" : ", ") + alias + "." + value_column + " AS " +
              quoted_identifier(var);
    joins += " LEFT JOIN level AS " + alias + " ON " + alias + ".variable = " +
             quoted_literal(var) + " AND " + alias + ".level_number = f." + quoted_identifier(var);
    marks += marks.empty() ? "?" : ", ?";
  }
  for (const std::string& m : w.measures) {
    columns += (columns.empty() ? "" : ", ") + quoted_identifier(m) + " REAL";
    select += (select.empty() ? "" : ", ") + std::string("f.") + quoted_identifier(m);
    marks += marks.empty() ? "?" : ", ?";
  }
  if (columns.empty()) columns = "cell INTEGER";  // a cube of no level and no measure
  sql += "CREATE TABLE " + quoted_identifier(fact) + "(" + columns + ");";
  if (!select.empty())
    sql += "CREATE VIEW " + quoted_identifier(t.name) + " AS SELECT " + select + " FROM " +
           quoted_identifier(fact) + " AS f" + joins + ";";
  if (!w.file.exec(sql)) return false;
  if (marks.empty()) marks = "NULL";
  std::string insert = "INSERT INTO " + quoted_identifier(fact) + " VALUES (" + marks + ")";
  t.insert = w.file.prepare(insert);
  // Many cells per statement: far fewer statement runs, within SQLite's 999 parameters.
  std::size_t per_cell = t.levels.size() + w.measures.size();
  t.batch = per_cell == 0 ? 1 : static_cast<int>(std::min<std::size_t>(64, 999 / per_cell));
  if (t.batch > 1) {
    for (int i = 1; i < t.batch; ++i) insert += ", (" + marks + ")";
    t.insert_batch = w.file.prepare(insert);
  }
  return t.insert != nullptr && (t.batch == 1 || t.insert_batch != nullptr);
}

// Binds count pending cells from the first, starting at parameter 1; a measure equal to the
// declared missing value, or a host missing value (a NaN), is bound as NULL.
void bind_cells(const Writer& w, MDTABLE& t, sqlite3_stmt* s, int first, int count) {
  const std::size_t key_count = t.levels.size(), value_count = w.measures.size();
  int column = 1;
  for (int c = first; c < first + count; ++c) {
    for (std::size_t k = 0; k < key_count; ++k)
      sqlite3_bind_int(s, column++, t.pending_keys[c * key_count + k]);
    for (std::size_t v = 0; v < value_count; ++v, ++column) {
      double x = t.pending_values[c * value_count + v];
      if (std::isnan(x) || (w.missing_declared && x == w.missing_value))
        sqlite3_bind_null(s, column);
      else
        sqlite3_bind_double(s, column, x);
    }
  }
}

// Writes the pending cells of a table: full batches, then the rest one by one.
bool flush(const Writer& w, MDTABLE& t) {
  int done = 0;
  bool ok = true;
  for (; ok && t.batch > 1 && t.pending - done >= t.batch; done += t.batch) {
    bind_cells(w, t, t.insert_batch, done, t.batch);
    ok = step_once(t.insert_batch);
  }
  for (; ok && done < t.pending; ++done) {
    bind_cells(w, t, t.insert, done, 1);
    ok = step_once(t.insert);
  }
  t.pending = 0;
  t.pending_keys.clear();
  t.pending_values.clear();
  return ok;
}

int end_phase(Writer* w, Phase phase, std::size_t defined, int declared, Phase next) {
  if (!w) return kMdNotOpen;
  if (w->phase != phase) return kMdOutOfOrder;
  if (static_cast<int>(defined) != declared) return kMdCountMismatch;
  w->phase = next;
  return 0;
}

// The cube session object: the writer needs no more than to tell callers it is there.
int g_session;

}  // namespace
}  // namespace platform::cube

using platform::cube::Phase;
using platform::cube::Writer;
using platform::cube::writer_of;

void* mdsession() { return &platform::cube::g_session; }

int mdopen(MDAREA* area, const MDOPEN* block, const char* file_name, int file_name_length,
           int* status) {
  if (status) *status = 0;
  if (!area || !block || !file_name) return kMdBadArgument;
  if (area->writer) return kMdAlreadyOpen;
  if (block->class_count < 0 || block->analysis_count < 0 || block->hierarchy_count < 0)
    return kMdBadArgument;
  std::string path;
  if (!platform::cube::cube_path(file_name, file_name_length, &path)) return kMdCannotCreate;
  auto w = std::make_unique<Writer>();
  w->class_count = block->class_count;
  w->analysis_count = block->analysis_count;
  w->hierarchy_count = block->hierarchy_count;
  w->missing_declared = block->missing_code == kMdMissingDeclared;
  w->missing_value = block->missing_value;
  if (!w->file.create(path)) return kMdCannotCreate;
  std::string member = path.substr(path.find_last_of('/') + 1);
  member = member.substr(0, member.find('.'));
  if (!platform::cube::write_cube_row(*w, *block, member)) return kMdWriteFailed;
  area->writer = w.release();
  return 0;
}

int mddefc(MDAREA* area, const MDCLASS* variable, const char* levels, int) {
  Writer* w = writer_of(area);
  if (!w) return kMdNotOpen;
  if (w->phase != Phase::kClasses) return kMdOutOfOrder;
  if (!variable || (variable->type != 1 && variable->type != 2) || variable->level_count < 0 ||
      (variable->level_count > 0 && (!levels || variable->level_width < 1)))
    return kMdBadArgument;
  if (static_cast<int>(w->classes.size()) >= w->class_count) return kMdCountMismatch;
  std::string name = platform::cube::field_text(variable->name, sizeof variable->name);
  if (name.empty()) return kMdBadArgument;
  if (w->name_taken(name)) return kMdDuplicateName;
  if (!platform::cube::write_class_row(*w, name, *variable) ||
      !platform::cube::write_levels(*w, name, *variable, levels))
    return w->failed();
  w->classes.push_back({name, variable->level_count});
  return 0;
}

int mdccmp(MDAREA* area) {
  Writer* w = writer_of(area);
  return platform::cube::end_phase(w, Phase::kClasses, w ? w->classes.size() : 0,
                                   w ? w->class_count : 0, Phase::kAnalyses);
}

int mddefa(MDAREA* area, const MDANALYSIS* variable) {
  Writer* w = writer_of(area);
  if (!w) return kMdNotOpen;
  if (w->phase != Phase::kAnalyses) return kMdOutOfOrder;
  if (!variable) return kMdBadArgument;
  if (static_cast<int>(w->measures.size()) >= w->analysis_count) return kMdCountMismatch;
  std::string name = platform::cube::field_text(variable->name, sizeof variable->name);
  if (name.empty()) return kMdBadArgument;
  if (w->name_taken(name)) return kMdDuplicateName;
  if (!platform::cube::write_measure_row(*w, name, *variable)) return w->failed();
  w->measures.push_back(name);
  return 0;
}

int mdacmp(MDAREA* area) {
  Writer* w = writer_of(area);
  return platform::cube::end_phase(w, Phase::kAnalyses, w ? w->measures.size() : 0,
                                   w ? w->analysis_count : 0, Phase::kHierarchies);
}

int mdtable(MDAREA* area, const MDHIER* hierarchy) {
  Writer* w = writer_of(area);
  if (!w) return kMdNotOpen;
  if (w->phase != Phase::kHierarchies) return kMdOutOfOrder;
  if (!hierarchy || hierarchy->level_count < 0 || (hierarchy->level_count > 0 && !hierarchy->levels))
    return kMdBadArgument;
  if (hierarchy->level_count > kMdMaxLevels) return kMdTooManyLevels;
  if (static_cast<int>(w->tables.size()) >= w->hierarchy_count) return kMdCountMismatch;
  auto t = std::make_unique<MDTABLE>();
  t->name = platform::cube::field_text(hierarchy->name, sizeof hierarchy->name);
  if (t->name.empty()) return kMdBadArgument;
  for (const auto& other : w->tables)
    if (other->name == t->name) return kMdDuplicateName;
  for (int i = 0; i < hierarchy->level_count; ++i) {
    std::string level = platform::cube::field_text(hierarchy->levels[i], kMdNameLength);
    int index = w->class_index(level);
    if (index < 0) return kMdUnknownName;
    for (int seen : t->levels)
      if (seen == index) return kMdDuplicateName;
    t->levels.push_back(index);
  }
  if (!platform::cube::write_hierarchy(*w, *t)) return w->failed();
  w->tables.push_back(std::move(t));
  return 0;
}

int mdtbcmp(MDAREA* area) {
  Writer* w = writer_of(area);
  return platform::cube::end_phase(w, Phase::kHierarchies, w ? w->tables.size() : 0,
                                   w ? w->hierarchy_count : 0, Phase::kCells);
}

MDTABLE* rgthier(MDAREA* area, const char* name) {
  Writer* w = writer_of(area);
  if (!w || !name || w->phase != Phase::kCells || w->current) return nullptr;
  std::string wanted = platform::cube::field_text(name, kMdNameLength);
  for (const auto& t : w->tables)
    if (t->name == wanted) return w->current = t.get();
  return nullptr;
}

int mdcell(MDAREA* area, MDTABLE* table, const int* keys, const double* values, int cells) {
  Writer* w = writer_of(area);
  if (!w) return kMdNotOpen;
  if (w->phase != Phase::kCells || !table || table != w->current) return kMdOutOfOrder;
  const std::size_t key_count = table->levels.size(), value_count = w->measures.size();
  if (cells < 1 || (key_count > 0 && !keys) || (value_count > 0 && !values)) return kMdBadArgument;
  // Every key of every cell is checked before any cell is written.
  for (int c = 0; c < cells; ++c)
    for (std::size_t k = 0; k < key_count; ++k) {
      int level = keys[c * key_count + k];
      if (level < 0 || level >= w->classes[table->levels[k]].level_count) return kMdBadLevel;
    }
  table->pending_keys.insert(table->pending_keys.end(), keys, keys + cells * key_count);
  table->pending_values.insert(table->pending_values.end(), values, values + cells * value_count);
  table->pending += cells;
  if (table->pending >= table->batch && !platform::cube::flush(*w, *table)) return w->failed();
  return 0;
}

int mdtbcls(MDAREA* area, MDTABLE* table) {
  Writer* w = writer_of(area);
  if (!w) return kMdNotOpen;
  if (w->phase != Phase::kCells || !table || table != w->current) return kMdOutOfOrder;
  w->current = nullptr;
  return platform::cube::flush(*w, *table) ? 0 : w->failed();
}

int mdclos(MDAREA* area, int discard) {
  if (!area || !area->writer) return kMdNotOpen;
  std::unique_ptr<Writer> w(static_cast<Writer*>(area->writer));
  area->writer = nullptr;
  if (discard) return 0;
  // A table still open at the close has its cells written too.
  if (w->current && !w->failure && !platform::cube::flush(*w, *w->current)) w->failed();
  if (w->failure) return w->failure;
  w->tables.clear();  // the statements end before the file is committed
  // A cube whose definitions are not complete is not a cube: the old file stays.
  if (w->phase != Phase::kCells) return kMdOutOfOrder;
  return w->file.commit() ? 0 : kMdWriteFailed;
}

int setvmem(MDAREA* area, void** memory) {
  Writer* w = writer_of(area);
  if (!w) return kMdNotOpen;
  if (!memory) return kMdBadArgument;
  if (w->phase == Phase::kClasses || w->phase == Phase::kAnalyses || w->memory_reserved)
    return kMdOutOfOrder;
  w->memory.assign(w->measures.size() + 1, 0.0);
  w->memory_reserved = true;
  *memory = w->memory.data();
  return 0;
}

int freevmem(MDAREA* area, void* memory) {
  Writer* w = writer_of(area);
  if (!w) return kMdNotOpen;
  if (!w->memory_reserved || memory != w->memory.data()) return kMdBadArgument;
  w->memory.clear();
  w->memory.shrink_to_fit();
  w->memory_reserved = false;
  return 0;
}

}  // namespace qor

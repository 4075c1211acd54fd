// The cube writer: a cube of two class variables, one measure and three hierarchies written
// through vector 416 and read back with SQLite; the order and level checks; a cube that is
// abandoned (in the process, or by a process that dies) leaves the previous cube whole.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host/cube_writer.h"
#include "host/module.h"
#include "platform/library/librefs.h"

namespace qor {
namespace {

// Drives the cube writer through its call sequence and checks the resulting file with SQL. Small
// helpers fill blank-padded records, and the fixture gives its tests a private directory, the
// CUBES libref and one MDAREA, whose writer field is non-null while a cube is open. Control runs
// from mdopen through classes (mddefc, mdccmp), measures (mddefa, mdacmp) and hierarchies
// (mdtable, mdtbcmp) to cells (rgthier, mdcell, mdtbcls). mdclos ends the cube: 0 keeps it, 1
// discards it. The last test needs no cube and looks at the vector tables instead.
void put(char* field, std::size_t size, const std::string& text) {
  std::memset(field, ' ', size);
  std::memcpy(field, text.data(), std::min(size, text.size()));
}

// Levels times width must equal the length of the level table given to mddefc: REGION has 2 levels
// of width 5, which fits the 10 characters of "EAST WEST ". Type 2 reads back as C and type 1 as
// N.
MDCLASS class_record(const std::string& name, int type, int levels, int width) {
  MDCLASS c{};
  put(c.name, sizeof c.name, name);
  c.type = type;
  c.level_count = levels;
  c.level_width = width;
  put(c.format, sizeof c.format, "");
  put(c.label, sizeof c.label, name + " label");
  return c;
}

MDANALYSIS analysis_record(const std::string& name) {
  MDANALYSIS a{};
  put(a.name, sizeof a.name, name);
  put(a.reserved, sizeof a.reserved, "");
  // Name and width are separate fields that the writer joins: BEST with width 16 reads back as
  // "BEST16." in the measure table.
  put(a.format, sizeof a.format, "BEST");
  a.value_length = 8;
  a.format_width = 16;
  put(a.label, sizeof a.label, "Value");
  return a;
}

struct Hierarchy {
  std::string name;
  std::vector<std::string> levels;
  // The constructor copies names without a bound check, so a list may hold at most kMdMaxLevels +
  // 2 entries. The room beyond kMdMaxLevels lets a test build a hierarchy that is one level too
  // deep.
  char names[kMdMaxLevels + 2][kMdNameLength];
  MDHIER record{};

  Hierarchy(std::string n, std::vector<std::string> l) : name(std::move(n)), levels(std::move(l)) {
    // Reads the member levels, because the parameter l has already been moved from.
    for (std::size_t i = 0; i < levels.size(); ++i) put(names[i], kMdNameLength, levels[i]);
    record.level_count = static_cast<int>(levels.size());
    put(record.name, sizeof record.name, name);
    record.flags = 1;
  }
  // The record with its level names (the names live in this object, wherever it is).
  MDHIER* rec() {
    // Set at the call and not in the constructor: a growing vector relocates its Hierarchy
    // objects, and a pointer stored earlier would still refer to the old object's names.
    record.levels = names;
    return &record;
  }
};

// Level sequence tables as the value sets flatten them: character levels at their width,
// numeric ones as 16-character formatted numbers, both in sorted order.
const std::string kRegionLevels = "EAST WEST ";
// Leading blanks make text order agree with numeric order, so 2 sorts before 10. A cell key is the
// zero-based position in this table: key 2 means desk 10, not desk 2.
const std::string kDeskLevels = "               1               2              10";

struct CubeFixture : ::testing::Test {
  std::filesystem::path dir;
  MDAREA area{};

  void SetUp() override {
    // Process id and test name together keep test processes running at the same time out of one
    // another's directories.
    dir = std::filesystem::temp_directory_path() /
          ("qor_cube_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    ASSERT_EQ(platform::assign_libref("CUBES", dir.string()), 0);
    area.session = mdsession();
  }
  void TearDown() override {
    // A test that stops early can leave a cube open. It is discarded here, before its libref and
    // directory go away.
    if (area.writer) {
      EXPECT_EQ(mdclos(&area, 1), 0);
    }
    platform::clear_libref("CUBES");
    std::filesystem::remove_all(dir);
  }
  std::string cube_file() const { return (dir / "results.qor7bhcb").string(); }

  // The counts are promises that the writer checks later: mdccmp and mdtbcmp answer
  // kMdCountMismatch when fewer classes or hierarchies were defined. All three parameters are
  // ints, with hierarchies before analyses.
  MDOPEN open_block(int classes, int hierarchies, int analyses) const {
    MDOPEN b{};
    b.class_count = classes;
    b.hierarchy_count = hierarchies;
    b.analysis_count = analyses;
    put(b.libref, sizeof b.libref, "CUBES");
    put(b.member, sizeof b.member, "RESULTS");
    put(b.source_libref, sizeof b.source_libref, "CUBES");
    put(b.source_member, sizeof b.source_member, "RESULTS");
    put(b.member_type, sizeof b.member_type, "DATA");
    // A cell holding kMdMissingValue is stored as NULL, so SQL's count(VALUE) and sum(VALUE) skip
    // it.
    b.missing_code = kMdMissingDeclared;
    b.missing_value = kMdMissingValue;
    put(b.label, sizeof b.label, "Test cube");
    return b;
  }

  // Opens and defines REGION (character), DESK (numeric), VALUE and the hierarchies ALL,
  // REGION and REGION/DESK.
  void define() {
    MDOPEN b = open_block(2, 3, 1);
    // Starts at -1 so that the 0 expected below must have been written by mdopen.
    int status = -1;
    ASSERT_EQ(mdopen(&area, &b, "CUBES.results", -1, &status), 0);
    EXPECT_EQ(status, 0);
    MDCLASS region = class_record("REGION", 2, 2, 5), desk = class_record("DESK", 1, 3, 16);
    ASSERT_EQ(mddefc(&area, &region, kRegionLevels.data(), 0), 0);
    ASSERT_EQ(mddefc(&area, &desk, kDeskLevels.data(), 0), 0);
    ASSERT_EQ(mdccmp(&area), 0);
    MDANALYSIS value = analysis_record("VALUE");
    ASSERT_EQ(mddefa(&area, &value), 0);
    ASSERT_EQ(mdacmp(&area), 0);
    void* memory = nullptr;
    // The block is taken and given back unused; this step just shows that the pair works on an
    // area with an open cube.
    ASSERT_EQ(setvmem(&area, &memory), 0);
    ASSERT_NE(memory, nullptr);
    ASSERT_EQ(freevmem(&area, memory), 0);
    std::vector<Hierarchy> hierarchies;
    // The order matters: the position, counted from zero, numbers the fact tables, so REGION/DESK
    // in third place is read as fact_2 by the batch test. ALL has no levels and holds a single
    // total.
    hierarchies.emplace_back("ALL", std::vector<std::string>{});
    hierarchies.emplace_back("REGION", std::vector<std::string>{"REGION"});
    hierarchies.emplace_back("REGION/DESK", std::vector<std::string>{"REGION", "DESK"});
    for (Hierarchy& h : hierarchies) ASSERT_EQ(mdtable(&area, h.rec()), 0) << h.name;
    ASSERT_EQ(mdtbcmp(&area), 0);
  }

  // Keys lie cell after cell, one level index per level of the hierarchy, so there must be
  // values.size() times the level count of them. For REGION/DESK, {0,0, 0,2, 1,1} means EAST/1,
  // EAST/10 and WEST/2.
  void write_table(const std::string& name, const std::vector<int>& keys,
                   const std::vector<double>& values) {
    char padded[kMdNameLength];
    put(padded, sizeof padded, name);
    MDTABLE* t = rgthier(&area, padded);
    ASSERT_NE(t, nullptr) << name;
    ASSERT_EQ(mdcell(&area, t, keys.data(), values.data(), static_cast<int>(values.size())), 0);
    // The table must be closed before the next one is requested, as rgthier returns null while
    // another is open.
    ASSERT_EQ(mdtbcls(&area, t), 0);
  }

  // Writes the whole cube with a total of `total` and closes it.
  void write_cube(double total) {
    // Leaves the cube open, so the caller decides whether mdclos keeps it, discards it or is never
    // reached.
    define();
    // Just this cell varies with the argument, which lets a test tell one cube from another. The
    // total need not match the 4 and 6 written below.
    write_table("ALL", {}, {total});
    write_table("REGION", {0, 1}, {4, 6});
    write_table("REGION/DESK", {0, 0, 0, 2, 1, 1}, {1, kMdMissingValue, 6});
  }
};

// The rows of a query, each row's columns as texts ("NULL" for a NULL).
std::vector<std::vector<std::string>> query(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  std::vector<std::vector<std::string>> rows;
  // Read-only, so a query on a missing file fails instead of creating an empty database.
  EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* s = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  while (s && sqlite3_step(s) == SQLITE_ROW) {
    std::vector<std::string> row;
    for (int i = 0; i < sqlite3_column_count(s); ++i) {
      const unsigned char* t = sqlite3_column_text(s, i);
      // A NULL column yields a null pointer, from which no std::string may be built, so the type
      // picks the text first.
      row.push_back(sqlite3_column_type(s, i) == SQLITE_NULL ? "NULL"
                                                             : reinterpret_cast<const char*>(t));
    }
    rows.push_back(row);
  }
  // The statement goes first, since sqlite3_close refuses a connection that still has unfinalized
  // statements.
  sqlite3_finalize(s);
  sqlite3_close(db);
  return rows;
}

using Rows = std::vector<std::vector<std::string>>;

TEST_F(CubeFixture, CellsReadBackThroughTheHierarchyViews) {
  write_cube(10);
  ASSERT_EQ(mdclos(&area, 0), 0);
  EXPECT_EQ(area.writer, nullptr);
  // Expected values are texts, so real numbers carry ".0". ALL has no hierarchy_level rows; the
  // LEFT JOIN keeps it and group_concat then gives NULL.
  struct Case {
    const char* sql;
    Rows expected;
  } cases[] = {
      {"SELECT name, label, kind, missing_value FROM cube",
       {{"RESULTS", "Test cube", "HCUB", "1.0e-37"}}},
      {"SELECT text_value FROM level WHERE variable = 'REGION' ORDER BY level_number",
       {{"EAST"}, {"WEST"}}},
      {"SELECT number_value FROM level WHERE variable = 'DESK' ORDER BY level_number",
       {{"1.0"}, {"2.0"}, {"10.0"}}},
      {"SELECT name, type, level_count FROM class_variable ORDER BY position",
       {{"REGION", "C", "2"}, {"DESK", "N", "3"}}},
      {"SELECT name, format FROM measure", {{"VALUE", "BEST16."}}},
      {"SELECT h.name, group_concat(l.variable, ',') FROM hierarchy h LEFT JOIN hierarchy_level "
       "l ON l.hierarchy = h.name GROUP BY h.position ORDER BY h.position",
       {{"ALL", "NULL"}, {"REGION", "REGION"}, {"REGION/DESK", "REGION,DESK"}}},
      {"SELECT * FROM \"ALL\"", {{"10.0"}}},
      {"SELECT * FROM \"REGION\" ORDER BY 1", {{"EAST", "4.0"}, {"WEST", "6.0"}}},
      {"SELECT * FROM \"REGION/DESK\" ORDER BY 1, 2",
       {{"EAST", "1.0", "1.0"}, {"EAST", "10.0", "NULL"}, {"WEST", "2.0", "6.0"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(query(cube_file(), c.sql), c.expected) << c.sql;
}

TEST_F(CubeFixture, CellsPastOneBatchAreAllWritten) {
  define();
  // 150 cells one call each, then 70 in one call: full batches and the rest at mdtbcls.
  MDTABLE* t = rgthier(&area, "REGION/DESK                     ");
  ASSERT_NE(t, nullptr);
  std::vector<int> keys;
  std::vector<double> values;
  // The keys repeat after 6 cells, yet 220 rows are expected: cells with equal keys are stored
  // separately, not merged or refused.
  for (int i = 0; i < 220; ++i) {
    keys.push_back(i % 2);
    keys.push_back(i % 3);
    values.push_back(i == 100 ? kMdMissingValue : i);
  }
  for (int i = 0; i < 150; ++i) ASSERT_EQ(mdcell(&area, t, &keys[2 * i], &values[i], 1), 0);
  // Cell 150 starts at key 300, because a cell of this table takes two keys.
  ASSERT_EQ(mdcell(&area, t, &keys[300], &values[150], 70), 0);
  ASSERT_EQ(mdtbcls(&area, t), 0);
  // A table left open at the close has its cells written too.
  t = rgthier(&area, "REGION                          ");
  ASSERT_NE(t, nullptr);
  // REGION takes one key per cell, so the first three ints, 0, 0 and 1, serve as keys for three
  // cells.
  ASSERT_EQ(mdcell(&area, t, keys.data(), values.data(), 3), 0);
  ASSERT_EQ(mdclos(&area, 0), 0);
  // The values 0 to 219 add up to 24090; cell 100 is missing, which leaves 219 counted values and
  // a sum of 23990.
  EXPECT_EQ(query(cube_file(), "SELECT count(*), count(VALUE), sum(VALUE) FROM fact_2"),
            (Rows{{"220", "219", std::to_string(219 * 220 / 2 - 100) + ".0"}}));
  // i % 3 is 0 for 74 of the 220 cells and 1 or 2 for 73 each, matching desks 1, 2 and 10.
  EXPECT_EQ(query(cube_file(), "SELECT DESK, count(*) FROM \"REGION/DESK\" GROUP BY 1 ORDER BY 1"),
            (Rows{{"1.0", "74"}, {"2.0", "73"}, {"10.0", "73"}}));
  EXPECT_EQ(query(cube_file(), "SELECT count(*) FROM \"REGION\""), Rows{{"3"}});
}

TEST_F(CubeFixture, CallsOutOfOrderAndBadKeysGiveWriterCodes) {
  MDCLASS region = class_record("REGION", 2, 2, 5);
  MDANALYSIS value = analysis_record("VALUE");
  Hierarchy h("REGION", {"REGION"});
  // Before mdopen every routine says that no cube is open.
  EXPECT_EQ(mddefc(&area, &region, kRegionLevels.data(), 0), kMdNotOpen);
  EXPECT_EQ(mddefa(&area, &value), kMdNotOpen);
  EXPECT_EQ(mdtable(&area, h.rec()), kMdNotOpen);
  EXPECT_EQ(mdclos(&area, 0), kMdNotOpen);

  MDOPEN b = open_block(2, 3, 1);
  int status = -1;
  ASSERT_EQ(mdopen(&area, &b, "CUBES.results", -1, &status), 0);
  EXPECT_EQ(mdopen(&area, &b, "CUBES.results", -1, &status), kMdAlreadyOpen);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(mddefa(&area, &value), kMdOutOfOrder);
  EXPECT_EQ(mdtable(&area, h.rec()), kMdOutOfOrder);
  ASSERT_EQ(mddefc(&area, &region, kRegionLevels.data(), 0), 0);
  EXPECT_EQ(mddefc(&area, &region, kRegionLevels.data(), 0), kMdDuplicateName);
  EXPECT_EQ(mdccmp(&area), kMdCountMismatch);  // DESK is still to come
  MDCLASS bad_type = class_record("DESK", 7, 3, 16);
  // The answer is kMdBadArgument and not kMdOutOfOrder, so the failed mdccmp above left the class
  // section open.
  EXPECT_EQ(mddefc(&area, &bad_type, kDeskLevels.data(), 0), kMdBadArgument);
  // Discarding is accepted at this unfinished stage and frees the area for the mdopen in define().
  EXPECT_EQ(mdclos(&area, 1), 0);

  define();
  MDTABLE* t = rgthier(&area, "REGION/DESK                     ");
  ASSERT_NE(t, nullptr);
  struct Case {
    std::vector<int> keys;
    // Valid indexes run from 0 to the level count less one: 0 to 1 for REGION, 0 to 2 for DESK.
    // {0, 2} sits on the upper edge, and the others step just outside.
    int code;
  } cells[] = {{{0, 2}, 0}, {{2, 0}, kMdBadLevel}, {{0, 3}, kMdBadLevel}, {{-1, 0}, kMdBadLevel}};
  double one = 1;
  for (const Case& c : cells) EXPECT_EQ(mdcell(&area, t, c.keys.data(), &one, 1), c.code);
  EXPECT_EQ(rgthier(&area, "REGION                          "), nullptr);  // one table at a time
  EXPECT_EQ(mdtbcls(&area, t), 0);
  EXPECT_EQ(mdcell(&area, t, cells[0].keys.data(), &one, 1), kMdOutOfOrder);
  EXPECT_EQ(rgthier(&area, "NOSUCH                          "), nullptr);
  ASSERT_EQ(mdclos(&area, 0), 0);
  // One row remains from the four attempts, so refused cells leave nothing behind.
  EXPECT_EQ(query(cube_file(), "SELECT count(*) FROM \"REGION/DESK\""), Rows{{"1"}});
}

TEST_F(CubeFixture, HierarchiesAreCheckedAgainstTheClassVariables) {
  // One level over the limit, with the same name repeated. Since kMdTooManyLevels is expected,
  // depth has to be checked before duplicates.
  std::vector<std::string> many(kMdMaxLevels + 1, "REGION");
  struct Case {
    Hierarchy hierarchy;
    int code;
  } cases[] = {
      {Hierarchy("BAD", {"REGION", "NOSUCH"}), kMdUnknownName},
      {Hierarchy("TWICE", {"REGION", "REGION"}), kMdDuplicateName},
      {Hierarchy("DEEP", many), kMdTooManyLevels},
  };
  for (Case& c : cases) {
    // One hierarchy is declared, so refusing it leaves none and mdtbcmp must report a mismatch.
    MDOPEN b = open_block(2, 1, 1);
    int status = 0;
    ASSERT_EQ(mdopen(&area, &b, "CUBES.results", -1, &status), 0);
    MDCLASS region = class_record("REGION", 2, 2, 5), desk = class_record("DESK", 1, 3, 16);
    MDANALYSIS value = analysis_record("VALUE");
    ASSERT_EQ(mddefc(&area, &region, kRegionLevels.data(), 0), 0);
    ASSERT_EQ(mddefc(&area, &desk, kDeskLevels.data(), 0), 0);
    ASSERT_EQ(mdccmp(&area), 0);
    ASSERT_EQ(mddefa(&area, &value), 0);
    ASSERT_EQ(mdacmp(&area), 0);
    EXPECT_EQ(mdtable(&area, c.hierarchy.rec()), c.code) << c.hierarchy.name;
    EXPECT_EQ(mdtbcmp(&area), kMdCountMismatch);
    // Closing an incomplete cube refuses it: no file appears.
    EXPECT_EQ(mdclos(&area, 0), kMdOutOfOrder);
    EXPECT_FALSE(std::filesystem::exists(cube_file()));
  }
}

TEST_F(CubeFixture, AnAbandonedCubeLeavesThePreviousOneWhole) {
  write_cube(10);
  ASSERT_EQ(mdclos(&area, 0), 0);
  const Rows before = query(cube_file(), "SELECT * FROM \"ALL\"");
  ASSERT_EQ(before, Rows{{"10.0"}});

  // Discarded in the process.
  write_cube(20);
  ASSERT_EQ(mdclos(&area, 1), 0);
  EXPECT_EQ(query(cube_file(), "SELECT * FROM \"ALL\""), before);

  // A writer whose process dies before mdclos.
  pid_t child = fork();
  // The child inherits the directory, the libref and an area with no open cube, so it writes
  // beside the parent's finished file.
  ASSERT_GE(child, 0);
  if (child == 0) {
    write_cube(30);
    // _exit skips TearDown, which would discard the cube and delete the directory the parent still
    // needs. Failed assertions in the child reach the parent through the exit code alone.
    _exit(testing::Test::HasFailure() ? 2 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(query(cube_file(), "PRAGMA integrity_check"), Rows{{"ok"}});
  EXPECT_EQ(query(cube_file(), "SELECT * FROM \"ALL\""), before);

  // The next cube replaces it, and the dead writer's temporary file is gone.
  write_cube(40);
  ASSERT_EQ(mdclos(&area, 0), 0);
  EXPECT_EQ(query(cube_file(), "SELECT * FROM \"ALL\""), Rows{{"40.0"}});
  int files = 0;
  // Counts every directory entry, so a leftover under whatever name would raise the total above 1.
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    (void)e;
    ++files;
  }
  EXPECT_EQ(files, 1);
}

TEST_F(CubeFixture, NamesWithQuotesStayNames) {
  MDOPEN b = open_block(1, 1, 1);
  int status = 0;
  ASSERT_EQ(mdopen(&area, &b, "CUBES.results", -1, &status), 0);
  MDCLASS odd = class_record("A\"B'C", 2, 2, 5);
  // If this name reached SQL unquoted, it could end the statement and drop the cube table; the
  // final count on cube shows that the table survives.
  MDANALYSIS value = analysis_record("V\"); DROP TABLE cube; --");
  ASSERT_EQ(mddefc(&area, &odd, kRegionLevels.data(), 0), 0);
  ASSERT_EQ(mdccmp(&area), 0);
  ASSERT_EQ(mddefa(&area, &value), 0);
  ASSERT_EQ(mdacmp(&area), 0);
  Hierarchy h("X\"Y'Z", {"A\"B'C"});
  ASSERT_EQ(mdtable(&area, h.rec()), 0);
  ASSERT_EQ(mdtbcmp(&area), 0);
  // The record's name is already blank-padded by put, the form rgthier is given elsewhere.
  MDTABLE* t = rgthier(&area, h.record.name);
  ASSERT_NE(t, nullptr);
  int key = 1;
  double v = 5;
  ASSERT_EQ(mdcell(&area, t, &key, &v, 1), 0);
  ASSERT_EQ(mdtbcls(&area, t), 0);
  ASSERT_EQ(mdclos(&area, 0), 0);
  // Inside a quoted SQL identifier a double quote is written twice, while the apostrophe stands as
  // it is.
  EXPECT_EQ(query(cube_file(), "SELECT * FROM \"X\"\"Y'Z\""), (Rows{{"WEST", "5.0"}}));
  EXPECT_EQ(query(cube_file(), "SELECT count(*) FROM cube"), Rows{{"1"}});
}

TEST_F(CubeFixture, AFileNameOutsideTheLibrariesIsRefused) {
  MDOPEN b = open_block(1, 1, 1);
  int status = -1;
  // In turn: an unassigned libref, no libref at all, a member that contains a path, and an empty
  // member.
  for (const char* name : {"NOLIB.results", "results", "CUBES.../x", "CUBES."}) {
    EXPECT_EQ(mdopen(&area, &b, name, -1, &status), kMdCannotCreate) << name;
    // The refusal comes through the return code; status is still set to 0, and no writer is left
    // for TearDown to discard.
    EXPECT_EQ(status, 0);
    EXPECT_EQ(area.writer, nullptr);
  }
}

// The writer and its memory are built-in appendages: a run context installs them by key and
// finds every routine at its slot.
TEST(CubeVectors, InstalledAsBuiltInAppendages) {
  ASSERT_EQ(wiinstl(kCubeWriterKey, "QORRAS  ", 1), 0u);
  ASSERT_EQ(wiinstl(kCubeMemoryKey, "QORBVRB ", 1), 0u);
  auto** writer = static_cast<void**>(hivector(kCubeWriterVector));
  auto** memory = static_cast<void**>(hivector(kCubeMemoryVector));
  ASSERT_NE(writer, nullptr);
  ASSERT_NE(memory, nullptr);
  struct Slot {
    void** table;
    int slot;
    void* routine;
  };
  const Slot slots[] = {{writer, vector416::kSlotMddefc, reinterpret_cast<void*>(&mddefc)},
                        {writer, vector416::kSlotMdcell, reinterpret_cast<void*>(&mdcell)},
                        {writer, vector416::kSlotMdopen, reinterpret_cast<void*>(&mdopen)},
                        {writer, vector416::kSlotMdclos, reinterpret_cast<void*>(&mdclos)},
                        {writer, vector416::kSlotRgthier, reinterpret_cast<void*>(&rgthier)},
                        {memory, vector418::kSlotSetvmem, reinterpret_cast<void*>(&setvmem)},
                        {memory, vector418::kSlotFreevmem, reinterpret_cast<void*>(&freevmem)}};
  // Routines start at the fourth table entry, so slot n is found at index 3 + n.
  for (const Slot& s : slots) EXPECT_EQ(s.table[3 + s.slot], s.routine) << s.slot;
}

}  // namespace
}  // namespace qor

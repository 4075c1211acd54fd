// Writes about 10^6 cells over 4 class variables (32 levels each) through the cube writer
// (vector 416: one mdcell per cell into one hierarchy of the 4 levels) and the same rows as a
// data set through the store (4 level columns and the measure), in the same run; after both
// sides have read back the same row count and measure sum, reports the writer's time over the
// store's (over_store: ours / theirs, lower is better). QOR_BENCH_ROWS overrides the cells.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "host/cube_writer.h"
#include "host/dataset.h"

namespace {

// Times two writers on identical generated cells. levels_per_variable turns the wanted cell count
// into a level count; write_cube and write_dataset then walk the same cell numbers from 0, split
// each into four keys and take the measure from measure_of. Both leave their output in the
// temporary library, where cube_totals and dataset_totals read it back outside the timed spans.
// The library must therefore exist before the writers run and be removed after the totals are
// compared.
constexpr int kVariables = 4;

using qor::bench::seconds_since;

int levels_per_variable() {
  const char* s = std::getenv("QOR_BENCH_ROWS");
  double cells = s ? std::atof(s) : 1e6;
  // The fourth root is rounded, so the cells written are near the request, not equal to it: 1e6
  // gives 31.6, hence 32 levels and 32^4 = 1,048,576 cells. Text that atof reads as 0 ends at the
  // floor of 2 levels, or 16 cells.
  return std::max(2, static_cast<int>(std::lround(std::pow(cells, 1.0 / kVariables))));
}

// Fills a fixed-width field: blanks first, then the text, cut at the field size. No terminating
// null is added, so the field must be read by its length.
void put(char* field, std::size_t size, const std::string& text) {
  std::memset(field, ' ', size);
  std::memcpy(field, text.data(), std::min(size, text.size()));
}

// Multiples of 0.5 from 0 to 499.5 add up exactly in a double at these sizes, which lets the two
// sums be compared with == whatever order the rows are added in.
double measure_of(std::int64_t cell) { return static_cast<double>(cell % 1000) * 0.5; }

// The writer's time, or -1 when a call failed.
double write_cube(int levels) {
  using namespace qor;
  auto t0 = std::chrono::steady_clock::now();
  MDAREA area{mdsession(), nullptr};
  MDOPEN block{};
  block.class_count = kVariables;
  block.hierarchy_count = 1;
  block.analysis_count = 1;
  put(block.libref, sizeof block.libref, "BENCH");
  put(block.member, sizeof block.member, "CELLS");
  put(block.member_type, sizeof block.member_type, "DATA");
  block.missing_code = kMdMissingDeclared;
  block.missing_value = kMdMissingValue;
  int status = 0;
  if (mdopen(&area, &block, "BENCH.cells", -1, &status) != 0) return -1;
  std::string table;
  // Each level value is 16 characters, right-aligned, so level l starts at offset 16 * l; the 17th
  // byte of text holds the null that += stops at. All four variables share this table.
  for (int l = 0; l < levels; ++l) {
    char text[17];
    std::snprintf(text, sizeof text, "%16d", l);
    table += text;
  }
  char names[kVariables][kMdNameLength];
  for (int v = 0; v < kVariables; ++v) {
    MDCLASS c{};
    put(c.name, sizeof c.name, "K" + std::to_string(v));
    // The name is kept a second time because c ends with each pass, while the hierarchy below
    // points at this array.
    put(names[v], kMdNameLength, "K" + std::to_string(v));
    c.type = 1;
    c.level_count = levels;
    c.level_width = 16;
    if (mddefc(&area, &c, table.data(), 0) != 0) return -1;
  }
  MDANALYSIS a{};
  put(a.name, sizeof a.name, "VALUE");
  a.value_length = 8;
  MDHIER h{};
  h.level_count = kVariables;
  put(h.name, sizeof h.name, "K0/K1/K2/K3");
  h.flags = 1;
  h.levels = names;
  // The chain runs left to right and stops at the first nonzero return: classes are completed
  // before the analysis variable is defined, and that before the hierarchy table.
  if (mdccmp(&area) || mddefa(&area, &a) || mdacmp(&area) || mdtable(&area, &h) ||
      mdtbcmp(&area))
    return -1;
  MDTABLE* t = rgthier(&area, h.name);
  if (!t) return -1;
  const std::int64_t cells = static_cast<std::int64_t>(levels) * levels * levels * levels;
  int keys[kVariables];
  for (std::int64_t cell = 0; cell < cells; ++cell) {
    std::int64_t rest = cell;
    // Reads the cell number as four digits in base levels, last variable fastest. With 32 levels,
    // cell 1000 = 31 * 32 + 8 gives keys 0, 0, 31, 8. Every combination comes up once, in
    // ascending key order.
    for (int v = kVariables - 1; v >= 0; --v, rest /= levels) keys[v] = static_cast<int>(rest % levels);
    double value = measure_of(cell);
    if (mdcell(&area, t, keys, &value, 1) != 0) return -1;
  }
  // Closing the table and the cube counts in the time, as xoclose does for the data set.
  if (mdtbcls(&area, t) || mdclos(&area, 0)) return -1;
  return seconds_since(t0);
}

double write_dataset(int levels) {
  using namespace qor;
  auto t0 = std::chrono::steady_clock::now();
  XOOPENREQ out = qor::bench::request("ROWS", kXoModeOutput);
  XODS* h = nullptr;
  if (xoopen(&h, &out) != 0) return -1;
  double values[kVariables + 1] = {};
  XVPUT* list = nullptr;
  if (xvputi(h, kVariables + 1, &list) != 0) return -1;
  for (int c = 0; c <= kVariables; ++c) {
    XVDESC d;
    std::string name = c < kVariables ? "K" + std::to_string(c) : "VALUE";
    if (xvnamei(&d, name.c_str(), static_cast<int>(name.size()), kXoNumeric, 8) != 0) return -1;
    // The list takes the address of each element, so the row loop just changes values in place and
    // calls xyvput; the array has to outlive the list.
    if (xvputd(list, &d, &values[c]) != 0) return -1;
  }
  xvpute(list);
  const std::int64_t cells = static_cast<std::int64_t>(levels) * levels * levels * levels;
  for (std::int64_t cell = 0; cell < cells; ++cell) {
    std::int64_t rest = cell;
    // Same digits as in write_cube, stored as doubles because the data set columns are numeric.
    for (int v = kVariables - 1; v >= 0; --v, rest /= levels) values[v] = static_cast<double>(rest % levels);
    values[kVariables] = measure_of(cell);
    if (xyvput(list, kXyvputAdd) != 0) return -1;
  }
  xvputt(list);
  if (xoclose(h, 0) != 0) return -1;
  return seconds_since(t0);
}

// The row count and measure sum of the cube's fact table.
bool cube_totals(const std::string& path, std::int64_t* rows, double* sum) {
  sqlite3* db = nullptr;
  sqlite3_stmt* s = nullptr;
  // The aggregate query yields one row even for an empty table, and total() then gives 0.0 where
  // sum() would give NULL.
  bool ok = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
            sqlite3_prepare_v2(db, "SELECT count(*), total(\"VALUE\") FROM fact_0", -1, &s,
                               nullptr) == SQLITE_OK &&
            sqlite3_step(s) == SQLITE_ROW;
  if (ok) {
    *rows = sqlite3_column_int64(s, 0);
    *sum = sqlite3_column_double(s, 1);
  }
  // The statement goes before the connection, since sqlite3_close refuses while one is
  // outstanding. Both calls accept null, so a failed open or prepare can come through here too.
  sqlite3_finalize(s);
  sqlite3_close(db);
  return ok;
}

// The row count and measure sum of the data set.
bool dataset_totals(std::int64_t* rows, double* sum) {
  using namespace qor;
  XOOPENREQ in = qor::bench::request("ROWS", kXoModeInput);
  XODS* h = nullptr;
  if (xoopen(&h, &in) != 0) return false;
  double value = 0;
  XVSEL* sel = nullptr;
  // Columns count from 1, so kVariables + 1 = 5 is VALUE, which write_dataset defined last.
  if (xvgeti(h, 1, &sel) != 0 || xvgetd(sel, kVariables + 1, 0, &value, 8) != 0) {
    (void)xoclose(h, 0);  // only read: nothing to keep
    return false;
  }
  xvgete(sel);
  *rows = 0;
  *sum = 0;
  // Any nonzero return ends the loop, whether end of data or an error; a short read then shows up
  // as a row count that differs from the cube's.
  while (xoget(h) == 0) {
    (void)xyvget(sel, 0);  // a made selection cannot fail
    *sum += value;
    ++*rows;
  }
  xvgett(sel);
  (void)xoclose(h, 0);  // only read: nothing to keep
  return true;
}

void BM_CubeCellsAgainstDataSetRows(benchmark::State& state) {
  const int levels = levels_per_variable();
  std::string dir = qor::bench::temporary_library();
  double cube = 0, store = 0;
  for (auto _ : state) {
    cube = write_cube(levels);
    store = write_dataset(levels);
  }
  std::int64_t cube_rows = 0, store_rows = -1;
  double cube_sum = 0, store_sum = -1;
  // The short-circuit order matters: the files are opened after both times are known to be
  // positive, because a failed writer returns -1.
  bool same = cube > 0 && store > 0 && cube_totals(dir + "/cells.qor7bhcb", &cube_rows, &cube_sum) &&
              dataset_totals(&store_rows, &store_sum) && cube_rows == store_rows &&
              cube_sum == store_sum;
  std::filesystem::remove_all(dir);
  if (!same) {
    state.SkipWithError("the cube and the data set do not hold the same cells");
    return;
  }
  state.counters["cells"] = static_cast<double>(cube_rows);
  state.counters["cube_cells_per_s"] = static_cast<double>(cube_rows) / cube;
  state.counters["store_rows_per_s"] = static_cast<double>(store_rows) / store;
  // Both sides wrote the same number of cells, so the ratio of seconds is also the inverse ratio
  // of the two rates.
  state.counters["over_store"] = cube / store;
}

// One iteration is enough: each pass overwrites cube and store, so further passes would not be
// averaged in.
BENCHMARK(BM_CubeCellsAgainstDataSetRows)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

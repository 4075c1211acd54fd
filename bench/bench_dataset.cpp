// Writes and then reads 10 million rows of 8 numeric columns through the data set access
// routines, and the same rows through SQLite (one table, prepared statements, one
// transaction), in the same run; reports rows per second of both and the time of the store over
// the time of SQLite (over_sqlite: ours / theirs, lower is better).
// QOR_BENCH_ROWS overrides the row count.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>

#include "bench/bench_util.h"
#include "host/dataset.h"

namespace {

// Runs the same write-then-read round trip through two storage engines and compares the elapsed
// seconds. store_write_read and sqlite_write_read both generate the value i + c for row i and
// column c, write all rows, then scan them back while counting and summing the last column. Each
// returns its seconds, or -1 when the rows read differ from the rows written, and the benchmark
// function publishes counters after both have succeeded.
constexpr int kColumns = 8;

using qor::bench::row_count;
using qor::bench::seconds_since;

double store_write_read(std::int64_t rows) {
  using namespace qor;
  double values[kColumns] = {};
  auto t0 = std::chrono::steady_clock::now();
  XOOPENREQ out = qor::bench::request("ROWS", kXoModeOutput);
  XODS* h = nullptr;
  if (xoopen(&h, &out) != 0) return -1;
  XVPUT* list = nullptr;
  if (xvputi(h, kColumns, &list) != 0) return -1;
  for (int c = 0; c < kColumns; ++c) {
    XVDESC d;
    std::string name = "c" + std::to_string(c);
    if (xvnamei(&d, name.c_str(), static_cast<int>(name.size()), kXoNumeric, 8) != 0) return -1;
    // Binds the column to its slot in values; the loop below refills the slots and xyvput takes
    // the row from them.
    if (xvputd(list, &d, &values[c]) != 0) return -1;
  }
  xvpute(list);
  for (std::int64_t i = 0; i < rows; ++i) {
    for (int c = 0; c < kColumns; ++c) values[c] = static_cast<double>(i) + c;
    if (xyvput(list, kXyvputAdd) != 0) return -1;
  }
  xvputt(list);
  // The output is closed before the same member is opened for input, and the close is part of the
  // measured time.
  if (xoclose(h, 0) != 0) return -1;

  XOOPENREQ in = qor::bench::request("ROWS", kXoModeInput);
  if (xoopen(&h, &in) != 0) return -1;
  XVSEL* sel = nullptr;
  bool bound = xvgeti(h, kColumns, &sel) == 0;
  // Testing bound in the loop condition stops at the first failed binding, leaving a single exit
  // that closes the handle.
  for (int c = 0; bound && c < kColumns; ++c) bound = xvgetd(sel, c + 1, 0, &values[c], 8) == 0;
  if (!bound) {
    (void)xoclose(h, 0);  // only read: nothing to keep
    return -1;
  }
  xvgete(sel);
  double sum = 0;
  std::int64_t read = 0;
  while (xoget(h) == 0) {
    (void)xyvget(sel, 0);  // a made selection cannot fail
    sum += values[kColumns - 1];
    ++read;
  }
  // Keeps the sum observable, so the compiler cannot drop the additions.
  benchmark::DoNotOptimize(sum);
  xvgett(sel);
  (void)xoclose(h, 0);  // only read: nothing to keep
  return read == rows ? seconds_since(t0) : -1;
}

double sqlite_write_read(const std::string& path, std::int64_t rows) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return -1;
  auto t0 = std::chrono::steady_clock::now();
  // The column list here, the eight placeholders and the SELECT list are written out by hand and
  // must change together with kColumns.
  sqlite3_exec(db, "CREATE TABLE rows(c0 REAL,c1 REAL,c2 REAL,c3 REAL,c4 REAL,c5 REAL,c6 REAL,c7 REAL)",
               nullptr, nullptr, nullptr);
  // Without an explicit transaction SQLite would commit after each INSERT, and the commits would
  // dominate the time.
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* ins = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO rows VALUES(?,?,?,?,?,?,?,?)", -1, &ins, nullptr);
  for (std::int64_t i = 0; i < rows; ++i) {
    // Bind parameters count from 1, while the result columns read below count from 0.
    for (int c = 0; c < kColumns; ++c) sqlite3_bind_double(ins, c + 1, static_cast<double>(i) + c);
    sqlite3_step(ins);
    // A stepped statement has to be reset before it can take new bindings for the next row.
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_stmt* sel = nullptr;
  sqlite3_prepare_v2(db, "SELECT c0,c1,c2,c3,c4,c5,c6,c7 FROM rows", -1, &sel, nullptr);
  double sum = 0, values[kColumns];
  std::int64_t read = 0;
  while (sqlite3_step(sel) == SQLITE_ROW) {
    for (int c = 0; c < kColumns; ++c) values[c] = sqlite3_column_double(sel, c);
    sum += values[kColumns - 1];
    ++read;
  }
  benchmark::DoNotOptimize(sum);
  sqlite3_finalize(sel);
  sqlite3_close(db);
  // Results of the individual inserts are not tested; a row that did not get in makes the count
  // fall short and the run returns -1.
  return read == rows ? seconds_since(t0) : -1;
}

void BM_WriteThenRead8Columns(benchmark::State& state) {
  const std::int64_t rows = row_count();
  std::string dir = qor::bench::temporary_library();
  double store = 0, sqlite = 0;
  for (auto _ : state) {
    store = store_write_read(rows);
    // A database left from an earlier pass would already hold the table and its rows, so the count
    // would come out too high. Removing a file that does not exist is no error.
    std::filesystem::remove(dir + "/rows.db");
    sqlite = sqlite_write_read(dir + "/rows.db", rows);
  }
  std::filesystem::remove_all(dir);
  // Checked after the directory is gone, so a failed run leaves no files behind either.
  if (store <= 0 || sqlite <= 0) {
    state.SkipWithError("a write or read failed");
    return;
  }
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["store_rows_per_s"] = static_cast<double>(rows) / store;
  state.counters["sqlite_rows_per_s"] = static_cast<double>(rows) / sqlite;
  state.counters["over_sqlite"] = store / sqlite;
}

BENCHMARK(BM_WriteThenRead8Columns)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

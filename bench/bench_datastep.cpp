// A DATA step that reads 10 million rows (two numeric columns), computes two columns and
// writes the four, beside the same work in plain C++ over the store's routines (bind, read,
// compute, write) and as a raw loop over arrays in memory, in the same run; reports rows per
// second of each and the time of the DATA step over each (over_store_loop, over_raw_loop:
// ours / theirs, lower is better). QOR_BENCH_ROWS overrides the row count.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "host/dataset.h"
#include "platform/program/driver.h"

namespace {

using qor::bench::row_count;
using qor::bench::request;
using qor::bench::seconds_since;

// Output columns named names[i] bound to values[i].
bool bind_output(qor::XODS* h, const std::vector<std::string>& names, double* values,
                 qor::XVPUT** list) {
  using namespace qor;
  if (xvputi(h, static_cast<int>(names.size()), list) != 0) return false;
  for (std::size_t c = 0; c < names.size(); ++c) {
    XVDESC d;
    if (xvnamei(&d, names[c].c_str(), static_cast<int>(names[c].size()), kXoNumeric, 8) != 0)
      return false;
    if (xvputd(*list, &d, &values[c]) != 0) return false;
  }
  return xvpute(*list) == 0;
}

bool make_input(std::int64_t rows) {
  using namespace qor;
  XOOPENREQ out = request("INPUT", kXoModeOutput);
  XODS* h = nullptr;
  if (xoopen(&h, &out) != 0) return false;
  double v[2];
  XVPUT* list = nullptr;
  if (!bind_output(h, {"x", "y"}, v, &list)) return false;
  for (std::int64_t i = 0; i < rows; ++i) {
    v[0] = static_cast<double>(i % 1000) * 0.5;
    v[1] = static_cast<double>(i % 97) + 1;
    if (xyvput(list, kXyvputAdd) != 0) return false;
  }
  xvputt(list);
  return xoclose(h, 0) == 0;
}

// The same computation as the DATA step, through the store's bind/read/write routines.
double plain_cpp(std::int64_t rows) {
  using namespace qor;
  auto t0 = std::chrono::steady_clock::now();
  XOOPENREQ in = request("INPUT", kXoModeInput), out = request("PLAIN", kXoModeOutput);
  XODS *hi = nullptr, *ho = nullptr;
  if (xoopen(&hi, &in) != 0 || xoopen(&ho, &out) != 0) return -1;
  double v[4];
  XVSEL* sel = nullptr;
  if (xvgeti(hi, 2, &sel) != 0 || xvgetd(sel, 1, 0, &v[0], 8) != 0 ||
      xvgetd(sel, 2, 0, &v[1], 8) != 0)
    return -1;
  xvgete(sel);
  XVPUT* list = nullptr;
  if (!bind_output(ho, {"x", "y", "a", "b"}, v, &list)) return -1;
  std::int64_t n = 0;
  while (xoget(hi) == 0) {
    (void)xyvget(sel, 0);  // a made selection cannot fail
    v[2] = v[0] * 1.5 + v[1];
    v[3] = (v[0] - v[1]) / v[1];
    if (xyvput(list, kXyvputAdd) != 0) return -1;
    ++n;
  }
  xvgett(sel);
  xvputt(list);
  (void)xoclose(hi, 0);  // only read: nothing to keep
  if (xoclose(ho, 0) != 0 || n != rows) return -1;
  return seconds_since(t0);
}

// The same computation over rows in memory: what no data set routine adds to.
double raw_loop(std::int64_t rows) {
  const auto n = static_cast<std::size_t>(rows);
  std::vector<double> in(2 * n), out(4 * n);
  for (std::size_t i = 0; i < n; ++i) {
    in[2 * i] = static_cast<double>(i % 1000) * 0.5;
    in[2 * i + 1] = static_cast<double>(i % 97) + 1;
  }
  auto t0 = std::chrono::steady_clock::now();
  for (std::size_t i = 0; i < n; ++i) {
    const double x = in[2 * i], y = in[2 * i + 1];
    double* o = &out[4 * i];
    o[0] = x;
    o[1] = y;
    o[2] = x * 1.5 + y;
    o[3] = (x - y) / y;
  }
  benchmark::DoNotOptimize(out.data());
  benchmark::ClobberMemory();
  return seconds_since(t0);
}

double data_step(std::int64_t rows) {
  auto t0 = std::chrono::steady_clock::now();
  int rc = qor::platform::run_program_text(
      "data bench.stepout; set bench.input; a = x * 1.5 + y; b = (x - y) / y; run;");
  if (rc != 0) return -1;
  double s = seconds_since(t0);
  qor::XOOPENREQ in = request("STEPOUT", qor::kXoModeInput);
  qor::XODS* h = nullptr;
  if (qor::xoopen(&h, &in) != 0) return -1;
  std::int64_t n = 0;
  const int info = qor::xoinfo(h, qor::kXoInfoObservations, &n);
  (void)qor::xoclose(h, 0);  // read only
  return info == 0 && n == rows ? s : -1;
}

void BM_DataStepReadComputeWrite(benchmark::State& state) {
  const std::int64_t rows = row_count();
  std::string dir = qor::bench::temporary_library();
  double step = -1, plain = -1, raw = -1;
  if (make_input(rows))
    for (auto _ : state) {
      plain = plain_cpp(rows);
      step = data_step(rows);
      raw = raw_loop(rows);
    }
  std::filesystem::remove_all(dir);
  if (step <= 0 || plain <= 0 || raw <= 0) {
    state.SkipWithError("the DATA step or a plain loop failed");
    return;
  }
  const auto n = static_cast<double>(rows);
  state.counters["rows"] = n;
  state.counters["datastep_rows_per_s"] = n / step;
  state.counters["store_loop_rows_per_s"] = n / plain;
  state.counters["raw_loop_rows_per_s"] = n / raw;
  state.counters["over_store_loop"] = step / plain;
  state.counters["over_raw_loop"] = step / raw;
}

BENCHMARK(BM_DataStepReadComputeWrite)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

// Shared by the bootstrap tests: record sources kept in utility members, the statistic routines
// (mean and standard deviation of column 0, as tests/reference/bootstrap.py computes them), a
// recorder of what the routine saw, and a control block that releases itself.
#pragma once
#include <dirent.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "host/missing.h"
#include "host/pool.h"
#include "support/bootstrap.h"

namespace bootstrap_test {

struct PoolFree {
  void operator()(qor::QORPOOL* p) const { qor::xmpoold(p); }
};
using Pool = std::unique_ptr<qor::QORPOOL, PoolFree>;

// A caller's data source over a utility member, written through the iterator's own routines.
// Weighted sources point the weight at column 1 of the current record.
struct Source {
  Pool pool{qor::xmpoolc(4096, 4096, 0)};
  qor::ZBOOTITER it{};

  Source(const std::vector<std::vector<double>>& rows, long doubles) {
    it.doubles = doubles;
    if (qor::init_iter(&it, pool.get()) != 0) return;
    it.wrestart(&it);
    for (const auto& row : rows) {
      for (long j = 0; j < doubles; ++j) it.record[j] = row[j];
      it.wnext(&it);
    }
    it.wend(&it);
  }
  ~Source() {
    if (it.file) (void)qor::xcclose(it.file);
  }
  void weigh(double total) {
    it.weight = &it.record[1];
    it.total_weight = total;
  }
};

// The records (value, weight) of the reference script: value ((i * 7919) mod 1009) / 8 + i mod
// 7; weight (i mod 5) / 2 with record 3 missing and record 7 negative when weighted.
inline std::vector<std::vector<double>> reference_rows(int n, bool weighted) {
  std::vector<std::vector<double>> rows;
  for (int i = 0; i < n; ++i) {
    double x = static_cast<double>((i * 7919L) % 1009) / 8.0 + (i % 7);
    double w = weighted ? (i % 5) / 2.0 : 1.0;
    if (weighted && i == 3) w = qor::missing_value();
    if (weighted && i == 7) w = -1.0;
    rows.push_back({x, w});
  }
  return rows;
}

inline double total_weight(const std::vector<std::vector<double>>& rows) {
  double t = 0.0;
  for (const auto& r : rows)
    if (!std::isnan(r[1]) && r[1] >= 0) t += r[1];
  return t;
}

// Mean and standard deviation of column 0, with standard errors sd / sqrt(n) and
// sd / sqrt(2 n).
inline void mean_sd(const std::vector<double>& x, double* stat, double* errors) {
  double n = static_cast<double>(x.size()), s = 0.0, ss = 0.0;
  for (double v : x) s += v;
  double mean = s / n;
  for (double v : x) ss += (v - mean) * (v - mean);
  double sd = std::sqrt(ss / (n - 1.0));
  stat[0] = mean;
  stat[1] = sd;
  errors[0] = sd / std::sqrt(n);
  errors[1] = sd / std::sqrt(2.0 * n);
}

// Every record of an iterator's file from the start.
inline std::vector<std::vector<double>> read_all(qor::ZBOOTITER* it) {
  std::vector<std::vector<double>> rows;
  if (it->restart(it) != 0) return rows;
  for (long i = 0; i < it->total; ++i) {
    if (it->next(it) != 0) break;
    rows.emplace_back(it->record, it->record + it->doubles);
  }
  return rows;
}

inline int mean_sd_routine(qor::ZBOOTITER* r, void*, double* stat, double* errors) {
  std::vector<double> x;
  for (const auto& row : read_all(r)) x.push_back(row[0]);
  if (static_cast<long>(x.size()) != r->total) return 1;
  mean_sd(x, stat, errors);
  return 0;
}

// What the statistic routine saw: each call's resample, its statistic vector pointer (outer
// and nested blocks have their own) and the statistics it returned. fail_at (1-based call)
// makes that call fail; error_value, when set, replaces every standard error.
struct Recorder {
  struct Call {
    double* stat;
    std::vector<std::vector<double>> rows;
    std::vector<double> stats, errors;
  };
  std::vector<Call> calls;
  int fail_at = 0;
  double* fail_unless_stat = nullptr;  // fail every call whose statistic vector differs
  bool set_error = false;
  double error_value = 0.0;
};

inline int recording_routine(qor::ZBOOTITER* r, void* user, double* stat, double* errors) {
  auto* rec = static_cast<Recorder*>(user);
  Recorder::Call call{stat, read_all(r), {}, {}};
  if (static_cast<long>(call.rows.size()) != r->total) return 1;
  if (rec->fail_at == static_cast<int>(rec->calls.size()) + 1) return 1;
  if (rec->fail_unless_stat && stat != rec->fail_unless_stat) return 1;
  std::vector<double> x;
  for (const auto& row : call.rows) x.push_back(row[0]);
  mean_sd(x, stat, errors);
  if (rec->set_error) errors[0] = errors[1] = rec->error_value;
  call.stats.assign(stat, stat + 2);
  call.errors.assign(errors, errors + 2);
  rec->calls.push_back(call);
  return 0;
}

// A control block for two statistics that zbootf releases at the end of the test.
struct Control {
  qor::ZBOOTCTL c{};
  std::vector<double> centre = std::vector<double>(2, 0.0);
  std::vector<double> scale = std::vector<double>(2, 1.0);
  std::vector<double> probabilities;

  Control(unsigned char kind, int b, Source& source, std::vector<double> probs, void* user,
          qor::ZBOOTSTATFN routine)
      : probabilities(std::move(probs)) {
    c.kind = kind;
    c.replications = b;
    c.nstat = 2;
    c.levels = static_cast<int>(probabilities.size());
    c.probabilities = probabilities.data();
    c.centre = centre.data();
    c.scale = scale.data();
    c.source = &source.it;
    c.user = user;
    c.routine = routine;
  }
  ~Control() { qor::zbootf(&c); }
  // Runs a double bootstrap with b_inner nested replications about the centre (a, b).
  int run_double(int b_inner, double a, double b) {
    c.inner_replications = b_inner;
    centre = {a, b};
    c.centre = centre.data();
    int rc = qor::zbooti(&c);
    return rc != 0 ? 10 + rc : qor::zboot(&c);
  }
  double limit(int level, int j) const { return c.limits[level * c.nstat + j]; }
};

// The number of open file descriptors of this process.
inline int open_descriptors() {
  int n = 0;
  DIR* d = opendir("/proc/self/fd");
  if (!d) return -1;
  while (readdir(d)) ++n;
  closedir(d);
  return n;
}

}  // namespace bootstrap_test

// Historical simulation: phase 0 opens the time series, counts its usable observations and lays
// the simulation out; the generator reads the series once per case, keeps the last M
// observations in a ring and turns each window into the states of the analysis' horizons.
#include "analysis/historical_simulation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "analysis/analysis_factors.h"
#include "analysis/data_states.h"
#include "analysis/deterministic_states.h"
#include "engine/lag_values.h"
#include "engine/market_data_registry.h"
#include "engine/print_line.h"
#include "working/processing_structure.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "working/working_memory.h"
#include "host/log.h"
#include "host/missing.h"
#include "records/execution_block.h"
#include "results/output_datasets.h"
#include "support/numeric/distributions.h"

namespace qor {
namespace {

constexpr int kLabelHistorical = 5609;

// A date of a message: date-time intervals in seconds of the day's date-time, else a date.
std::string message_date(RSKCON* con, const ZINTERVAL& interval, double date) {
  if (interval.code >= 2 && interval.code <= 24)
    return format_text(std::floor(date * 1.000000000000001 * 86400), "DATETIME", 18);
  return date_text(con, date);
}

const RSKNAME& source_name(const HistoricalLayout* h) { return h->reader.inputds->name; }

// How one read of the series went.
enum class Read { kObservation, kGap, kEnd, kReadFault, kMissingDate };

Read classify(int rc, double date) {
  if (rc == kMdsEnd) return Read::kEnd;
  if (rc != kMdsFault && is_missing(date)) return Read::kMissingDate;
  if (rc == kMdsGap) return Read::kGap;
  if (rc != kMdsOk) return Read::kReadFault;
  return Read::kObservation;
}

// The generator's walk over one case.
struct Walk {
  RSKCON* con;
  AnalysisProcessing* aps;
  SimulationLayout* s;
  HistoricalLayout* h;
  SimulationSink sink;
  int sim_case;
  std::int32_t* counts;  // per horizon: adjusted states
  double* current;       // the observation just read (copy 4)
  int gaps = 0;
  std::int64_t total = 0;
  int result = 0;

  double* snapshot(int q) { return h->snapshots + static_cast<std::int64_t>(q) * h->factor_count; }

  // Reads the next observation and saves the factors' values it set. A read fault or a
  // missing date before the first gap fails the case after its message; after a gap they end
  // it normally.
  Read next(double* date) {
    int rc = h->reading.next(con, &h->reader, date);
    for (int i = 0; i < h->factor_count; ++i) current[i] = factor_value(s->factors[i]);
    Read r = classify(rc, *date);
    const RSKNAME& a = aps->analysis->name;
    if (r == Read::kReadFault || r == Read::kMissingDate) {
      if (gaps == 0) {
        xpmlog(598, r == Read::kReadFault ? 2659 : 2658, source_name(h).length,
               source_name(h).text, a.length, a.text);
        result = 1;
      }
    }
    return r;
  }

  // The state of every factor for the window from base to end point; true when a value was
  // replaced by the base value. -1 for an unsupported missing-value adjustment.
  int build_state(const double* base, const double* end) {
    const int adjust = aps->analysis->adjustmis;
    if (adjust != 0 && adjust != 1) {
      output_internal_error(con, "Not supported missing value adjustment");
      return -1;
    }
    bool adjusted = false;
    for (int i = 0; i < h->factor_count; ++i) {
      RSKVAR* v = s->factors[i];
      double* cell = factor_cell(v);
      if (!cell) continue;
      const double b = v->copy ? *static_cast<const double*>(v->copy) : s->base_values[i];
      ChangeFailure why = ChangeFailure::kNone;
      double value = historical_value(b, base[i], end[i], v->measurement == 2, s->stress, &why);
      if (adjust == 1 && why != ChangeFailure::kNone && !is_missing(b)) {
        value = b;
        ++h->adjusted[i];
        adjusted = true;
      }
      *cell = value;
    }
    return adjusted ? 1 : 0;
  }

  // The states of replication r from the window starting at ring entry oldest.
  int produce(int oldest, std::int64_t r) {
    RSKEXEC* x = con->exec;
    const AnalysisPart part = analysis_part(con);
    x->lag.recorded[0] = x->lag.recorded[1] = 0;
    const int m = h->window;
    for (int k = 0; k < s->horizon_count; ++k) {
      set_simulation_number(con, kSysSimulationTime, k + 1.0);
      rskincValDate(con, aps, s->horizons[k]);
      const double* end = k == s->horizon_count - 1 ? current
                                                     : snapshot((oldest + s->horizons[k]) % m);
      int adjusted = build_state(snapshot(oldest), end);
      if (adjusted < 0) return 1;
      if (r % part.parts == part.part - 1) {
        sink(con, aps, sim_case, static_cast<int>(r), k);  // its code is not kept
      } else {
        skip_state_numbers(con, 1);
        s->produced = std::max<std::int32_t>(s->produced, static_cast<std::int32_t>(r + 1));
      }
      if (k < s->horizon_count - 1) {
        rsklagi(con, kLagSimulated);
        rsklagi(con, kLagDerived);
      }
      if (adjusted && counts) ++counts[k];
    }
    return 0;
  }

  // Fills the ring with the first M observations of a segment. kObservation when full;
  // kGap when a gap started another segment first; kEnd or a fault ends the case.
  Read fill(int from) {
    for (int q = from; q < h->window; ++q) {
      double date = missing_value();
      Read r = next(&date);
      if (r == Read::kGap) {
        h->reading.restart(con, &h->reader);
        return Read::kGap;
      }
      if (r != Read::kObservation) return r;
      std::memcpy(snapshot(q), current, sizeof(double) * static_cast<std::size_t>(h->factor_count));
    }
    return Read::kObservation;
  }

  // One segment: its windows until the series, the end date, the replication limit or a gap
  // ends it. True when another segment follows.
  bool segment() {
    Read filled = fill(0);
    if (filled == Read::kGap) return true;
    if (filled != Read::kObservation) return false;
    const std::int64_t limit = s->replications;
    int oldest = 0;
    std::int64_t k = 0;
    for (;;) {
      double date = missing_value();
      Read r = next(&date);
      if (r == Read::kGap) {
        ++gaps;
        h->reading.restart(con, &h->reader);
        total += k;
        return true;
      }
      if (r != Read::kObservation || (!is_missing(h->end_date) && date > h->end_date)) {
        total += k;
        return false;
      }
      if (produce(oldest, total + k) != 0) {
        result = 1;
        total += k;
        return false;
      }
      ++k;
      if ((limit > 0 && total + k >= limit) ||
          (!is_missing(h->end_date) && date == h->end_date)) {
        total += k;
        return false;
      }
      std::memcpy(snapshot(oldest), current,
                  sizeof(double) * static_cast<std::size_t>(h->factor_count));
      if (h->overlap) {
        oldest = (oldest + 1) % h->window;
        continue;
      }
      // Without overlap the window's last observation is the next window's base.
      Read refilled = fill(1);
      if (refilled == Read::kGap) {
        ++gaps;
        total += k;
        return true;
      }
      if (refilled != Read::kObservation) {
        if (refilled == Read::kReadFault || refilled == Read::kMissingDate) result = 1;
        total += k;
        return false;
      }
    }
  }
};

int open_series(RSKCON* con, HistoricalLayout* h, RSKANL* anl) {
  NameListNode node{};
  NameListNode* names = inputds_names(anl, &node);
  int rc = rskmdso(con, &h->reader, kOpenSeriesForward, anl, names, &h->interval, nullptr);
  if (rc == kMdsOk) {
    h->reader_open = true;
    // A source that gave the analysis its interval gives the reader its gap check too.
    if (h->interval.code == 0) h->reader.interval = h->interval = anl->interval;
    return 0;
  }
  const RSKNAME& a = anl->name;
  if (rc == kMdsNoSource || !h->reader.inputds) {
    xpmlog(598, 2651, h->interval.name, a.length, a.text);
  } else {
    const RSKNAME& n = h->reader.inputds->name;
    xpmlog(598, 2652, n.length, n.text, a.length, a.text);
  }
  return 1;
}

// Counts the usable observations from the start date; -1 after a message.
int count_observations(RSKCON* con, HistoricalLayout* h, const RSKANL* anl) {
  RSKEXEC* x = con->exec;
  const RSKNAME& a = anl->name;
  const RSKNAME& src = source_name(h);
  int count = 0;
  for (;;) {
    double date = missing_value();
    int rc = rskmds1(con, &h->reader, &date);
    if (x->gap_reports == 6) {
      xpmlog(598, 2430, static_cast<int>(h->reader.memlen), h->reader.memname, src.length,
             src.text);
      x->gap_reports = 7;
    }
    Read r = classify(rc, date);
    if (r == Read::kEnd) break;
    if (r == Read::kReadFault || r == Read::kMissingDate) {
      xpmlog(598, r == Read::kReadFault ? 2659 : 2658, src.length, src.text, a.length, a.text);
      return -1;
    }
    if (!is_missing(h->end_date) && date > h->end_date) break;
    if (r == Read::kGap) continue;
    ++count;
    if (anl->sim.draws > 0 && count >= anl->sim.draws) break;
    if (date == h->end_date) break;
  }
  return count;
}

void close_series(RSKCON* con, HistoricalLayout* h) {
  if (!h->reader_open) return;
  rskmdsc(con, &h->reader);
  h->reader_open = false;
}

int lay_out(RSKCON* con, AnalysisProcessing* aps, RSKANL* anl, HistoricalLayout* h) {
  const RSKNAME& a = anl->name;
  h->start_date = is_missing(anl->sim.start_date) || anl->sim.start_date < 1.0
                      ? missing_value()
                      : anl->sim.start_date;
  h->end_date = anl->sim.end_date;
  h->interval = anl->interval;
  h->overlap = anl->sim.overlap != 0;
  // A known interval name.
  if (h->interval.code == 0 && anl->sim.inputds.length == 0)
    (void)zintstr("WEEKDAY", 7, &h->interval);
  if (open_series(con, h, anl) != 0) return 1;
  flag_source_factors(h->reader);
  if (rsafacb(con, aps, kFactorsMarketData) != 0 || aps->failed) return 1;
  const RSKNAME& src = source_name(h);
  if (aps->run_factors.count <= 0) {
    xpmlog(598, 2653, src.length, src.text, a.length, a.text);
    return 1;
  }
  int rc = rskmds0(con, &h->reader, h->start_date);
  if (rc != 0) {
    xpmlog(598, rc == kMdsNone ? 2656 : 2657, message_date(con, h->interval, h->start_date).c_str(),
           src.length, src.text, a.length, a.text);
    return 1;
  }
  const int count = count_observations(con, h, anl);
  if (count < 0) return 1;
  h->window = anl->sim.largest_horizon;
  if (count <= h->window) {
    xpmlog(598, 2664, src.length, src.text, a.length, a.text, count, h->window);
    return 1;
  }
  h->factor_count = aps->run_factors.count;
  if (!allocate_ring(con, h)) return 1;
  return rsasim0(con, aps, anl, count);
}

}  // namespace

HistoricalLayout* take_historical_layout(RSKCON* con, AnalysisProcessing* aps) {
  auto* h = static_cast<HistoricalLayout*>(
      take_kind_work(con, aps, sizeof(HistoricalLayout), kLabelHistorical));
  if (h) h->reading = {&rskmds0, &rskmds1, &rskmds7};
  return h;
}

bool allocate_ring(RSKCON* con, HistoricalLayout* h) {
  const std::size_t n = static_cast<std::size_t>(h->factor_count);
  h->snapshots = static_cast<double*>(run_allocate(
      con, 8 * n * static_cast<std::size_t>(h->window + 1), kMemAnalysisResults,
      "simulation work vector"));
  h->adjusted = static_cast<std::int32_t*>(
      run_allocate(con, 4 * n, kMemAnalysisResults, "simulation work vector"));
  return h->snapshots && h->adjusted;
}

HistoricalLayout* historical_layout(const AnalysisProcessing* aps) {
  return static_cast<HistoricalLayout*>(kind_work(aps, 8));
}

double historical_value(double b, double x, double y, bool interval_level, double stress,
                        ChangeFailure* failure) {
  *failure = ChangeFailure::kNone;
  if (is_missing(b)) return missing_value();
  auto fail = [&](ChangeFailure why) {
    *failure = why;
    return missing_value();
  };
  if (is_missing(x) || is_missing(y)) return fail(ChangeFailure::kMissing);
  if (interval_level) return (y - x) * stress + b;
  if (b < kRatioFloor || y < kRatioFloor || x < kRatioFloor)
    return fail(ChangeFailure::kNotPositive);
  if (x < 1 && y > x * kRatioCeiling) return fail(ChangeFailure::kOverflow);
  double g = y / x;
  if (stress != 1.0) {
    std::int32_t status = 0;
    g = zpower(g, stress, &status);
    if (status != 0 || is_missing(g)) return fail(ChangeFailure::kPower);
  }
  if (g > 1 && b > kRatioCeiling / g) return fail(ChangeFailure::kOverflow);
  return b * g;
}

int rsahsm0(RSKCON* con, AnalysisProcessing* aps, RSKANL* anl) {
  RSKEXEC* x = con->exec;
  if (!x) return 1;
  x->gap_reports = 0;
  HistoricalLayout* h = take_historical_layout(con, aps);
  if (!h) return 1;
  int rc = lay_out(con, aps, anl, h);
  if (rc != 0) close_series(con, h);
  return rc;
}

void close_historical_series(RSKCON* con, AnalysisProcessing* aps) {
  if (HistoricalLayout* h = historical_layout(aps)) close_series(con, h);
}

int rsahsm1(RSKCON* con, AnalysisProcessing* aps) {
  if (!historical_layout(aps) || !simulation_layout(aps)) return 0;
  con->exec->gap_reports = 7;  // the counting in phase 0 noted the gaps
  return run_data_generator(con, aps, &rsahsmg, [](RSKCON* c, AnalysisProcessing* a) {
    close_series(c, historical_layout(a));
  });
}

int rsahsmg(RSKCON* con, AnalysisProcessing* aps, SimulationSink sink, int sim_case) {
  SimulationLayout* s = simulation_layout(aps);
  HistoricalLayout* h = historical_layout(aps);
  if (!s || !h) return 1;
  set_simulation_number(con, kSysSimulationCase, sim_case);
  if (s->factor_count < 1 || h->factor_count != s->factor_count) {
    output_internal_error(con, "rsahsmg: nrf=%i", s->factor_count);
    return 1;
  }
  restore_base_state(con);
  int rc = h->reading.rewind(con, &h->reader, h->start_date);
  if (rc != 0) {
    output_internal_error(con, "rsahsm0: second rskmds0 rc=%i", rc);
    return 1;
  }
  Walk w{con, aps, s, h, sink, sim_case, nullptr, nullptr};
  w.counts = case_adjustment_counts(con, s);
  w.current = h->snapshots + static_cast<std::int64_t>(h->window) * h->factor_count;
  if (aps->analysis->adjustmis == 1) std::fill(h->adjusted, h->adjusted + h->factor_count, 0);
  while (w.segment()) {
  }
  s->replications = static_cast<std::int32_t>(w.total);
  aps->replications = s->replications;
  return w.result;
}

}  // namespace qor

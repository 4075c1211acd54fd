// The risk factors' side of the simulation statistics: the changes the state sink sees
// (count, mean, standard deviation, extremes), their quintile cut points over the stored
// states, and the importance of every factor for every output variable as the mutual
// information of the two quintile classifications, with the correlation beside it.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "analysis/deterministic_states.h"
#include "analysis/simulation_kernel.h"
#include "analysis/simulation_outputs.h"
#include "analysis/simulation_statistics.h"
#include "engine/market_state_buffer.h"
#include "working/processing_structure.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "working/working_memory.h"
#include "host/missing.h"
#include "records/execution_block.h"
#include "records/market_state.h"
#include "results/aggregation.h"
#include "results/output_datasets.h"

namespace qor {
namespace {

// Outputs whose standard deviation lies below this count as constant, and accumulate_rf_sens does
// not classify them.
constexpr double kStdFloor = 1.110223024625157e-12;
// Bounds the quotient in get_rf_sensitivity when its divisor is below 1, where a division could
// overflow.
constexpr double kCorrelationGuard = 1.3407807929943e154;

double m() { return missing_value(); }

// A request for zero bytes asks for 8, so an empty table does not turn into a zero-size request.
void* allocate(RSKCON* con, std::size_t bytes, const char* label) {
  return run_allocate(con, bytes > 0 ? bytes : 8, kMemAnalysisResults, label);
}

// The identity of a cell's SIMRFIM rows while the cell is completed: the cell's class values,
// the analysis (its name, number and result label) and the result number the output phase
// gives the analysis in the cell; the record, the current analysis and the valuation date are
// restored afterwards.
class ImportanceRowIdentity {
 public:
  // Without an output state or a descriptor the object stays inactive, and the destructor then
  // restores nothing.
  ImportanceRowIdentity(RSKCON* con, AnalysisProcessing* aps, OutputRunState* out, RSKOUTD* d)
      : out_(out), active_(out && d) {
    if (!active_) return;
    kept_record_ = out->record;
    kept_analysis_ = out->current_analysis;
    kept_date_ = out->valuation_date;
    RSKEXEC* x = con->exec;
    AnalysisRunLayout* layout = x ? x->layout : nullptr;
    if (layout && layout->aggregation) restore_class_values(layout->aggregation);
    out->record = out->initial;
    const RSKNAME& name = aps->analysis->name;
    // The name field is blank-padded and has no terminator; a longer name is cut to the field's
    // size.
    std::memset(info_.name, ' ', sizeof info_.name);
    std::memcpy(info_.name, name.text,
                std::min<std::size_t>(sizeof info_.name, static_cast<std::size_t>(name.length)));
    info_.number = aps->number;
    info_.result_message = aps->label_message;
    info_.simulation = 1;
    // The output state now points into this object, so it must live until the last row is written;
    // the destructor puts the earlier pointer back. This is also why copying is deleted.
    out->current_analysis = &info_;
    int number = 0;
    // Failed analyses take no number: with A, B (failed) and C in the list, C gets 2. The lower
    // bound of 1 below covers a run without a layout.
    for (AnalysisProcessing* a = layout ? layout->head : nullptr; a; a = a->next) {
      if (a->failed) continue;
      ++number;
      if (a == aps) break;
    }
    d->result_number = std::max(number, 1);
  }
  ~ImportanceRowIdentity() {
    if (!active_) return;
    out_->record = kept_record_;
    out_->current_analysis = kept_analysis_;
    out_->valuation_date = kept_date_;
  }
  ImportanceRowIdentity(const ImportanceRowIdentity&) = delete;
  ImportanceRowIdentity& operator=(const ImportanceRowIdentity&) = delete;

 private:
  OutputRunState* out_;
  bool active_;
  OutputRecord kept_record_{};
  const OutputAnalysisInfo* kept_analysis_ = nullptr;
  double kept_date_ = 0;
  OutputAnalysisInfo info_{};
};

// The extremes start reversed so that the first change sets both. A cut point of -kLargestDouble
// means "not set", which accumulate_rf_sens tests before it classifies.
void clear_change(RfChangeRecord* r) {
  r->count = 0;
  r->mean = r->std = 0;
  r->min = kLargestDouble;
  r->max = -kLargestDouble;
  for (double& c : r->cut) c = -kLargestDouble;
}

// The first of the cut points that x does not exceed (0 to 4).
int quintile_of(double x, const double* cut) {
  // The comparison is strict, so a value equal to a cut point stays in the lower class: with cuts
  // 1, 2, 3, 4 the value 2 gives 1 and 4.5 gives 4.
  int q = 0;
  while (q < 4 && x > cut[q]) ++q;
  return q;
}

// A negative count is final until the table is cleared: accumulate_rf_sens adds nothing more to
// such a record, and get_rf_sensitivity gives it no correlation.
void invalidate(RfImportanceRecord* r) { r->count = -1; }

}  // namespace

// Returns the first of factor_count consecutive records, ordered by case, then horizon, then
// factor. With 2 horizons and 3 factors, case 1 and horizon 1 start at (1 * 2 + 1) * 3 = 9.
RfChangeRecord* rf_change_records(const SimulationLayout* s, int sim_case, int horizon) {
  if (!s || !s->rf_changes) return nullptr;
  return s->rf_changes +
         (static_cast<std::int64_t>(sim_case) * s->horizon_count + horizon) * s->factor_count;
}

// Ordered by horizon, output variable and factor. There is no case dimension:
// compute_rf_sensitivity clears and refills the same table for each case.
RfImportanceRecord* rf_importance_records(const SimulationLayout* s, int horizon, int outvar) {
  if (!s || !s->rf_importance) return nullptr;
  return s->rf_importance +
         (static_cast<std::int64_t>(horizon) * s->outvar_count + outvar) * s->factor_count;
}

double simulation_factor_in_state(RSKCON* con, AnalysisProcessing* aps, int factor, int sim_case,
                                  int replication, int horizon) {
  const SimulationLayout* s = simulation_layout(aps);
  if (!s || factor < 0 || factor >= s->factor_count) return m();
  const RSKVAR* v = s->factors[factor];
  // A factor lies in the state block after the block's header and change flags.
  const RSKEXEC* x = con->exec;
  // The whole double must lie inside the state block and behind the header. An offset of 0 is
  // refused even if the first slot offset is 0.
  if (!v || !x || v->buffer_offset < std::max<std::int32_t>(x->first_slot_offset, 1) ||
      v->buffer_offset + static_cast<std::int32_t>(sizeof(double)) > x->area_size)
    return m();
  const std::int64_t part = std::max<std::int64_t>(s->end_replication - s->first_replication, 1);
  // States are numbered by case, then replication, then horizon. With 100 replications from 0 and
  // 2 horizons, case 1, replication 3, horizon 1 is (100 + 3) * 2 + 1 = 207 states after the
  // analysis' first.
  const std::int64_t local =
      (sim_case * part + (replication - s->first_replication)) * s->horizon_count + horizon;
  const auto* block = static_cast<const unsigned char*>(rskmkti(con, aps->first_state + local));
  if (!block) return m();
  double value;
  std::memcpy(&value, block + v->buffer_offset, sizeof value);
  return value;
}

// Returns 0 without allocating when there are no factors, and 1 when memory is short, which makes
// rsasim0 fail. The importance tables are made only on request, but the change records are made
// either way.
int allocate_rf_records(RSKCON* con, AnalysisProcessing* aps, bool importance) {
  SimulationLayout* s = simulation_layout(aps);
  if (!s || s->factor_count <= 0) return 0;
  const std::size_t changes = static_cast<std::size_t>(s->cases) * s->horizon_count *
                              static_cast<std::size_t>(s->factor_count);
  s->rf_changes = static_cast<RfChangeRecord*>(
      allocate(con, changes * sizeof(RfChangeRecord), "simulation risk factor statistics"));
  if (!s->rf_changes) return 1;
  for (std::size_t i = 0; i < changes; ++i) clear_change(&s->rf_changes[i]);
  if (!s->read_factor) s->read_factor = &simulation_factor_in_state;
  if (!importance) return 0;
  const std::size_t records = static_cast<std::size_t>(s->horizon_count) * s->outvar_count *
                              static_cast<std::size_t>(s->factor_count);
  s->rf_importance = static_cast<RfImportanceRecord*>(
      allocate(con, records * sizeof(RfImportanceRecord), "simulation sensitivities"));
  s->rf_sort = static_cast<RfImportanceRecord**>(
      allocate(con, static_cast<std::size_t>(s->factor_count) * sizeof(RfImportanceRecord*),
               "simulation risk factor sort vector"));
  // The two work arrays serve two uses: get_rf_cutpoints needs an entry per replication,
  // compute_rf_sensitivity one per factor. With 1000 replications and 30 factors they hold 1000
  // entries, and neither use may expect its contents to survive the other.
  const std::size_t room = static_cast<std::size_t>(std::max(s->replications, s->factor_count));
  s->rf_pointers = static_cast<double**>(
      allocate(con, room * sizeof(double*), "simulation risk factors info"));
  s->rf_values =
      static_cast<double*>(allocate(con, room * sizeof(double), "simulation risk factors info"));
  return s->rf_importance && s->rf_sort && s->rf_pointers && s->rf_values ? 0 : 1;
}

// Called by rsasimx once per completed state. Until get_rf_stats runs, mean holds the plain sum of
// the changes and std the sum of their squares.
int accumulate_rf_stats(RSKCON*, AnalysisProcessing* aps, int sim_case, int horizon) {
  SimulationLayout* s = simulation_layout(aps);
  RfChangeRecord* records = rf_change_records(s, sim_case, horizon);
  if (!records) return 0;
  for (int i = 0; i < s->factor_count; ++i) {
    RfChangeRecord& r = records[i];
    if (r.count < 0 && !s->replay) continue;
    const double value = factor_value(s->factors[i]);
    // A missing value only leaves this state out, while a missing base or a value too large to
    // square discards the factor for the whole case and horizon.
    if (is_missing(value)) continue;
    const double base = s->base_values[i];
    if (std::fabs(value) > kSquareGuard || is_missing(base)) {
      r.count = -1;
      continue;
    }
    if (r.count < 0) continue;
    const double c = value - base;
    ++r.count;
    r.mean += c;
    r.std += c * c;
    r.min = std::min(r.min, c);
    r.max = std::max(r.max, c);
  }
  return 0;
}

// Replaces the sums by the mean and standard deviation in place, so it may run only once per
// record. A return of 1 means there is no usable spread.
int get_rf_stats(RfChangeRecord* r) {
  if (r->count <= 2) {
    r->count = -1;
    r->mean = r->std = r->min = r->max = m();
    return 1;
  }
  const double n = r->count;
  const double mean = r->mean / n;
  // The sum of squared deviations, from the two sums. Changes 1, 2, 3 give sums 6 and 14, mean 2,
  // s = 14 - 12 = 2 and a standard deviation of sqrt(2 / 2) = 1.
  const double s = r->std - n * mean * mean;
  r->mean = mean;
  // For nearly constant changes the subtraction leaves rounding noise, possibly negative; treating
  // it as zero also keeps the square root below from a negative argument.
  if (s == 0 || s < n * kNearZero * mean * mean) {
    r->std = 0;
    return 1;
  }
  r->std = std::sqrt(s / (n - 1));
  return 0;
}

// Needs at least 6 counted changes and rereads the factor from the stored states. On a return of 1
// the cut points keep the values they had.
int get_rf_cutpoints(RSKCON* con, AnalysisProcessing* aps, int factor, RfChangeRecord* r,
                     int sim_case, int horizon) {
  SimulationLayout* s = simulation_layout(aps);
  if (!s || !s->rf_values || !s->rf_pointers || r->count < 6 || !s->read_factor) return 1;
  const int produced = std::min(s->produced, s->replications);
  std::int64_t valid = 0;
  for (int k = 0; k < produced; ++k) {
    double v = s->read_factor(con, aps, factor, sim_case, k, horizon);
    if (is_missing(v))
      v = kLargestDouble;  // sorts last
    else
      ++valid;
    s->rf_values[k] = v;
    s->rf_pointers[k] = &s->rf_values[k];
  }
  if (valid == 0) return 1;  // the factor has no place in the stored states
  xpsort(s->rf_pointers, produced);
  // The remainder is shared between the two outer classes. With 12 valid values q is 2 and start
  // is 2, so the cuts are the sorted values at 2, 4, 6 and 8, and the classes hold 3, 2, 2, 2 and
  // 3.
  const std::int64_t q = valid / 5;
  const std::int64_t start = (valid % 5) / 2 + q - 1;
  for (int k = 0; k < 4; ++k) {
    const std::int64_t at = start + k * q;
    // With very few valid values the position can be -1 (one value gives q = 0 and start = -1),
    // and that cut point is left unset.
    const double v = at >= 0 && at < produced ? *s->rf_pointers[at] : kLargestDouble;
    if (v == kLargestDouble || is_missing(s->base_values[factor])) {
      r->cut[k] = -kLargestDouble;
      continue;
    }
    const double c = v - s->base_values[factor];
    // The cut is raised by a tiny relative amount, so that a change equal to it apart from
    // rounding still falls in the lower class.
    r->cut[k] = c + 8 * kTinyDivisor * std::fabs(c);
  }
  return 0;
}

// Adds one output value and the factor changes of the same state to the tables. The output's
// statistics and the factors' cut points must be complete. An early return leaves the counts at 0,
// which get_rf_sensitivity turns into invalid records.
void accumulate_rf_sens(RSKCON*, AnalysisProcessing* aps, const SimulationStatistics* st,
                        double value, const double* changes, RfImportanceRecord* records,
                        const RfChangeRecord* change_records) {
  const SimulationLayout* s = simulation_layout(aps);
  if (is_missing(value) || st->valid < 6 || is_missing(st->std) || st->std < kStdFloor ||
      is_missing(st->percentiles[6]) || is_missing(st->percentiles[14]))
    return;
  double four[4];
  get_cutpoints(nullptr, aps, st, four, nullptr);
  const int oq = quintile_of(value, four);
  const double dv = value - st->mean;
  // A deviation too large to multiply stays out of the correlation sum, but its state still counts
  // in the quintile tables.
  const bool usable = std::fabs(dv) <= kSquareGuard;
  for (int i = 0; i < s->factor_count; ++i) {
    RfImportanceRecord& r = records[i];
    const RfChangeRecord& c = change_records[i];
    if (!s->replay && (r.count < 0 || c.count <= 0)) {
      invalidate(&r);
      continue;
    }
    if (r.count < 0) continue;
    // If the outer cut points nearly coincide, the factor hardly moves and five classes would mean
    // nothing.
    const bool cuts = c.cut[0] != -kLargestDouble && c.cut[3] != -kLargestDouble &&
                      c.cut[3] - c.cut[0] >= kTinyDivisor;
    // One missing change discards the factor for this horizon and output variable, not just for
    // this replication.
    if (is_missing(c.std) || c.std < kTinyDivisor || !cuts || is_missing(changes[i])) {
      invalidate(&r);
      continue;
    }
    const double change = changes[i];
    const int fq = quintile_of(change, c.cut);
    ++r.count;
    ++r.out_q[oq];
    ++r.fac_q[fq];
    // Rows are output classes and columns factor classes: output class 3 with factor class 1 is
    // cell 16.
    ++r.joint[oq * 5 + fq];
    const double dc = change - c.mean;
    if (usable && std::fabs(dc) <= kSquareGuard) {
      // Counted apart from count, because the correlation must divide by the number of products
      // really added.
      ++r.pairs;
      r.corr += dv * dc;
    }
  }
}

// Turns the tallies into results in place: corr changes from a sum to a correlation and pairs from
// a count to a rank. It can therefore run only once on a filled table.
void get_rf_sensitivity(RSKCON*, AnalysisProcessing* aps, const SimulationStatistics* st,
                        RfImportanceRecord* records, const RfChangeRecord* change_records,
                        RfImportanceRecord** sorted) {
  const SimulationLayout* s = simulation_layout(aps);
  const int F = s->factor_count;
  for (int i = 0; i < F; ++i) {
    RfImportanceRecord& r = records[i];
    sorted[i] = &r;
    if (r.count > 0) {
      r.out_total = r.fac_total = r.joint_total = 0;
      for (int k = 0; k < 5; ++k) {
        r.out_total += r.out_q[k];
        r.fac_total += r.fac_q[k];
      }
      for (int k = 0; k < 25; ++k) r.joint_total += r.joint[k];
      if (r.out_total < 1 || r.joint_total < 1) {
        invalidate(&r);
      } else {
        // When more than 90% of the states fall in one class of either side, say 95 of 100, the
        // classification tells too little and the record is dropped.
        for (int k = 0; k < 5 && r.count > 0; ++k)
          if (static_cast<double>(r.out_q[k]) / r.out_total > 0.9 ||
              static_cast<double>(r.fac_q[k]) / r.fac_total > 0.9)
            invalidate(&r);
      }
    } else {
      invalidate(&r);
    }
    if (r.count < 0) {
      r.importance = -kLargestDouble;
      r.corr = m();
      continue;
    }
    double mi = 0;
    const double total = r.joint_total;
    for (int a = 0; a < 5; ++a)
      for (int b = 0; b < 5; ++b) {
        const double pij = r.joint[a * 5 + b] / total;
        const double pi = r.out_q[a] / static_cast<double>(r.out_total);
        const double qj = r.fac_q[b] / static_cast<double>(r.fac_total);
        // An empty cell adds nothing to the sum, and skipping it avoids the logarithm of zero.
        if (!(pij > 0) || !(pi * qj > 0)) continue;
        const double ratio = pij / (pi * qj);
        if (std::fabs(ratio - 1) <= kTinyDivisor) continue;
        mi += pij * std::log(ratio);
      }
    // Dividing by log 5 scales the result to at most 1. If both sides always share the same class
    // with 20% in each, the five diagonal cells add 0.2 * log(0.2 / 0.04) each, log 5 in total,
    // giving 1; independent classes give 0.
    r.importance = mi / std::log(5.0);
    const double fs = change_records[i].std, os = st->std;
    double corr = m();
    if (!is_missing(fs) && !is_missing(os) && fs > 0 && os > 0 && r.pairs >= 2) {
      const double divisor = (r.pairs - 1) * fs * os;
      // A divisor of 1 or more cannot enlarge the sum; a smaller one is used only if the quotient
      // stays within the guard, otherwise the correlation is missing.
      if (divisor >= 1 || std::fabs(r.corr) <= divisor * kCorrelationGuard) corr = r.corr / divisor;
    }
    r.corr = corr;
  }
  rfsort(sorted, F);
  // The rank, from 1, overwrites the pair count, so this must follow the correlations above.
  for (int i = 0; i < F; ++i) sorted[i]->pairs = i + 1;
}

// Runs in rsasim4 after the first statistics pass, whose means and deviations it reads. For each
// case it first fills the tables from all replications, then evaluates and writes them.
int compute_rf_sensitivity(RSKCON* con, AnalysisProcessing* aps, unsigned char* area) {
  SimulationLayout* s = simulation_layout(aps);
  if (!s || !s->rf_importance || !s->rf_changes || !s->read_factor) return 1;
  const int F = s->factor_count;
  const int produced = std::min(s->produced, s->replications);
  const std::size_t per_case = static_cast<std::size_t>(s->horizon_count) * s->outvar_count * F;
  OutputRunState* out = output_run_state(con);
  RSKOUTD* d = out ? output_descriptor(out, kOutSimrfim) : nullptr;
  // Without an open data set no rows are written, but the importances are still computed and
  // stored in the variable blocks.
  if (d && !d->open) d = nullptr;
  // The rows are written while the cells are completed: they take the cell's identity here as
  // the rows of the output phase take it there.
  ImportanceRowIdentity identity(con, aps, out, d);
  int worst = 0;
  for (int c = 0; c < s->cases; ++c) {
    std::memset(s->rf_importance, 0, per_case * sizeof(RfImportanceRecord));
    // Each record carries its factor's index, because sorting reorders the pointers and position
    // no longer tells the factor: with 3 factors, record 7 belongs to factor 1.
    for (std::size_t k = 0; k < per_case; ++k) s->rf_importance[k].factor = static_cast<int>(k % F);
    for (int r = 0; r < produced; ++r)
      for (int h = 0; h < s->horizon_count; ++h) {
        const RfChangeRecord* changes = rf_change_records(s, c, h);
        // The changes are read once per state and then shared by all output variables of that
        // horizon.
        for (int i = 0; i < F; ++i) {
          const double v = s->read_factor(con, aps, i, c, r, h);
          s->rf_values[i] = is_missing(v) || is_missing(s->base_values[i])
                                ? m()
                                : v - s->base_values[i];
        }
        for (int j = 0; j < s->outvar_count; ++j) {
          double* block = simulation_block(s, area, c, h, &s->outvars[j]);
          const auto* st = reinterpret_cast<const SimulationStatistics*>(block);
          // The output value and the changes must come from the same replication r, since the
          // joint table depends on that pairing.
          accumulate_rf_sens(con, aps, st, simulation_values(s, block)[r], s->rf_values,
                             rf_importance_records(s, h, j), changes);
        }
      }
    set_output_ids(con, aps, c);
    s->current_case = c;
    for (int h = 0; h < s->horizon_count; ++h) {
      s->current_horizon = h;
      if (d) output_horizon_date(con, aps, s->horizons[h]);
      if (out) out->record.simulation_time = h + 1.0;
      const RfChangeRecord* changes = rf_change_records(s, c, h);
      for (int j = 0; j < s->outvar_count; ++j) {
        s->current = &s->outvars[j];
        double* block = simulation_block(s, area, c, h, &s->outvars[j]);
        const auto* st = reinterpret_cast<const SimulationStatistics*>(block);
        RfImportanceRecord* records = rf_importance_records(s, h, j);
        get_rf_sensitivity(con, aps, st, records, changes, s->rf_sort);
        if (s->sensitivity_size > 0) {
          auto* vector = reinterpret_cast<double*>(reinterpret_cast<unsigned char*>(block) +
                                                   s->sensitivity_offset);
          // The block's vector is in factor order, unlike the rows below, which follow the sorted
          // pointers; invalid factors are stored as missing.
          for (int i = 0; i < F; ++i)
            vector[i] = records[i].count < 0 ? m() : records[i].importance;
        }
        if (d) worst = std::max(worst, output_rf_sens(con, aps, s->rf_sort, changes, d));
      }
    }
  }
  s->current = nullptr;
  return worst;
}

}  // namespace qor

// The phases of the cash-flow analysis: the result layout (the cash-flow output variables the
// instrument cash-flow processing fills, and the mode's own layout), the partial-duration
// states and sums, the roll-up and ratio passes, the PARTIALDUR and COMBINE rows, and the
// asset/liability gap rows of a cell. The scenario and simulation modes call the phase
// routines of their base analysis' kind.
#include "analysis/cash_flow.h"

#include <strings.h>

#include <cmath>
#include <cstring>

#include "analysis/analysis_factors.h"
#include "analysis/cash_flow_resolution.h"
#include "analysis/covariance_simulation.h"
#include "analysis/delta_gamma.h"
#include "analysis/deterministic_states.h"
#include "analysis/historical_simulation.h"
#include "analysis/model_simulation.h"
#include "analysis/scenario.h"
#include "analysis/simulation_kernel.h"
#include "analysis/simulation_outputs.h"
#include "analysis/user_states.h"
#include "engine/arrays.h"
#include "working/cashflows.h"
#include "engine/output_routines.h"
#include "working/processing_structure.h"
#include "engine/projects.h"
#include "engine/rskcon.h"
#include "working/working_memory.h"
#include "host/log.h"
#include "host/missing.h"
#include "records/execution_block.h"
#include "results/aggregation.h"
#include "results/output_datasets.h"

namespace qor {
namespace {

constexpr int kCashFlowResultMessage = 5613;
// Stride of the work array in doubles per factor. The code here uses just the first double of each
// group, for the factor's shift.
constexpr int kWorkDoubles = 4;
constexpr char kEffectiveDuration[] = "Effective duration not implemented yet";

double m() { return missing_value(); }
bool miss(double v) { return is_missing(v); }

int not_implemented(RSKCON* con) {
  output_internal_error(con, kEffectiveDuration);
  return 1;
}

// Compares names without regard to case or trailing blanks, so "GAP  " with length 5 equals "gap"
// with length 3. The trimmed lengths must agree first, which keeps one name from matching as a
// prefix of another.
bool same_name_nocase(const char* a, int an, const char* b, int bn) {
  while (an > 0 && a[an - 1] == ' ') --an;
  while (bn > 0 && b[bn - 1] == ' ') --bn;
  return an == bn && strncasecmp(a, b, static_cast<std::size_t>(an)) == 0;
}

int factor_count(const AnalysisProcessing* aps) { return aps->run_factors.count; }
double* shifts(const AnalysisProcessing* aps) { return reinterpret_cast<double*>(aps->work); }
// Returns a reference, so callers both read and assign the shift through it. Factor 2 has its
// shift at double 8 of the work array, which must already be allocated.
double& shift_of(const AnalysisProcessing* aps, int k) { return shifts(aps)[kWorkDoubles * k]; }

// Walks the list from its head on each call and gives null when the list has k or fewer entries.
RSKVAR* factor_at(const AnalysisProcessing* aps, int k) {
  VariableListNode* f = aps->run_factors.head;
  for (int i = 0; f && i < k; ++i) f = f->next;
  return f ? f->var : nullptr;
}

// The factor range [lo, hi) of this run part.
void part_range(RSKCON* con, int n, int* lo, int* hi) {
  // Parts count from 1, and both bounds use the same integer division, so one part's end is the
  // next one's start and no factor is lost or taken twice. Seven factors in three parts give
  // [0,2), [2,4) and [4,7).
  const AnalysisPart p = analysis_part(con);
  *lo = (p.part - 1) * n / p.parts;
  *hi = p.part * n / p.parts;
}

// The partial-duration layout: factors, cell part, states and the work array.
int partial_layout(RSKCON* con, AnalysisProcessing* aps, RSKANL* anl) {
  RSKEXEC* x = con->exec;
  if (anl->factor_count > 0 && rsafacx(con, aps, anl->factors_head, anl->factor_count) != 0)
    return 1;
  // Read after the analysis' own factors have been handled, because the area size, the state count
  // and the work array all depend on the final number.
  const int n = factor_count(aps);
  if (n == 0) {
    xpmlog(670, 3555, anl->name.length, anl->name.text);
    return 1;
  }
  // One base sum plus two doubles per factor: three factors need 8 + 16 * 3 = 56 bytes.
  aps->area_size = partial_duration_area(n);
  int lo = 0, hi = 0;
  part_range(con, n, &lo, &hi);
  // Two shifted states for each factor of this part, and the base state in part 1 alone. With
  // seven factors in three parts the counts are 5, 4 and 6, together 2 * 7 + 1 = 15. This is an
  // upper bound, since partdur1 stores no states for a factor without a value.
  x->market_states += 2 * (hi - lo) + (analysis_part(con).part == 1 ? 1 : 0);
  const std::size_t bytes = sizeof(double) * kWorkDoubles * static_cast<std::size_t>(n);
  aps->work = static_cast<unsigned char*>(
      run_allocate(con, bytes, kMemAnalysisResults, "partial duration work array"));
  if (!aps->work) {
    xpmlog(598, 2797, static_cast<long>(bytes), "partial duration work array");
    con->out_of_memory = 1;
    return 1;
  }
  aps->work_length = static_cast<std::int32_t>(bytes);
  // A missing shift means that the factor has no states. Phase 2 relies on this mark, so the
  // doubles must not be left with whatever the allocation holds.
  for (int k = 0; k < n; ++k) shift_of(aps, k) = m();
  x->weighting_bits |= 1u;  // bit 2 of other analyses stays
  anl->outvar_weighting |= 1;
  return 0;
}

// Null when the run has no output state; the row routines then write nothing and return 0.
OutputRecord* record_of(RSKCON* con) {
  OutputRunState* st = output_run_state(con);
  return st ? &st->record : nullptr;
}

// One row; rskput counts it in the descriptor.
int put_row(RSKCON* con, RSKOUTD* d) { return rskput(con, d); }

}  // namespace

// ---- Cash-flow output variables ----

int add_cf_var(RSKCON* con, RSKANL* anl, RSKVAR* v) {
  // A null variable is a failure, so a system variable that does not exist stops the layout in
  // rsacfl0.
  if (!v) return 1;
  RSKEXEC* x = con->exec;
  v->role = kRoleComputed;
  // The mark belongs to the variable, not to the analysis: a second analysis asking for the same
  // variable still gets it in its own list below, but the run's element and scalar totals do not
  // grow again.
  if (v->output_mark == 0) {
    v->output_mark = 1;
    if (x) {
      if (v->data_type == kTypeArray)
        x->cf_elements += static_cast<std::int32_t>(v->dimension);
      else
        x->cf_scalars += 1;
    }
  }
  // A name already listed counts as success and leaves outvar_count as it is, so the count keeps
  // step with the names appended here.
  for (NameListNode* n = anl->outvars_head; n; n = n->next)
    if (same_name_nocase(n->name.text, n->name.length, v->name.text, v->name.length)) return 0;
  if (rsklsta(con, &anl->outvars_head, &anl->outvars_tail, v->name.text, v->name.length) != 0)
    return 1;
  ++anl->outvar_count;
  return 0;
}

int prepare_bucket(RSKCON* con, AnalysisProcessing* aps, RSKVAR* v) {
  RSKEXEC* x = con->exec;
  const CashFlowRun* run = x ? x->cash_flows : nullptr;
  const RSKPRJ* project = aps ? aps->project : nullptr;
  // With no buckets or no bucket name in the project there is nothing to build, and the variable
  // stays as it was. This is reported as success, not as an error.
  if (!v || !run || run->bucket_count <= 0 || !project || project->cf_bucket.length == 0) return 0;
  // An array that already has one element per bucket is kept, so a later analysis of the run does
  // not rebuild it.
  if (v->data_type == kTypeArray && static_cast<int>(v->dimension) == run->bucket_count) return 0;
  // The grid name, array flag and type are set before rskaryb is called, as that call gets nothing
  // but the variable to build its elements from.
  rskname(con, &v->lag_grid_name, project->cf_bucket.text, project->cf_bucket.length);
  v->array_flag = 1;
  v->role = kRoleComputed;
  v->data_type = kTypeArray;
  return rskaryb(con, v);
}

// ---- Phase 0: the result layout ----

int rsacfl0(RSKCON* con, AnalysisProcessing* aps, RSKANL* anl) {
  RSKEXEC* x = con->exec;
  RSKVAR* const* sys = con->system_vars;
  // Turns the 0-for-success status into true, so that steps can be chained with && and stop at the
  // first failure.
  auto add = [&](int which) { return add_cf_var(con, anl, sys[which]) == 0; };
  bool ok = true;
  if (anl->duration == 1 || anl->duration == 2) {
    const bool macaulay = anl->duration == 1;
    (macaulay ? x->macaulay : x->modified) = 1;
    x->weighting_bits |= 1u;  // bit 2 of other analyses stays
    anl->outvar_weighting |= 1;
    const int measures[2] = {macaulay ? kSysMacaulayDur : kSysModifiedDur,
                             macaulay ? kSysMacaulayCnvx : kSysModifiedCnvx};
    for (int which : measures) {
      // Durations and convexities of a cell are the instruments' weighted by their values.
      // They are figures of the instrument's flows per unit: neither scaled by the position's
      // quantity nor negated for a short one nor converted into the reporting currency.
      if (RSKVAR* v = sys[which]) {
        // Set before the variable is added and again for each analysis that asks for the measure;
        // repeating it changes nothing.
        v->rollup = 1;
        v->post_flags[0] = v->post_flags[1] = v->post_flags[2] = 1;
      }
      ok = ok && add(which);
    }
  }
  const int gaps = anl->bucket_type;
  // The bucket type is a pair of bits: 1 asks for the bucket amounts, 2 for the cumulative amounts
  // and 3 for both.
  if (ok && gaps >= 1 && gaps <= 3) {
    const CashFlowRun* run = x->cash_flows;
    if (run && run->bucket_count > 0) {
      // The array is prepared before the variable is added because add_cf_var takes the element
      // count from its dimension, and does so once only. In the other order the run's total would
      // rest on the old dimension.
      if (gaps & 1) ok = prepare_bucket(con, aps, sys[kSysCFBucket]) == 0 && add(kSysCFBucket);
      if (ok && (gaps & 2))
        ok = prepare_bucket(con, aps, sys[kSysCumBucket]) == 0 && add(kSysCumBucket);
      // Modes of several analyses are merged: one with 1 and another with 2 leave 3, and gap_rows
      // then fills both columns. The output state gets the merged value, not this analysis' own.
      x->bucket_mode |= gaps;
      if (OutputRunState* s = output_run_state(con)) s->bucket_mode = x->bucket_mode;
    } else {
      // A gap request without buckets is logged and dropped; ok stays true, so the rest of the
      // analysis is still laid out.
      xpmlog(670, 3563, anl->name.length, anl->name.text);
    }
  }
  if (ok) {
    // Interest income is added whatever the mode. The flag also makes phase 1 mark the date
    // variable as changed.
    x->income = 1;
    ok = add(kSysIntIncome);
  }
  if (!ok) return 1;
  // The instruments' cash flows are processed in every state of the run.
  x->run.cash_flow_output = 1;
  int rc = 0;
  switch (anl->cf_mode) {
    case kCashScenario:
      rc = rsascn0(con, aps, anl);
      break;
    case kCashEffectiveDuration:
      return not_implemented(con);
    case kCashPartialDurations:
      rc = partial_layout(con, aps, anl);
      break;
    case kCashCovariance:
      rc = rsacsm0(con, aps, anl);
      break;
    case kCashHistorical:
      rc = rsahsm0(con, aps, anl);
      break;
    case kCashUserStates:
      rc = rsassm0(con, aps, anl);
      break;
    case kCashModel:
      rc = rsamsm0(con, aps, anl);
      break;
    default:
      // The base state's measures are the run's base-case output variables (cell slots); the
      // traditional mode writes no rows of its own.
      break;
  }
  // Assigned after the mode's own layout, so this message number stands even if that layout set
  // another.
  aps->label_message = kCashFlowResultMessage;
  return rc;
}

// ---- Phase 1: the states ----

int rsacfl1(RSKCON* con, AnalysisProcessing* aps) {
  RSKEXEC* x = con->exec;
  RSKVAR* date = con->system_vars[kSysDate];
  // Sets the date variable's bit in the change mask, with the highest bit of a byte first: change
  // bit 10 falls in byte 1 with mask 0x20. The checks keep out a negative bit number, a mask that
  // is not there and a byte beyond its end.
  if (x->income && date && date->change_bit >= 0 && x->change_masks &&
      date->change_bit / 8 < x->mask_bytes)
    x->change_masks[date->change_bit / 8] = static_cast<unsigned char>(
        x->change_masks[date->change_bit / 8] | (0x80u >> (date->change_bit % 8)));
  switch (aps->analysis->cf_mode) {
    case kCashScenario:
      return rsascn1(con, aps);
    case kCashEffectiveDuration:
      return not_implemented(con);
    case kCashPartialDurations:
      return partdur1(con, aps);
    case kCashCovariance:
      return rsacsm1(con, aps);
    case kCashHistorical:
      return rsahsm1(con, aps);
    case kCashUserStates:
      return rsassm1(con, aps);
    case kCashModel:
      return rsamsm1(con, aps);
    default:
      return 0;
  }
}

int partdur1(RSKCON* con, AnalysisProcessing* aps) {
  if (!aps->work) return 0;  // no layout in this run
  RSKEXEC* x = con->exec;
  const ShiftParameters p = shift_parameters(con);
  const int n = factor_count(aps);
  int lo = 0, hi = 0;
  part_range(con, n, &lo, &hi);
  // Part 1 alone stores the base state. The other parts skip one number in its place, so that a
  // given state has the same number in every part.
  if (analysis_part(con).part == 1) {
    write_analysis_record(con, aps, nullptr, nullptr);
    if (store_analysis_state(con) != 0) return 1;
  } else {
    skip_state_numbers(con, 1);
  }
  // The factor values read below must be the base ones, so whatever state is current is undone
  // first.
  restore_base_state(con);
  // Every part numbers the two states of each factor with a value, storing those of its own
  // factors: a factor without a value has no states in any part.
  for (int k = 0; k < n; ++k) {
    RSKVAR* v = factor_at(aps, k);
    double* cell = factor_cell(v);
    const double value = cell ? *cell : m();
    // The shift is reset here as well as in the layout, so a value from an earlier pass cannot
    // survive for a factor that now has none.
    if (miss(value)) {
      shift_of(aps, k) = m();
      continue;
    }
    const double h = factor_shift(value, p);
    // Recorded before the range check, so the work array holds the shifts of all factors with a
    // value and not just those of this part.
    shift_of(aps, k) = h;
    if (k < lo || k >= hi) {
      skip_state_numbers(con, 2);
      continue;
    }
    mark_changed(v, true);
    x->header_template.factor1 = v;
    int rc = 0;
    // The upward state is stored first and the downward one second; partdur2 reads them in that
    // order, and swapping them would flip the sign of every duration. A value of 0.05 with shift
    // 0.001 is stored as 0.051, then 0.049.
    for (double sign : {1.0, -1.0}) {
      *cell = value + sign * h;
      write_analysis_record(con, aps, v, nullptr);
      // After a failed store the second state is not stored, but the loop runs out so that the
      // cleanup below happens before the return.
      rc = rc ? rc : store_analysis_state(con);
    }
    // The base state returns and both the change mark and the header's factor are cleared before
    // the next factor, so each stored state differs from the base in one factor only.
    restore_base_state(con);
    mark_changed(v, false);
    x->header_template.factor1 = nullptr;
    if (rc != 0) return 1;
  }
  return 0;
}

// ---- Phase 2: per instrument ----

int rsacfl2(RSKCON* con, AnalysisProcessing* aps, unsigned char* area, int first, int last) {
  switch (aps->analysis->cf_mode) {
    case kCashScenario:
      return rsascn2(con, aps, area, first, last);
    case kCashEffectiveDuration:
      return not_implemented(con);
    case kCashPartialDurations:
      return partdur2(con, aps, area);
    case kCashCovariance:
    case kCashHistorical:
    case kCashUserStates:
    case kCashModel:
      return rsasim2(con, aps, area, first, last);
    default:
      return 0;
  }
}

// With v0 = 100, up = 99, down = 101.2 and h = 0.01 the duration term is 2.2 / 0.02 = 110. The
// second difference is -1 + 1.2 = 0.2, and over h * h = 0.0001 it gives 2000. The shift must not
// be zero. Neither result is divided by the value here; that happens once the cell's sums are
// complete.
void partial_duration_terms(double v0, double up, double down, double h, double* duration,
                            double* convexity) {
  *duration = (down - up) / (2 * h);
  // Taking each difference from v0 before adding keeps the sum among small numbers, where up +
  // down - 2 * v0 would first round at twice the size of the value.
  const double s = (up - v0) + (down - v0);
  *convexity = dg_second_difference(s, v0, h * h);
}

int partdur2(RSKCON* con, AnalysisProcessing* aps, unsigned char* area) {
  if (!aps->work) return 0;
  double* c = cell_doubles(area);
  const bool first_part = analysis_part(con).part == 1;
  RSKEXEC* x = con->exec;
  // The first part has the base value as its own state 0. Later parts do not store that state and
  // take the value from the first double of the results, or treat it as missing when there are
  // none.
  const double v0 = first_part   ? instrument_state_value(con, aps, 0)
                    : x->results ? reinterpret_cast<const double*>(x->results)[0]
                                 : m();
  add_or_missing(c[0], v0);
  int k = first_part ? 1 : 0;
  const int n = factor_count(aps);
  for (int i = 0; i < n; ++i) {
    // Factor i keeps its duration sum at 1 + 2i and its convexity sum at 2 + 2i, so factor 2 uses
    // doubles 5 and 6. The row and ratio routines rely on the same places.
    double& cd = c[1 + kPartialDurationDoubles * i];
    double& cc = c[2 + kPartialDurationDoubles * i];
    const double h = shift_of(aps, i);
    // Such a factor took no state numbers, so k must not move. In part 1 with factors A, B and C
    // where B has no value, A reads states 1 and 2 and C reads 3 and 4.
    if (miss(h)) {
      cd = cc = m();
      continue;
    }
    const double up = instrument_state_value(con, aps, k);
    const double down = instrument_state_value(con, aps, k + 1);
    // Advanced before the missing checks, so that one factor's missing value does not make the
    // next factor read the wrong pair.
    k += 2;
    // Missing is sticky: once one instrument lacks a value, both sums of that factor stay missing
    // for the cell, since a partial sum would pass for a complete one.
    if (miss(cd) || miss(cc) || miss(up) || miss(down) || miss(v0)) {
      cd = cc = m();
      continue;
    }
    double d = 0, g = 0;
    partial_duration_terms(v0, up, down, h, &d, &g);
    cd += d;
    cc += g;
  }
  return 0;
}

// ---- Phase 3: roll-up and ratios ----

void roll_up_duration(double* to, const double* from, int n, int mode, int initialised,
                      std::uint32_t bits) {
  // The ratio pass leaves the target's base sum alone; the other modes add it up here.
  if (mode != 1) add_or_missing(to[0], from[0]);
  const double b = from[0];
  for (int i = 1; i <= 2 * n; ++i) {
    // In the ratio pass the first source clears the entries, and later sources, with initialised
    // set, add to them.
    if (mode == 1 && !initialised) to[i] = 0;
    // A missing target stays missing whatever is added, and a missing source entry makes it
    // missing.
    if (miss(to[i])) continue;
    if (miss(from[i])) {
      to[i] = m();
    } else if (mode != 1 && bits == 0) {
      to[i] += from[i];
    } else if (miss(b) || std::fabs(b) <= kTinyDivisor) {
      to[i] = m();
    } else {
      // The absolute value keeps the numerator's sign when a side's base sum is negative: -300
      // over a base of -100 adds -3, where a plain division would add 3.
      to[i] += from[i] / std::fabs(b);
    }
  }
}

int rsacfl3(RSKCON* con, AnalysisProcessing* aps, unsigned char* to, unsigned char* from, int mode,
            int initialised) {
  switch (aps->analysis->cf_mode) {
    case kCashScenario:
      return rsascn3(con, aps, to, from, mode, initialised);
    case kCashEffectiveDuration:
      return not_implemented(con);
    case kCashPartialDurations:
      // The sums of a cell add up as they are while the aggregation fills a coarser crossing
      // or merges saved cells (its value-weighting pass divides the total by its own base
      // value afterwards); only the asset/liability collapse adds each side's ratios.
      if (aps->work) {
        RSKEXEC* x = con->exec;
        const std::uint32_t weighting = static_cast<std::uint32_t>(
            aggregation_value_weighting(x && x->layout ? x->layout->aggregation : nullptr));
        roll_up_duration(cell_doubles(to), cell_doubles(from), factor_count(aps), mode, initialised,
                         weighting);
      }
      return 0;
    case kCashCovariance:
    case kCashHistorical:
    case kCashUserStates:
    case kCashModel:
      return rsasim3(con, aps, to, from, mode, initialised);
    default:
      return 0;
  }
}

// Turns sums into ratios in place: {200, 900, 12000} becomes {200, 4.5, 60}. The base sum is kept
// undivided, so a second call on the same cell would divide again; it must run once, after all
// sums are in.
int process_dur(double* c, int n) {
  const double b = c[0];
  const bool none = miss(b) || std::fabs(b) <= kTinyDivisor;
  for (int i = 1; i <= 2 * n; ++i) {
    if (miss(c[i])) continue;
    c[i] = none ? m() : c[i] / std::fabs(b);
  }
  return 0;
}

int rsacflw(RSKCON* con, AnalysisProcessing* aps, unsigned char* area, int flag) {
  switch (aps->analysis->cf_mode) {
    case kCashScenario:
      return scen_process_vw(con, aps, area, flag);
    case kCashEffectiveDuration:
      return not_implemented(con);
    case kCashPartialDurations:
      return aps->work ? process_dur(cell_doubles(area), factor_count(aps)) : 0;
    case kCashCovariance:
    case kCashHistorical:
    case kCashUserStates:
    case kCashModel:
      return sim_process_vw(con, aps, area, flag);
    default:
      return 0;
  }
}

// ---- Phase 4: completion ----

int rsacfl4(RSKCON* con, AnalysisProcessing* aps, unsigned char* area) {
  // Partial durations fall to the default because their ratios are formed in rsacflw and nothing
  // is left to complete.
  switch (aps->analysis->cf_mode) {
    case kCashScenario:
      return rsascn4(con, aps, area);
    case kCashEffectiveDuration:
      return not_implemented(con);
    case kCashCovariance:
    case kCashHistorical:
    case kCashUserStates:
    case kCashModel:
      return rsasim4(con, aps, area);
    default:
      return 0;
  }
}

// ---- Phase 5: rows ----

int output_compdur(RSKCON* con, AnalysisProcessing* aps, unsigned char* area, RSKOUTD* d) {
  OutputRecord* r = record_of(con);
  if (!r || !aps->work) return 0;
  const double* c = cell_doubles(area);
  const int n = factor_count(aps);
  for (int i = 0; i < n; ++i) {
    put_factor_names(r->name, r->label, factor_at(aps, i));
    // The cell's base value is repeated on each factor's row, beside that factor's two figures.
    r->value = c[0];
    r->duration = c[1 + kPartialDurationDoubles * i];
    r->convexity = c[2 + kPartialDurationDoubles * i];
    if (int rc = put_row(con, d)) return rc;
  }
  return 0;
}

// Writes two rows per factor, with the measure's name in name2 and its figure in sensitivity, so
// three factors give six rows. A nonzero code from the writer ends the rows at once.
int output_compdur2(RSKCON* con, AnalysisProcessing* aps, unsigned char* area, RSKOUTD* d) {
  OutputRecord* r = record_of(con);
  if (!r || !aps->work) return 0;
  const double* c = cell_doubles(area);
  const int n = factor_count(aps);
  r->value = c[0];
  for (int i = 0; i < n; ++i) {
    put_factor_names(r->name, r->label, factor_at(aps, i));
    // Comes before the word is put into name2, which this call also takes as its target.
    put_factor_names(r->name2, r->label2, nullptr);
    put_text(r->name2, 32, "DURATION", 8);
    r->sensitivity = c[1 + kPartialDurationDoubles * i];
    if (int rc = put_row(con, d)) return rc;
    put_text(r->name2, 32, "CONVEXITY", 9);
    r->sensitivity = c[2 + kPartialDurationDoubles * i];
    if (int rc = put_row(con, d)) return rc;
  }
  return 0;
}

int rsacfl5(RSKCON* con, AnalysisProcessing* aps, unsigned char* area, RSKOUTD* d) {
  // A null descriptor counts as kind 0. A data set kind that the mode does not serve gets no rows
  // and status 0, so the caller can offer every descriptor to every analysis.
  const int kind = d ? d->kind : 0;
  switch (aps->analysis->cf_mode) {
    case kCashScenario:
      return kind == kOutCombine || kind == kOutScen ? rsascn5(con, aps, area, d) : 0;
    case kCashEffectiveDuration:
      return not_implemented(con);
    case kCashPartialDurations:
      if (kind == kOutPartialdur) return output_compdur(con, aps, area, d);
      if (kind == kOutCombine) return output_compdur2(con, aps, area, d);
      return 0;
    case kCashCovariance:
    case kCashHistorical:
    case kCashUserStates:
    case kCashModel:
      switch (kind) {
        case kOutCombine:
        case kOutSimstat:
          return rsasim5(con, aps, area, d);
        case kOutSummary:
          return rsasim7(con, aps, area, d);
        case kOutSimdens:
          return rsasim6(con, aps, area, d);
        case kOutSimvalue:
          return rsasim9(con, aps, area, d);
        default:
          return 0;
      }
    default:
      return 0;
  }
}

// ---- Stored results ----

int output_compdur3(RSKCON* con, AnalysisProcessing* aps, RowWriter write, RSKOUTD* d) {
  OutputRecord* r = record_of(con);
  if (!r) return 0;
  if (d->kind == kOutCombine) {
    // For COMBINE each factor is put in both name columns, then the two measure words follow in
    // the second one alone. Three factors give 3 + 2 = 5 rows.
    for (VariableListNode* f = aps->run_factors.head; f; f = f->next) {
      put_factor_names(r->name, r->label, f->var);
      put_factor_names(r->name2, r->label2, f->var);
      if (int rc = write(con, d)) return rc;
    }
    put_factor_names(r->name, r->label, nullptr);
    put_factor_names(r->name2, r->label2, nullptr);
    for (const char* word : {"DURATION", "CONVEXITY"}) {
      put_text(r->name2, 32, word, static_cast<int>(std::strlen(word)));
      if (int rc = write(con, d)) return rc;
    }
    return 0;
  }
  // For PARTIALDUR the order is reversed: the two measure words come first, in their own column
  // with no factor, and then one row per factor.
  put_factor_names(r->name, r->label, nullptr);
  for (const char* word : {"DURATION", "CONVEXITY"}) {
    put_text(r->type_word, 32, word, static_cast<int>(std::strlen(word)));
    if (int rc = write(con, d)) return rc;
  }
  for (VariableListNode* f = aps->run_factors.head; f; f = f->next) {
    put_factor_names(r->name, r->label, f->var);
    if (int rc = write(con, d)) return rc;
  }
  return 0;
}

int rsacfll(RSKCON* con, AnalysisProcessing* aps, unsigned char* area, RowWriter write,
            RSKOUTD* d) {
  const int kind = d ? d->kind : 0;
  switch (aps->analysis->cf_mode) {
    case kCashScenario:
      // Scenario rows come from the same routine as in phase 5, here in the form that takes the
      // writer.
      return kind == kOutCombine || kind == kOutScen ? rsascn5(con, aps, area, write, d) : 0;
    case kCashEffectiveDuration:
      return not_implemented(con);
    case kCashPartialDurations:
      return kind == kOutPartialdur || kind == kOutCombine ? output_compdur3(con, aps, write, d)
                                                           : 0;
    case kCashCovariance:
    case kCashHistorical:
    case kCashUserStates:
    case kCashModel:
      return kind == kOutCombine || kind == kOutSimstat ? rsasiml(con, aps, area, write, d) : 0;
    default:
      return 0;
  }
}

// ---- Asset/liability gap rows ----

int output_simplegap(RSKCON* con, unsigned char* cell, RSKOUTD* d) {
  return gap_rows(con, cell, d, &rskput);
}

int gap_rows(RSKCON* con, unsigned char* cell, RSKOUTD* d, RowWriter write) {
  RSKEXEC* x = con->exec;
  AnalysisRunLayout* layout = x ? x->layout : nullptr;
  if (!layout || !layout->outvars_head) {
    output_internal_error(con, "No bucket variables found for simple gap data");
    return 1;
  }
  RSKVAR* amounts = con->system_vars[kSysCFBucket];
  RSKVAR* cumulative = con->system_vars[kSysCumBucket];
  // A bucket variable has one record per element in the layout. The first one found shows that the
  // variable is present and is where the element search starts.
  const BaseOutputVariable* first_amount = nullptr;
  const BaseOutputVariable* first_cumulative = nullptr;
  for (const BaseOutputVariable* o = layout->outvars_head; o; o = o->next) {
    // The null tests keep a record without a variable from matching a system variable that is
    // itself null.
    if (o->variable == amounts && amounts && !first_amount) first_amount = o;
    if (o->variable == cumulative && cumulative && !first_cumulative) first_cumulative = o;
  }
  const int mode = x->bucket_mode;
  // The mode is the run's merged one, so a column is wanted if any analysis asked for it. A wanted
  // column without a record in the layout is an internal error, reported before the first row is
  // written.
  const bool want_amount = mode == 1 || mode == 3;
  const bool want_cumulative = mode == 2 || mode == 3;
  if ((want_amount && !first_amount) || (want_cumulative && !first_cumulative)) {
    output_internal_error(con, "Inconsistent bucket variables are found.");
    return 1;
  }
  OutputRecord* r = record_of(con);
  const CashFlowRun* run = x->cash_flows;
  if (!r || !run) return 0;
  // The element b of a bucket variable in the cell: the slot of its element record.
  auto element = [&](const BaseOutputVariable* first, int b) {
    // Elements are found by their byte offset, not by their place in the list: bucket 3 is the
    // record with offset 24. One that is not listed gives a missing value.
    for (const BaseOutputVariable* o = first; o; o = o->next)
      if (o->variable == first->variable && o->element_offset == 8 * b) {
        double v;
        // Copied bytewise because the cell is a plain byte area, and reading a double through a
        // cast pointer would depend on its alignment.
        std::memcpy(&v, cell + o->slot_offset, sizeof v);
        return v;
      }
    return m();
  };
  for (int b = 0; b < run->bucket_count; ++b) {
    // Without fixed boundaries the row is still written, with a missing date, so there is one row
    // per bucket in either case.
    r->bucket_date = run->fixed_boundaries ? run->fixed_boundaries[b] : m();
    r->bucket_amount = want_amount ? element(first_amount, b) : m();
    r->cumulative_bucket_amount = want_cumulative ? element(first_cumulative, b) : m();
    if (int rc = write(con, d)) return rc;
  }
  return 0;
}

}  // namespace qor

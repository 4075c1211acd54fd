// The phases of the scenario analysis: the layout of its value blocks (one per output variable
// of the simulation kernel's table), the one perturbed state, the sums of each instrument, the
// roll-up and ratio passes, the post-variable and post-price methods over a cell's scenario
// values, and the SCEN rows.
#include "analysis/scenario.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "analysis/analysis_factors.h"
#include "analysis/deterministic_states.h"
#include "analysis/pl_grids.h"
#include "analysis/post_methods.h"
#include "analysis/simulation_kernel.h"
#include "analysis/simulation_outputs.h"
#include "engine/code_tables.h"
#include "working/processing_structure.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "working/working_memory.h"
#include "host/log.h"
#include "host/missing.h"
#include "host/text.h"
#include "records/execution_block.h"
#include "records/run_options.h"
#include "results/aggregation.h"
#include "results/output_datasets.h"

namespace qor {
namespace {

constexpr int kScenarioResultMessage = 5605;
// The slots of a block are consecutive doubles, which is why set_scenval and the ratio pass can
// address them by index.
constexpr int kBlockBytes = 8 * kScenSlots;

double m() { return missing_value(); }
bool miss(double v) { return is_missing(v); }

bool is_pl(const SimOutVar& v) { return v.info && (v.info->flags & kOutVarPl); }
bool is_exposure(const SimOutVar& v) { return v.info && (v.info->flags & kOutVarExposure); }

// Block offsets are relative to the area, not to the cell, and are valid only once rsascn0 has
// laid the variables out.
double* block_of(unsigned char* area, const SimOutVar& v) {
  return reinterpret_cast<double*>(area + v.block_offset);
}
// Steps back from the area to the start of its cell. An offset smaller than the head size means no
// head precedes the area, so callers must handle null; they fall back to a missing base or to the
// values in the output record.
const ResultCellHead* head_of(const AnalysisProcessing* aps, unsigned char* area) {
  return aps->area_offset >= kCellHeadSize
             ? reinterpret_cast<const ResultCellHead*>(area - aps->area_offset)
             : nullptr;
}

// The exposure accumulator of an area (null when the run carries no exposure).
double* accumulator(const SimulationLayout* s, unsigned char* area) {
  return s->exposure_vector_offset >= 0
             ? reinterpret_cast<double*>(area + s->exposure_vector_offset)
             : nullptr;
}

// Returns the first variable carrying the flag in table order, or null when there is none.
// Variables without an info record are passed over.
const SimOutVar* flagged(const SimulationLayout* s, unsigned char flag) {
  for (int j = 0; j < s->outvar_count; ++j)
    if (s->outvars[j].info && (s->outvars[j].info->flags & flag)) return &s->outvars[j];
  return nullptr;
}

// The netted exposure of a block from an accumulator and the cell's base exposure; phase 2
// keeps the loss as a positive magnitude, the roll-up as the signed P/L.
void netted_exposure(double* b, double acc, double base, bool signed_loss) {
  // An unknown netted sum makes the whole block missing, whereas a missing base further down costs
  // only the P/L slots.
  if (miss(acc)) {
    set_scenval(b, m());
    return;
  }
  // Only the net sum is floored at zero, so negative exposures can offset positive ones before the
  // floor applies. With acc -30 and base 50 the value is 0 and the P/L is 0 - 50 = -50; the
  // negative P/L slot then holds 50, or -50 when signed_loss is set.
  b[kScenValue] = b[kScenPositiveValue] = std::max(acc, 0.0);
  b[kScenNegativeValue] = 0;
  if (miss(base)) {
    b[kScenPl] = b[kScenPositivePl] = b[kScenNegativePl] = m();
    return;
  }
  b[kScenPl] = b[kScenValue] - std::max(base, 0.0);
  b[kScenPositivePl] = std::max(b[kScenPl], 0.0);
  b[kScenNegativePl] = b[kScenPl] <= 0 ? (signed_loss ? b[kScenPl] : -b[kScenPl]) : 0;
}

// slot / divisor by a kind's rule; missing when either is missing or the divisor is too small.
double divided(double v, double d, int kind) {
  if (miss(v) || miss(d)) return m();
  // Kind 1 divides by the magnitude, so the quotient keeps the sign of v: -20 over -50 gives -0.4.
  // Any other kind needs a divisor above the tiny limit, so a zero or negative one yields missing.
  if (kind == 1) return std::fabs(d) <= kTinyDivisor ? m() : v / std::fabs(d);
  return d <= kTinyDivisor ? m() : v / d;
}

// The scenario values that store a post method's output v into a block, with the variable's
// base b (missing: the P/L slots stay missing).
void store_output(double* block, double v, double b) {
  // Everything starts missing so that the two early returns leave the unfilled slots missing.
  // Negative slots keep their sign here, unlike the magnitudes addValueToResult collects: v = -3
  // with b = 2 stores value -3, negative value -3, P/L -5 and negative P/L -5.
  set_scenval(block, m());
  if (miss(v)) return;
  block[kScenValue] = v;
  block[kScenPositiveValue] = std::max(v, 0.0);
  block[kScenNegativeValue] = v < 0 ? v : 0;
  if (miss(b)) return;
  block[kScenPl] = v - b;
  block[kScenPositivePl] = std::max(block[kScenPl], 0.0);
  block[kScenNegativePl] = block[kScenPl] < 0 ? block[kScenPl] : 0;
}

// The value date of the scenario: EVALDATE, or the base date when it is missing.
double scenario_date(RSKCON* con, const AnalysisProcessing* aps) {
  const double d = aps->analysis->eval_date;
  return miss(d) ? con->exec->base_date : d;
}

// Applies one perturbation to a factor's cell; false for an unknown type.
bool perturb(RSKCON* con, AnalysisProcessing* aps, RSKVAR* v, const AnalysisFactor* f) {
  // A factor without a cell, or with a missing current value, is left as it is and still counts as
  // success.
  double* cell = factor_cell(v);
  if (!cell || miss(*cell)) return true;
  double sigma = m();
  // Without a volatility sigma stays missing, which perturbed_value reports (598/2691 below).
  if (f->type == kPerturbStd) (void)check_missing_vol(con, aps->analysis, v, &sigma, 0);
  int status = 0;
  // Measurement code 2 selects the additive form of a volatility shift; other codes get the
  // exponential one. The result may itself be missing when the exponent is out of range, and it is
  // then written to the cell with status 0.
  const double x = perturbed_value(f->type, *cell, f->upper, sigma, v->measurement == 2, &status);
  // Leaves before the cell is written, so an unsupported type never alters the factor.
  if (status == 2) return false;
  // A missing or non-positive volatility is only reported: x is then the unchanged value, and the
  // analysis carries on with this factor unshifted.
  if (status == 1) {
    const RSKANL* a = aps->analysis;
    const char* label = nullptr;
    int length = rskcsat(con, a->kind, &label);
    std::string kind(label ? label : "", label ? static_cast<std::size_t>(length) : 0);
    xpmlog(598, 2691, kind.c_str(), a->name.length, a->name.text, v->name.length, v->name.text);
  }
  *cell = x;
  // The mark stays set while the state is stored; rsascn1 clears it afterwards for each variable
  // it touched.
  mark_changed(v, true);
  return true;
}

// Runs the post methods of a kind once for the scenario state; a failure is reported with
// 670/3623 (post-variable) or 670/3624 (post-price) and its code returned.
int run_scenario_methods(RSKCON* con, SimulationLayout* s, char kind) {
  // The run state holds the method kind just while the program runs and is put back before the
  // result is examined, so a failing program does not leave it switched. A runner set in the
  // layout takes precedence over the compiled program.
  RSKEXEC* x = con->exec;
  const char state = x->run_state;
  x->run_state = kind;
  const int rc = s->post_runner ? s->post_runner(con, kind) : run_post_program(con, kind);
  x->run_state = state;
  if (rc != 0) xpmlog(670, kind == 'V' ? 3623 : 3624, x->run_name.length, x->run_name.text, rc);
  return rc;
}

}  // namespace

void set_scenval(double* block, double v) {
  for (int k = 0; k < kScenSlots; ++k) block[k] = v;
}

// Adds one instrument's amount x to a cell's block. A missing x or base turns the whole block
// missing, even for weighted variables, whose sums do not otherwise use the base; the total would
// be incomplete without that instrument.
void addValueToResult(double* b, double x, double base, bool weighted) {
  if (miss(x) || miss(base)) {
    set_scenval(b, m());
    return;
  }
  // A slot that is already missing stays missing, so later amounts cannot revive an incomplete
  // sum.
  auto add = [](double& slot, double v) {
    if (!miss(slot)) slot += v;
  };
  // Weighted amounts are products that become ratios later, so no P/L against a base is kept for
  // them.
  if (weighted) {
    add(b[kScenValue], x);
    if (x > 0)
      add(b[kScenPositiveValue], x);
    else
      add(b[kScenNegativeValue], -x);
    b[kScenPl] = b[kScenPositivePl] = b[kScenNegativePl] = m();
    return;
  }
  // In the unweighted case a missing P/L slot stops the value slots from accumulating as well.
  if (miss(b[kScenPl])) return;
  // Gains and losses are collected separately, both as positive amounts. For x = 80 and base =
  // 100, P/L gets -20, negative P/L gets +20, and value and positive value get 80 each.
  const double d = x - base;
  add(b[kScenPl], d);
  add(b[kScenValue], x);
  if (d > 0)
    add(b[kScenPositivePl], d);
  else
    add(b[kScenNegativePl], -d);
  if (x > 0)
    add(b[kScenPositiveValue], x);
  else
    add(b[kScenNegativeValue], -x);
}

// Adds source block s into destination d. Kind 0 adds the slots as they are; kinds 1 and 2 first
// divide the value slots by the matching slots of div, using the rule of divided. Missing on
// either side is sticky, so d must hold numbers, normally zeros, before the first source is added.
void aggregateResults(double* d, const double* s, int kind, const double* div) {
  // Used for P/L and positive P/L, which have no meaning for ratios and therefore become missing
  // for a nonzero kind.
  auto plain_or_missing = [&](int k) {
    if (!miss(d[k])) d[k] = miss(s[k]) || kind != 0 ? m() : d[k] + s[k];
  };
  auto value_slot = [&](int k) {
    if (miss(d[k])) return;
    if (miss(s[k])) {
      d[k] = m();
    } else if (kind == 0) {
      d[k] += s[k];
    } else {
      // Each slot has its own divisor, positive value over positive value and so on. With s = 30
      // and div = 60, kind 1 adds 0.5; an absent div or one that is too small makes the slot
      // missing.
      const double q = divided(s[k], div ? div[k] : m(), kind);
      d[k] = miss(q) ? m() : d[k] + q;
    }
  };
  plain_or_missing(kScenPl);
  // P/L has already been merged at this point; a missing destination value leaves the remaining
  // slots untouched.
  if (miss(d[kScenValue])) return;
  value_slot(kScenValue);
  plain_or_missing(kScenPositivePl);
  if (!miss(d[kScenNegativePl]))
    d[kScenNegativePl] = miss(s[kScenNegativePl]) ? m() : d[kScenNegativePl] + s[kScenNegativePl];
  value_slot(kScenPositiveValue);
  value_slot(kScenNegativeValue);
}

double perturbed_value(int type, double v, double a, double sigma, bool interval, int* status) {
  *status = 0;
  // With v = 0.05 and a = 0.1, the value type gives 0.1, the absolute type 0.15 and the relative
  // type 0.055.
  switch (type) {
    case kPerturbVal: return a;
    case kPerturbAbs: return v + a;
    case kPerturbRel: return (a + 1) * v;
    case kPerturbStd: {
      // Written as a negated comparison so that a NaN volatility is refused along with zero and
      // negative ones.
      if (miss(sigma) || !(sigma > 0)) {
        *status = 1;
        return v;
      }
      // The additive form moves by a number of volatilities: v = 0.05, sigma = 0.01 and a = 2 give
      // 0.07.
      if (interval) return v + sigma * a;
      const double x = sigma * a;
      // The exponential form keeps the sign of v: 100 with sigma 0.2 and a = 2 becomes 100 *
      // exp(0.4), about 149.18. The limits on the exponent turn an extreme shift into missing
      // instead of an overflow or a vanishing factor.
      return x > kLowestExponent && x < kHighestExponent ? v * std::exp(x) : m();
    }
    default:
      *status = 2;
      return v;
  }
}

int rsascn0(RSKCON* con, AnalysisProcessing* aps, RSKANL* anl) {
  RSKEXEC* x = con->exec;
  aps->label_message = kScenarioResultMessage;
  // The factors are resolved before anything is allocated; rsascn1 later walks the resulting run
  // list next to the analysis' own factor list.
  if (rsafacx(con, aps, anl->factors_head, anl->factor_count) != 0) return 1;
  auto* s = static_cast<SimulationLayout*>(
      run_allocate(con, sizeof(SimulationLayout), kMemAnalysisResults, "scenario analysis"));
  if (!s) return 1;
  aps->simulation = s;
  // A negative offset is how accumulator recognises a run without exposure, so it has to be set
  // before the optional assignment below.
  s->exposure_vector_offset = -1;
  if (rsaoutv(con, aps, anl, 1, -1, 0) != 0) return 1;
  // Blocks are appended after whatever the area already reserves, so area_size must be current on
  // entry and is written back once the last block and the accumulator are placed.
  std::int32_t at = aps->area_size;
  for (int j = 0; j < s->outvar_count; ++j) {
    // Rounds up to a multiple of 4: 10 becomes 12, while 12 stays 12.
    at = (at + 3) / 4 * 4;
    s->outvars[j].block_offset = at;
    s->outvars[j].block_size = kBlockBytes;
    at += kBlockBytes;
  }
  if (x->exposure) {
    s->exposure_vector_offset = (at + 3) / 4 * 4;
    at = s->exposure_vector_offset + 8;
  }
  aps->area_size = at;
  // The scenario has a single state, which belongs to part 1; other parts do not count it again.
  if (analysis_part(con).part == 1) x->market_states += 1;
  s->pass = 1;  // laid out
  return 0;
}

int rsascn1(RSKCON* con, AnalysisProcessing* aps) {
  SimulationLayout* s = simulation_layout(aps);
  RSKEXEC* x = con->exec;
  if (!s || !x) return 0;
  const AnalysisPart part = analysis_part(con);
  // The number is read before skip_state_numbers or store_analysis_state is called, so it names
  // the state this scenario owns.
  const std::int32_t first = run_state_number(con);
  s->first_replication = 0;
  s->end_replication = 1;
  s->first_state = first;
  // Parts other than the first get the empty range [first, first) and are flagged as replay.
  s->end_state = part.part == 1 ? first + 1 : first;
  s->replay = part.part == 1 ? 0 : 1;  // the state belongs to another analysis part
  write_analysis_record(con, aps, nullptr, nullptr);
  if (part.part != 1) {
    // The part perturbs nothing but still uses up one state number, which keeps its numbering in
    // step with the part that stores the state.
    skip_state_numbers(con, 1);
    return 0;
  }
  const AnalysisFactor* f = aps->analysis->factors_head;
  std::vector<RSKVAR*> changed;
  bool ok = true;
  // The two lists advance together, one specification per run factor, so their order must agree.
  // The shorter list ends the walk, and an unsupported type stops it early.
  for (VariableListNode* n = aps->run_factors.head; n && f && ok; n = n->next, f = f->link) {
    RSKVAR* v = n->var;
    if (v->data_type == kTypeArray) {
      // All elements of an array factor receive the same perturbation; null elements are skipped.
      for (int i = 0; v->element_vector && i < v->points && ok; ++i)
        if (VariableListNode* e = v->element_vector[i]; e && e->var) {
          ok = perturb(con, aps, e->var, f);
          changed.push_back(e->var);
        }
      continue;
    }
    ok = perturb(con, aps, v, f);
    // Recorded whether or not the perturbation succeeded, so the cleanup covers the failing
    // variable too.
    changed.push_back(v);
  }
  int rc = 0;
  if (!ok) {
    output_internal_error(con, "unsupported perturbation type");
    rc = 2;
  } else if (store_analysis_state(con) != 0) {
    rc = 1;
  }
  // Cleanup runs on success and failure alike, and only after the store: restoring the base
  // earlier would save an unperturbed state.
  for (RSKVAR* v : changed) mark_changed(v, false);
  restore_base_state(con);
  return rc;
}

int rsascn2(RSKCON* con, AnalysisProcessing* aps, unsigned char* area, int, int) {
  SimulationLayout* s = simulation_layout(aps);
  RSKEXEC* x = con->exec;
  // Without price records or a slot assigned to this cell there is nothing to add, and the blocks
  // keep their contents.
  if (!s || !x || !x->first_state_record || aps->slot_count <= 0) return 0;
  const std::int64_t slot = aps->first_slot;
  if (slot >= x->priced_states) return 0;
  const std::int64_t doubles = std::max(x->record_doubles, 1);
  // State records lie back to back, record_doubles apart. Position 0 holds the instrument's value
  // and, when the run carries exposure, position 1 its exposure.
  const double* rec = x->first_state_record + slot * doubles;
  const double* base_rec = reinterpret_cast<const double*>(x->results);
  const double value = rec[0];
  const double exposure = x->exposure ? rec[1] : m();
  const SimOutVar* cash_var = nullptr;
  for (int j = 0; j < s->outvar_count; ++j)
    if (s->outvars[j].info && s->outvars[j].info->variable == con->system_vars[kSysCash])
      cash_var = &s->outvars[j];
  // Cash counts as zero when no output variable carries it; a missing recorded amount instead
  // makes the P/L variable missing.
  const double cash = cash_var && cash_var->record_index >= 0 ? rec[cash_var->record_index] : 0;
  double* acc = accumulator(s, area);
  for (int j = 0; j < s->outvar_count; ++j) {
    const SimOutVar& v = s->outvars[j];
    const unsigned char flags = v.info ? v.info->flags : 0;
    double* b = block_of(area, v);
    if (!(flags & kOutVarPerInstrument) && !v.is_return) continue;
    // One missing instrument has spoiled this total, and further instruments cannot repair it.
    if (miss(b[kScenValue])) continue;
    // Post-method outputs are not sums over instruments; they stay missing until the program's
    // result is stored.
    if (v.post_kind != 0) {
      set_scenval(b, m());
      continue;
    }
    double xv = (flags & kOutVarExposure) ? exposure
                : v.record_index >= 0     ? rec[v.record_index]
                                          : m();
    bool weighted = false;
    if (v.weighting == 1) {
      // Weights by the size of the position, so a short position does not flip the sign: 0.04 on a
      // value of -250 adds 10.
      xv = miss(xv) || miss(value) ? m() : xv * std::fabs(value);
      weighted = true;
    } else if (v.weighting == 2) {
      xv = miss(xv) || miss(exposure) ? m() : xv * exposure;
      weighted = true;
    }
    double base = m();
    if (flags & kOutVarPl) {
      // The P/L variable's scenario value includes cash: cash 5 and 100 against a base of 98 give
      // a P/L of 7.
      xv = miss(xv) || miss(cash) ? m() : cash + xv;
      base = x->base_value;
    } else if (flags & kOutVarExposure) {
      base = base_rec && x->exposure ? base_rec[1] : m();
      // The accumulator takes the unfloored exposure, before any netting.
      if (acc && !miss(*acc)) *acc = miss(xv) ? m() : *acc + xv;
    } else {
      base = base_rec && v.record_index >= 0 ? base_rec[v.record_index] : m();
    }
    // Under netting the block is rebuilt from the running sum at each instrument instead of being
    // added to. Exposures 40 and then -60 give a value of 40 first, then max(-20, 0) = 0, which
    // adding floored amounts could not produce.
    if ((flags & kOutVarExposure) && acc && x->net_exposure) {
      const ResultCellHead* head = head_of(aps, area);
      netted_exposure(b, *acc, head ? head->exposure_total : m(), false);
      continue;
    }
    addValueToResult(b, xv, base, weighted);
  }
  return 0;
}

// Merges one area into another. Mode 1 adds only value-weighted and exposure-weighted ratios; mode
// 2 adds only exposure, exposure-weighted and post-price variables; other modes treat all
// variables. The initialised argument matters in modes 1 and 2 only, so elsewhere the destination
// must already hold its starting values.
int rsascn3(RSKCON* con, AnalysisProcessing* aps, unsigned char* to, unsigned char* from,
            int mode, int initialised) {
  SimulationLayout* s = simulation_layout(aps);
  RSKEXEC* x = con->exec;
  if (!s || !x) return 0;
  double* dacc = accumulator(s, to);
  const double* sacc = accumulator(s, from);
  // The accumulators are merged in every mode and before the loop, because netted_exposure reads
  // the combined sum from the destination.
  if (dacc && sacc) *dacc = miss(*dacc) || miss(*sacc) ? m() : *dacc + *sacc;
  // A cell's value-weighted sums add up as they are while the aggregation fills a coarser
  // crossing (the total is divided by its own value afterwards); only the asset/liability
  // collapse adds each side's ratios.
  const bool ratios =
      aggregation_value_weighting(x->layout ? x->layout->aggregation : nullptr) != 0;
  const SimOutVar* pl = flagged(s, kOutVarPl);
  const SimOutVar* ex = x->exposure ? flagged(s, kOutVarExposure) : nullptr;
  // Divisors come from the source area, so each source is turned into a ratio by its own totals
  // before it is added.
  const double* pl_div = ratios && pl ? block_of(from, *pl) : nullptr;
  const double* ex_div = ratios && ex ? block_of(from, *ex) : nullptr;
  const ResultCellHead* head = head_of(aps, to);
  for (int j = 0; j < s->outvar_count; ++j) {
    const SimOutVar& v = s->outvars[j];
    double* d = block_of(to, v);
    const double* src = block_of(from, v);
    auto start = [&] {
      if (!initialised) set_scenval(d, 0);
    };
    if (mode == 1) {
      if (v.weighting == 1) {
        start();
        aggregateResults(d, src, 1, pl_div);
      } else if (v.weighting == 2 && ex_div) {
        start();
        aggregateResults(d, src, 2, ex_div);
      } else if (v.weighting == 2) {
        // Without an exposure divisor the destination is at most zeroed, and nothing is added.
        start();
      }
      continue;
    }
    if (mode == 2 && (is_exposure(v) || v.weighting == 2 || v.post_kind == 2)) {
      start();
      aggregateResults(d, src, 0, nullptr);
      continue;
    }
    if (mode == 2) continue;
    if (is_exposure(v) && x->net_exposure && dacc) {
      // Net exposure is recomputed from the merged sum, since adding two floored values would lose
      // the offset between the areas.
      netted_exposure(d, *dacc, head ? head->exposure_total : m(), true);
    } else if (ratios && v.weighting == 1) {
      aggregateResults(d, src, 1, pl_div);
    } else if (ratios && v.weighting == 2) {
      if (ex_div) aggregateResults(d, src, 2, ex_div);
    } else {
      aggregateResults(d, src, 0, nullptr);
    }
  }
  return 0;
}

// Turns weighted sums into averages in place: a weighted sum of 30 over a value of 120 becomes
// 0.25. A second call on the same area would divide again. With fx_only set, value-weighted
// variables are left as sums.
int scen_process_vw(RSKCON* con, AnalysisProcessing* aps, unsigned char* area, int fx_only) {
  SimulationLayout* s = simulation_layout(aps);
  if (!s || !con->exec) return 0;
  const SimOutVar* pl = flagged(s, kOutVarPl);
  const SimOutVar* ex = con->exec->exposure ? flagged(s, kOutVarExposure) : nullptr;
  const double* p = pl ? block_of(area, *pl) : nullptr;
  const double* e = ex ? block_of(area, *ex) : nullptr;
  for (int j = 0; j < s->outvar_count; ++j) {
    const SimOutVar& v = s->outvars[j];
    // Post-variable outputs are results of the user's program rather than weighted sums, so they
    // are not divided.
    if (v.post_kind == 1) continue;
    double* b = block_of(area, v);
    if (v.weighting == 1 && !fx_only && p) {
      // Relies on the value, positive and negative slots being numbered consecutively; each is
      // divided by the same slot of the P/L variable.
      for (int k = kScenValue; k <= kScenNegativeValue; ++k) b[k] = divided(b[k], p[k], 1);
    } else if (v.weighting == 2 && e) {
      b[kScenValue] = divided(b[kScenValue], e[kScenValue], 2);
      b[kScenPositiveValue] = divided(b[kScenPositiveValue], e[kScenPositiveValue], 2);
      b[kScenNegativeValue] = m();
    } else {
      continue;
    }
    // Reached only for variables that were divided; the others leave through the continue with
    // their P/L intact.
    b[kScenPl] = b[kScenPositivePl] = b[kScenNegativePl] = m();
  }
  return 0;
}

int rsascn4(RSKCON* con, AnalysisProcessing* aps, unsigned char* area) {
  SimulationLayout* s = simulation_layout(aps);
  RSKEXEC* x = con->exec;
  if (!s || !x || (!s->post_runner && !has_post_methods(con, 'V'))) return 0;
  PostBindings* b = init_postvar(con, aps);
  if (!b) return 0;
  const ResultCellHead* head = head_of(aps, area);
  // Must come before the binding loop, which copies each entry's base into its MTM variable.
  set_crossclass_postvar(con, aps, head);
  const double kept = x->state_date;
  // The program runs under the scenario's date; the former state date is put back before
  // returning, whatever the run's code.
  x->state_date = scenario_date(con, aps);
  for (int i = 0; i < b->count; ++i) {
    const PostVarEntry& e = b->entries[i];
    // A single scenario has no distribution, so mean, deviation, limits and the other statistics
    // stay missing; just MTM and VALUE are filled afterwards.
    for (double* at : e.at)
      if (at) *at = m();
    if (e.at[kPostMtm]) *e.at[kPostMtm] = e.base;
    if (e.at[kPostValue]) *e.at[kPostValue] = block_of(area, s->outvars[e.outvar])[kScenValue];
  }
  if (b->date) *b->date = x->state_date;
  if (b->horizon) *b->horizon = m();
  if (b->cumcf) *b->cumcf = m();
  // The code is kept and returned at the end, so outputs are stored and bindings cleared even
  // after a failing run.
  const int rc = run_scenario_methods(con, s, 'V');
  for (int j = 0; j < s->outvar_count; ++j) {
    const SimOutVar& v = s->outvars[j];
    if (v.post_kind != 1) continue;
    // An output the program does not have has a null address and is stored as missing.
    const double out = b->outputs[j] ? *b->outputs[j] : m();
    store_output(block_of(area, v), out, cell_base_value(con, head, &v));
  }
  finish_postvar(con, aps);
  x->state_date = kept;
  return rc;
}

int postprice_scn_run(RSKCON* con, AnalysisProcessing* aps, unsigned char* area) {
  SimulationLayout* s = simulation_layout(aps);
  RSKEXEC* x = con->exec;
  if (!s || !x || (!s->post_runner && !has_post_methods(con, 'R'))) return 0;
  PostBindings* b = init_postvar(con, aps);
  if (!b) return 0;
  const ResultCellHead* head = head_of(aps, area);
  set_crossclass_postvar(con, aps, head);
  // With per-unit bindings the program sees weighted variables as averages, although the blocks
  // hold sums.
  const bool ratio = b->per_unit == 1;
  const SimOutVar* pl = flagged(s, kOutVarPl);
  const SimOutVar* ex = flagged(s, kOutVarExposure);
  // The divisors are read once, before the program runs and before any output block is
  // overwritten.
  const double pl_div = ratio && pl ? block_of(area, *pl)[kScenValue] : m();
  const double ex_div = ratio && ex ? block_of(area, *ex)[kScenValue] : m();
  if (b->date) *b->date = scenario_date(con, aps);
  for (int i = 0; i < b->count; ++i) {
    const PostVarEntry& e = b->entries[i];
    const SimOutVar& v = s->outvars[e.outvar];
    const double value = block_of(area, v)[kScenValue];
    // For a value-weighted sum of 600 and a P/L value of 200, the program reads 3. An exposure
    // divisor is taken by magnitude, and a missing or tiny divisor binds missing.
    double bound = value;
    if (ratio && v.weighting == 1)
      bound = miss(value) ? m() : divided(value, pl_div, 1);
    else if (ratio && v.weighting == 2)
      bound = miss(value) ? m() : divided(value, std::fabs(ex_div), 1);
    if (e.at[kPostValue]) *e.at[kPostValue] = bound;
    if (e.at[kPostMtm]) *e.at[kPostMtm] = e.base;
  }
  const int rc = run_scenario_methods(con, s, 'R');
  for (int j = 0; j < s->outvar_count; ++j) {
    const SimOutVar& v = s->outvars[j];
    if (v.post_kind != 2) continue;
    double* block = block_of(area, v);
    const double out = b->outputs[j] ? *b->outputs[j] : m();
    if (ratio && (v.weighting == 1 || v.weighting == 2)) {
      // The missing base leaves the P/L slots missing, as for other weighted variables.
      store_output(block, out, m());
      const double d = v.weighting == 1 ? pl_div : ex_div;
      if (!miss(block[kScenValue])) block[kScenValue] = miss(d) ? m() : block[kScenValue] * d;
    } else {
      store_output(block, out, cell_base_value(con, head, &v));
    }
  }
  finish_postvar(con, aps);
  return rc;
}

namespace {

// The rows of a cell, one per output variable, handed to write; counted: the rows add to the
// descriptor's count (the output phase, not the cube-level pass).
int scenario_rows(RSKCON* con, AnalysisProcessing* aps, unsigned char* area, RowWriter write,
                  RSKOUTD* d, bool counted) {
  SimulationLayout* s = simulation_layout(aps);
  OutputRunState* out = output_run_state(con);
  if (!s || !out) return 0;
  // One record is reused for all rows, so fields not set here keep what the caller put there, and
  // variable-specific fields must be set on each pass.
  OutputRecord& r = out->record;
  const ResultCellHead* head = head_of(aps, area);
  for (int j = 0; j < s->outvar_count; ++j) {
    const SimOutVar& v = s->outvars[j];
    const double* b = block_of(area, v);
    put_text(r.output_variable, 32, v.name, v.name_length);
    if (v.info && v.info->label_length > 0)
      put_text(r.output_variable_label, 256, v.info->label_text,
               character_cut(v.info->label_text, v.info->label_length, kLabelColumnWidth));
    else
      put_text(r.output_variable_label, 256, "", 0);
    r.pl = b[kScenPl];
    r.positive_pl = b[kScenPositivePl];
    r.negative_pl = b[kScenNegativePl];
    r.value = b[kScenValue];
    r.positive_value = b[kScenPositiveValue];
    r.negative_value = b[kScenNegativeValue];
    r.bucket_date = m();
    // P/L and exposure take their base from the cell's totals, or from the record itself when the
    // area has no head; other variables look theirs up by name.
    double base = m();
    if (is_pl(v))
      base = head ? head->value_total : r.mtm;
    else if (is_exposure(v))
      base = head ? head->exposure_total : r.exposure;
    else
      base = cell_base_value(con, head, &v);
    r.base_case_value = base;
    r.pl_pct = percent(r.pl, base);
    r.pos_pl_pct = percent(r.positive_pl, base);
    r.neg_pl_pct = percent(r.negative_pl, base);
    // Return is the P/L percentage as a fraction, 5 becoming 0.05; the test keeps a missing
    // percentage from being scaled.
    r.return_value = miss(r.pl_pct) ? m() : r.pl_pct * 0.01;
    // Counted before the write, so a row whose write fails is included.
    if (d && counted) d->observations += 1;
    int rc = write(con, d);
    // The first failing write ends the cell, and its code goes back to the caller.
    if (rc != 0) return rc;
  }
  return 0;
}

}  // namespace

// The output phase uses the layout's row writer when one is set and rskput otherwise, and counts
// its rows.
int rsascn5(RSKCON* con, AnalysisProcessing* aps, unsigned char* area, RSKOUTD* d) {
  SimulationLayout* s = simulation_layout(aps);
  return scenario_rows(con, aps, area, s && s->row_writer ? s->row_writer : &rskput, d, true);
}

// The caller supplies the writer here, and the descriptor's count is left alone even when a
// descriptor is passed.
int rsascn5(RSKCON* con, AnalysisProcessing* aps, unsigned char* area, RowWriter write,
            RSKOUTD* d) {
  return scenario_rows(con, aps, area, write, d, false);
}

}  // namespace qor


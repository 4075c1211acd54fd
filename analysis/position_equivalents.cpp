// Position-equivalent analysis: layout, states, per-instrument deltas, roll-up, completion
// and rows. Cell part: per factor the summed delta, then the position equivalent. Work vector:
// per factor the divisor d and the shift h (missing for a factor without states).
#include "analysis/position_equivalents.h"

#include <cstdint>

#include "analysis/analysis_factors.h"
#include "analysis/deterministic_states.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "host/log.h"
#include "host/missing.h"
#include "results/output_datasets.h"
#include "records/execution_block.h"
#include "engine/processing_structure.h"
#include "engine/working_memory.h"
#include "support/numeric/distributions.h"

namespace qor {
namespace {

// Estimates each benchmark factor's delta by shifting it up and down, and turns the summed deltas
// into position equivalents. rsapeq0 sizes the work vector and cell part, and rsapeq1 then stores
// an up and a down state per usable factor. rsapeq2 reads those states back in the same order for
// each instrument, rsapeq3 adds child cells into parents, and rsapeq4 divides by the factor's
// divisor once the sums are complete. The work vector links the phases: a missing shift in it
// means that the factor has no states.
constexpr int kWorkDoubles = 2;

double* work(AnalysisProcessing* aps) { return reinterpret_cast<double*>(aps->work); }

}  // namespace

// For x = 0.25 and t = 3 the result is (-0.8)^2 = 0.64. The base is negative for x above -1, so t
// - 1 must then be a whole number or the power reports a status.
int poseq_divisor(double x, double t, double* divisor) {
  std::int32_t status = 0;
  *divisor = zpower(-1.0 / (1.0 + x), t - 1.0, &status);
  return status;
}

int rsapeq0(RSKCON* con, AnalysisProcessing* aps, RSKANL* anl) {
  aps->label_message = kPositionEquivalentLabel;
  const int named = anl->factor_count > 0 ? anl->factor_count : 1;
  std::size_t bytes = sizeof(double) * kWorkDoubles * static_cast<std::size_t>(named);
  aps->work = static_cast<unsigned char*>(
      run_allocate(con, bytes, kMemAnalysisResults, "position equivalent divisors"));
  if (!aps->work) {
    con->out_of_memory = 1;
    return 1;
  }
  aps->work_length = static_cast<std::int32_t>(bytes);
  // Factors that rsapeq1 skips keep these missing values, which is how rsapeq2 and rsapeq4
  // recognise them.
  for (int i = 0; i < kWorkDoubles * named; ++i) work(aps)[i] = missing_value();
  if (rsafacx(con, aps, anl->factors_head, anl->factor_count) != 0) return 1;
  aps->area_size = 16 * aps->run_factors.count;
  // Two states per factor are announced as an upper bound, since rsapeq1 may skip some factors.
  con->exec->market_states += 2 * aps->run_factors.count;
  return 0;
}

int rsapeq1(RSKCON* con, AnalysisProcessing* aps) {
  if (!aps->work) return 0;  // no layout in this run
  const ShiftParameters p = shift_parameters(con);
  const RSKANL* a = aps->analysis;
  const double t = a->benchmark_time ? *a->benchmark_time : missing_value();
  int k = 0;
  for (VariableListNode* f = aps->run_factors.head; f; f = f->next, ++k) {
    RSKVAR* v = f->var;
    double* w = work(aps) + kWorkDoubles * k;
    const double x = factor_value(v);
    // Skipping still advances k, so the work slots stay aligned with the factor list.
    if (is_missing(x) || !factor_cell(v)) continue;
    if (poseq_divisor(x, t, &w[0]) != 0) {
      xpmlog(598, 1123, a->name.length, a->name.text);
      return 1;
    }
    const double h = factor_shift(x, p);
    w[1] = h;
    con->exec->header_template.factor1 = v;
    mark_changed(v, true);
    *factor_cell(v) = x + h;
    // The up state must be stored before the down state, because rsapeq2 takes the first of each
    // pair as up; swapping them would flip the sign of the delta.
    int rc = store_analysis_state(con);
    *factor_cell(v) = x - h;
    if (rc == 0) rc = store_analysis_state(con);
    // The base state is restored and the marks are cleared before rc is tested, so a failed store
    // does not leave the factor shifted.
    restore_base_state(con);
    mark_changed(v, false);
    con->exec->header_template.factor1 = nullptr;
    if (rc != 0) return 1;
  }
  return 0;
}

int rsapeq2(RSKCON* con, AnalysisProcessing* aps, unsigned char* area, int, int) {
  if (!aps->work) return 0;  // no layout in this run
  double* c = cell_doubles(area);
  int state = 0;
  for (int k = 0; k < aps->run_factors.count; ++k) {
    const double h = work(aps)[kWorkDoubles * k + 1];
    if (is_missing(h)) continue;
    double& delta = c[2 * k];
    const double up = instrument_state_value(con, aps, state);
    const double down = instrument_state_value(con, aps, state + 1);
    // The counter moves on before the missing checks, since a missing value still occupies its
    // pair of states. Factors without states were skipped above and consume none.
    state += 2;
    if (is_missing(delta)) continue;
    if (is_missing(up) || is_missing(down)) {
      delta = missing_value();
      continue;
    }
    // This is the central difference: values of 100.5 and 99.5 with h = 0.01 add 1 / 0.02 = 50.
    delta += (up - down) / (2 * h);
  }
  return 0;
}

int rsapeq3(RSKCON*, AnalysisProcessing* aps, unsigned char* to, unsigned char* from, int, int) {
  double* parent = cell_doubles(to);
  const double* child = cell_doubles(from);
  for (int k = 0; k < aps->run_factors.count; ++k) {
    if (is_missing(parent[2 * k])) continue;
    if (is_missing(child[2 * k])) {
      parent[2 * k] = missing_value();
      return 0;
    }
    parent[2 * k] += child[2 * k];
  }
  return 0;
}

int rsapeq4(RSKCON*, AnalysisProcessing* aps, unsigned char* area) {
  if (!aps->work) return 0;  // no layout in this run
  double* c = cell_doubles(area);
  for (int k = 0; k < aps->run_factors.count; ++k) {
    const double d = work(aps)[kWorkDoubles * k];
    c[2 * k + 1] = is_missing(c[2 * k]) || is_missing(d) || d == 0 ? missing_value()
                                                                     : c[2 * k] / d;
  }
  return 0;
}

int rsapeq5(RSKCON* con, AnalysisProcessing* aps, unsigned char* area, RSKOUTD* d) {
  OutputRunState* s = output_run_state(con);
  if (!s || aps->run_factors.count == 0) return 0;
  // Only the first factor's position equivalent goes into the record; the count check above
  // ensures that it exists.
  s->record.position_equivalent = cell_doubles(area)[1];
  // The summary row itself is written by the output phase after every analysis set its fields.
  if (!d->summary_mode) rskput(con, d);
  return 0;
}

}  // namespace qor

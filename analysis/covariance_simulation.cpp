// Covariance simulation: the covariance reading shared with the delta-normal analysis, the
// factorisation with its checks and repair (phase 0), the generator that the simulation kernel
// drives (phase 1) and the matrix outputs FIXED and CHOLESKY.
#include "analysis/covariance_simulation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "analysis/analysis_factors.h"
#include "analysis/deterministic_states.h"
#include "analysis/simulation_streams.h"
#include "engine/code_tables.h"
#include "engine/environment_routines.h"
#include "engine/lag_values.h"
#include "engine/market_data_registry.h"
#include "engine/names.h"
#include "engine/options.h"
#include "working/processing_structure.h"
#include "engine/projects.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "working/working_memory.h"
#include "host/exit.h"
#include "host/log.h"
#include "host/missing.h"
#include "host/model_services.h"
#include "records/execution_block.h"
#include "records/run_options.h"
#include "results/output_datasets.h"
#include "results/output_objects.h"
#include "support/covariance_report.h"
#include "support/numeric/distributions.h"
#include "support/numeric/linalg.h"
#include "support/numeric/random.h"
#include "support/random_streams.h"

namespace qor {
namespace {

// Upper bound on the magnitude of the product that simulated_value forms. A larger one counts as a
// failed value, well before a double would overflow.
constexpr double kOverflowGuard = 1.3407807929943e154;
constexpr double kE = 2.718281828459045;
constexpr int kNoMemoryExit = 1016;
constexpr int kListedFactors = 40;

// Options of the execution block win over those of the context. The context's options are read
// without a null check, so they must exist whenever the block has none.
const OptionRecord& run_option(RSKCON* con) {
  const RSKOPT* o = con->exec && con->exec->options ? con->exec->options : con->options;
  return o->records[1];
}

struct Text {
  int length;
  const char* text;
};
Text name_of(const RSKNAME* n) { return n ? Text{n->length, n->text} : Text{0, ""}; }
Text source_of(const CovarianceData* cov) {
  return cov->reader.inputds ? name_of(&cov->reader.inputds->name) : Text{0, ""};
}
Text project_of(RSKCON* con, const AnalysisProcessing* aps) {
  if (aps->project) return name_of(&aps->project->name);
  return con->exec ? name_of(&con->exec->project_name) : Text{0, ""};
}

void put_system_number(RSKCON* con, int slot, double value) {
  RSKVAR* v = con->system_vars[slot];
  if (v && v->value) std::memcpy(v->value, &value, sizeof value);
}

// A request for zero bytes asks for 8, so callers can read a null result as failure even when
// there is nothing to store, as in bind_row_cells with no risk factors.
void* allocate(RSKCON* con, std::size_t bytes, const char* label) {
  return run_allocate(con, bytes > 0 ? bytes : 8, kMemAnalysisResults, label);
}

// A missing list, or one with fewer than two entries, counts as one horizon. rsacsm0 sizes the
// work vector with this count and rsacsmg steps through it by the layout's horizon_count, so the
// two must agree.
int horizon_count(const RSKANL* a) {
  return a->sim.horizons && a->sim.horizon_count >= 2 ? a->sim.horizon_count : 1;
}

// Matrix indexes: -2 and a missing row value for every risk factor, then the list's factors
// 0 .. n-1 in list order; the factors go into the state's array.
void set_matrix_indexes(RSKCON* con, AnalysisProcessing* aps, CovarianceData* cov) {
  // All factors are cleared before the run's own get their index, because a factor used by an
  // earlier matrix would otherwise keep its old position.
  for (VariableListNode* e = con->lists.risk_factors.head; e; e = e->next) {
    if (!e->var) continue;
    e->var->covariance_index = kOutsideMatrix;
    if (e->var->row_cell) *e->var->row_cell = missing_value();
  }
  int i = 0;
  for (VariableListNode* n = aps->run_factors.head; n && i < cov->n; n = n->next, ++i) {
    n->var->covariance_index = i;
    cov->factors[i] = n->var;
  }
}

// The matrix and the volatilities read through the open reader, which is closed after. 0 or 1.
int read_matrix(RSKCON* con, CovarianceData* cov) {
  // The reader writes straight into the triangle and the volatility vector, so both must be
  // allocated before this call. The volatility pointer is set only for correlation data.
  cov->reader.covmat = cov->matrix;
  cov->reader.stdvec = cov->volatility;
  int rc = rskmdsr(con, &cov->reader, missing_value());
  // Closing happens whatever the read returned, so a caller must not close the reader again after
  // read_matrix.
  rskmdsc(con, &cov->reader);
  return rc == 0 ? 0 : 1;
}

void psd_warning(const RSKNAME* source, double r, double tol) {
  std::string name = source ? std::string(source->text, source->length) : std::string();
  xpmlog(598, 9661, name.c_str(), r, tol);
}

// Sets the value of every factor of the list in the working state, keeping the old values.
std::vector<double> factor_values(CovarianceData* cov) {
  // This only reads the cells and returns them in matrix order. print_matrix then overwrites the
  // factors through set_factor and puts these values back.
  std::vector<double> kept(static_cast<std::size_t>(cov->n));
  for (int i = 0; i < cov->n; ++i) kept[static_cast<std::size_t>(i)] = factor_value(cov->factors[i]);
  return kept;
}
void set_factor(RSKVAR* v, double value) {
  if (double* c = factor_cell(v)) *c = value;
}

// The cells a matrix reader reads each row's values into: a vector of the run's own, bound
// afresh for each reader (a cell of an earlier run is gone). 0 or 1.
int bind_row_cells(RSKCON* con) {
  // The counting pass and the binding pass must skip the same entries, those without a variable,
  // or the cells handed out would run past the block.
  std::size_t count = 0;
  for (VariableListNode* e = con->lists.risk_factors.head; e; e = e->next) count += e->var != nullptr;
  auto* cells = static_cast<double*>(allocate(con, 8 * count, "market data set variables list"));
  if (!cells) return 1;
  for (VariableListNode* e = con->lists.risk_factors.head; e; e = e->next)
    if (e->var) e->var->row_cell = cells++;
  return 0;
}

// A covariance simulation, or a cash-flow analysis (mode 4) or an optimisation over one, whose
// work area is the simulation's.
bool covariance_simulated(const RSKANL* a) {
  // A true answer allows the casts of the work pointer in simulation_state and covariance_data, so
  // a kind added here must keep a CovarianceSimulation there. For kind 13 the mode must already
  // have been resolved from its base.
  return a->kind == 6 || (a->kind == 13 && a->cf_mode == 4) ||
         (a->kind == 17 && a->sub_kind == 2);
}

CovarianceSimulation* simulation_state(const AnalysisProcessing* aps) {
  return aps && aps->analysis && covariance_simulated(aps->analysis) && aps->work
             ? reinterpret_cast<CovarianceSimulation*>(aps->work)
             : nullptr;
}

// The zero-pivot flags from the factor's diagonal; the number of columns with a pivot.
int set_zero_pivots(CovarianceSimulation* st) {
  int rank = 0;
  for (int i = 0; i < st->cov.n; ++i) {
    // With a tolerance of 1e-8, diagonals 2, 0 and 1.5 give the flags 0, 1, 0 and a count of 2.
    // rsacsmg draws that many normals per horizon and gives them to the unflagged columns only.
    st->zero_pivot[i] = st->cov.matrix[zisub(i, i)] < st->cov.tolerance ? 1 : 0;
    rank += st->zero_pivot[i] == 0;
  }
  return rank;
}

// The second factorisation, after the repair. 0, or 1 when a pivot is still negative.
int refactor(CovarianceSimulation* st, int* rank) {
  CovarianceData* cov = &st->cov;
  if (st->pivots) {
    *rank = cov->n - modcholp(cov->n, cov->tolerance, st->pivots, cov->matrix);
    return 0;
  }
  // A residual within the tolerance is taken as round-off and its diagonal set to zero. At 1e-8, a
  // residual of -3e-9 is zeroed while -2e-8 makes the repair count as failed.
  for (int i = 0; i < cov->n; ++i) {
    double r = zchol(i, cov->matrix, cov->tolerance);
    if (r < -cov->tolerance) return 1;
    if (r < cov->tolerance) cov->matrix[zisub(i, i)] = 0;
  }
  return 0;
}

}  // namespace

int factor_covariance(RSKCON* con, AnalysisProcessing* aps, CovarianceSimulation* st) {
  CovarianceData* cov = &st->cov;
  const int n = cov->n;
  // Number of elements of a packed lower triangle with its diagonal: 6 for n = 3.
  const std::size_t triangle = static_cast<std::size_t>(n) * (n + 1) / 2;
  const RSKNAME* source = cov->reader.inputds ? &cov->reader.inputds->name : nullptr;
  const bool verified = cov->reader.psd_verified != 0;
  cov->tolerance = cholesky_tolerance(cov);
  // Factoring overwrites the matrix in place, so the original is kept here for the repair, which
  // has to start from the matrix as it was read.
  std::memcpy(cov->spare, cov->matrix, sizeof(double) * triangle);
  FactorResult f{};
  // A non-null pivot vector is what refactor and rsacsmg later test to choose the pivoted
  // routines, so it must stay with the matrix it was built for.
  if (aps->analysis->pivot) {
    st->pivots = static_cast<std::int32_t*>(
        allocate(con, 4 * static_cast<std::size_t>(n), "Cholesky pivot vector"));
    if (!st->pivots) return 1;
    f = factor_pivoted(cov->matrix, n, cov->tolerance, verified, st->pivots);
  } else {
    f = factor_unpivoted(cov->matrix, n, cov->tolerance, verified, source);
  }
  int rank = f.rank;
  if (f.needs_repair) {
    Text s = source_of(cov);
    // The first attempt has left a partial factor in the matrix, so the original is put back
    // before wfxmat works on it.
    std::memcpy(cov->matrix, cov->spare, sizeof(double) * triangle);
    // Ten more than the rank found, capped at the order: rank 12 of 50 gives 22, rank 45 of 50
    // gives 50.
    int hint = std::min(rank + 10, n);
    xpmlog(598, 2649, s.length, s.text);
    if (wfxmat(n, &hint, cov->matrix, run_option(con).psdmethod) != 0) {
      mark_failed(aps);
      xpmlog(598, 2648, s.length, s.text);
      return 1;
    }
    // FIXED has to be written at this point: the matrix is repaired, and refactor is about to
    // replace it with its factor. A matrix that needs no repair produces no FIXED output.
    print_matrix(con, cov, kOutFixed);
    if (refactor(st, &rank) != 0) {
      mark_failed(aps);
      xpmlog(598, 2648, s.length, s.text);
      return 1;
    }
  }
  print_matrix(con, cov, kOutCholesky);
  st->rank = set_zero_pivots(st);
  Text s = source_of(cov);
  Text a = name_of(&aps->analysis->name);
  if (rank == 0) {
    xpmlog(598, 2644, s.length, s.text, a.length, a.text);
    return 1;
  }
  // A deficient rank is only reported. The run goes on, with a zero shock for each flagged column.
  if (rank < n) xpmlog(598, 2645, s.length, s.text, n, rank, a.length, a.text);
  const SimulationOptions& o = aps->analysis->sim;
  // The message goes with the choice in rsacsmg, which passes the rank to zwishin when the option
  // is smaller: a rank of 8 with an option of 5 uses 8.
  if (o.shock_cov && !is_missing(o.wishart) && rank > o.wishart)
    xpmlog(598, 2647, s.length, s.text, rank, o.wishart, a.length, a.text, rank);
  return 0;
}

namespace {

// The adjustment report of a case: 598/2660 and the listing of the adjusted factors.
void report_adjustments(RSKCON* con, AnalysisProcessing* aps, CovarianceSimulation* st,
                        int sim_case, long total) {
  Text p = project_of(con, aps);
  Text a = name_of(&aps->analysis->name);
  xpmlog(598, 2660, p.length, p.text, static_cast<int>(total), a.length, a.text, sim_case);
  xpmout(598, 8100);
  xpmout(598, 8101, p.length, p.text, a.length, a.text, sim_case);
  xpmout(598, 8103);
  const bool verbose = con->debug != 0;
  int counted = 0;
  // The outer loop makes the listing follow the context's risk-factor list instead of the matrix
  // order.
  for (VariableListNode* e = con->lists.risk_factors.head; e; e = e->next) {
    for (int i = 0; i < st->cov.n; ++i) {
      if (st->cov.factors[i] != e->var || st->adjustments[i] <= 0) continue;
      ++counted;
      // Factors past the limit are still counted, so the closing total stays complete, but they
      // are printed only in debug mode.
      if (verbose || counted <= kListedFactors)
        xpmout(598, 8104, counted, static_cast<int>(e->var->name.length), e->var->name.text,
               st->adjustments[i]);
      st->adjustments[i] = 0;
    }
  }
  xpmout(598, 8105, counted, static_cast<int>(total));
  if (counted > kListedFactors && !verbose) xpmout(598, 8106);
}

// The kernel's pass node of a case (position case in its list).
CasePass* pass_of(SimulationLayout* s, int sim_case) {
  // The case number is zero-based, and a list with fewer nodes gives null, which the caller tests.
  CasePass* p = s->passes;
  for (int c = 0; p && c < sim_case; ++c) p = p->next;
  return p;
}

}  // namespace

CovarianceData* covariance_data(const AnalysisProcessing* aps) {
  // The cast relies on the covariance data being the first member of CovarianceSimulation. Moving
  // that member would break each user of this pointer.
  if (!aps || !aps->analysis || !aps->work) return nullptr;
  // A delta-normal analysis keeps its matrix in a record of its own: its work area holds the
  // factors' shifts, not a matrix.
  return covariance_simulated(aps->analysis) ? reinterpret_cast<CovarianceData*>(aps->work)
                                             : nullptr;
}

void mark_market_data(RSKCON* con, const RSKMDS* mds) {
  for (VariableListNode* e = con->lists.risk_factors.head; e; e = e->next) {
    if (!e->var) continue;
    e->var->market_data = 0;
    e->var->market_data_position = 0;
  }
  for (int k = 0; k < mds->n && mds->factors; ++k) {
    mds->factors[k]->market_data = 1;
    mds->factors[k]->market_data_position = k;
  }
}

int open_covariance_reader(RSKCON* con, AnalysisProcessing* aps, CovarianceData* cov,
                           const RSKNAME& inputds, const ZINTERVAL* interval) {
  RSKANL* a = aps->analysis;
  if (bind_row_cells(con) != 0) return 1;
  int type = kOpenCovariance;
  NameListNode node{};
  NameListNode* names = nullptr;
  const RSKIDS* named = nullptr;
  // The one-node name list lives on the stack, so it is valid only until this function returns.
  if (inputds.length > 0) {
    rskname(con, &node.name, inputds.text, inputds.length);
    names = &node;
    NameHead name{0, inputds.length, inputds.text};
    named = static_cast<const RSKIDS*>(rssofiq(con, rskids(con, &name), kAccessRead));
    if (named && named->type == kMdCorrelation) type = kOpenCorrelation;
  }
  int rc = rskmdso(con, &cov->reader, type, a, names, interval, nullptr);
  bool found = cov->reader.inputds != nullptr || named != nullptr;
  // The second try, with the other type, runs when no source served or when none was found at all.
  // A source that was found but failed for another reason is not retried, so its own error is
  // reported.
  if (rc != kMdsOk && (rc == kMdsNoSource || !found)) {
    type = type == kOpenCovariance ? kOpenCorrelation : kOpenCovariance;
    rc = rskmdso(con, &cov->reader, type, a, names, interval, nullptr);
    found = found || cov->reader.inputds != nullptr;
  }
  if (rc == 0) return 0;
  // The reader is closed here after a failure, so callers just return. The close comes before the
  // message, which still takes the source's name from the reader when it has one.
  rskmdsc(con, &cov->reader);
  const char* label = nullptr;
  int label_length = rskcsat(con, a->kind, &label);
  if (!label) label_length = 0;
  if (rc == 2 || !found) {
    xpmlog(598, 2641, label_length, label ? label : "", a->name.length, a->name.text);
  } else {
    Text s = cov->reader.inputds ? name_of(&cov->reader.inputds->name) : name_of(&inputds);
    xpmlog(598, 2642, s.length, s.text, label_length, label ? label : "", a->name.length,
           a->name.text);
  }
  return 1;
}

double cholesky_tolerance(const CovarianceData* cov) {
  const double tol = cov->reader.cholesky_tolerance;
  if (tol == 0 || is_missing(tol)) return kDefaultCholeskyTolerance;
  Text s = source_of(cov);
  // Every call with a tolerance of the source's own writes this message, so factor_covariance
  // calls once and keeps the result in cov->tolerance.
  xpmlog(598, 2654, s.length, s.text, tol);
  return tol;
}

FactorResult factor_unpivoted(double* a, int n, double tol, bool psd_verified,
                              const RSKNAME* source) {
  FactorResult f{0, false};
  // With a tolerance of 1e-8, residuals 0.5, 4e-9 and -0.2 give rank 1: the second gets a zero
  // diagonal, and the third asks for the repair or, for verified data, is zeroed with a warning.
  // The loop goes on after a bad row, so the rank covers all rows.
  for (int i = 0; i < n; ++i) {
    double r = zchol(i, a, tol);
    if (r > tol) {
      ++f.rank;
    } else if (r > -tol) {
      a[zisub(i, i)] = 0;
    } else if (psd_verified) {
      a[zisub(i, i)] = 0;
      psd_warning(source, r, tol);
    } else {
      f.needs_repair = true;
    }
  }
  return f;
}

FactorResult factor_pivoted(double* a, int n, double tol, bool psd_verified, int* pivots) {
  // modcholp returns the number of deficient columns, hence the subtraction. At full rank the
  // diagonal needs no examination.
  FactorResult f{n - modcholp(n, tol, pivots, a), false};
  if (f.rank >= n) return f;
  for (int i = 0; i < n; ++i) {
    double& d = a[zisub(i, i)];
    if (d >= -tol) continue;
    if (!psd_verified) {
      f.needs_repair = true;
      break;
    }
    d = 0;
  }
  return f;
}

double simulated_value(double b, double y, bool interval, bool* failed) {
  *failed = false;
  if (is_missing(y)) {
    *failed = true;
    return missing_value();
  }
  // For b = 100 and y = 0.05 the additive form gives 100.05, the multiplicative one about 105.13.
  if (interval) return b + y;
  std::int32_t status = 0;
  double g = zpower(kE, y, &status);
  // The bound is divided by g so that the test itself cannot overflow. A g of at most 1 cannot
  // enlarge b and needs no test.
  if (status != 0 || is_missing(g) || (g > 1 && std::fabs(b) > kOverflowGuard / g)) {
    *failed = true;
    return missing_value();
  }
  return b * g;
}

int rsacsm0(RSKCON* con, AnalysisProcessing* aps, RSKANL* anl) {
  aps->label_message = kCovarianceSimulationLabel;
  auto* st = static_cast<CovarianceSimulation*>(
      allocate(con, sizeof(CovarianceSimulation), "simulation covariance matrix"));
  if (!st) return 1;
  // The work pointer is set before anything else can fail, since simulation_state and
  // covariance_data find the state through it.
  aps->work = reinterpret_cast<unsigned char*>(st);
  aps->work_length = 0;  // nothing of it is carried to a later run
  st->interval = anl->interval;
  RunOptionsRecord* r = run_options_record(con);
  // A run that does not compute needs no matrix, so only the kernel's layout is prepared and the
  // source is never opened.
  if (r && !r->compute) return rsasim0(con, aps, anl, anl->sim.draws);
  CovarianceData* cov = &st->cov;
  if (open_covariance_reader(con, aps, cov, anl->sim.inputds, &st->interval) != 0) return 1;
  mark_market_data(con, &cov->reader);
  if (rsafacd(con, aps, kFactorsMarketData) != 0) {
    Text p = project_of(con, aps);
    xpmlog(598, 2614, p.length, p.text);
    // Up to the call of read_matrix, each failure exit here has to close the open reader itself.
    // After that call it is already closed.
    rskmdsc(con, &cov->reader);
    return 1;
  }
  const int n = aps->run_factors.count;
  if (n > cov->reader.n) output_internal_error(con, "rsacsm: n=%i > mds->m=%i.", n, cov->reader.n);
  if (n == 0) {
    Text s = source_of(cov);
    xpmlog(598, 2643, s.length, s.text, anl->name.length, anl->name.text);
    rskmdsc(con, &cov->reader);
    return 1;
  }
  cov->n = n;
  // One block holds the matrix, the spare and then the flags. For n = 3 that is 48 + 48 + 3 bytes,
  // with the flags at byte 96. The doubles come first so that they stay aligned.
  const std::size_t triangle = static_cast<std::size_t>(n) * (n + 1) / 2;
  auto* block = static_cast<unsigned char*>(
      allocate(con, 2 * 8 * triangle + static_cast<std::size_t>(n), "simulation covariance matrix"));
  cov->factors = static_cast<RSKVAR**>(
      allocate(con, sizeof(RSKVAR*) * static_cast<std::size_t>(n), "simulation covariance matrix"));
  st->adjustments = static_cast<std::int32_t*>(
      allocate(con, 4 * static_cast<std::size_t>(n), "simulation covariance matrix"));
  // Two doubles per factor and horizon: for n = 3 and two horizons, elements 0 to 5 are for the
  // normals and 6 to 11 for the shocks.
  st->work = static_cast<double*>(allocate(
      con, 16 * static_cast<std::size_t>(n) * horizon_count(anl), "simulation work vector"));
  if (cov->reader.opentype == kOpenCorrelation)
    cov->volatility =
        static_cast<double*>(allocate(con, 8 * static_cast<std::size_t>(n), "volatility vector"));
  if (!block || !cov->factors || !st->adjustments || !st->work ||
      (cov->reader.opentype == kOpenCorrelation && !cov->volatility)) {
    rskmdsc(con, &cov->reader);
    return 1;
  }
  cov->matrix = reinterpret_cast<double*>(block);
  cov->spare = cov->matrix + triangle;
  st->zero_pivot = block + 2 * 8 * triangle;
  // A volatility that the reader does not supply stays 1 and leaves its factor's shock unscaled.
  if (cov->volatility) std::fill(cov->volatility, cov->volatility + n, 1.0);
  // This fills cov->factors, which print_matrix uses as output columns during the factorisation,
  // and it resets the row cells, so it must come before the read.
  set_matrix_indexes(con, aps, cov);
  if (read_matrix(con, cov) != 0) return 1;
  if (factor_covariance(con, aps, st) != 0) return 1;
  return rsasim0(con, aps, anl, anl->sim.draws);
}

int rsacsm1(RSKCON* con, AnalysisProcessing* aps) {
  if (rsklagh(con, aps) != 0) return 1;
  // The kernel calls rsacsmg back for the cases. rsklagh before it and rsklagc after it form a
  // pair, and the close runs whatever the kernel returned.
  int rc = rsasim1(con, aps, &rsacsmg);
  if (CovarianceSimulation* st = simulation_state(aps)) {
    // The factor-matrix block is not needed after the states are made.
    st->cov.matrix = st->cov.spare = nullptr;
    st->zero_pivot = nullptr;
  }
  rsklagc(con);
  return rc;
}

int rsacsmg(RSKCON* con, AnalysisProcessing* aps, SimulationSink sink, int sim_case) {
  CovarianceSimulation* st = simulation_state(aps);
  SimulationLayout* s = simulation_layout(aps);
  RSKEXEC* x = con->exec;
  put_system_number(con, kSysSimulationCase, sim_case);
  const int n = st ? st->cov.n : 0;
  const int r = st ? st->rank : 0;
  if (!s || !x || !st || !st->cov.matrix || n < 1 || r < 1) {
    output_internal_error(con, "rsacsm1: nrf=%i", n);
    return 1;
  }
  const RSKANL* a = aps->analysis;
  const int H = std::max(s->horizon_count, 1);
  const int R = s->replications;
  QORPOOL* pool = x->host_pool;
  RSARAN stream{};
  // One draw covers all horizons of a replication, so the stream has rank times horizons
  // dimensions: 6 for rank 3 and two horizons.
  if (rsarani(con, a->sim.generator, r * H, a->sim.seed, &stream, pool) != 0) return 1;
  ZWISHGEN* wishart = nullptr;
  if (a->sim.shock_cov) {
    double d = !is_missing(a->sim.wishart) && a->sim.wishart > r ? a->sim.wishart : r;
    wishart = zwishin(r, d, static_cast<std::uint32_t>(a->sim.seed), pool);
    if (!wishart) {
      rsaranf(&stream);
      return 1;
    }
  }
  auto* counts = static_cast<std::int32_t*>(allocate(con, 4 * static_cast<std::size_t>(H), "simulation work vector"));
  if (!counts) {
    xpmlog(598, 500);
    xexit(kNoMemoryExit);
  }
  // The counters belong to the state shared by all cases, so each case starts them from zero.
  if (a->adjustmis == 1) std::fill(st->adjustments, st->adjustments + n, 0);
  if (a->adjustmis != 0 && a->adjustmis != 1) {
    output_internal_error(con, "Not supported missing value adjustment");
    rsaranf(&stream);
    if (wishart) zrndfre(wishart->stream);
    return 1;
  }
  // The rank is at most n, so the normals fit in the first half of the work vector and never reach
  // the shocks in the second.
  double* normals = st->work;
  double* shocks = st->work + static_cast<std::size_t>(n) * H;
  std::vector<double> turned(static_cast<std::size_t>(r));
  OutputRunState* out = output_run_state(con);
  const bool correlation = st->cov.reader.opentype == kOpenCorrelation;
  int worst = 0;
  for (int k = 0; k < R; ++k) {
    put_system_number(con, kSysSimulationReplication, k + 1.0);
    if (out) {
      out->record.simulation_replication = k + 1.0;
      out->record.simulation_case = sim_case;  // the case whose states the draws make (SHOCKS)
    }
    // Values are changed in place below, so without this each replication would start from the
    // last state of the one before.
    restore_base_state(con);
    x->lag.recorded[0] = x->lag.recorded[1] = 0;
    // Every replication draws, also those of other run parts, so that each part sees the
    // same numbers for the same replication.
    if (rsaranv(con, normals, r * H, &stream, s->stress) != 0) {
      worst = std::max(worst, 1);
      break;
    }
    // With a part running from 100 to 200, replications 0 to 99 are drawn and dropped, 100 to 199
    // are valued, and the loop ends at 200.
    if (k < s->first_replication) continue;
    if (k >= s->end_replication) break;
    for (int h = 0; h < H; ++h) {
      // Normals are packed by rank, not by n, because flagged columns get no draw.
      double* z = normals + static_cast<std::size_t>(h) * r;
      if (wishart) {
        // The spare triangle is free by now, as its copy of the matrix was needed only for the
        // repair. It receives a new random triangle for each horizon.
        zwishr2(st->cov.spare, wishart);
        for (int i = 0; i < r; ++i) {
          double sum = 0;
          for (int j = 0; j <= i; ++j) sum += st->cov.spare[zisub(i, j)] * z[j];
          turned[static_cast<std::size_t>(i)] = sum;
        }
        // The product is built in a separate vector because later rows still need the earlier
        // elements of z unchanged.
        std::copy(turned.begin(), turned.end(), z);
      }
      double* xh = shocks + static_cast<std::size_t>(h) * n;
      int next = 0;
      // With flags 0, 1, 0 and normals 0.7 and -1.2, the shocks become 0.7, 0 and -1.2.
      for (int i = 0; i < n; ++i) xh[i] = st->zero_pivot[i] ? 0.0 : z[next++];
    }
    double previous = 0;
    // This has to be a second loop: y reuses the start of the work vector and overwrites the
    // normals, so the shocks of all horizons must exist before the first is valued.
    for (int h = 0; h < H; ++h) {
      put_system_number(con, kSysSimulationTime, h + 1.0);
      const double t = s->horizons[h];
      // Each horizon gets only the change since the previous one: horizons 1 and 5 give scales 1
      // and 2. The horizons must not decrease, or the root has no real value.
      const double scale = std::sqrt(t - previous);
      previous = t;
      double* y = st->work;
      const double* xh = shocks + static_cast<std::size_t>(h) * n;
      if (st->pivots)
        zsymvecp(st->cov.matrix, xh, y, st->pivots, n);
      else
        zsymvec(st->cov.matrix, xh, y, n);
      for (int i = 0; i < n; ++i) {
        y[i] *= scale;
        if (correlation) y[i] *= st->cov.volatility[i];
      }
      rskincValDate(con, aps, s->horizons[h]);
      bool adjusted = false;
      for (int i = 0; i < n; ++i) {
        RSKVAR* v = st->cov.factors[i];
        double* cell = factor_cell(v);
        // A missing factor is left as it is, so a value that turns missing at one horizon stays so
        // until the next replication restores the base state.
        if (!cell || is_missing(*cell)) continue;
        bool failed = false;
        // The shock applies to the cell's current value, so horizons build on each other: the
        // second starts from the first one's result.
        double value = simulated_value(*cell, y[i], v->measurement == 2, &failed);
        // With adjustment on, a failed value falls back to the factor's base value and is counted.
        // With it off, the missing value goes into the cell.
        if (failed && a->adjustmis == 1) {
          value = s->base_values ? s->base_values[i] : missing_value();
          ++st->adjustments[i];
          adjusted = true;
        }
        *cell = value;
      }
      // A sink error does not stop the loop. The largest code is kept and returned at the end.
      worst = std::max(worst, sink(con, aps, sim_case, k, h));
      // This counts replications with at least one adjustment at the horizon, so three adjusted
      // factors in one replication add 1 here and 1 each to their own counters.
      if (adjusted) ++counts[h];
      // Lags are recorded only between horizons, since nothing in the replication follows the last
      // one.
      if (h < H - 1) {
        if (x->lag.recording[0]) rsklagi(con, 1);
        if (x->lag.recording[1]) rsklagi(con, 2);
      }
    }
  }
  rsaranf(&stream);
  if (wishart) zrndfre(wishart->stream);
  // The counts are handed to the case's pass node, so they must stay allocated after this function
  // returns.
  if (CasePass* p = pass_of(s, sim_case)) p->horizon_counts = counts;
  long total = 0;
  for (int h = 0; h < H; ++h) total += counts[h];
  if (a->adjustmis == 1 && total > 0) report_adjustments(con, aps, st, sim_case, total);
  return worst;
}

int print_matrix(RSKCON* con, CovarianceData* cov, int kind) {
  if (!cov || !cov->matrix || cov->n < 1 || !con->exec) return 0;
  const int which = kind == kOutFixed ? 0 : 1;
  const OptionRecord& o = run_option(con);
  if ((kind == kOutFixed ? !o.fixed : !o.cholesky) || cov->written[which]) return 0;
  OutputRunState* out = output_run_state(con);
  RSKOUT* output = con->exec->run.outputs[kRoleResult - 1];
  if (!output) output = static_cast<RSKOUT*>(con->exec->output);
  if (!out || !output) return 0;
  // The data set is named after the source; its columns are the list's factors.
  OutputAnalysisInfo source{};
  std::memset(source.name, ' ', sizeof source.name);
  Text s = source_of(cov);
  std::memcpy(source.name, s.text, std::min<std::size_t>(static_cast<std::size_t>(s.length), 32));
  const OutputAnalysisInfo* kept_analysis = out->current_analysis;
  RSKVAR** kept_factors = out->analysis_factors;
  const std::int32_t kept_count = out->analysis_factor_count;
  // The output state borrows a local record and this matrix's factors while the data set is
  // written. The saved pointers must be put back on every path, or it would point at a dead local.
  out->current_analysis = &source;
  out->analysis_factors = cov->factors;
  out->analysis_factor_count = cov->n;
  RSKOUTD* d = nullptr;
  const int rc = rskputd(con, &d, output, kind);
  if (rc == 0 && d) {
    // Factor cells double as the output columns, so their values are saved here and restored after
    // the close.
    std::vector<double> kept = factor_values(cov);
    const double* a = cov->matrix;
    for (int i = 0; i < cov->n; ++i) {
      put_text(out->record.name, 32, cov->factors[i]->name.text, cov->factors[i]->name.length);
      for (int j = 0; j < cov->n; ++j) {
        // Only the lower triangle is stored. For FIXED, row 0 column 2 is read from (2, 0); for
        // CHOLESKY, elements above the diagonal are written as 0.
        double value = kind == kOutFixed ? a[zisub(std::max(i, j), std::min(i, j))]
                       : j <= i          ? a[zisub(i, j)]
                                         : 0.0;
        set_factor(cov->factors[j], value);
      }
      (void)rskput(con, d);  // a lost row drops its data set at the close
    }
    rskputc(con, nullptr, d);
    for (int i = 0; i < cov->n; ++i) set_factor(cov->factors[i], kept[static_cast<std::size_t>(i)]);
    // The flag is set only once a data set was opened, so a failed open leaves a later call free
    // to try again.
    cov->written[which] = 1;
  }
  out->current_analysis = kept_analysis;
  out->analysis_factors = kept_factors;
  out->analysis_factor_count = kept_count;
  return 0;
}

}  // namespace qor

// The optimisation's solvers over every case and horizon that has enough usable states: the
// linear-programming path (expected-shortfall problems, and the at-risk problem by dropping
// tail scenarios) through the host's linear-programming step, and the nonlinear path through
// the optimiser's bridge module.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "analysis/optimisation_callbacks.h"
#include "analysis/portfolio_optimisation.h"
#include "engine/options.h"
#include "engine/rskcon.h"
#include "host/log.h"
#include "host/missing.h"
#include "host/nlo_bridge.h"
#include "host/procparse.h"

namespace qor {
namespace {

// The measures of a weight vector: 1 return, 2 standard deviation, 3 expected shortfall,
// 4 at-risk value.
struct Measures {
  const OptimisationPair* pair;
  const double* cov;
  double alpha;
  int definition;
  double* work;

  double of(int measure, const double* w) const {
    switch (measure) {
      case 1:
        return getret(pair->n, w, pair->expected);
      case 2:
        return getstd(pair->n, cov, w);
      case 3: {
        double e = getes(*pair, w, alpha, definition, work);
        return is_missing(e) ? e : -e;
      }
      case 4: {
        double q = getvar(*pair, w, alpha, definition, work);
        return is_missing(q) ? q : -q;
      }
      default:
        return missing_value();
    }
  }
};

constexpr int kObjective[7] = {0, 1, 2, 1, 4, 1, 3};
// A return floor below any portfolio's return: the at-risk problem without a return bound.
constexpr double kNoReturnFloor = 1e6;
// The linear programs of one frontier point's local search at the most.
constexpr int kLocalSearchPasses = 20;
// How far weights may pass an at-risk bound and still meet it (relative, at least absolute):
// the rounding of the optimiser's last step, or of a bound written as text.
constexpr double kBoundSlack = 1e-12;

bool within_bound(double at_risk, double bound) {
  return at_risk <= bound + kBoundSlack * std::max(1.0, std::fabs(bound));
}
constexpr int kConstraint[7] = {0, 2, 1, 4, 1, 3, 1};

// The covariance of a pair and its dependency check: the dependencies are reported and the
// solve goes on.
void covariance(const OptimisationRun* o, const OptimisationPair& pair, const RSKNAME& name, int c,
                int h, std::vector<double>* cov) {
  const int n = o->n;
  cov->assign(static_cast<std::size_t>(n) * (n + 1) / 2, 0.0);
  std::vector<double> work(static_cast<std::size_t>(n));
  getcovmat(pair, cov->data(), work.data());
  std::vector<double> copy = *cov;
  std::vector<char> flags(static_cast<std::size_t>(n), '0');
  checklindep(n, copy.data(), flags.data(), name.length, name.text, c, h);
}

// Sets the current measures of a pair.
void current_measures(OptimisationRun* o, OptimisationResult* res, const Measures& m) {
  std::vector<double> w(static_cast<std::size_t>(o->n));
  for (int k = 0; k < o->n; ++k) w[static_cast<std::size_t>(k)] = o->info->index[k]->weight;
  res->cur_objective = m.of(kObjective[o->problem_kind], w.data());
  res->cur_constraint = m.of(kConstraint[o->problem_kind], w.data());
}

void clear_point(OptimisationResult* res, int j) {
  res->success[j] = 0;
  res->opt_objective[j] = missing_value();
  res->opt_constraint[j] = missing_value();
}

// Calls f(case, horizon, status, result, measures) for every case and horizon not failed,
// after its covariance is computed and checked and its current measures are set.
template <class F>
void for_each_pair(OptimisationRun* o, const RSKNAME& name, F f) {
  std::vector<double> cov;
  for (int c = 0; c < o->cases; ++c)
    for (int h = 0; h < o->horizons; ++h) {
      OptimisationStatus* st = optimisation_status(o, c, h);
      if (st->failed) continue;
      OptimisationResult* res = optimisation_result(o, c, h);
      OptimisationPair pair = optimisation_pair(o, st);
      covariance(o, pair, name, c, h, &cov);
      const Measures m{&pair, cov.data(), o->alpha, o->percentile_definition, o->work};
      current_measures(o, res, m);
      f(c, h, st, res, m);
    }
}

// One linear program: written, run and read back; 0 with the solution (VAR, then the weights),
// the objective and the frontier row's activity, else 1.
int solve_lp(RSKCON* con, const LinearFrontierPoint& point, int n, double* solution,
             double* objective, double* constraint, std::string* status) {
  if (lpdataprep(con, lp_rows(point)) != 0) {
    *status = "WORK.LPIN not written";
    return 1;
  }
  if (lprun(con) != 0) {
    *status = "the step failed";
    return 1;
  }
  return lppost(con, n, solution, objective, constraint, status);
}

// A number option of a statement: the constant a choice stored, else the value read; missing
// when the option was not written.
double slot_number(const RSKSTMT* s, int n) {
  const RSKSLOT* slot = rskslot(s, n);
  if (!slot || !slot->given) return missing_value();
  return slot->fill == 2 ? slot->constant : slot->value.number;
}

// What the optimiser takes of the step's NLOPTIONS statement: the technique (0: none) and the
// stopping criteria as the bridge's options text.
std::string nloptions_text(const RSKSTMT* s, int* technique) {
  const double t = slot_number(s, 41);
  *technique = is_missing(t) ? 0 : static_cast<int>(t);
  static const struct {
    int slot;
    const char* word;
  } kCriteria[] = {{31, "MAXITER"}, {30, "MAXFUNC"}, {12, "FCONV"}, {20, "GCONV"}, {45, "XCONV"}};
  std::string text;
  for (const auto& c : kCriteria) {
    const double v = slot_number(s, c.slot);
    if (is_missing(v)) continue;
    char item[64];
    std::snprintf(item, sizeof item, "%s=%.17g ", c.word, v);
    text += item;
  }
  return text;
}

// The share d of the at-risk tail that each pass of scenario dropping drops (VAROPTDROP).
double drop_share(RSKCON* con) {
  const OptionRecord* options = con->options ? &con->options->records[1] : nullptr;
  double drop = options && !is_missing(options->varoptdrop) ? options->varoptdrop : 0.5;
  return std::clamp(drop, 0.0, 1.0);
}

// The at-risk problem of a pair by scenario dropping: the tail states below d·α of each
// solution's returns are dropped until none is; the best at-risk value of the passes is kept
// in best (VAR, then the weights) with its frontier row's activity. 0, or 1 (status says why).
int least_at_risk(RSKCON* con, OptimisationRun* o, OptimisationStatus* st,
                  LinearFrontierPoint point, std::vector<double>* best, double* best_constraint,
                  std::string* status) {
  const int n = o->n;
  std::vector<double> solution(static_cast<std::size_t>(n) + 1);
  std::vector<unsigned char> saved(st->flags, st->flags + o->states);
  const int good = st->good;
  const double drop = drop_share(con);
  best->assign(solution.size(), missing_value());
  (*best)[0] = DBL_MAX;
  *best_constraint = missing_value();
  double alpha = o->alpha;
  int rc = 0;
  point.initial_flags = saved.data();
  for (int i = 1;; ++i) {
    point.pair = optimisation_pair(o, st);
    point.alpha = alpha;
    double obj = 0, con_value = 0;
    if (solve_lp(con, point, n, solution.data(), &obj, &con_value, status) != 0) {
      rc = 1;
      break;
    }
    if (solution[0] < (*best)[0]) {
      *best = solution;
      *best_constraint = con_value;
    }
    OptimisationPair working = optimisation_pair(o, st);
    if (varopt_update(&working, st->flags, solution.data() + 1, drop, o->alpha, i, &alpha,
                      o->percentile_definition, o->work) != 0)
      break;
    st->good = working.good;
  }
  std::copy(saved.begin(), saved.end(), st->flags);
  st->good = good;
  return rc;
}

// Return subject to an at-risk bound c, from weights w: the states that lose more than w's
// at-risk value are let go, every other state must lose at most c, and the linear program of
// the best return under those rows gives the next weights (weights within the bound meet those
// rows, so the return never falls); until the return stops rising or the next weights miss the
// bound. True when w ends within the bound, with the best weights found.
bool bounded_loss_search(RSKCON* con, OptimisationRun* o, OptimisationStatus* st,
                         const Measures& m, LinearFrontierPoint point, double c,
                         std::vector<double>* w) {
  const int n = o->n;
  const OptimisationPair pair = optimisation_pair(o, st);
  std::vector<unsigned char> flags(static_cast<std::size_t>(o->states));
  std::vector<double> solution(static_cast<std::size_t>(n) + 1);
  point.problem_kind = 3;
  point.value = c;
  bool within = within_bound(m.of(4, w->data()), c);
  for (int pass = 0; pass < kLocalSearchPasses; ++pass) {
    const double at_risk = m.of(4, w->data());
    const double ret = m.of(1, w->data());
    for (int s = 0; s < o->states; ++s) {
      const double loss = -getret(n, w->data(), pair.returns + static_cast<std::size_t>(s) * n);
      flags[static_cast<std::size_t>(s)] = st->flags[s] || loss > at_risk ? 1 : 0;
    }
    point.pair = pair;
    point.pair.flags = flags.data();
    double objective = 0, activity = 0;
    std::string status;
    if (solve_lp(con, point, n, solution.data(), &objective, &activity, &status) != 0) break;
    std::vector<double> next(solution.begin() + 1, solution.end());
    if (std::any_of(next.begin(), next.end(), [](double v) { return is_missing(v); })) break;
    if (!within_bound(m.of(4, next.data()), c) || (within && m.of(1, next.data()) <= ret)) break;
    *w = next;
    within = true;
  }
  return within;
}

}  // namespace

int optlp(RSKCON* con, AnalysisProcessing* aps, const LinearConstraints* constraints, double* lower,
          double* upper) {
  OptimisationRun* o = optimisation_run(aps);
  if (!o) return 1;
  const RSKNAME& name = aps->analysis->name;
  const int n = o->n;
  const double alpha0 = o->alpha;
  std::vector<double> solution(static_cast<std::size_t>(n) + 1), best(solution.size());
  for_each_pair(
      o, name,
      [&](int c, int h, OptimisationStatus* st, OptimisationResult* res, const Measures& m) {
        for (int j = 0; j < o->points[h]; ++j) {
          const double value = o->values[h] ? o->values[h][j] : missing_value();
          res->values[j] = value;
          clear_point(res, j);
          LinearFrontierPoint point;
          point.problem_kind = o->problem_kind;
          point.alpha = alpha0;
          point.value = value;
          point.lower = lower;
          point.upper = upper;
          point.constraints = constraints;
          double objective = missing_value(), constraint = missing_value();
          std::string status;
          bool solved = false;
          if (o->problem_kind != 4) {
            point.pair = optimisation_pair(o, st);
            solved =
                solve_lp(con, point, n, solution.data(), &objective, &constraint, &status) == 0;
          } else {
            double best_constraint = missing_value();
            solved = least_at_risk(con, o, st, point, &best, &best_constraint, &status) == 0;
            if (solved) {
              solution = best;
              objective = best[0];
              constraint = best_constraint;
            }
          }
          if (solved) {
            // The program's own at-risk variable sits on another order statistic than the
            // current portfolio's measure: an at-risk value is measured on the optimum's
            // weights as it is on the current ones, so that the two compare.
            const int kind = o->problem_kind;
            if (kObjective[kind] == 4) objective = m.of(4, solution.data() + 1);
            if (kConstraint[kind] == 4) constraint = m.of(4, solution.data() + 1);
            res->success[j] = 1;
            res->opt_objective[j] = objective;
            res->opt_constraint[j] = constraint;
            store_frontier_point(aps, c, h, j, solution.data() + 1);
          } else {
            xpmlog(598, 8316, name.length, name.text, c, h + 1, j + 1, status.c_str());
            store_frontier_point(aps, c, h, j, nullptr);
          }
        }
      });
  if (!con->debug) lpdatadel(con);
  return 0;
}

// ---- The nonlinear path -------------------------------------------------------------------

int optznlo(RSKCON* con, AnalysisProcessing* aps, const LinearConstraints* constraints,
            const double* lower_given, const double* upper_given) {
  OptimisationRun* o = optimisation_run(aps);
  if (!o) return 1;
  const RSKNAME& name = aps->analysis->name;
  const int n = o->n;
  const int kind = o->problem_kind;
  const bool return_row = kind == 2 || kind == 4;
  // Bounds: the data set's, completed; 0 and 1 without one.
  std::vector<double> lower(static_cast<std::size_t>(n), 0.0), upper(lower.size(), 1.0);
  for (int k = 0; lower_given && k < n; ++k) {
    double lo = lower_given[k], hi = upper_given[k];
    if (is_missing(lo) && is_missing(hi)) continue;
    if (is_missing(lo)) lo = hi >= 0 ? 0.0 : -DBL_MAX;
    if (is_missing(hi)) hi = lo <= 1 ? 1.0 : DBL_MAX;
    lower[static_cast<std::size_t>(k)] = lo;
    upper[static_cast<std::size_t>(k)] = hi;
  }
  // Rows: the budget and the EQ constraints, then the others (an LE row negated) and, for a
  // Return constraint, the return row last; every inequality reads coefficients·x >= rhs.
  const int count = constraints ? constraints->count : 0;
  int equalities = 1, inequalities = return_row ? 1 : 0;
  for (int u = 0; u < count; ++u) (constraints->types[u] == 2 ? equalities : inequalities) += 1;
  const int rows = equalities + inequalities;
  std::vector<double> matrix(static_cast<std::size_t>(rows) * n, 0.0), rhs(rows, 0.0);
  std::vector<int> row_of(static_cast<std::size_t>(count));
  for (int k = 0; k < n; ++k) matrix[static_cast<std::size_t>(k)] = 1.0;
  rhs[0] = 1.0;
  int next_eq = 1, next_ineq = equalities;
  for (int u = 0; u < count; ++u) {
    const int r = constraints->types[u] == 2 ? next_eq++ : next_ineq++;
    row_of[static_cast<std::size_t>(u)] = r;
    rhs[static_cast<std::size_t>(r)] =
        constraints->rhs[u] * (constraints->types[u] == 1 ? -1.0 : 1.0);
  }
  for (std::size_t t = 0; constraints && t < constraints->values.size(); ++t) {
    const int u = constraints->rows[t];
    matrix[static_cast<std::size_t>(row_of[static_cast<std::size_t>(u)]) * n +
           constraints->columns[t]] =
        constraints->values[t] * (constraints->types[u] == 1 ? -1.0 : 1.0);
  }
  NloBridge bridge;
  void* module = nullptr;
  NloEntry entry = nullptr;
  std::vector<double> x(static_cast<std::size_t>(n) + 1);
  int failed = 0;
  bool used_lp = false;
  for_each_pair(
      o, name,
      [&](int c, int h, OptimisationStatus* st, OptimisationResult* res, const Measures& m) {
        if (failed) return;
        const OptimisationPair& pair = *m.pair;
        if (return_row)
          for (int k = 0; k < n; ++k)
            matrix[static_cast<std::size_t>(rows - 1) * n + k] = st->expected[k];
        NloProblem problem;
        problem.n = n;
        problem.cov = m.cov;
        problem.expected = st->expected;
        problem.pair = &pair;
        problem.alpha = o->alpha;
        problem.definition = o->percentile_definition;
        problem.work = o->work;
        problem.rows = rows;
        problem.matrix = matrix.data();
        problem.rhs = rhs.data();
        // Return subject to an at-risk bound: the optimiser starts from weights that meet the
        // bound, the current ones when they do, else those of least at-risk value (by scenario
        // dropping, every linear constraint and bound kept): from weights far outside the
        // bound the search finds no feasible point.
        std::vector<double> current(static_cast<std::size_t>(n)), least;
        for (int k = 0; k < n; ++k)
          current[static_cast<std::size_t>(k)] = o->info->index[k]->weight;
        if (kind == 3) {
          LinearFrontierPoint point;
          point.problem_kind = 4;
          point.value = -kNoReturnFloor;
          point.lower = const_cast<double*>(lower_given);
          point.upper = const_cast<double*>(upper_given);
          point.constraints = constraints;
          std::vector<double> best;
          double activity = 0;
          std::string status;
          if (least_at_risk(con, o, st, point, &best, &activity, &status) == 0 &&
              !is_missing(best[1]))
            least.assign(best.begin() + 1, best.end());
          used_lp = true;
        }
        for (int j = 0; j < o->points[h]; ++j) {
          const double value = o->values[h] ? o->values[h][j] : missing_value();
          res->values[j] = value;
          clear_point(res, j);
          problem.value = value;
          problem.hessian_done = false;
          if (return_row) rhs[static_cast<std::size_t>(rows - 1)] = value;
          std::fill(x.begin(), x.end(), 0.0);
          // The best weights of the local search meet the bound: the optimiser starts there,
          // and they are the point's solution unless it finds a better return within the bound.
          std::vector<double> searched;
          if (kind == 3 && !is_missing(value)) {
            if (within_bound(m.of(4, current.data()), value) || least.empty()) searched = current;
            else searched = least;
            LinearFrontierPoint point;
            point.lower = const_cast<double*>(lower_given);
            point.upper = const_cast<double*>(upper_given);
            point.constraints = constraints;
            if (bounded_loss_search(con, o, st, m, point, value, &searched))
              std::copy(searched.begin(), searched.end(), x.begin());
            else
              searched.clear();
          }
          // znloinit: the module loaded at the first point, reset at every later one.
          if (!module) {
            module = wiloadv("qornlobr", 3, 1, 0, 1);
            entry = module ? viidb2g(module) : nullptr;
            if (!entry || entry(&bridge) != 0 || !bridge.routines) {
              xpslog("could not load %s bridge: Bye.", "qornlobr");
              failed = 1;
              return;
            }
            bridge.module = module;
          } else {
            bridge.routines->reset(&bridge);
          }
          NloRoutines* r = bridge.routines;
          NloOptions* opt = bridge.options;
          r->objective = r->gradient = r->hessian = r->constraint = r->jacobian = nullptr;
          opt->nonlinear_count = 0;
          switch (kind) {
            case 1:
            case 3:
              r->objective = optobj_ret;
              r->gradient = optgrad_ret;
              r->constraint = kind == 1 ? optcon_std : optcon_var;
              r->jacobian = kind == 1 ? optjac_std : nullptr;
              opt->nonlinear_count = 1;
              break;
            case 2:
              r->objective = optobj_std;
              r->gradient = optgrad_std;
              r->hessian = opthess_std;
              break;
            default:
              r->objective = optobj_var;
              break;
          }
          r->lincon = pass_lincon;
          opt->bounds = opt->linear = true;
          opt->nonlinear = opt->nonlinear_count > 0;
          opt->linear_rows = rows;
          opt->equality_rows = equalities;
          opt->n = n;
          opt->x0 = x.data();
          opt->lower = lower.data();
          opt->upper = upper.data();
          opt->comm = &problem;
          if (con->nonlinear_options) {
            int technique = 0;
            const std::string text = nloptions_text(con->nonlinear_options, &technique);
            if (technique > 0) opt->technique = technique;
            if (r->apply_options && r->apply_options(&bridge, text.c_str()) != 0) {
              xpslog("could not load %s bridge: Bye.", "qornlobr");
              failed = 1;
              return;
            }
          }
          if (opt->technique == 0) opt->technique = default_technique(kind, n);
          if (o->debug && bridge.monitor) bridge.monitor->print_level = 2;
          if (r->initialise(&bridge) != 0) {
            xpslog("could not load %s bridge: Bye.", "qornlobr");
            failed = 1;
            return;
          }
          int result = r->run(&bridge);
          if (!searched.empty()) {
            std::vector<double> found(x.begin(), x.begin() + n);
            for (double& v : found) v = stored_weight(v);
            if (result < 0 || !within_bound(m.of(4, found.data()), value) ||
                m.of(1, found.data()) < m.of(1, searched.data())) {
              std::copy(searched.begin(), searched.end(), x.begin());
              result = 0;
            }
          }
          // znlopost: the measures of the solution, or missing values.
          if (result < 0) {
            xpmlog(598, 8318, name.length, name.text, c, h + 1, j + 1, result);
            store_frontier_point(aps, c, h, j, nullptr);
            continue;
          }
          for (int k = 0; k < n; ++k)
            x[static_cast<std::size_t>(k)] = stored_weight(x[static_cast<std::size_t>(k)]);
          res->success[j] = 1;
          res->opt_objective[j] = m.of(kObjective[kind], x.data());
          res->opt_constraint[j] = m.of(kConstraint[kind], x.data());
          store_frontier_point(aps, c, h, j, x.data());
        }
      });
  // The bridge's state lives until the last point is solved.
  if (bridge.routines && bridge.routines->term) bridge.routines->term(&bridge);
  if (used_lp && !con->debug) lpdatadel(con);
  return failed;
}

}  // namespace qor

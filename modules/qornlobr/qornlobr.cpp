// qornlobr: the nonlinear optimiser bridge. Its entry fills a bridge block (routine table,
// options, monitor); run hands the engine's problem to NLopt: SLSQP when the objective's
// gradient (and, with a nonlinear constraint, its Jacobian) is registered and the technique
// is a gradient technique, COBYLA otherwise (NMSIMP and NMSIM2 always). Linear rows come
// through the engine's row callback: equality rows first, then rows coefficients·x >= rhs;
// the nonlinear constraint reads c(x) >= 0.
#include <nlopt.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/log.h"
#include "host/module.h"
#include "host/nlo_bridge.h"

namespace {

using qor::NloBridge;

struct State {
  qor::NloRoutines routines;
  qor::NloOptions options;
  qor::NloMonitor monitor;
  std::vector<double> gradient, constraints, jacobian, x, hessian;
  std::vector<std::vector<double>> rows;
  std::vector<double> rhs;
};

State* state_of(NloBridge* b) { return static_cast<State*>(b->state); }

// The engine's objective at x (with its gradient when grad is given).
double objective(unsigned n, const double* x, double* grad, void* data) {
  auto* b = static_cast<NloBridge*>(data);
  State* s = state_of(b);
  std::memcpy(s->x.data(), x, n * sizeof(double));
  if (grad && s->routines.gradient) {
    s->routines.gradient(b);
    std::memcpy(grad, s->gradient.data(), n * sizeof(double));
  } else {
    s->routines.objective(b);
  }
  return s->monitor.f;
}

struct Row {
  const std::vector<double>* a;
  double rhs;
  bool equality;
};

// Equality: a·x − b = 0; inequality a·x >= b as b − a·x <= 0.
double linear(unsigned n, const double* x, double* grad, void* data) {
  auto* r = static_cast<Row*>(data);
  double v = 0;
  for (unsigned k = 0; k < n; ++k) v += (*r->a)[k] * x[k];
  if (grad)
    for (unsigned k = 0; k < n; ++k) grad[k] = r->equality ? (*r->a)[k] : -(*r->a)[k];
  return r->equality ? v - r->rhs : r->rhs - v;
}

// The nonlinear constraint c(x) >= 0 as −c(x) <= 0.
double nonlinear(unsigned n, const double* x, double* grad, void* data) {
  auto* b = static_cast<NloBridge*>(data);
  State* s = state_of(b);
  std::memcpy(s->x.data(), x, n * sizeof(double));
  if (grad && s->routines.jacobian) {
    s->routines.jacobian(b);
    for (unsigned k = 0; k < n; ++k) grad[k] = -s->jacobian[k];
  } else {
    s->routines.constraint(b);
  }
  return -s->constraints[0];
}

int reset(NloBridge* b) {
  State* s = state_of(b);
  qor::NloRoutines r = s->routines;
  s->routines = qor::NloRoutines{r.reset, r.apply_options, r.initialise, nullptr, nullptr,
                                 nullptr, nullptr, nullptr, nullptr, r.run, r.term};
  s->options = qor::NloOptions{};
  s->monitor = qor::NloMonitor{};
  return 0;
}

// NLOPTIONS text: MAXITER=n (or MAXFUNC=n), FCONV= or GCONV= (relative objective change),
// XCONV= (relative step); other words are left to the engine.
int apply_options(NloBridge* b, const char* text) {
  State* s = state_of(b);
  std::string t = text ? text : "";
  for (auto& c : t) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  auto value = [&](const char* key, double* out) {
    std::size_t p = t.find(std::string(key) + "=");
    if (p == std::string::npos) return false;
    *out = std::strtod(t.c_str() + p + std::strlen(key) + 1, nullptr);
    return true;
  };
  double v;
  if (value("MAXITER", &v) || value("MAXFUNC", &v)) s->options.max_iterations = static_cast<int>(v);
  if (value("FCONV", &v) || value("GCONV", &v)) s->options.ftol = v;
  if (value("XCONV", &v)) s->options.xtol = v;
  return 0;
}

int initialise(NloBridge* b) {
  State* s = state_of(b);
  int n = s->options.n;
  if (n <= 0 || !s->routines.objective) return 1;
  s->x.assign(static_cast<std::size_t>(n), 0.0);
  s->gradient.assign(static_cast<std::size_t>(n), 0.0);
  int m = std::max(1, s->options.nonlinear_count);
  s->constraints.assign(static_cast<std::size_t>(m), 0.0);
  s->jacobian.assign(static_cast<std::size_t>(m * n), 0.0);
  s->hessian.assign(static_cast<std::size_t>(n) * static_cast<std::size_t>(n), 0.0);
  s->monitor.x = s->x.data();
  s->monitor.gradient = s->gradient.data();
  s->monitor.constraints = s->constraints.data();
  s->monitor.jacobian = s->jacobian.data();
  s->monitor.hessian = s->hessian.data();
  s->rows.clear();
  s->rhs.clear();
  if (s->options.linear_rows > 0) {
    if (!s->routines.lincon) return 1;
    for (int r = 0; r < s->options.linear_rows; ++r) {
      std::vector<double> a(static_cast<std::size_t>(n));
      double rhs = 0;
      s->routines.lincon(b, r, a.data(), &rhs);
      s->rows.push_back(std::move(a));
      s->rhs.push_back(rhs);
    }
  }
  return 0;
}

int run(NloBridge* b) {
  State* s = state_of(b);
  const qor::NloOptions& o = s->options;
  auto n = static_cast<unsigned>(o.n);
  bool simplex = o.technique == qor::kNloNmsimp || o.technique == qor::kNloNmsim2;
  bool derivatives = s->routines.gradient && (o.nonlinear_count <= 0 || s->routines.jacobian);
  bool slsqp = !simplex && derivatives;
  if (!simplex && !derivatives)
    qor::xpslog("%3zThe optimiser uses COBYLA: a derivative the technique needs is not given.");
  s->monitor.technique_used = slsqp ? "SLSQP" : "COBYLA";
  nlopt_opt opt = nlopt_create(slsqp ? NLOPT_LD_SLSQP : NLOPT_LN_COBYLA, n);
  if (!opt) return -1;
  if (o.lower) nlopt_set_lower_bounds(opt, o.lower);
  if (o.upper) nlopt_set_upper_bounds(opt, o.upper);
  nlopt_set_min_objective(opt, objective, b);
  std::vector<Row> rows;
  rows.reserve(s->rows.size());
  for (std::size_t r = 0; r < s->rows.size(); ++r)
    rows.push_back({&s->rows[r], s->rhs[r], static_cast<int>(r) < o.equality_rows});
  for (Row& r : rows) {
    if (r.equality)
      nlopt_add_equality_constraint(opt, linear, &r, 1e-12);
    else
      nlopt_add_inequality_constraint(opt, linear, &r, 1e-12);
  }
  if (o.nonlinear_count > 0) nlopt_add_inequality_constraint(opt, nonlinear, b, 1e-12);
  nlopt_set_ftol_rel(opt, o.ftol > 0 ? o.ftol : 1e-14);
  nlopt_set_xtol_rel(opt, o.xtol > 0 ? o.xtol : 1e-12);
  nlopt_set_maxeval(opt, o.max_iterations > 0 ? o.max_iterations : 20000);
  std::vector<double> x(o.x0, o.x0 + n);
  // The start inside the bounds.
  for (unsigned k = 0; k < n; ++k) {
    if (o.lower && x[k] < o.lower[k]) x[k] = o.lower[k];
    if (o.upper && x[k] > o.upper[k]) x[k] = o.upper[k];
  }
  double f = 0;
  nlopt_result rc = nlopt_optimize(opt, x.data(), &f);
  nlopt_destroy(opt);
  std::memcpy(o.x0, x.data(), n * sizeof(double));
  std::memcpy(s->x.data(), x.data(), n * sizeof(double));
  s->monitor.f = f;
  // Feasibility of the returned point: a stop away from the constraints is a failure.
  for (const Row& r : rows) {
    double v = linear(n, x.data(), nullptr, const_cast<Row*>(&r));
    if (r.equality ? std::fabs(v) > 1e-7 : v > 1e-7) return -4;
  }
  if (o.nonlinear_count > 0) {
    s->routines.constraint(b);
    if (s->constraints[0] < -1e-7) return -4;
  }
  // The monitor holds the objective at the returned point.
  objective(n, x.data(), nullptr, b);
  return static_cast<int>(rc);
}

// Deletes the state the entry made; the block no longer points into it.
int term(NloBridge* b) {
  delete state_of(b);
  b->state = nullptr;
  b->routines = nullptr;
  b->options = nullptr;
  b->monitor = nullptr;
  return 0;
}

int entry(NloBridge* b) {
  auto* s = new State;
  s->routines = qor::NloRoutines{&reset, &apply_options, &initialise, nullptr, nullptr,
                                 nullptr, nullptr, nullptr, nullptr, &run, &term};
  b->state = s;
  b->routines = &s->routines;
  b->options = &s->options;
  b->monitor = &s->monitor;
  return 0;
}

std::uint32_t bridge_term() { return qor::wideprt(qor::kNloBridgeKey); }

void* bridge_table[] = {nullptr, nullptr, nullptr, reinterpret_cast<void*>(&bridge_term),
                        reinterpret_cast<void*>(&entry)};

void qornlobr() { qor::hiexprt(qor::kNloBridgeKey, bridge_table, qor::v_global_pidb_anchor); }

}  // namespace

QOR_MODULE(QORNLOBR, "qornlobr", qornlobr, qor::kModuleAppendage)

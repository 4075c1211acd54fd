// The model workspace: fitted models read from their entries and simulated one period at a
// time. Each variable is a cell the caller may rebind; lags are per-variable rings of the
// values of past periods, saved and restored whole. The error covariance comes from COVDATA,
// from the residuals weighted by lambda^(T - t), or from the fits' Sigma, and is factored with
// zero diagonals for series of zero variance (they take no draw).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>

#include "host/dataset.h"
#include "host/log.h"
#include "host/missing.h"
#include "host/model_services.h"
#include "host/pool.h"
#include "platform/models/model_entry.h"
#include "platform/models/model_language.h"
#include "platform/program/member_rows.h"
#include "support/numeric/distributions.h"
#include "support/numeric/linalg.h"

namespace qor::platform::models {
namespace {

// Loads fitted models into one workspace and simulates their equations period by period. The calls
// build on each other: modinit creates the state, modmung reads the models and factors the error
// covariance, modlist publishes the variables, and simnsu sets up the lag rings before the first
// solve. Each solve reads cells, rings and errors, writes the targets in model order, and the lags
// are then stepped by modlagu. The cmp routines offer the same state to a simulation bridge, and
// modend releases it.
struct ModelEquation {
  Equation eq;
  std::vector<std::string> parms;  // this equation's parameters
  std::vector<int> parm_at;        // their positions in the block's parameter array
  int var = -1;                    // the target's variable
  int error = -1;                  // its error position, -1 for an identity
};

// Owns everything the MODWS record points to. The record holds plain pointers into these vectors,
// so a vector whose data has been handed out must not grow or be reassigned while a caller still
// uses it. The models, parms, parm_cov and blocks vectors share the model's index, while errors,
// residuals and error_dists share the index of the error series.
struct Workspace {
  // Each record is allocated separately because its cell may point to its own storage, and that
  // address must survive growth of the vector.
  std::vector<std::unique_ptr<MODVAR>> vars;
  // The copies that modlist makes from vars; solving and lag stepping use the cells of these, not
  // of the originals.
  std::vector<MODVAR> var_array;
  std::map<std::string, int> var_at;
  std::vector<std::vector<ModelEquation>> models;
  std::vector<MODBLOCK> blocks;
  std::vector<std::vector<MODPARM>> parms;
  std::vector<std::vector<double>> parm_cov;
  std::vector<std::vector<MODDIST>> dists;
  // The distribution record of each equation error (by its index in errors), null for a
  // Gaussian error.
  std::vector<const MODDIST*> error_dists;
  std::vector<std::vector<double>> residuals;  // per error series
  std::vector<double> errors;
  std::vector<int> max_lag;                    // per variable
  // Element 0 is the value one period back, so LAGk reads element k - 1.
  std::vector<std::vector<double>> rings;      // per variable: most recent first
  std::map<long, std::vector<std::vector<double>>> snapshots;
  long next_snapshot = 1;
  std::vector<std::unique_ptr<char[]>> memory;
  std::vector<std::string> problems;
  std::vector<CMPLIST> lists;  // the dependent and exogenous lists of modlist
};

// Gives null before modinit and after modend, which lets the services refuse the call.
Workspace* state(MODWS* ws) { return ws ? static_cast<Workspace*>(ws->impl) : nullptr; }

// With residuals, the result is the share of them strictly below x, and the binary search needs
// them sorted. For residuals -1, 0, 2 and x = 0 it is 1/3. Without residuals it is the normal
// probability at x / scale.
double empirical_cdf(double x, const MODDIST* d) {
  double p = zprbnrm(x / d->scale);
  if (d->count == 0) return p;
  auto at = std::lower_bound(d->sorted, d->sorted + d->count, x) - d->sorted;
  return static_cast<double>(at) / d->count;
}

// The residuals' quantile at Phi(e / s): linear between order statistics.
double empirical_inverse(double p, const MODDIST* d) {
  // The negated test also catches a NaN probability.
  if (d->count == 0 || !(p >= 0 && p <= 1)) return missing_value();
  // With 5 residuals and p = 0.6 the position is 2.4, so the result lies 0.4 of the way from
  // sorted[2] to sorted[3].
  double pos = p * (d->count - 1);
  int lo = static_cast<int>(std::floor(pos));
  // At p = 1 lo is already the last index, and the limit keeps hi inside the array.
  int hi = std::min(lo + 1, d->count - 1);
  return d->sorted[lo] + (pos - lo) * (d->sorted[hi] - d->sorted[lo]);
}

// Returns the variable's index and adds the name on first sight. Role 1 replaces an earlier role,
// but a later role 2 does not undo it: a name first read on a right side becomes dependent once
// some equation has it as target.
int add_var(Workspace& w, const std::string& name, int role) {
  auto it = w.var_at.find(name);
  if (it != w.var_at.end()) {
    if (role == 1) w.vars[static_cast<std::size_t>(it->second)]->role = 1;
    return it->second;
  }
  auto v = std::make_unique<MODVAR>();
  std::memset(v.get(), 0, sizeof(MODVAR));
  std::strncpy(v->name, name.c_str(), 32);
  v->role = role;
  v->own = missing_value();
  v->cell = &v->own;
  w.vars.push_back(std::move(v));
  // Kept in step with vars, so one index serves both.
  w.max_lag.push_back(0);
  int at = static_cast<int>(w.vars.size()) - 1;
  w.var_at[name] = at;
  return at;
}

// Reads one residual data set's columns of the given series.
bool read_residuals(const std::string& resid, const std::vector<std::string>& names,
                    std::vector<std::vector<double>>* out) {
  std::string lib, mem;
  if (!split_data_name(resid, &lib, &mem)) return false;
  XOOPENREQ req = open_request(lib, mem, "        ", kXoModeInput);
  XODS* h = nullptr;
  if (xoopen(&h, &req) != 0 || !h) return false;
  MemberRows rows;
  int rc = read_member_rows(h, &rows);
  (void)xoclose(h, 0);  // only read: nothing to keep
  if (rc) return false;
  for (const auto& n : names) {
    // A missing column fails the whole read, and out may already hold the columns before it.
    int at = column_index(rows, n);
    if (at < 0) return false;
    std::vector<double> col;
    for (std::int64_t t = 0; t < rows.count; ++t) {
      double v;
      std::memcpy(&v, rows.row(t) + rows.columns[static_cast<std::size_t>(at)].offset, 8);
      col.push_back(v);
    }
    // Columns are appended, so calls made model by model build one collection in the order of the
    // error series.
    out->push_back(std::move(col));
  }
  return true;
}

// COVDATA: _NAME_ and one numeric column per series; every series needs its row and column.
bool covariance_from_data(XODS* h, const std::vector<std::string>& series,
                          std::vector<double>* cov) {
  MemberRows rows;
  if (read_member_rows(h, &rows)) return false;
  int name_at = column_index(rows, "_NAME_");
  if (name_at < 0 || rows.columns[static_cast<std::size_t>(name_at)].type != kXoCharacter) {
    xpmlog(kMessageSet, 372, "_NAME_");
    return false;
  }
  std::size_t n = series.size();
  cov->assign(n * n, 0.0);
  std::vector<bool> seen(n, false);
  const data::Column& nc = rows.columns[static_cast<std::size_t>(name_at)];
  for (std::int64_t t = 0; t < rows.count; ++t) {
    std::string name(reinterpret_cast<const char*>(rows.row(t) + nc.offset),
                     static_cast<std::size_t>(nc.length));
    // Cuts the trailing blanks. For an entirely blank name the search gives npos, and npos + 1
    // wraps to 0, which leaves an empty name.
    name = upper(name.substr(0, name.find_last_not_of(' ') + 1));
    auto it = std::find(series.begin(), series.end(), name);
    // A row for a name outside the series is an error, not something to skip.
    if (it == series.end()) {
      xpmlog(kMessageSet, 372, name.c_str());
      return false;
    }
    std::size_t i = static_cast<std::size_t>(it - series.begin());
    // Marks the row as present for the check below. If a name occurs twice, the later row
    // overwrites the earlier one.
    seen[i] = true;
    for (std::size_t j = 0; j < n; ++j) {
      int at = column_index(rows, series[j]);
      if (at < 0) {
        xpmlog(kMessageSet, 372, series[j].c_str());
        return false;
      }
      // Copied as bytes because a value inside a packed row need not be aligned for a double.
      std::memcpy(&(*cov)[i * n + j], rows.row(t) + rows.columns[static_cast<std::size_t>(at)].offset, 8);
    }
  }
  for (std::size_t i = 0; i < n; ++i)
    if (!seen[i]) {
      xpmlog(kMessageSet, 372, series[i].c_str());
      return false;
    }
  return true;
}

// Writing this data set is optional, and a failure is only logged: modmung carries on with the
// covariance it has.
void write_modcov(const char* modcov, const std::vector<std::string>& series,
                  const std::vector<double>& cov) {
  if (!modcov || !*modcov) return;
  std::string s = upper(modcov), lib, mem;
  if (!split_data_name(s, &lib, &mem)) {
    xpmlog(kMessageSet, 326, s.c_str());
    return;
  }
  MemberRows d;
  data::Column name;
  name.name = "_NAME_";
  name.type = kXoCharacter;
  name.length = 32;
  d.columns.push_back(name);
  for (const auto& n : series) {
    data::Column c;
    c.name = n;
    d.columns.push_back(c);
  }
  // The offsets and the row length depend on the full column list, so this comes after the last
  // column is added and before the rows are allocated.
  d.row_length = data::layout_columns(&d.columns);
  std::size_t n = series.size();
  d.count = static_cast<std::int64_t>(n);
  // Filling with blanks pads names shorter than 32 characters; the numeric cells are then
  // overwritten in full.
  d.rows.assign(n * static_cast<std::size_t>(d.row_length), ' ');
  for (std::size_t i = 0; i < n; ++i) {
    std::memcpy(d.row(static_cast<std::int64_t>(i)), series[i].data(), std::min<std::size_t>(32, series[i].size()));
    for (std::size_t j = 0; j < n; ++j)
      std::memcpy(d.row(static_cast<std::int64_t>(i)) + d.columns[j + 1].offset, &cov[i * n + j], 8);
  }
  if (write_member_rows(lib, mem, d, false)) xpmlog(kMessageSet, 326, s.c_str());
}

}  // namespace
}  // namespace qor::platform::models

namespace qor {

using platform::models::kMessageSet;
using platform::models::Workspace;
namespace models = platform::models;

// Has to come before the other services. It clears the record along with its pointer to any
// earlier workspace, so modend must run before the same record is initialized again.
int modinit(MODWS* ws) {
  if (!ws) return 1;
  std::memset(ws, 0, sizeof *ws);
  ws->impl = new Workspace;
  return 0;
}

void* modmemp(QORPOOL* pool, long bytes) {
  if (!pool || bytes <= 0) return nullptr;
  return pool->allocate(pool, static_cast<std::size_t>(bytes), kPoolCleared);
}

// Returns cleared storage that belongs to the workspace and lasts until modend; single blocks
// cannot be given back. Later requests do not move earlier blocks.
void* modmem(MODWS* ws, long bytes) {
  Workspace* w = models::state(ws);
  if (!w || bytes <= 0) return nullptr;
  w->memory.push_back(std::make_unique<char[]>(static_cast<std::size_t>(bytes)));
  std::memset(w->memory.back().get(), 0, static_cast<std::size_t>(bytes));
  return w->memory.back().get();
}

// Reads the named models, chooses and factors the error covariance, and fills the block records.
// The order of the names and of their equations fixes the order of the error series, which the
// covariance, the factor and the errors array all follow. Problems with the input data are logged,
// set ws->error and return null. Call it once per workspace: models are appended to w->models,
// while the local lists indexed beside them start empty.
MODENGINE* modmung(const char* const* names, int* count, const char*, const char*, XODS* covdata,
                   const char* modcov, QORPOOL* pool, void*, int error_setting, double lambda,
                   MODWS* ws) {
  Workspace* w = models::state(ws);
  // Unusable arguments return null without a message and without setting ws->error.
  if (!w || !names || !count || *count <= 0 || !pool) return nullptr;
  std::vector<std::string> series;
  std::vector<double> sigma_blocks;  // block-diagonal Sigma of the fits, n x n at the end
  std::vector<std::vector<double>> model_sigma;
  std::vector<std::string> resid_sets;
  std::vector<std::vector<std::string>> resid_names;
  for (int mi = 0; mi < *count; ++mi) {
    std::string text = names[mi] ? names[mi] : "";
    models::EntryName name;
    if (!models::parse_entry_name(text, "MODPARMS", &name)) {
      xpmlog(kMessageSet, 331, text.c_str());
      ws->error = 1;
      return nullptr;
    }
    std::unique_ptr<SLPOOL, void (*)(SLPOOL*)> lp(slpool_new(4), slpool_free);
    SLIST* list = nullptr;
    if (!lp || !slnewl(lp.get(), 0, &list) || !models::read_parms_member(name, list)) {
      xpmlog(kMessageSet, 330, name.full().c_str());
      ws->error = 1;
      return nullptr;
    }
    models::FittedModel fit;
    // Code 300, which moddprn accepts as a normal end, stops the call here like any other problem.
    if (int problem = models::read_results(list, &fit)) {
      if (problem == 301)
        xpmlog(kMessageSet, 301, name.full().c_str(), 0, models::kResultsVersion);
      else
        xpmlog(kMessageSet, problem, name.full().c_str());
      ws->error = 1;
      return nullptr;
    }
    int id = 0;
    slitml(list, 1, &id);
    SLIST* modspec = slistp(nullptr, id);
    models::EntryName program;
    std::vector<models::Equation> eqs;
    int failed = 0;
    models::SyntaxError err;
    std::string file = models::text_item(modspec, "MODELFILE");
    if (!models::parse_entry_name(file, "MODEL", &program) ||
        !models::read_model_equations(program, &eqs, &failed, &err)) {
      xpmlog(kMessageSet, 305, file.c_str());
      ws->error = 1;
      return nullptr;
    }
    std::vector<std::string> parm_names;
    for (const auto& p : fit.parms) parm_names.push_back(p.parameter);
    std::vector<MODPARM> parms(parm_names.size());
    for (std::size_t j = 0; j < parms.size(); ++j) {
      std::memset(&parms[j], 0, sizeof(MODPARM));
      std::strncpy(parms[j].name, parm_names[j].c_str(), 32);
      // Both start at the estimate, but solve_period reads only value, so changing value alters
      // the simulation and leaves the estimate intact.
      parms[j].estimate = parms[j].value = fit.parms[j].estimate;
    }
    // The parameters' covariance, block diagonal over the model's equations.
    std::size_t k = parms.size();
    // Packed lower triangle: entry (i, j) with j <= i is at i(i+1)/2 + j. For equations with 2 and
    // 1 parameters there are 6 entries; the second equation's variance goes to index 5, and
    // indexes 3 and 4, its covariances with the first equation, stay 0. This relies on fit.parms
    // listing the parameters equation by equation.
    std::vector<double> pcov(k * (k + 1) / 2, 0.0);
    std::size_t offset = 0;
    for (const auto& e : fit.equations) {
      for (std::size_t a = 0, at = 0; a < e.names.size(); ++a)
        for (std::size_t b = 0; b <= a; ++b, ++at) {
          std::size_t i = offset + a, j = offset + b;
          pcov[i * (i + 1) / 2 + j] = e.cov[at];
        }
      offset += e.names.size();
    }
    std::vector<models::ModelEquation> model;
    std::vector<std::string> stochastic;
    for (auto& e : eqs) {
      models::ModelEquation me;
      me.eq = std::move(e);
      me.var = models::add_var(*w, me.eq.target, 1);
      std::vector<models::NameUse> used;
      models::names_used(*me.eq.rhs, &used);
      for (const auto& u : used) {
        auto p = std::find(parm_names.begin(), parm_names.end(), u.name);
        // Uses the same rule as evaluate: a lagged name is a variable even if it matches a
        // parameter. Both places must agree, or the lookup would meet a name without a variable.
        if (u.lag == 0 && p != parm_names.end()) {
          me.parms.push_back(u.name);
          me.parm_at.push_back(static_cast<int>(p - parm_names.begin()));
          continue;
        }
        int v = models::add_var(*w, u.name, 2);
        // The deepest lag over all models decides the length of the variable's ring.
        w->max_lag[static_cast<std::size_t>(v)] = std::max(w->max_lag[static_cast<std::size_t>(v)], u.lag);
      }
      // An equation with a fit takes the next error position. One without a fit is an identity,
      // keeps error = -1 and receives no error when solved.
      bool fitted = std::any_of(fit.equations.begin(), fit.equations.end(),
                                [&](const models::EquationFit& f) { return f.equation == me.eq.target; });
      if (fitted) {
        me.error = static_cast<int>(series.size());
        series.push_back(me.eq.target);
        stochastic.push_back(me.eq.target);
      }
      model.push_back(std::move(me));
    }
    w->models.push_back(std::move(model));
    w->parms.push_back(std::move(parms));
    w->parm_cov.push_back(std::move(pcov));
    model_sigma.push_back(fit.sigma);
    resid_sets.push_back(models::text_item(
        models::sublist(models::sublist(modspec, "ESTIMATES"), "DATA_OPTIONS"), "RESID_DATA"));
    resid_names.push_back(stochastic);
  }
  // The error covariance of the n series.
  std::size_t n = series.size();
  std::vector<double> cov(n * n, 0.0);
  // A covariance data set comes first, then lambda if it lies strictly between 0 and 1, and
  // otherwise the fits' Sigma. With lambda = 1 and no data set, Sigma is used.
  if (covdata) {
    if (!models::covariance_from_data(covdata, series, &cov)) {
      ws->error = 1;
      return nullptr;
    }
  } else if (lambda > 0 && lambda < 1) {
    std::vector<std::vector<double>> e;
    for (std::size_t mi = 0; mi < resid_sets.size(); ++mi)
      if (!models::read_residuals(resid_sets[mi], resid_names[mi], &e)) {
        xpmlog(kMessageSet, 373, resid_sets[mi].c_str());
        ws->error = 1;
        return nullptr;
      }
    // The shortest series sets T, and the others are aligned at their ends. With lengths 10 and 8,
    // T is 8, and t = 1 reads index 2 of the first and index 0 of the second.
    std::size_t T = e.empty() ? 0 : e[0].size();
    for (const auto& c : e) T = std::min(T, c.size());
    // The last T rows of each series, weighted lambda^(T - t) for t = 1 ... T.
    double sw = 0;
    for (std::size_t t = 1; t <= T; ++t) {
      // The latest row has weight 1. With lambda = 0.5 and T = 3 the weights are 0.25, 0.5 and 1,
      // and the sums are divided by 1.75.
      double wt = std::pow(lambda, static_cast<double>(T - t));
      sw += wt;
      for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j)
          cov[i * n + j] += wt * e[i][e[i].size() - T + t - 1] * e[j][e[j].size() - T + t - 1];
    }
    // Without any rows the weight sum is 0, and the covariances become missing instead of being
    // divided by zero.
    for (double& c : cov) c = sw > 0 ? c / sw : missing_value();
  } else {
    std::size_t base = 0;
    for (std::size_t mi = 0; mi < model_sigma.size(); ++mi) {
      // Each model's packed Sigma is spread over both halves of its own diagonal block, and
      // covariances between models stay 0. The order of Sigma has to match the order in which the
      // fitted equations were added to series.
      std::size_t q = resid_names[mi].size();
      for (std::size_t a = 0, at = 0; a < q; ++a)
        for (std::size_t b = 0; b <= a; ++b, ++at)
          cov[(base + a) * n + base + b] = cov[(base + b) * n + base + a] = model_sigma[mi][at];
      base += q;
    }
  }
  models::write_modcov(modcov, series, cov);
  // Residuals for the empirical distributions.
  bool empirical = error_setting >= 2;
  std::vector<std::vector<double>> resid;
  if (empirical) {
    for (std::size_t mi = 0; mi < resid_sets.size(); ++mi)
      if (!models::read_residuals(resid_sets[mi], resid_names[mi], &resid)) {
        xpmlog(kMessageSet, 373, resid_sets[mi].c_str());
        ws->error = 1;
        return nullptr;
      }
    for (std::size_t i = 0; i < n; ++i) {
      auto& r = resid[i];
      // Each series is filtered separately, so their lengths may differ afterwards; every
      // distribution therefore carries its own count.
      r.erase(std::remove_if(r.begin(), r.end(), [](double v) { return !std::isfinite(v); }), r.end());
      if (static_cast<int>(r.size()) < error_setting) {
        xpmlog(kMessageSet, 374, series[i].c_str(), static_cast<int>(r.size()), error_setting);
        ws->error = 1;
        return nullptr;
      }
    }
  }
  // The engine and the factor: zero diagonal where a series has no variance left.
  auto* engine = static_cast<MODENGINE*>(modmemp(pool, sizeof(MODENGINE)));
  // The engine and its two arrays come from the caller's pool, so modend does not release them.
  if (!engine) return nullptr;
  engine->workspace = ws;
  engine->pool = pool;
  engine->n = static_cast<int>(n);
  // At least one element is requested because modmemp returns null for a size of 0, which would
  // look like a failed allocation when there are no error series.
  engine->scatter = static_cast<double*>(modmemp(pool, static_cast<long>(8 * std::max<std::size_t>(n, 1))));
  engine->factor = static_cast<double*>(modmemp(pool, static_cast<long>(8 * std::max<std::size_t>(n * (n + 1) / 2, 1))));
  if (!engine->scatter || !engine->factor) return nullptr;
  double largest = 0;
  for (std::size_t i = 0; i < n; ++i) largest = std::max(largest, std::fabs(cov[i * n + i]));
  // The threshold follows the largest variance, so the test does not depend on the units of the
  // data: a largest variance of 4 gives 4e-12.
  double tol = 1e-12 * largest;
  // Only the lower triangle is copied, so values above the diagonal of a covariance data set do
  // not affect the factor.
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j <= i; ++j) engine->factor[i * (i + 1) / 2 + j] = cov[i * n + j];
  engine->m = 0;
  for (std::size_t i = 0; i < n; ++i) {
    // Rows are factored in place from the top, since each one builds on the rows above it. m
    // counts the rows whose result exceeds tol; the others, including one with a NaN result, are
    // set to zero.
    double r = zchol(static_cast<int>(i), engine->factor, tol);
    if (r > tol) {
      ++engine->m;
    } else {
      for (std::size_t j = 0; j <= i; ++j) engine->factor[i * (i + 1) / 2 + j] = 0;
    }
  }
  // Blocks: one per model; r = q (no loading matrix).
  w->errors.assign(std::max<std::size_t>(n, 1), 0.0);
  // One list per model is created before the loop, so the outer vector does not move while the
  // blocks take pointers into it.
  w->dists.assign(w->models.size(), {});
  w->error_dists.clear();
  w->residuals = std::move(resid);
  std::size_t base = 0;
  for (std::size_t mi = 0; mi < w->models.size(); ++mi) {
    MODBLOCK b{};
    b.q = b.r = static_cast<int>(resid_names[mi].size());
    b.k = static_cast<int>(w->parms[mi].size());
    b.parms = w->parms[mi].data();
    b.parm_cov = w->parm_cov[mi].empty() ? nullptr : w->parm_cov[mi].data();
    if (empirical) {
      for (int i = 0; i < b.q; ++i) {
        MODDIST d{};
        d.cdf = models::empirical_cdf;
        d.inverse = models::empirical_inverse;
        // The standard deviation from the diagonal element of this series. With n = 5, base = 2
        // and i = 1 the index is 3 * 5 + 3 = 18.
        d.scale = std::sqrt(cov[(base + i) * n + base + i]);
        d.count = static_cast<int>(w->residuals[base + static_cast<std::size_t>(i)].size());
        // Points into the workspace's residuals without copying them. They are still unsorted
        // here; simnsu sorts them through modcdfr.
        d.sorted = w->residuals[base + static_cast<std::size_t>(i)].data();
        w->dists[mi].push_back(d);
      }
      // Taken only after the last push_back, because growth would move the records and leave this
      // pointer and those in error_dists dangling.
      b.dist = w->dists[mi].data();
      w->error_dists.resize(base + static_cast<std::size_t>(b.q), nullptr);
      for (int i = 0; i < b.q; ++i) w->error_dists[base + static_cast<std::size_t>(i)] = &b.dist[i];
    }
    base += static_cast<std::size_t>(b.q);
    w->blocks.push_back(b);
  }
  // The record now refers to workspace storage, which stays valid until modend. Its variables are
  // not published until modlist runs.
  ws->nblocks = static_cast<int>(w->blocks.size());
  ws->blocks = w->blocks.data();
  ws->nequations = static_cast<int>(n);
  ws->errors = w->errors.data();
  ws->nparms = 0;
  for (const auto& p : w->parms) ws->nparms += static_cast<int>(p.size());
  return engine;
}

// Copies the variable records into one contiguous array for the caller and sorts them into the
// dependent and exogenous lists. Call it after modmung and before simnsu. Another call rebuilds
// the array from the originals, so cells the caller has rebound go back to their own storage.
int modlist(MODWS* ws) {
  Workspace* w = models::state(ws);
  if (!w) return 1;
  w->var_array.clear();
  for (const auto& v : w->vars) w->var_array.push_back(*v);
  // The caller reads and rebinds the cells through ws->vars; each record's own storage moves
  // with it.
  for (std::size_t i = 0; i < w->var_array.size(); ++i) {
    MODVAR& v = w->var_array[i];
    // The copied pointer still refers to the original record's storage, so it is moved to the
    // copy. A cell bound elsewhere is left as it is.
    if (v.cell == &w->vars[i]->own) v.cell = &v.own;
  }
  ws->nvars = static_cast<int>(w->var_array.size());
  ws->vars = w->var_array.data();
  for (std::size_t i = 0; i < w->var_array.size(); ++i) w->var_array[i].lag = w->max_lag[i];
  w->lists.assign(2, CMPLIST{});
  ws->dependent = &w->lists[0];
  ws->exogenous = &w->lists[1];
  // Role 1 goes to the dependent list and every other role to the exogenous list. The lists keep
  // addresses inside var_array, so they are valid only until that array is rebuilt.
  for (int i = 0; i < ws->nvars; ++i)
    if (cmplst(ws, ws->vars[i].role == 1 ? ws->dependent : ws->exogenous, &ws->vars[i]) != 0)
      return 1;
  return 0;
}

// Starts a simulation with an empty history: every ring gets its variable's deepest lag as length
// and is filled with missing values. It also sorts the residuals, which the empirical
// distributions need before the first solve. The variables must have been listed by modlist.
int simnsu(MODWS* ws) {
  Workspace* w = models::state(ws);
  if (!w || !ws->vars) {
    if (ws) ws->error = 1;
    return 1;
  }
  w->rings.assign(w->var_array.size(), {});
  for (std::size_t i = 0; i < w->var_array.size(); ++i)
    w->rings[i].assign(static_cast<std::size_t>(w->max_lag[i]), missing_value());
  for (auto& d : w->dists)
    for (auto& r : d) modcdfr(ws, &r);
  return 0;
}

// Sorts the shared residual array in place; both empirical functions rely on that order.
int modcdfr(MODWS*, MODDIST* d) {
  if (d && d->sorted) std::sort(d->sorted, d->sorted + d->count);
  return 0;
}

// Resets the error flag and the update count only; the lag rings keep their values.
int modruni(MODWS* ws) {
  if (!ws) return 1;
  ws->error = 0;
  ws->update_count = 0;
  return 0;
}

int modlagu(MODWS* ws) {
  Workspace* w = models::state(ws);
  if (!w) return 1;
  for (std::size_t i = 0; i < w->rings.size(); ++i) {
    auto& r = w->rings[i];
    // A variable that is not lagged has no ring, and both the rotation and r[0] need at least one
    // element.
    if (r.empty()) continue;
    // The rotation brings the oldest value to the front, where the current one replaces it. With
    // current value 6, {5, 4, 3} becomes {3, 5, 4} and then {6, 5, 4}.
    std::rotate(r.rbegin(), r.rbegin() + 1, r.rend());
    r[0] = *w->var_array[i].cell;
  }
  return 0;
}

// Copies all rings and returns a number to restore them by. Numbers start at 1, so 0 can report
// failure.
long modlgsv(MODWS* ws) {
  Workspace* w = models::state(ws);
  if (!w) return 0;
  long id = w->next_snapshot++;
  w->snapshots[id] = w->rings;
  return id;
}

// Restoring copies the snapshot and keeps it, so a number can be used repeatedly. An unknown
// number returns 1 and leaves the rings alone.
int modlgrs(MODWS* ws, long snapshot) {
  Workspace* w = models::state(ws);
  if (!w) return 1;
  auto it = w->snapshots.find(snapshot);
  if (it == w->snapshots.end()) return 1;
  w->rings = it->second;
  return 0;
}

namespace {

// The error an equation adds: the drawn (normal) error, or with an empirical error model the
// residuals' quantile at its normal probability Phi(e / s), so that the errors keep the draws'
// correlation and take the residuals' distribution. An error of exactly 0 (a period without
// draws) stays 0.
double equation_error(const Workspace& w, std::size_t at) {
  const double e = w.errors[at];
  const MODDIST* d = at < w.error_dists.size() ? w.error_dists[at] : nullptr;
  // These cases return the error as drawn. The negated comparison also covers a NaN scale.
  if (!d || !d->inverse || e == 0 || !(d->scale > 0) || !std::isfinite(e)) return e;
  return d->inverse(zprbnrm(e / d->scale), d);
}

// Computes every equation of the period from the cells, the lag rings and the errors, in
// model order; the lags are not stepped. 1 when the workspace is not ready.
int solve_period(MODWS* ws, bool keep_data) {
  Workspace* w = models::state(ws);
  // The rings must match the variable array, which holds only after simnsu. modsime empties them,
  // so solving is refused until they are set up again.
  if (!w || w->models.empty() || w->rings.size() != w->var_array.size()) {
    if (ws) ws->error = 1;
    return 1;
  }
  auto value = [&](const std::string& name, int lag) {
    int v = w->var_at.at(name);
    if (lag == 0) return *w->var_array[static_cast<std::size_t>(v)].cell;
    const auto& r = w->rings[static_cast<std::size_t>(v)];
    return lag <= static_cast<int>(r.size()) ? r[static_cast<std::size_t>(lag - 1)] : missing_value();
  };
  for (std::size_t mi = 0; mi < w->models.size(); ++mi)
    for (const auto& e : w->models[mi]) {
      // A reference to the cell, so equations later in the order read the value just computed for
      // this period, while earlier ones saw what was there before.
      double& target = *w->var_array[static_cast<std::size_t>(e.var)].cell;
      // In this mode a target that already has a value keeps it, and only missing targets are
      // computed.
      if (keep_data && !is_missing(target)) continue;
      models::Linear l = models::evaluate(*e.eq.rhs, e.parms, value);
      double y = l.base;
      // Coefficients follow the equation's own parameter list, and parm_at leads to the model's
      // array: with parm_at {2, 0}, coef[0] multiplies parameter 2. Skipping zero coefficients
      // keeps a non-finite parameter value from turning the sum into NaN when it has no effect.
      for (std::size_t j = 0; j < l.coef.size(); ++j)
        if (l.coef[j] != 0)
          y += l.coef[j] * w->parms[mi][static_cast<std::size_t>(e.parm_at[j])].value;
      if (e.error >= 0) y += equation_error(*w, static_cast<std::size_t>(e.error));
      // The target becomes missing and its name is kept for modperr, but the period goes on, so
      // later equations may read the missing value.
      if (!std::isfinite(y)) {
        w->problems.push_back(e.eq.target);
        y = missing_value();
      }
      target = y;
    }
  return 0;
}

}  // namespace

// Computes the period, overwriting existing target values, and then steps the lags. If solving
// fails, the rings stay where they were.
int modsolv(MODWS* ws, int) {
  if (solve_period(ws, false) != 0) return 1;
  return modlagu(ws);
}

int modul(MODWS* ws) { return ws ? 0 : 1; }

// Logs each recorded failure and empties the list, so a problem is reported once. A target that
// failed in several periods appears once for each.
int modperr(MODWS* ws) {
  Workspace* w = models::state(ws);
  if (!w) return 1;
  for (const auto& p : w->problems) xpmlog(kMessageSet, 375, p.c_str());
  w->problems.clear();
  return 0;
}

int modpobs(MODWS* ws) {
  if (!ws || !ws->vars) return 1;
  for (int i = 0; i < ws->nvars; ++i) xpmlog(kMessageSet, 376, ws->vars[i].name, *ws->vars[i].cell);
  return 0;
}

int modpxrc(MODWS* ws, int code) {
  if (!ws) return 1;
  if (code != 0) xpmlog(kMessageSet, 377, code);
  return 0;
}

// Ends the simulation but keeps the models and variables, so simnsu can start another. Snapshot
// numbers continue from where they were, so an old one does not match a new snapshot.
int modsime(MODWS* ws) {
  Workspace* w = models::state(ws);
  if (!w) return 1;
  w->rings.clear();
  w->snapshots.clear();
  return 0;
}

// Frees the workspace with its variables, blocks and modmem storage. The record's pointers are
// cleared because their targets are gone.
int modend(MODWS* ws) {
  Workspace* w = models::state(ws);
  if (!w) return 1;
  delete w;
  ws->impl = nullptr;
  ws->vars = nullptr;
  ws->blocks = nullptr;
  ws->errors = nullptr;
  ws->nvars = ws->nblocks = ws->nequations = 0;
  ws->dependent = ws->exogenous = nullptr;
  return 0;
}

// ---- the compiler services of the workspace program ----
// The fitted models of a workspace are its program: these are the compile-session services a
// simulation bridge calls on it, over the same variables, equations and lag rings.


int cmpchck(MODWS* ws) {
  Workspace* w = models::state(ws);
  const char* why = !w                   ? "no models are read"
                    : w->models.empty()  ? "no models are read"
                    : !ws->vars          ? "its variables are not listed"
                                         : nullptr;
  // The cells are checked only when nothing else is wrong, as the loop needs a listed variable
  // array. The first reason found is the one logged.
  if (w && !why)
    for (int i = 0; i < ws->nvars && !why; ++i)
      if (!ws->vars[i].cell) why = "a variable has no storage";
  if (!why) return 0;
  xpmlog(kMessageSet, 385, why);
  if (ws) ws->error = 1;
  return 1;
}

// Solves without stepping the lags, unlike modsolv; the caller does that with cmpexlg. With
// history set, targets that already have data are kept.
int cmprun(MODWS* ws) { return solve_period(ws, ws && ws->history); }

int cmpexlg(MODWS* ws) { return modlagu(ws); }

// Does the same step as cmpexlg, so calling both in one period would shift the rings twice.
int cmpexl1(MODWS* ws) { return modlagu(ws); }

long cmplgsv(int, MODWS* ws) { return modlgsv(ws); }

int cmplgrs(long snapshot, MODWS* ws) { return modlgrs(ws, snapshot); }

// Tells whether any equation reads the variable at position var of the listed array. A nonzero
// through_lag counts only lagged uses, while 0 counts both kinds. A position out of range also
// gives 0.
int cmpcdep(MODWS* ws, int var, int through_lag) {
  Workspace* w = models::state(ws);
  if (!w || var < 0 || var >= static_cast<int>(w->var_array.size())) return 0;
  const std::string name = w->var_array[static_cast<std::size_t>(var)].name;
  for (const auto& m : w->models)
    for (const auto& e : m) {
      std::vector<models::NameUse> uses;
      models::names_used(*e.eq.rhs, &uses);
      for (const auto& u : uses)
        if (u.name == name && (!through_lag || u.lag > 0)) return 1;
    }
  return 0;
}

int cmppprg(MODWS* ws) {
  Workspace* w = models::state(ws);
  if (!w) return 1;
  xpmlog(kMessageSet, 380);
  for (const auto& m : w->models)
    for (const auto& e : m) xpmlog(kMessageSet, 381, e.eq.text.c_str());
  return 0;
}

int cmppdep(MODWS* ws) {
  Workspace* w = models::state(ws);
  if (!w) return 1;
  for (const auto& m : w->models)
    for (const auto& e : m) {
      std::vector<models::NameUse> uses;
      models::names_used(*e.eq.rhs, &uses);
      std::string list;
      for (const auto& u : uses) {
        if (std::find(e.parms.begin(), e.parms.end(), u.name) != e.parms.end()) continue;
        if (!list.empty()) list += ' ';
        // A use with lag 2 of X is written as LAG2(X), and one without a lag as the plain name.
        list += u.lag ? "LAG" + std::to_string(u.lag) + "(" + u.name + ")" : u.name;
      }
      xpmlog(kMessageSet, 382, e.eq.target.c_str(), list.c_str());
    }
  return 0;
}

int cmppsts(MODWS* ws) {
  Workspace* w = models::state(ws);
  if (!w) return 1;
  int equations = 0, parms = 0, lagged = 0;
  for (const auto& m : w->models) equations += static_cast<int>(m.size());
  for (const auto& p : w->parms) parms += static_cast<int>(p.size());
  // Adds up the deepest lags, which is the number of past values the rings hold: depths 2, 0 and 1
  // give 3.
  for (int l : w->max_lag) lagged += l;
  xpmlog(kMessageSet, 383, static_cast<int>(w->vars.size()), equations, parms, lagged);
  return 0;
}

int cmppsbt(MODWS* ws) {
  Workspace* w = models::state(ws);
  if (!w) return 1;
  for (std::size_t i = 0; i < w->models.size(); ++i) {
    int stochastic = 0;
    // The comparison adds 1 for an equation with an error position and 0 for an identity.
    for (const auto& e : w->models[i]) stochastic += e.error >= 0;
    xpmlog(kMessageSet, 384, static_cast<int>(i + 1), static_cast<int>(w->models[i].size()),
           stochastic, static_cast<int>(w->parms[i].size()));
  }
  return 0;
}

// ---- lists of the program's variables ----

int cmplsta(MODWS* ws, CMPLIST* list, int capacity) {
  if (!list) return 1;
  *list = CMPLIST{};
  if (capacity <= 0) return 0;
  // The array belongs to the workspace, so a list needs no release of its own and must not be used
  // after modend.
  list->items = static_cast<MODVAR**>(modmem(ws, static_cast<long>(sizeof(MODVAR*)) * capacity));
  if (!list->items) return 1;
  list->capacity = capacity;
  return 0;
}

int cmplst(MODWS* ws, CMPLIST* list, MODVAR* var) {
  if (!list || !var) return 1;
  // A full list moves to an array of twice the size, at least 8: capacity goes from 0 to 8 and
  // then to 16. The old array remains in workspace memory until modend.
  if (list->count == list->capacity) {
    int capacity = std::max(8, 2 * list->capacity);
    auto* items = static_cast<MODVAR**>(modmem(ws, static_cast<long>(sizeof(MODVAR*)) * capacity));
    if (!items) return 1;
    if (list->count) std::memcpy(items, list->items, sizeof(MODVAR*) * static_cast<std::size_t>(list->count));
    list->items = items;
    list->capacity = capacity;
  }
  list->items[list->count++] = var;
  return 0;
}

// Adds the variable only if it is not yet in the list. Records are compared by address, so two
// records with the same name count as different.
int cmplstx(MODWS* ws, CMPLIST* list, MODVAR* var) {
  if (!list || !var) return 1;
  for (int i = 0; i < list->count; ++i)
    if (list->items[i] == var) return 0;
  return cmplst(ws, list, var);
}

// Replaces the contents of to with the same variable pointers; the records are not copied. The two
// lists must be different objects, since cmplsta empties to before the items are read.
int cmplstc(MODWS* ws, CMPLIST* to, const CMPLIST* from) {
  if (!to || !from || cmplsta(ws, to, from->count) != 0) return 1;
  for (int i = 0; i < from->count; ++i) to->items[i] = from->items[i];
  to->count = from->count;
  return 0;
}

// Removes in place and keeps the order of the rest. The write position never passes the read
// position, so no unread item is lost: A, B, C without B becomes A, C with count 2. The capacity
// is unchanged.
int cmplstd(CMPLIST* list, const CMPLIST* remove) {
  if (!list || !remove) return 1;
  int kept = 0;
  for (int i = 0; i < list->count; ++i) {
    bool drop = false;
    for (int j = 0; j < remove->count && !drop; ++j) drop = remove->items[j] == list->items[i];
    if (!drop) list->items[kept++] = list->items[i];
  }
  list->count = kept;
  return 0;
}

}  // namespace qor

// modfsl: fits a model described by its MODPARMS list. Ordinary (or weighted) least
// squares per stochastic equation over the observations every fitted equation can use; linear
// restrictions within an equation by restricted least squares; Wald tests and linear estimates
// over the joint covariance of all parameters; simple bounds checked (never clipped). The
// results go to MODSPEC.RESULTS; residuals and predictions to data sets.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>

#include "host/dataset.h"
#include "host/log.h"
#include "host/missing.h"
#include "host/model_services.h"
#include "host/compiler.h"
#include "platform/compsession/vector139_state.h"
#include "platform/lists/list_store.h"
#include "platform/models/model_entry.h"
#include "platform/models/model_fit.h"
#include "platform/models/model_language.h"
#include "platform/program/member_rows.h"

namespace qor::platform::models {
namespace {

// Reports a failure: the numbered message to the log and its text into the message line.
class Reporter {
 public:
  explicit Reporter(char* line) : line_(line) {}
  // Returns 1, so a step can end with return rep_.fail(...). The arguments are formatted twice,
  // for the log and for the line, so pointers passed in must stay valid until the call returns.
  template <typename... A>
  int fail(int number, A... args) {
    xpmlog(kMessageSet, number, args...);
    if (line_) {
      char fmt[512];
      // The caller's line is a fixed, blank-padded field without a terminator, so it is blanked
      // first and then only the text's own characters are copied, at most kModelMessageLine.
      std::memset(line_, ' ', kModelMessageLine);
      if (wkread(kMessageSet, number, fmt, sizeof fmt) >= 0) {
        char text[kModelMessageLine + 1];
        int n = xpsstr(text, sizeof text, fmt, args...);
        std::memcpy(line_, text, static_cast<std::size_t>(std::clamp(n, 0, kModelMessageLine)));
      }
    }
    return 1;
  }

 private:
  char* line_;
};

// One equation with its data and fit. Its vectors and matrices follow the order of its own parms,
// not the global order of parms_; fit_equations translates between the two.
struct FitEquation {
  Equation eq;
  std::vector<std::string> parms;
  bool fitted = false;
  // the fit
  Matrix x;  // rows of the sample (weighted)
  std::vector<double> y, b, resid, pred;  // y and resid weighted; pred unweighted
  // Multiplied by the equation's error variance, this gives the covariance of its estimates.
  Matrix m;  // (x'x)^-1, or its restricted form
  Matrix r;  // restriction rows
  std::vector<double> q;
  double df = 0, sse = 0, rsq = 0;
};

struct Statement {
  std::string kind, name, text;
};

// Returns the statements in list order, and none when the sublist is missing; items that are not
// lists are passed over.
std::vector<Statement> statements_of(SLIST* modspec, const char* kind) {
  std::vector<Statement> out;
  SLIST* l = sublist(modspec, kind);
  for (int i = 1; l && i <= slnitm(l); ++i) {
    int id = 0;
    if (slitml(l, i, &id) != 0) continue;
    SLIST* s = slistp(nullptr, id);
    out.push_back({kind, text_item(s, "NAME"), text_item(s, "TEXT")});
  }
  return out;
}

// Helpers that add result items to a list.
// An insertion into a list it holds cannot fail.
void put_number(SLIST* l, const char* name, double v) { (void)slinsd(l, v, name, -1, kSlAppend); }
void put_text(SLIST* l, const char* name, const std::string& v) {
  // An insertion into a list it holds cannot fail.
  (void)slinsc(l, v.data(), static_cast<int>(v.size()), name, -1, kSlAppend);
}
SLIST* put_row(SLIST* table) {
  SLIST* row = nullptr;
  int id = slnewl(table->pool, 0, &row);
  // An insertion into a list it holds cannot fail.
  if (id) (void)slinsl(table, id, "", 0, kSlAppend);
  return row;
}

// Names and columns correspond by position, and the first column sets the row count, so the others
// must be at least as long. Values are copied as raw 8-byte doubles at the offsets that
// layout_columns assigned.
int write_rows(const std::string& lib, const std::string& mem,
               const std::vector<std::string>& names,
               const std::vector<std::vector<double>>& cols) {
  MemberRows d;
  for (const auto& n : names) {
    data::Column c;
    c.name = n;
    d.columns.push_back(c);
  }
  d.row_length = data::layout_columns(&d.columns);
  d.count = cols.empty() ? 0 : static_cast<std::int64_t>(cols[0].size());
  d.rows.resize(static_cast<std::size_t>(d.count) * d.row_length);
  for (std::int64_t t = 0; t < d.count; ++t)
    for (std::size_t j = 0; j < cols.size(); ++j)
      std::memcpy(d.row(t) + d.columns[j].offset, &cols[j][static_cast<std::size_t>(t)], 8);
  return write_member_rows(lib, mem, d, true);
}

// Holds the state of one fit, which the steps fill in the order run calls them: each relies on
// members set by those before it. A step returns 0, or 1 after reporting through rep_. Build a new
// object for another fit, since the vectors are appended to and not cleared.
class Fit {
 public:
  // program: the source lines of the compiled model to fit (null: the MODELFILE member's).
  Fit(SLIST* list, char* line, const std::vector<std::string>* program)
      : list_(list), program_(program), rep_(line) {}
  int run();

 private:
  int read_model();
  int read_data();
  int build_sample();
  int fit_equations();
  int apply_statements();
  int store_results();
  int write_data_sets();

  SLIST* list_;
  const std::vector<std::string>* program_;
  Reporter rep_;
  SLIST* modspec_ = nullptr;
  EntryName model_;
  std::vector<FitEquation> eqs_;
  // The order of parms_ is the global order, used by cov_, beta_, df_of_ and the coefficient rows
  // of parsed statements.
  std::vector<std::string> parms_, endo_;
  std::string weight_, id_, data_lib_, data_mem_;
  MemberRows data_;
  std::vector<std::int64_t> sample_;  // observation indexes used
  std::vector<double> w_;             // their weights
  // Positions in eqs_. The rows of sigma_ count along this vector instead, so row 0 is
  // eqs_[fitted_[0]].
  std::vector<int> fitted_;           // indexes of the fitted equations
  Matrix sigma_;
  Matrix cov_;                        // joint covariance of all parameters (global order)
  std::vector<double> beta_;          // all estimates (global order)
  std::vector<double> df_of_;         // df of each parameter's equation
  // Runs parallel to the rows below: tests_[s] has its parsed form in test_rows_[s], and likewise
  // for the estimates.
  std::vector<Statement> tests_, estimates_;
  std::vector<LinearStatement> test_rows_, estimate_rows_;
};

// Reads the equations and the lists of names, then checks that each equation can be fitted by
// itself: linear in its parameters, sharing none with another equation, and using no current value
// of a target that is not yet determined.
int Fit::read_model() {
  int id = 0;
  if (!list_ || slityp(list_, 1) != kSlList || slitml(list_, 1, &id) != 0 ||
      !(modspec_ = slistp(nullptr, id)))
    return rep_.fail(303);
  std::string file = text_item(modspec_, "MODELFILE");
  if (!parse_entry_name(file, "MODEL", &model_)) return rep_.fail(304, file.c_str());
  std::vector<Equation> equations;
  int failed = 0;
  SyntaxError err;
  // Even when the program comes from the session, MODELFILE must be a valid name: messages and the
  // default residual data set use it.
  bool read = program_ ? parse_model_equations(*program_, &equations, &failed, &err)
                       : read_model_equations(model_, &equations, &failed, &err);
  if (!read)
    return failed ? rep_.fail(307, failed, err.column, err.what.c_str())
                  : rep_.fail(305, model_.full().c_str());
  // Instruments are refused, because the fit below is plain least squares.
  if (!item_names(sublist(modspec_, "INSTR")).empty()) return rep_.fail(306);
  parms_ = item_names(sublist(sublist(modspec_, "ESTIMATES"), "PARM"));
  endo_ = item_names(sublist(modspec_, "ENDO"));
  auto weights = item_names(sublist(modspec_, "WEIGHT"));
  auto ids = item_names(sublist(modspec_, "IDVARS"));
  // Further WEIGHT or IDVARS names are ignored; the first one counts.
  if (!weights.empty()) weight_ = weights[0];
  if (!ids.empty()) id_ = ids[0];
  for (auto& e : equations) {
    FitEquation f;
    f.eq = std::move(e);
    eqs_.push_back(std::move(f));
  }
  if (eqs_.empty()) return rep_.fail(308, model_.full().c_str());
  // Targets missing from ENDO are appended, since endo_ is the default list of variables for the
  // OUT= data set.
  for (const auto& f : eqs_)
    if (std::find(endo_.begin(), endo_.end(), f.eq.target) == endo_.end())
      endo_.push_back(f.eq.target);
  auto fiteqs = item_names(sublist(modspec_, "FITEQS"));
  // Maps a parameter to the first equation that uses it. A second equation with the same parameter
  // is refused, because separate fits would give it two estimates.
  std::map<std::string, std::string> owner;
  for (std::size_t i = 0; i < eqs_.size(); ++i) {
    FitEquation& f = eqs_[i];
    // Products or powers of parameters cannot be written as a base plus coefficients times
    // parameters, the form build_sample needs.
    if (parameter_degree(*f.eq.rhs, parms_) > 1) return rep_.fail(309, f.eq.target.c_str());
    std::vector<NameUse> used;
    names_used(*f.eq.rhs, &used);
    for (const auto& u : used) {
      // A lagged name is a data variable even if it is spelled like a parameter.
      bool parm = u.lag == 0 && std::find(parms_.begin(), parms_.end(), u.name) != parms_.end();
      if (parm) {
        auto [it, fresh] = owner.emplace(u.name, f.eq.target);
        if (!fresh && it->second != f.eq.target)
          return rep_.fail(310, u.name.c_str(), it->second.c_str(), f.eq.target.c_str());
        f.parms.push_back(u.name);
        continue;
      }
      if (u.lag != 0) continue;
      // Starts at the equation itself, so the equations must be in recursive order. With Y first
      // and Z second, Z may use Y, but Y using the current Z is refused; a lagged Z is allowed by
      // the test above.
      for (std::size_t j = i; j < eqs_.size(); ++j)
        if (eqs_[j].eq.target == u.name)
          return rep_.fail(311, f.eq.target.c_str(), u.name.c_str());
    }
    // An equation without parameters has nothing to estimate and stays unfitted even when FITEQS
    // names it. An empty FITEQS selects the rest.
    f.fitted = !f.parms.empty() &&
               (fiteqs.empty() ||
                std::find(fiteqs.begin(), fiteqs.end(), f.eq.target) != fiteqs.end());
    if (f.fitted) fitted_.push_back(static_cast<int>(i));
  }
  if (fitted_.empty()) return rep_.fail(312, model_.full().c_str());
  return 0;
}

// Loads the whole data set into data_, closes it, and then checks the variables that the fitted
// equations, the weight and the id need. Unfitted equations' variables are not required to exist.
int Fit::read_data() {
  SLIST* options = sublist(sublist(modspec_, "ESTIMATES"), "DATA_OPTIONS");
  std::string name = text_item(options, "DATA=");
  if (name.empty()) return rep_.fail(313);
  if (!split_data_name(name, &data_lib_, &data_mem_)) return rep_.fail(314, name.c_str());
  XOOPENREQ req = open_request(data_lib_, data_mem_, "        ", kXoModeInput);
  XODS* h = nullptr;
  if (xoopen(&h, &req) != 0 || !h) return rep_.fail(314, name.c_str());
  int rc = read_member_rows(h, &data_);
  (void)xoclose(h, 0);  // only read: nothing to keep
  if (rc) return rep_.fail(314, name.c_str());
  // Being numeric matters as much as existing, since the later steps copy 8 bytes of the row
  // straight into a double.
  auto need = [&](const std::string& v) {
    int at = column_index(data_, v);
    return at >= 0 && data_.columns[static_cast<std::size_t>(at)].type == kXoNumeric;
  };
  std::vector<std::string> vars;
  for (int i : fitted_) {
    const FitEquation& f = eqs_[static_cast<std::size_t>(i)];
    vars.push_back(f.eq.target);
    std::vector<NameUse> used;
    names_used(*f.eq.rhs, &used);
    for (const auto& u : used)
      if (u.lag != 0 || std::find(parms_.begin(), parms_.end(), u.name) == parms_.end())
        vars.push_back(u.name);
  }
  if (!weight_.empty()) vars.push_back(weight_);
  if (!id_.empty()) vars.push_back(id_);
  for (const auto& v : vars)
    if (!need(v)) return rep_.fail(315, v.c_str(), name.c_str());
  return 0;
}

// Chooses the observations and turns each fitted equation into a weighted regression: f.y holds
// the target less its parameter-free part, and f.x has one column for each parameter.
int Fit::build_sample() {
  std::map<std::string, int> at;
  for (std::size_t j = 0; j < data_.columns.size(); ++j) at[upper(data_.columns[j].name)] = static_cast<int>(j);
  auto value = [&](std::int64_t t, const std::string& n) {
    // A lag that reaches before the first row gives NaN, which drops the observation below: with a
    // lag of 2, rows 0 and 1 are lost. Lags count rows of the data set, including rows that are
    // themselves dropped.
    if (t < 0) return std::nan("");
    double v;
    // The lookup at[n] would silently insert column 0 for an unknown name, so it depends on
    // read_data having checked the names.
    std::memcpy(&v, data_.row(t) + data_.columns[static_cast<std::size_t>(at[n])].offset, 8);
    return v;
  };
  struct Row {
    double y;
    std::vector<double> x;
  };
  std::vector<std::vector<Row>> rows(eqs_.size());
  for (std::int64_t t = 0; t < data_.count; ++t) {
    double w = weight_.empty() ? 1.0 : value(t, weight_);
    // A missing, zero or negative weight leaves the observation out.
    bool ok = std::isfinite(w) && w > 0;
    std::vector<Row> here(eqs_.size());
    for (int i : fitted_) {
      if (!ok) break;
      FitEquation& f = eqs_[static_cast<std::size_t>(i)];
      Linear l = evaluate(*f.eq.rhs, f.parms,
                          [&](const std::string& n, int lag) { return value(t - lag, n); });
      l.coef.resize(f.parms.size(), 0.0);
      // The part without parameters moves to the left side. For Y = 3 + B*X with Y 10 and X 2, the
      // row is y = 7 and x = 2.
      Row r{value(t, f.eq.target) - l.base, l.coef};
      ok = std::isfinite(r.y) &&
           std::all_of(r.x.begin(), r.x.end(), [](double c) { return std::isfinite(c); });
      here[static_cast<std::size_t>(i)] = std::move(r);
    }
    // One unusable equation drops the observation for the others too. That keeps the residual
    // vectors equally long and aligned by observation, as the cross products in sigma_ require.
    if (!ok) continue;
    sample_.push_back(t);
    w_.push_back(w);
    for (int i : fitted_) rows[static_cast<std::size_t>(i)].push_back(std::move(here[static_cast<std::size_t>(i)]));
  }
  int n = static_cast<int>(sample_.size());
  std::size_t most = 0;
  for (int i : fitted_) most = std::max(most, eqs_[static_cast<std::size_t>(i)].parms.size());
  // Strictly more observations than parameters are needed, so that the largest equation keeps at
  // least one degree of freedom: 3 parameters take 4 observations.
  if (n <= static_cast<int>(most)) return rep_.fail(316, n, static_cast<int>(most));
  for (int i : fitted_) {
    FitEquation& f = eqs_[static_cast<std::size_t>(i)];
    int k = static_cast<int>(f.parms.size());
    f.x = Matrix(n, k);
    f.y.resize(static_cast<std::size_t>(n));
    for (int t = 0; t < n; ++t) {
      // Scaling a row by the root of its weight makes ordinary least squares minimise the weighted
      // sum: with weight 4 the residual doubles and its square counts four times.
      double s = std::sqrt(w_[static_cast<std::size_t>(t)]);
      const Row& r = rows[static_cast<std::size_t>(i)][static_cast<std::size_t>(t)];
      f.y[static_cast<std::size_t>(t)] = s * r.y;
      for (int j = 0; j < k; ++j) f.x(t, j) = s * r.x[static_cast<std::size_t>(j)];
    }
  }
  return 0;
}

// Fits without restrictions first, collects the RESTRICT rows, and then corrects estimates and
// matrices for them. Residuals, sigma_ and the joint covariance come last because they must
// reflect the restricted estimates.
int Fit::fit_equations() {
  for (int i : fitted_) {
    FitEquation& f = eqs_[static_cast<std::size_t>(i)];
    std::vector<int> dependent;
    if (!least_squares(f.x, f.y, &f.b, &f.m, &dependent)) {
      std::string names;
      // The indexes in dependent refer to the equation's own parameters, so the message can name
      // those that the data cannot tell apart.
      for (int j : dependent) names += (names.empty() ? "" : " ") + f.parms[static_cast<std::size_t>(j)];
      return rep_.fail(317, f.eq.target.c_str(), names.c_str());
    }
  }
  // RESTRICT: rows of one equation's parameters.
  for (const Statement& s : statements_of(modspec_, "RESTRICT")) {
    LinearStatement ls;
    SyntaxError err;
    if (!parse_linear_statement(s.text, StatementKind::Restrict, parms_, &ls, &err))
      return rep_.fail(318, "RESTRICT", s.text.c_str(), err.column, err.what.c_str());
    // The equations that own the statement's parameters. Exactly one is required; a parameter that
    // no equation uses leaves the set empty and is refused by the same message.
    std::set<int> owners;
    for (const auto& p : ls.parameters)
      for (std::size_t i = 0; i < eqs_.size(); ++i)
        if (std::find(eqs_[i].parms.begin(), eqs_[i].parms.end(), p) != eqs_[i].parms.end())
          owners.insert(static_cast<int>(i));
    if (owners.size() != 1) return rep_.fail(319, s.text.c_str());
    FitEquation& f = eqs_[static_cast<std::size_t>(*owners.begin())];
    if (!f.fitted) return rep_.fail(320, s.text.c_str(), f.eq.target.c_str());
    int k = static_cast<int>(f.parms.size());
    for (const auto& row : ls.rows) {
      // Grows the restriction matrix by one row, copying the earlier ones, so several RESTRICT
      // statements on an equation accumulate and are imposed together.
      Matrix r(f.r.rows + 1, k);
      for (int a = 0; a < f.r.rows; ++a)
        for (int j = 0; j < k; ++j) r(a, j) = f.r(a, j);
      for (int j = 0; j < k; ++j) {
        auto g = std::find(parms_.begin(), parms_.end(), f.parms[static_cast<std::size_t>(j)]);
        // Parsed coefficients are in global order and must be picked out in the equation's order.
        // With parms_ A, B, C and an equation using C, A, the row 1, 0, 2 becomes 2, 1.
        r(f.r.rows, j) = row.coef[static_cast<std::size_t>(g - parms_.begin())];
      }
      f.r = r;
      f.q.push_back(row.rhs);
    }
  }
  for (int i : fitted_) {
    FitEquation& f = eqs_[static_cast<std::size_t>(i)];
    int k = static_cast<int>(f.parms.size()), n = f.x.rows;
    if (f.r.rows > 0) {
      // b_r = b - A R'(R A R')^-1 (R b - q);  M = A - A R'(R A R')^-1 R A
      Matrix ar = multiply(f.m, f.r, false, true);
      Matrix rar = multiply(f.r, ar);
      // Fails when the restrictions are not independent, for example when the same one is given
      // twice.
      if (!invert_spd(&rar)) return rep_.fail(321, f.eq.target.c_str());
      // Holds R b - q, how far the unrestricted estimates miss each restriction. For B1 + B2 = 1
      // with estimates 0.7 and 0.5 the gap is 0.2; if A is the identity, each estimate drops by
      // 0.1, to 0.6 and 0.4.
      Matrix gap(f.r.rows, 1);
      for (int a = 0; a < f.r.rows; ++a) {
        double s = -f.q[static_cast<std::size_t>(a)];
        for (int j = 0; j < k; ++j) s += f.r(a, j) * f.b[static_cast<std::size_t>(j)];
        gap(a, 0) = s;
      }
      Matrix h = multiply(ar, rar);
      Matrix step = multiply(h, gap);
      for (int j = 0; j < k; ++j) f.b[static_cast<std::size_t>(j)] -= step(j, 0);
      Matrix less = multiply(h, ar, false, true);
      for (std::size_t e = 0; e < f.m.v.size(); ++e) f.m.v[e] -= less.v[e];
    }
    // A restriction gives back one degree of freedom: 20 observations, 3 parameters and 1
    // restriction leave 18.
    f.df = n - k + f.r.rows;
    f.resid.resize(static_cast<std::size_t>(n));
    f.sse = 0;
    for (int t = 0; t < n; ++t) {
      double fitted = 0;
      for (int j = 0; j < k; ++j) fitted += f.x(t, j) * f.b[static_cast<std::size_t>(j)];
      f.resid[static_cast<std::size_t>(t)] = f.y[static_cast<std::size_t>(t)] - fitted;
      f.sse += f.resid[static_cast<std::size_t>(t)] * f.resid[static_cast<std::size_t>(t)];
    }
    if (!(f.df > 0)) return rep_.fail(316, n, k - f.r.rows);
  }
  // Sigma over the fitted equations and the joint covariance of the parameters.
  int neq = static_cast<int>(fitted_.size());
  sigma_ = Matrix(neq, neq);
  for (int a = 0; a < neq; ++a)
    for (int c = 0; c <= a; ++c) {
      const FitEquation& fa = eqs_[static_cast<std::size_t>(fitted_[static_cast<std::size_t>(a)])];
      const FitEquation& fc = eqs_[static_cast<std::size_t>(fitted_[static_cast<std::size_t>(c)])];
      double s = 0;
      for (std::size_t t = 0; t < fa.resid.size(); ++t) s += fa.resid[t] * fc.resid[t];
      // Each equation contributes the root of its own degrees of freedom, so the diagonal is
      // SSE/DF. With 18 and 8 degrees the divisor off the diagonal is the root of 144, which is
      // 12.
      sigma_(a, c) = sigma_(c, a) = s / std::sqrt(fa.df * fc.df);
    }
  std::size_t total = parms_.size();
  cov_ = Matrix(static_cast<int>(total), static_cast<int>(total));
  // Parameters without a fitted equation keep a missing estimate; apply_statements tests for that
  // before a statement may use them.
  beta_.assign(total, missing_value());
  df_of_.assign(total, 0.0);
  auto global = [&](const std::string& p) {
    return static_cast<int>(std::find(parms_.begin(), parms_.end(), p) - parms_.begin());
  };
  for (int a = 0; a < neq; ++a) {
    const FitEquation& fa = eqs_[static_cast<std::size_t>(fitted_[static_cast<std::size_t>(a)])];
    for (std::size_t j = 0; j < fa.parms.size(); ++j) {
      beta_[static_cast<std::size_t>(global(fa.parms[j]))] = fa.b[j];
      df_of_[static_cast<std::size_t>(global(fa.parms[j]))] = fa.df;
    }
    for (int c = 0; c <= a; ++c) {
      const FitEquation& fc = eqs_[static_cast<std::size_t>(fitted_[static_cast<std::size_t>(c)])];
      Matrix block;
      if (a == c) {
        block = fa.m;  // M X'X M = M
      } else {
        // Between two equations the covariance is M_a X_a' X_c M_c times their sigma. It needs the
        // rows of both x matrices to be the same observations, which the common sample ensures.
        block = multiply(multiply(fa.m, multiply(fa.x, fc.x, true, false)), fc.m);
      }
      double s = sigma_(a, c);
      for (int i = 0; i < block.rows; ++i)
        for (int j = 0; j < block.cols; ++j) {
          int gi = global(fa.parms[static_cast<std::size_t>(i)]);
          int gj = global(fc.parms[static_cast<std::size_t>(j)]);
          // Both triangles are written, since store_results multiplies with the full matrix.
          cov_(gi, gj) = cov_(gj, gi) = s * block(i, j);
        }
    }
  }
  return 0;
}

// Parses the TEST and ESTIMATE statements and keeps them for store_results, which computes them;
// only BOUNDS is decided here. Refusing a bad statement at this point comes before data sets or
// results are written.
int Fit::apply_statements() {
  for (const char* kind : {"TEST", "ESTIMATE"}) {
    bool test = std::strcmp(kind, "TEST") == 0;
    for (const Statement& s : statements_of(modspec_, kind)) {
      LinearStatement ls;
      SyntaxError err;
      if (!parse_linear_statement(s.text, test ? StatementKind::Test : StatementKind::Estimate,
                                  parms_, &ls, &err))
        return rep_.fail(318, kind, s.text.c_str(), err.column, err.what.c_str());
      // A statement may name a declared parameter whose equation was not fitted; it has no
      // estimate to work with, so it is refused.
      for (const auto& p : ls.parameters)
        if (!std::isfinite(beta_[static_cast<std::size_t>(
                std::find(parms_.begin(), parms_.end(), p) - parms_.begin())]))
          return rep_.fail(322, kind, s.text.c_str(), p.c_str());
      (test ? tests_ : estimates_).push_back(s);
      (test ? test_rows_ : estimate_rows_).push_back(std::move(ls));
    }
  }
  for (const Statement& s : statements_of(modspec_, "BOUNDS")) {
    std::vector<Bound> bounds;
    SyntaxError err;
    if (!parse_bounds(s.text, parms_, &bounds, &err))
      return rep_.fail(318, "BOUNDS", s.text.c_str(), err.column, err.what.c_str());
    for (const Bound& b : bounds) {
      double v = beta_[static_cast<std::size_t>(
          std::find(parms_.begin(), parms_.end(), b.parameter) - parms_.begin())];
      // The limits themselves are allowed: an estimate equal to b.low passes. Parameters without
      // an estimate are skipped instead of refused.
      if (std::isfinite(v) && (v < b.low || v > b.high))
        return rep_.fail(323, b.parameter.c_str(), v, s.text.c_str());
    }
  }
  return 0;
}

// Replaces MODSPEC.RESULTS with the layout that read_results checks, so names, row order and
// triangle sizes must change in both together, along with kResultsVersion.
int Fit::store_results() {
  SLIST* old = sublist(modspec_, "RESULTS");
  if (old) {
    // The old item is taken out of MODSPEC before its list is deleted, so the specification does
    // not keep an id of a deleted list.
    int pos = slsrchn(modspec_, "RESULTS", -1);
    slditm(modspec_, pos);
    sldel(old, kSlWithSublists);
  }
  SLIST* res = sublist(modspec_, "RESULTS", true);
  if (!res) return rep_.fail(324);
  auto id_value = [&](std::size_t t) {
    std::int64_t obs = sample_[t];
    // Without an id variable, observations are numbered from 1 in the data set, not in the sample.
    // If row 0 was dropped, FIRST is 2.
    if (id_.empty()) return static_cast<double>(obs + 1);
    double v;
    std::memcpy(&v, data_.row(obs) + data_.columns[static_cast<std::size_t>(column_index(data_, id_))].offset, 8);
    return v;
  };
  put_number(res, "VERSION", kResultsVersion);
  put_number(res, "NOBS", static_cast<double>(sample_.size()));
  put_number(res, "FIRST", id_value(0));
  put_number(res, "LAST", id_value(sample_.size() - 1));
  SLIST* parmest = sublist(res, "PARMEST", true);
  SLIST* residerr = sublist(res, "RESIDERR", true);
  SLIST* parmcov = sublist(res, "PARMCOV", true);
  SLIST* tests = sublist(res, "TESTS", true);
  SLIST* estimates = sublist(res, "ESTIMATES", true);
  SLIST* sigma = sublist(res, "SIGMA", true);
  if (!parmest || !residerr || !parmcov || !tests || !estimates || !sigma) return rep_.fail(324);
  auto global = [&](const std::string& p) {
    return static_cast<int>(std::find(parms_.begin(), parms_.end(), p) - parms_.begin());
  };
  for (int i : fitted_) {
    const FitEquation& f = eqs_[static_cast<std::size_t>(i)];
    for (std::size_t j = 0; j < f.parms.size(); ++j) {
      SLIST* row = put_row(parmest);
      int g = global(f.parms[j]);
      // Rounding can leave a variance slightly below zero, notably for a parameter that a
      // restriction fixes. It is then taken as 0, and T and PROBT become missing instead of
      // dividing by zero.
      double se = std::sqrt(std::max(0.0, cov_(g, g)));
      double t = se > 0 ? f.b[j] / se : missing_value();
      put_text(row, "PARAMETER", f.parms[j]);
      put_text(row, "EQUATION", f.eq.target);
      put_number(row, "ESTIMATE", f.b[j]);
      put_number(row, "STDERR", se);
      put_number(row, "T", t);
      put_number(row, "PROBT", se > 0 ? t_probability(t, f.df) : missing_value());
    }
    // R-square of the dependent variable as weighted.
    double mean = 0, sw = 0, sst = 0;
    for (std::size_t t = 0; t < sample_.size(); ++t) {
      // Undoes the weighting of f.y, so yt is still the target less its parameter-free part, and
      // the total sum of squares is that of this difference about its weighted mean.
      double yt = f.y[t] / std::sqrt(w_[t]);
      mean += w_[t] * yt;
      sw += w_[t];
    }
    mean /= sw;
    for (std::size_t t = 0; t < sample_.size(); ++t) {
      double d = f.y[t] / std::sqrt(w_[t]) - mean;
      sst += w_[t] * d * d;
    }
    SLIST* row = put_row(residerr);
    put_text(row, "EQUATION", f.eq.target);
    put_number(row, "DF", f.df);
    put_number(row, "SSE", f.sse);
    put_number(row, "MSE", f.sse / f.df);
    // The total is taken about the mean even if the equation has no intercept, so the value can be
    // negative. A constant left side has no total variation and gives a missing value.
    put_number(row, "RSQ", sst > 0 ? 1 - f.sse / sst : missing_value());
    // Added in the same pass as the RESIDERR row, because read_results pairs the two tables by
    // position.
    SLIST* c = put_row(parmcov);
    put_text(c, "EQUATION", f.eq.target);
    SLIST* names = sublist(c, "NAMES", true);
    SLIST* cov = sublist(c, "COV", true);
    // Writes the triangle row by row: for two parameters (1,1), (2,1), (2,2).
    for (std::size_t a = 0; a < f.parms.size(); ++a) {
      put_text(names, "", f.parms[a]);
      for (std::size_t b = 0; b <= a; ++b)
        put_number(cov, "", cov_(global(f.parms[a]), global(f.parms[b])));
    }
  }
  // Wald test: with gap = R b - q and V the joint covariance, the statistic is gap' (R V R')^-1
  // gap, referred to chi-square with one degree of freedom for each row.
  for (std::size_t s = 0; s < tests_.size(); ++s) {
    const LinearStatement& ls = test_rows_[s];
    int r = static_cast<int>(ls.rows.size()), n = static_cast<int>(parms_.size());
    Matrix rm(r, n), gap(r, 1);
    for (int a = 0; a < r; ++a) {
      double v = -ls.rows[static_cast<std::size_t>(a)].rhs;
      for (int j = 0; j < n; ++j) {
        double c = ls.rows[static_cast<std::size_t>(a)].coef[static_cast<std::size_t>(j)];
        rm(a, j) = c;
        // Zero coefficients are skipped because the estimate behind them may be missing and would
        // spoil the sum even when multiplied by 0.
        if (c != 0) v += c * beta_[static_cast<std::size_t>(j)];
      }
      gap(a, 0) = v;
    }
    Matrix mid = multiply(multiply(rm, cov_), rm, false, true);
    // Repeated or dependent rows in one TEST make the matrix singular, so no statistic can be
    // formed.
    if (!invert_spd(&mid)) return rep_.fail(325, tests_[s].text.c_str());
    double w = multiply(multiply(gap, mid, true, false), gap)(0, 0);
    SLIST* row = put_row(tests);
    // A label written in the statement takes precedence over the NAME item.
    put_text(row, "NAME", ls.label.empty() ? tests_[s].name : ls.label);
    put_text(row, "TEXT", tests_[s].text);
    put_number(row, "DF", r);
    put_number(row, "STATISTIC", w);
    put_number(row, "PROB", chi_square_probability(w, r));
  }
  for (std::size_t s = 0; s < estimates_.size(); ++s) {
    const LinearRow& lr = estimate_rows_[s].rows[0];
    // The constant enters with its sign turned: coefficient 2, estimate 1.5 and right side 1 give
    // 2.
    double v = -lr.rhs, var = 0, df = 0;
    for (std::size_t a = 0; a < parms_.size(); ++a) {
      if (lr.coef[a] == 0) continue;
      v += lr.coef[a] * beta_[a];
      // An estimate that spans equations takes the smallest of their degrees of freedom, so 18 and
      // 8 give 8. Here 0 means not set yet, which is unambiguous because a fitted equation has
      // more than 0.
      df = df == 0 ? df_of_[a] : std::min(df, df_of_[a]);
      for (std::size_t b = 0; b < parms_.size(); ++b)
        var += lr.coef[a] * lr.coef[b] * cov_(static_cast<int>(a), static_cast<int>(b));
    }
    double se = std::sqrt(std::max(0.0, var));
    double t = se > 0 ? v / se : missing_value();
    SLIST* row = put_row(estimates);
    put_text(row, "NAME", estimate_rows_[s].label.empty() ? estimates_[s].name
                                                          : estimate_rows_[s].label);
    put_text(row, "TEXT", estimates_[s].text);
    put_number(row, "ESTIMATE", v);
    put_number(row, "STDERR", se);
    put_number(row, "T", t);
    put_number(row, "PROBT", se > 0 ? t_probability(t, df) : missing_value());
  }
  SLIST* names = sublist(sigma, "NAMES", true);
  SLIST* cov = sublist(sigma, "COV", true);
  for (int a = 0; a < sigma_.rows; ++a) {
    put_text(names, "", eqs_[static_cast<std::size_t>(fitted_[static_cast<std::size_t>(a)])].eq.target);
    for (int b = 0; b <= a; ++b) put_number(cov, "", sigma_(a, b));
  }
  return 0;
}

// Writes the residual data set and, if OUT= is given, the predictions, one row for each sample
// observation. Dropped observations do not appear, so the id column is what ties rows back to the
// input.
int Fit::write_data_sets() {
  SLIST* options = sublist(sublist(modspec_, "ESTIMATES"), "DATA_OPTIONS", true);
  std::string resid = text_item(options, "RESID_DATA");
  if (resid.empty()) {
    // For model LIB.CAT.ENT the default name is LIB.ENT_CAT. It is stored in the options,
    // replacing the item or appending it if that fails, so the list tells where the residuals
    // went.
    resid = model_.library + "." + model_.entry + "_" + model_.catalog;
    if (slsnc(options, "RESID_DATA", -1, resid.data(), static_cast<int>(resid.size())) != 0)
      put_text(options, "RESID_DATA", resid);
  }
  std::size_t n = sample_.size();
  std::vector<double> ids(n);
  for (std::size_t t = 0; t < n; ++t) {
    if (id_.empty()) {
      ids[t] = static_cast<double>(sample_[t] + 1);
    } else {
      std::memcpy(&ids[t], data_.row(sample_[t]) + data_.columns[static_cast<std::size_t>(column_index(data_, id_))].offset, 8);
    }
  }
  std::string id_name = id_.empty() ? "_OBS_" : id_;
  auto residual = [&](const FitEquation& f, std::size_t t) {
    // Divides out the root of the weight to return to the target's own units: a weighted residual
    // of 6 with weight 4 is 3.
    return f.fitted ? f.resid[t] / std::sqrt(w_[t]) : missing_value();
  };
  std::vector<std::string> names{id_name};
  std::vector<std::vector<double>> cols{ids};
  // Unfitted equations get a column as well, filled with missing values, so the columns do not
  // depend on FITEQS.
  for (const auto& f : eqs_) {
    names.push_back(f.eq.target);
    std::vector<double> c(n);
    for (std::size_t t = 0; t < n; ++t) c[t] = residual(f, t);
    cols.push_back(std::move(c));
  }
  std::string lib, mem;
  if (!split_data_name(resid, &lib, &mem) || write_rows(lib, mem, names, cols))
    return rep_.fail(326, resid.c_str());
  std::string out = text_item(options, "OUT=");
  if (out.empty()) return 0;
  auto outvars = item_names(sublist(modspec_, "OUTVARS"));
  if (outvars.empty()) outvars = endo_;
  names = {id_name};
  cols = {ids};
  for (const auto& v : outvars) {
    // Applies to the default list too: a name in ENDO that is not an equation's target stops the
    // step, after the residual data set has been written.
    auto f = std::find_if(eqs_.begin(), eqs_.end(), [&](const FitEquation& e) { return e.eq.target == v; });
    if (f == eqs_.end()) return rep_.fail(327, v.c_str());
    std::vector<double> p(n), r(n);
    int at = column_index(data_, v);
    for (std::size_t t = 0; t < n; ++t) {
      r[t] = residual(*f, t);
      double actual = missing_value();
      if (at >= 0) std::memcpy(&actual, data_.row(sample_[t]) + data_.columns[static_cast<std::size_t>(at)].offset, 8);
      // Subtracting the residual from the actual value brings back the parameter-free part that
      // build_sample moved out of y. An actual value of 10 with residual 0.5 predicts 9.5.
      p[t] = f->fitted ? actual - r[t] : missing_value();
    }
    // The prefix can push a 32-character variable name past the limit, so the result is cut to 32.
    names.push_back(("P_" + v).substr(0, 32));
    cols.push_back(std::move(p));
    names.push_back(("R_" + v).substr(0, 32));
    cols.push_back(std::move(r));
  }
  if (!split_data_name(out, &lib, &mem) || write_rows(lib, mem, names, cols))
    return rep_.fail(326, out.c_str());
  return 0;
}

// The order matters: each step uses what the ones before it stored. RESULTS is replaced last, so a
// failure in an earlier step leaves the previous results in the list.
int Fit::run() {
  if (int rc = read_model()) return rc;
  if (int rc = read_data()) return rc;
  if (int rc = build_sample()) return rc;
  if (int rc = fit_equations()) return rc;
  if (int rc = apply_statements()) return rc;
  if (int rc = write_data_sets()) return rc;
  return store_results();
}

}  // namespace
}  // namespace qor::platform::models

namespace qor {

// Returns 0, or 1 with the message in message_line, which stays blank on success and may be null.
// The two unnamed integers are ignored.
int modfsl(SLIST* list, char* message_line, void* model_block, int, int) {
  if (message_line) std::memset(message_line, ' ', kModelMessageLine);
  // A model block whose compile run holds a checked program: that program is fitted.
  const std::vector<std::string>* program = nullptr;
  // The block is cast unchecked, so it must be null or a CMPSESS. The fit borrows the session's
  // lines without copying them, and the session has to outlive this call.
  auto* session = static_cast<CMPSESS*>(model_block);
  if (session && session->state && !session->state->lines.empty())
    program = &session->state->lines;
  platform::models::Fit fit(list, message_line, program);
  return fit.run();
}

}  // namespace qor

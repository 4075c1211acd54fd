// The optimisation's data set rows: CType codes, the refusals of bounds and linear-constraint
// rows, the constraints built from accepted rows, and the sparse linear programs of frontier
// points solved by the platform's linear-programming solve.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "analysis/optimisation_datasets.h"
#include "host/missing.h"
#include "platform/kernel/log_sink.h"
#include "platform/program/proc_linprog.h"
#include "tests/unit/analysis/optimisation_reference.h"

namespace qor {
namespace {

const double M = missing_value();

TEST(OptimisationDatasets, ConstraintTypes) {
  struct {
    const char* text;
    int code;
  } cases[] = {{"", 0},   {"   ", 0}, {".", 0},  {"LE", 1},  {"<=", 1},  {" le ", 1},
               {"EQ", 2}, {"=", 2},   {"ge", 3}, {">=", 3},  {"=>", -1}, {"G E", -1},
               {"LT", -1}};
  for (auto& c : cases) EXPECT_EQ(constraint_type_code(c.text), c.code) << c.text;
}

TEST(OptimisationDatasets, BoundsRows) {
  EXPECT_STREQ(bounds_row_refusal(-1, 0, 1), "Crossclass cell is either missing or invalid");
  EXPECT_STREQ(bounds_row_refusal(0, 0.5, 0.2), "Lower bound is greater than upper bound");
  EXPECT_EQ(bounds_row_refusal(0, 0.2, 0.2), nullptr);
  EXPECT_EQ(bounds_row_refusal(0, 0.5, M), nullptr);
  // Two rows for one cell: the later row replaces what it gives and leaves the rest.
  double lower[] = {M, M}, upper[] = {M, M};
  apply_bounds_row(1, 0.1, 0.6, lower, upper);
  apply_bounds_row(1, M, 0.4, lower, upper);
  EXPECT_EQ(lower[1], 0.1);
  EXPECT_EQ(upper[1], 0.4);
  EXPECT_TRUE(is_missing(lower[0]) && is_missing(upper[0]));
}

TEST(OptimisationDatasets, LinearConstraintRowsAndConstraints) {
  struct {
    LinconRow row;
    const char* refusal;
  } cases[] = {{{"", "LE", -1, 1}, "CName is missing"},
               {{"C1", "LE", -1, M}, "CCoef is missing"},
               {{"C1", "=>", -1, 1}, "CType value is invalid"},
               {{"C1", "", -1, 1}, "Both CType and Crossclass cell are missing"},
               {{"C1", "GE", 2, 1}, "Both CType and Crossclass cell are specified"},
               {{"C1", "ge", -1, 1}, nullptr},
               {{"C1", "", 2, 1}, nullptr}};
  for (auto& c : cases) {
    const char* r = lincon_row_refusal(c.row);
    if (c.refusal)
      EXPECT_STREQ(r, c.refusal) << c.row.name << c.row.ctype;
    else
      EXPECT_EQ(r, nullptr) << c.row.ctype;
  }
  // Names sorted: B is constraint 1, A constraint 0; the second header of B wins.
  std::vector<LinconRow> rows = {{"B", "LE", -1, 0.3}, {"B", "", 0, 1},  {"A", "GE", -1, 0.1},
                                 {"A", "", 1, 1},      {"A", "", 2, 1},  {"B", ">=", -1, 0.2}};
  LinearConstraints c;
  platform::clear_message_events();
  ASSERT_EQ(cleanlincon(rows, "LINCON", &c), 0);
  EXPECT_EQ(c.count, 2);
  EXPECT_EQ(c.types, (std::vector<int>{3, 3}));
  EXPECT_EQ(c.rhs, (std::vector<double>{0.1, 0.2}));
  EXPECT_EQ(c.rows, (std::vector<int>{1, 0, 0}));
  EXPECT_EQ(c.columns, (std::vector<int>{0, 1, 2}));
  auto ev = platform::message_events();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].number, 8135);
  EXPECT_EQ(ev[0].args, (std::vector<std::string>{"2", "LINCON"}));
  // No accepted rows: no constraints, and the optimisation goes on.
  platform::clear_message_events();
  EXPECT_EQ(cleanlincon({}, "LINCON", &c), 0);
  EXPECT_EQ(c.count, 0);
  EXPECT_EQ(platform::message_events()[0].args[0], "0");
  // A coefficient of a constraint without a header fails.
  platform::clear_message_events();
  EXPECT_EQ(cleanlincon({{"A", "GE", -1, 0.1}, {"Z", "", 1, 1}}, "LINCON", &c), 1);
  ev = platform::message_events();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].number, 8133);
  EXPECT_EQ(ev[0].args[1], "Z");
}

// Cell 1 is riskless (0.01 in every state), cell 2 risky (-0.05, 0.03, 0.04, 0.06); a fifth
// state is flagged and must not enter the program. With alpha 0.25 and four states the
// expected shortfall is minus the worst portfolio return.
struct TwoCells {
  std::vector<double> returns = {0.01, -0.05, 0.01, 0.03, 0.01, 0.04, 5, 5, 0.01, 0.06};
  std::vector<unsigned char> flags = {0, 0, 0, 1, 0};
  std::vector<double> expected = {0.01, 0.02};
  LinearFrontierPoint point;
  TwoCells(int kind, double value) {
    point.problem_kind = kind;
    point.pair = {2, 5, flags.data(), returns.data(), expected.data(), 4};
    point.alpha = 0.25;
    point.value = value;
  }
  platform::LinearSolution solve() {
    std::vector<platform::LinearEntry> entries;
    for (const SparseRow& r : lp_rows(point))
      entries.push_back({r.row, r.type, r.column, r.coefficient});
    platform::LinearSolution s;
    EXPECT_EQ(platform::solve_sparse_lp(entries, "WORK.LPIN", &s), 0);
    return s;
  }
  static double value_of(const platform::LinearSolution& s, const std::string& name) {
    for (std::size_t k = 0; k < s.columns.size(); ++k)
      if (s.columns[k] == name) return s.values[k];
    return M;
  }
};

TEST(OptimisationDatasets, LinearProgramRowsInOrder) {
  TwoCells d(6, 0.01);
  std::vector<SparseRow> rows = lp_rows(d.point);
  std::vector<std::string> head;
  for (std::size_t i = 0; i < 9; ++i) head.push_back(rows[i].row + "/" + rows[i].type + "/" + rows[i].column);
  EXPECT_EQ(head, (std::vector<std::string>{"ES/MIN/", "ES//VAR", "ES//Z1", "ES//Z2", "ES//Z3",
                                            "ES//Z4", "LB/LOWERBD/", "UB/UPPERBD/", "UB//X1"}));
  EXPECT_DOUBLE_EQ(rows[2].coefficient, 1.0);  // 1 / (alpha N)
  int scenario_rows = 0;
  for (const SparseRow& r : rows) scenario_rows += r.type == "GE" && r.row[0] == 'S';
  EXPECT_EQ(scenario_rows, 4);
  EXPECT_EQ(rows.back().row, "RETCON");
}

TEST(OptimisationDatasets, ExpectedShortfallProgramsSolve) {
  // Kind 6: the least expected shortfall with a return of at least 0.01 holds the riskless
  // cell alone.
  TwoCells k6(6, 0.01);
  platform::LinearSolution s = k6.solve();
  ASSERT_EQ(s.status, "SUCCESSFUL");
  EXPECT_NEAR(s.objective, -0.01, 1e-9);
  EXPECT_NEAR(TwoCells::value_of(s, "X1"), 1, 1e-9);
  EXPECT_NEAR(TwoCells::value_of(s, "X2"), 0, 1e-9);
  // Kind 5: the largest return with an expected shortfall of at most 0.02: 0.06 w - 0.01 <=
  // 0.02 gives w = 0.5 and a return of 0.015.
  TwoCells k5(5, 0.02);
  s = k5.solve();
  ASSERT_EQ(s.status, "SUCCESSFUL");
  EXPECT_NEAR(s.objective, 0.015, 1e-9);
  EXPECT_NEAR(TwoCells::value_of(s, "X2"), 0.5, 1e-9);
  // The dual output's rows 1 and 3 after the filter of the step (objective, BUDGET, frontier).
  std::vector<std::string> kept;
  for (std::size_t i = 0; i < s.rows.size(); ++i)
    if (s.rows[i] == "RETURN" || s.rows[i] == "BUDGET" || s.rows[i] == "RISKCON") kept.push_back(s.rows[i]);
  EXPECT_EQ(kept, (std::vector<std::string>{"RETURN", "BUDGET", "RISKCON"}));
  // An upper bound of 0.3 on the risky cell binds.
  double lower[] = {M, M}, upper[] = {M, 0.3};
  k5.point.lower = lower;
  k5.point.upper = upper;
  s = k5.solve();
  EXPECT_NEAR(TwoCells::value_of(s, "X2"), 0.3, 1e-9);
  EXPECT_EQ(upper[0], 1);  // both bounds missing: upper 1
  // A user constraint X2 <= 0.1.
  LinearConstraints c;
  ASSERT_EQ(cleanlincon({{"CAP", "LE", -1, 0.1}, {"CAP", "", 1, 1}}, "LINCON", &c), 0);
  k5.point.constraints = &c;
  s = k5.solve();
  EXPECT_NEAR(TwoCells::value_of(s, "X2"), 0.1, 1e-9);
  // A return above what any portfolio reaches: infeasible.
  TwoCells too_high(6, 0.05);
  EXPECT_EQ(too_high.solve().status, "INFEASIBLE");
}

// The expected-shortfall programs of four desks over 300 states, with a bound and a linear
// constraint, against tests/reference/optimisation_lp.py (scipy linprog, method "highs"):
// optimal objectives and frontier-row activities agree to 1e-6 relative.
TEST(OptimisationDatasets, ExpectedShortfallProgramsAgreeWithReference) {
  OptimisationReference ref;
  std::vector<double>& returns = ref.returns;
  struct Case {
    int kind;
    double alpha, value, objective, constraint;
  };
  std::vector<Case> cases;
  for (const auto& v : ref.lp) cases.push_back({static_cast<int>(v[0]), v[1], v[2], v[3], v[4]});
  const int states = static_cast<int>(returns.size() / 4);
  ASSERT_EQ(states, 300);
  ASSERT_EQ(cases.size(), 6u);
  std::vector<unsigned char> flags(static_cast<std::size_t>(states), 0);
  std::vector<double> expected(4, 0.0);
  for (int s = 0; s < states; ++s)
    for (int k = 0; k < 4; ++k) expected[static_cast<std::size_t>(k)] += returns[static_cast<std::size_t>(4 * s + k)];
  for (double& r : expected) r /= states;
  LinearConstraints cap;
  ASSERT_EQ(cleanlincon({{"CAP", "LE", -1, 0.7}, {"CAP", "", 2, 1}, {"CAP", "", 3, 1}}, "LINCON",
                        &cap),
            0);
  for (const Case& c : cases) {
    double lower[] = {M, M, M, M}, upper[] = {0.6, M, M, M};
    LinearFrontierPoint p;
    p.problem_kind = c.kind;
    p.pair = {4, states, flags.data(), returns.data(), expected.data(), states};
    p.alpha = c.alpha;
    p.value = c.value;
    p.lower = lower;
    p.upper = upper;
    p.constraints = &cap;
    std::vector<platform::LinearEntry> entries;
    for (const SparseRow& r : lp_rows(p)) entries.push_back({r.row, r.type, r.column, r.coefficient});
    platform::LinearSolution s;
    ASSERT_EQ(platform::solve_sparse_lp(entries, "WORK.LPIN", &s), 0);
    ASSERT_EQ(s.status, "SUCCESSFUL") << c.kind << " " << c.value;
    EXPECT_NEAR(s.objective, c.objective, 1e-6 * std::fabs(c.objective)) << c.kind << " " << c.value;
    double activity = M;
    for (std::size_t i = 0; i < s.rows.size(); ++i)
      if (s.rows[i] == (c.kind == 6 ? "RETCON" : "RISKCON")) activity = s.activities[i];
    EXPECT_NEAR(activity, c.constraint, 1e-6 * std::fabs(c.constraint)) << c.kind << " " << c.value;
  }
}

}  // namespace
}  // namespace qor

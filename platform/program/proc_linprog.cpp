// PROC LINPROG DATA= PRIMALOUT= DUALOUT=; — solves a linear program given in sparse form
// (_ROW_, _CONTYPE_, _COL_, _COEF_) with the dual simplex method. A row is declared by an
// observation with a type: MAX or MIN (the objective), LE, EQ or GE (a constraint whose
// right-hand side is the _COEF_ of column _RHS_), LOWERBD or UPPERBD (a bound row); the
// observations of a declared row without a type give its coefficients. A column without a
// bound has lower bound 0 and no upper bound. The macro variable _ORLP_ receives
// "STATUS=" followed by SUCCESSFUL, INFEASIBLE, UNBOUNDED or FAILED.
#include <coin/ClpSimplex.hpp>
#include <coin/CoinError.hpp>
#include <coin/CoinPackedMatrix.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "host/log.h"
#include "host/missing.h"
#include "platform/program/driver.h"
#include "platform/program/macro_symbols.h"
#include "platform/program/proc_options.h"
#include "platform/program/proc_linprog.h"

namespace qor::platform {

namespace {

// Turns a data set of sparse rows, columns and coefficients into a linear program, solves it with
// Clp and writes the results. run_linprog reads the options and observations and hands the entries
// to solve_sparse_lp, which checks them, builds the solver arrays and fills a LinearSolution. That
// solution feeds the status macro variable, the log and the optional output data sets. The macro
// variable is set to FAILED before anything else, so an early return leaves that status behind.
std::string trimmed(const unsigned char* p, int length) {
  std::string s(reinterpret_cast<const char*>(p), static_cast<std::size_t>(length));
  // For an all-blank field the search gives npos, and npos + 1 wraps to 0, so the whole string is
  // erased and an empty text results.
  s.erase(s.find_last_not_of(' ') + 1);
  s.erase(0, s.find_first_not_of(' '));
  return s;
}

std::string upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

struct Request {
  DataSetSpec in, primal, dual;
  bool have_in = false, have_primal = false, have_dual = false;
};

// Each option selects a spec and its flag, and the flag is set only once the spec has parsed.
// DATA= is required; the two output data sets are optional.
int parse_request(const Step& step, Request* r) {
  for (const ProcOption& o : proc_options(step.statements[0].text, 2)) {
    DataSetSpec* spec = nullptr;
    bool* have = nullptr;
    if (o.name == "DATA") {
      spec = &r->in;
      have = &r->have_in;
    } else if (o.name == "PRIMALOUT") {
      spec = &r->primal;
      have = &r->have_primal;
    } else if (o.name == "DUALOUT") {
      spec = &r->dual;
      have = &r->have_dual;
    }
    if (!spec || !o.has_value) {
      xpmlog(203, 52, o.name.c_str(), "LINPROG");
      return 1;
    }
    if (parse_data_set_spec(o.value, spec, o.name != "DATA")) return 1;
    *have = true;
  }
  if (!r->have_in) {
    xpmlog(203, 56, "LINPROG");
    return 1;
  }
  // The procedure has no statements of its own, so the first one after the PROC statement is
  // reported and ends the step.
  for (std::size_t i = 1; i < step.statements.size(); ++i) {
    std::string kw = first_word(step.statements[i].text);
    xpmlog(203, 53, kw.c_str(), "LINPROG");
    return 1;
  }
  return 0;
}

// Writes one observation per name: the name (character 32) and then its values, one numeric
// column per value name.
int write_named_values(const DataSetSpec& spec, const char* name_column,
                       const std::vector<std::string>& names,
                       const std::vector<std::pair<const char*, const std::vector<double>*>>& values) {
  MemberRows out;
  data::Column name;
  name.name = name_column;
  name.type = kXoCharacter;
  name.length = 32;
  out.columns.push_back(name);
  for (const auto& v : values) {
    data::Column c;
    c.name = v.first;
    out.columns.push_back(c);
  }
  // The offsets used below come from this layout, so it has to follow the last added column.
  out.row_length = data::layout_columns(&out.columns);
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Starting from blanks pads names shorter than 32 characters; longer ones are cut to 32 by the
    // copy below.
    std::vector<unsigned char> row(static_cast<std::size_t>(out.row_length), ' ');
    std::memcpy(row.data() + out.columns[0].offset, names[i].data(),
                std::min<std::size_t>(names[i].size(), 32));
    // Values are taken at the index of the name, so each vector must be at least as long as names.
    for (std::size_t k = 0; k < values.size(); ++k)
      std::memcpy(row.data() + out.columns[k + 1].offset, &(*values[k].second)[i], 8);
    out.rows.insert(out.rows.end(), row.begin(), row.end());
    ++out.count;
  }
  DataSetSpec copy = spec;
  return write_spec_rows(copy, &out);
}

int run_linprog(const Step& step) {
  set_macro_variable("_ORLP_", "STATUS=FAILED");
  Request req;
  if (parse_request(step, &req)) return 1;
  MemberRows data;
  if (read_spec_rows("LINPROG", req.in, &data)) return 1;
  const std::string where = req.in.libref + "." + req.in.member;
  // The order matters: the first three must be character columns and _COEF_ numeric, and the loop
  // below uses positions 0, 1 and 2 as row, type and column.
  const char* names[] = {"_ROW_", "_CONTYPE_", "_COL_", "_COEF_"};
  int at[4];
  for (int i = 0; i < 4; ++i) {
    at[i] = column_index(data, names[i]);
    bool character = i < 3;
    if (at[i] < 0 ||
        (data.columns[static_cast<std::size_t>(at[i])].type == kXoCharacter) != character) {
      xpmlog(203, 51, names[i], req.in.libref.c_str(), req.in.member.c_str());
      return 1;
    }
  }
  std::vector<LinearEntry> entries;
  entries.reserve(static_cast<std::size_t>(data.count));
  for (std::int64_t i = 0; i < data.count; ++i) {
    const unsigned char* row = data.row(i);
    LinearEntry e;
    for (int k = 0; k < 3; ++k) {
      const data::Column& c = data.columns[static_cast<std::size_t>(at[k])];
      std::string v = trimmed(row + c.offset, c.length);
      (k == 0 ? e.row : k == 1 ? e.type : e.column) = v;
    }
    // The bytes are copied because the position in the row need not be aligned for a double.
    std::memcpy(&e.coefficient, row + data.columns[static_cast<std::size_t>(at[3])].offset, 8);
    entries.push_back(std::move(e));
  }
  LinearSolution solution;
  int rc = solve_sparse_lp(entries, where, &solution);
  // Set before rc is tested, so a failed solve also leaves its status in the macro variable.
  set_macro_variable("_ORLP_", "STATUS=" + solution.status);
  if (rc) return 1;
  if (solution.status == "SUCCESSFUL") {
    // The row count includes the objective, which is the first entry of solution.rows.
    xpmlog(598, 8300, where.c_str(), static_cast<int>(solution.rows.size()),
           static_cast<int>(solution.columns.size()), solution.objective);
  }
  // INFEASIBLE and UNBOUNDED get here too. After a solver run the outputs then hold missing
  // values; when crossed bounds ended the solve early, the lists are empty and no observations are
  // built.
  if (req.have_primal &&
      write_named_values(req.primal, "_VAR_", solution.columns, {{"_VALUE_", &solution.values}}))
    return 1;
  if (req.have_dual &&
      write_named_values(req.dual, "_ROW_", solution.rows,
                         {{"_VALUE_", &solution.activities}, {"_DUAL_", &solution.duals}}))
    return 1;
  return 0;
}

struct Registration {
  Registration() { register_procedure("LINPROG", run_linprog); }
} registration;

}  // namespace

// Works with two row numberings: rows holds each declared row, including the objective and the
// bound rows, while solver_row maps the constraints to the solver's own indices. The first pass
// only checks and collects, so the solver is not touched until the input has been accepted.
int solve_sparse_lp(const std::vector<LinearEntry>& entries, const std::string& where,
                    LinearSolution* out) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  enum Kind { kObjective, kLe, kEq, kGe, kLower, kUpper };
  struct Row {
    std::string name;
    Kind kind;
    bool maximise = false;
    double rhs = 0;
    bool have_rhs = false;
  };
  std::vector<Row> rows;
  // Row names are matched exactly as written, whereas the type words and _RHS_ are compared in
  // upper case.
  std::map<std::string, std::size_t> row_at;
  std::vector<std::string> columns;
  std::map<std::string, std::size_t> column_at;
  std::vector<bool> column_used;  // appears in the objective or a constraint
  // Row and column pairs already given, bound rows included. Right-hand sides are tracked by
  // have_rhs instead, since _RHS_ never becomes a column.
  std::set<std::pair<std::size_t, std::size_t>> seen;
  std::vector<std::tuple<std::size_t, std::size_t, double>> coefficients;
  std::map<std::size_t, double> lower_of, upper_of;
  int objective_row = -1;
  out->status = "FAILED";

  // Finds or adds a column. The map, the name list and column_used grow together, so one index
  // fits all three. A bound row can add a column too, which is why its use is tracked separately.
  auto column_of = [&](const std::string& name) {
    auto it = column_at.find(name);
    if (it != column_at.end()) return it->second;
    column_at.emplace(name, columns.size());
    columns.push_back(name);
    column_used.push_back(false);
    return columns.size() - 1;
  };
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const LinearEntry& e = entries[i];
    long obs = static_cast<long>(i + 1);
    if (e.row.empty()) {
      xpmlog(598, 8301, obs, where.c_str());
      return 1;
    }
    if (!e.type.empty()) {
      std::string t = upper(e.type);
      // kObjective stands for both MAX and MIN; the other types replace it below.
      Row r{e.row, kObjective};
      if (t == "MAX" || t == "MIN") {
        r.maximise = t == "MAX";
      } else if (t == "LE") {
        r.kind = kLe;
      } else if (t == "EQ") {
        r.kind = kEq;
      } else if (t == "GE") {
        r.kind = kGe;
      } else if (t == "LOWERBD") {
        r.kind = kLower;
      } else if (t == "UPPERBD") {
        r.kind = kUpper;
      } else {
        xpmlog(598, 8302, obs, where.c_str(), e.type.c_str(), e.row.c_str());
        return 1;
      }
      if (row_at.count(e.row)) {
        xpmlog(598, 8303, obs, where.c_str(), e.row.c_str());
        return 1;
      }
      if (r.kind == kObjective) {
        if (objective_row >= 0) {
          xpmlog(598, 8304, obs, where.c_str(), e.row.c_str(),
                 rows[static_cast<std::size_t>(objective_row)].name.c_str());
          return 1;
        }
        // The size before the push_back below is the index this row will get; row_at relies on the
        // same order.
        objective_row = static_cast<int>(rows.size());
      }
      row_at.emplace(e.row, rows.size());
      rows.push_back(r);
    }
    // A row declared just above is found as well, so one observation can declare a row and give
    // its first coefficient. A coefficient that comes before its row's declaration is an error.
    auto rit = row_at.find(e.row);
    if (rit == row_at.end()) {
      xpmlog(598, 8305, obs, where.c_str(), e.row.c_str());
      return 1;
    }
    // This reference holds because nothing is added to rows during the rest of the pass.
    Row& r = rows[rit->second];
    if (e.column.empty()) {
      if (!e.type.empty()) continue;  // a declaration alone
      xpmlog(598, 8306, obs, where.c_str(), e.row.c_str());
      return 1;
    }
    if (is_missing(e.coefficient) || !std::isfinite(e.coefficient)) {
      xpmlog(598, 8307, obs, where.c_str(), e.row.c_str(), e.column.c_str());
      return 1;
    }
    if (upper(e.column) == "_RHS_") {
      // An objective or a bound row has no right-hand side, so _RHS_ is refused there.
      if (r.kind != kLe && r.kind != kEq && r.kind != kGe) {
        xpmlog(598, 8308, obs, where.c_str(), e.row.c_str());
        return 1;
      }
      if (r.have_rhs) {
        xpmlog(598, 8309, obs, where.c_str(), e.row.c_str(), e.column.c_str());
        return 1;
      }
      r.rhs = e.coefficient;
      r.have_rhs = true;
      continue;
    }
    std::size_t c = column_of(e.column);
    // Repeated coefficients are not summed: the second value for the same row and column stops the
    // solve.
    if (!seen.insert({rit->second, c}).second) {
      xpmlog(598, 8309, obs, where.c_str(), e.row.c_str(), e.column.c_str());
      return 1;
    }
    if (r.kind == kLower) {
      lower_of[c] = e.coefficient;
    } else if (r.kind == kUpper) {
      upper_of[c] = e.coefficient;
    } else {
      column_used[c] = true;
      coefficients.emplace_back(rit->second, c, e.coefficient);
    }
  }
  if (objective_row < 0) {
    xpmlog(598, 8310, where.c_str());
    return 1;
  }
  for (std::size_t c = 0; c < columns.size(); ++c) {
    // A column named only in bound rows is rejected. A coefficient of 0 in the objective or a
    // constraint is enough to count as use.
    if (!column_used[c]) {
      xpmlog(598, 8311, where.c_str(), columns[c].c_str());
      return 1;
    }
  }

  // Solver rows: the constraints, in input order; the objective becomes the cost vector.
  std::vector<int> solver_row(rows.size(), -1);
  std::vector<double> row_lo, row_hi;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& r = rows[i];
    if (r.kind != kLe && r.kind != kEq && r.kind != kGe) continue;
    // Rows declared as MAX, LE, UPPERBD, GE get the solver indices -1, 0, -1, 1.
    solver_row[i] = static_cast<int>(row_lo.size());
    // Each constraint becomes a range: LE 4 is -inf to 4, GE 2 is 2 to inf, and EQ 3 is 3 to 3.
    // Without an _RHS_ entry the right-hand side is 0.
    row_lo.push_back(r.kind == kLe ? -kInf : r.rhs);
    row_hi.push_back(r.kind == kGe ? kInf : r.rhs);
  }
  std::size_t n = columns.size();
  std::vector<double> cost(n, 0.0), col_lo(n, 0.0), col_hi(n, kInf);
  for (auto& [c, v] : lower_of) col_lo[c] = v;
  for (auto& [c, v] : upper_of) col_hi[c] = v;
  for (std::size_t c = 0; c < n; ++c) {
    // Crossed bounds are answered without the solver. An upper bound of -1 with no lower bound
    // meets the default 0, and 0 > -1 gives INFEASIBLE. The result is 0 because this is an answer,
    // not a failure.
    if (col_lo[c] > col_hi[c]) {
      out->status = "INFEASIBLE";
      xpmlog(598, 8312, where.c_str(), "INFEASIBLE");
      return 0;
    }
  }
  std::vector<int> mat_row, mat_col;
  std::vector<double> mat_val;
  // Bound rows put nothing in this list, so a row that is not the objective is a constraint and
  // its solver index is never -1.
  for (auto& [r, c, v] : coefficients) {
    if (static_cast<int>(r) == objective_row) {
      cost[c] = v;
    } else {
      mat_row.push_back(solver_row[r]);
      mat_col.push_back(static_cast<int>(c));
      mat_val.push_back(v);
    }
  }
  const Row& obj = rows[static_cast<std::size_t>(objective_row)];
  ClpSimplex model;
  model.setLogLevel(0);
  model.messageHandler()->setLogLevel(0);
  int status = -1;
  try {
    CoinPackedMatrix matrix(true, mat_row.data(), mat_col.data(), mat_val.data(),
                            static_cast<CoinBigIndex>(mat_val.size()));
    // The triplets size the matrix only up to the highest indices they contain. A column used just
    // in the objective, or a constraint without coefficients, would otherwise be left out and the
    // matrix would not match the bound arrays.
    matrix.setDimensions(static_cast<int>(row_lo.size()), static_cast<int>(n));
    model.loadProblem(matrix, col_lo.data(), col_hi.data(), cost.data(), row_lo.data(),
                      row_hi.data());
    // Clp takes 1 for minimising and -1 for maximising, so the costs are passed with their signs
    // unchanged.
    model.setOptimizationDirection(obj.maximise ? -1.0 : 1.0);
    model.dual();
    status = model.status();
  } catch (const CoinError& e) {
    // out->status still holds the FAILED set at the start, which is what the caller reports.
    xpmlog(598, 8313, where.c_str(), e.message().c_str());
    return 1;
  }
  // Clp gives 0 for an optimum, 1 for primal infeasible and 2 for dual infeasible, which is
  // reported as UNBOUNDED. Other codes, such as a stop at a limit, count as failures.
  if (status == 1) {
    out->status = "INFEASIBLE";
  } else if (status == 2) {
    out->status = "UNBOUNDED";
  } else if (status != 0) {
    xpmlog(598, 8314, where.c_str(), status);
    return 1;
  } else {
    out->status = "SUCCESSFUL";
  }
  bool optimum = status == 0;
  // These arrays belong to model, so their contents are copied into out before the function
  // returns.
  const double* x = model.getColSolution();
  const double* activity = model.getRowActivity();
  const double* price = model.getRowPrice();
  out->objective = optimum ? model.objectiveValue() : missing_value();
  out->columns = columns;
  out->values.assign(n, missing_value());
  if (optimum)
    for (std::size_t c = 0; c < n; ++c) out->values[c] = x[c];
  out->rows.clear();
  out->activities.clear();
  out->duals.clear();
  // The objective comes first, with its value as the activity and a missing dual, since it is not
  // a solver row.
  out->rows.push_back(obj.name);
  out->activities.push_back(out->objective);
  out->duals.push_back(missing_value());
  // The objective and the bound rows have index -1 and are skipped. Names, activities and duals
  // are pushed together so that the three lists stay the same length for the output data set.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (solver_row[i] < 0) continue;
    auto k = static_cast<std::size_t>(solver_row[i]);
    out->rows.push_back(rows[i].name);
    out->activities.push_back(optimum ? activity[k] : missing_value());
    out->duals.push_back(optimum ? price[k] : missing_value());
  }
  if (!optimum) xpmlog(598, 8312, where.c_str(), out->status.c_str());
  return 0;
}

}  // namespace qor::platform

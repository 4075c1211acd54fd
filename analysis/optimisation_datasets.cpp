// The optimisation's data set rows: bounds and linear constraints as the user gives them, and
// the sparse linear program of a frontier point.
#include "analysis/optimisation_datasets.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "host/log.h"
#include "host/missing.h"

namespace qor {

int constraint_type_code(const std::string& text) {
  std::string t;
  for (char c : text)
    if (c != ' ') t += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Blanks inside the text are not allowed: only the leading and trailing ones go.
  std::string trimmed = text;
  // On all-blank text the search gives npos, and npos + 1 wraps to 0, so the whole string is
  // erased and the result is code 0.
  trimmed.erase(trimmed.find_last_not_of(' ') + 1);
  trimmed.erase(0, trimmed.find_first_not_of(' '));
  // t has lost every blank, trimmed only the outer ones, so a length difference means an inner
  // blank: "L E" gives 3 against 2 and is refused.
  if (trimmed.size() != t.size()) return -1;
  if (t.empty() || t == ".") return 0;
  if (t == "LE" || t == "<=") return 1;
  if (t == "EQ" || t == "=") return 2;
  if (t == "GE" || t == ">=") return 3;
  return -1;
}

const char* bounds_row_refusal(int cell, double lb, double ub) {
  if (cell < 0) return "Crossclass cell is either missing or invalid";
  // The order is tested only when both bounds are present; equal bounds pass and fix the cell at
  // that value.
  if (!is_missing(lb) && !is_missing(ub) && lb > ub) return "Lower bound is greater than upper bound";
  return nullptr;
}

void apply_bounds_row(int cell, double lb, double ub, double* lower, double* upper) {
  // cell indexes the arrays directly, so the row must have passed bounds_row_refusal first.
  if (!is_missing(lb)) lower[cell] = lb;
  if (!is_missing(ub)) upper[cell] = ub;
}

const char* lincon_row_refusal(const LinconRow& row) {
  if (row.name.find_first_not_of(' ') == std::string::npos) return "CName is missing";
  if (is_missing(row.coefficient)) return "CCoef is missing";
  // An accepted row is one of two sorts: a header with a type and no cell, whose coefficient is
  // the right-hand side, or a cell's coefficient with no type. cleanlincon tells them apart by the
  // cell alone.
  int type = constraint_type_code(row.ctype);
  if (type < 0) return "CType value is invalid";
  if (type == 0 && row.cell < 0) return "Both CType and Crossclass cell are missing";
  if (type > 0 && row.cell >= 0) return "Both CType and Crossclass cell are specified";
  return nullptr;
}

int cleanlincon(const std::vector<LinconRow>& accepted, const std::string& member,
                LinearConstraints* out) {
  *out = LinearConstraints{};
  if (accepted.empty()) {
    xpmlog(598, 8135, 0, static_cast<int>(member.size()), member.c_str());
    return 0;
  }
  // Constraint numbers follow the sorted names (all 32 bytes compared).
  std::map<std::string, int> number;
  // emplace ignores a name already there, so each constraint gets one entry however many rows it
  // has.
  for (const LinconRow& r : accepted) number.emplace(r.name, 0);
  int k = 0;
  // Walking the map in key order gives the numbers: rows named B, A, B yield A = 0 and B = 1.
  for (auto& [name, n] : number) n = k++;
  out->count = k;
  out->rhs.assign(static_cast<std::size_t>(k), 0.0);
  out->types.assign(static_cast<std::size_t>(k), 0);
  for (const LinconRow& r : accepted) {
    int c = number[r.name];
    // If a name has several headers, the last one read sets both the right-hand side and the type.
    if (r.cell < 0) {
      out->rhs[static_cast<std::size_t>(c)] = r.coefficient;
      out->types[static_cast<std::size_t>(c)] = constraint_type_code(r.ctype);
    } else {
      out->rows.push_back(c);
      out->columns.push_back(r.cell);
      out->values.push_back(r.coefficient);
    }
  }
  for (auto& [name, n] : number) {
    // Accepted headers have a type above 0, so a 0 left here means no header was read. The first
    // such name in sorted order ends the build, with out already filled.
    if (out->types[static_cast<std::size_t>(n)] == 0) {
      std::string stripped = name;
      stripped.erase(stripped.find_last_not_of(' ') + 1);
      xpmlog(598, 8133, "Constraint type and right hand side", stripped.c_str());
      return 1;
    }
  }
  xpmlog(598, 8135, out->count, static_cast<int>(member.size()), member.c_str());
  return 0;
}

std::vector<SparseRow> lp_rows(const LinearFrontierPoint& p) {
  const double M = missing_value();
  const int n = p.pair.n;
  const OptimisationPair& pr = p.pair;
  std::vector<SparseRow> out;
  // A row's type and its coefficients are separate observations: the typed one has an empty column
  // or _RHS_, the others leave the type empty.
  auto put = [&out](std::string row, std::string type, std::string column, double coef) {
    out.push_back({std::move(row), std::move(type), std::move(column), coef});
  };
  auto x = [](int k) { return "X" + std::to_string(k + 1); };
  // Kind 3 (return subject to an at-risk bound, a step of its local search): the return over
  // the states kept, each of which loses at most the bound; no VaR or tail variables.
  const bool bounded_losses = p.problem_kind == 3;
  const bool return_objective = p.problem_kind == 5 || bounded_losses;
  // The weight of each tail variable: alpha 0.05 with 200 good states gives 1 / 10 = 0.1.
  const double tail = 1.0 / (p.alpha * pr.good);
  // Objective.
  if (return_objective) {
    put("RETURN", "MAX", "", M);
    for (int k = 0; k < n; ++k) put("RETURN", "", x(k), pr.expected[k]);
  } else {
    put("ES", "MIN", "", M);
    put("ES", "", "VAR", 1);
    // One Z per kept state, so pr.good must equal the number of unflagged states or these names
    // would not match the S rows below.
    for (int m = 1; m <= pr.good; ++m) put("ES", "", "Z" + std::to_string(m), tail);
  }
  // Bounds, with their defaults.
  for (int k = 0; k < n; ++k) {
    if (!p.lower || !p.upper) break;
    // The default of 1 applies only when neither bound is given, and it is written into the
    // caller's array. A cell with just a lower bound gets no UB entry.
    if (is_missing(p.lower[k]) && is_missing(p.upper[k])) p.upper[k] = 1;
  }
  put("LB", "LOWERBD", "", M);
  put("UB", "UPPERBD", "", M);
  for (int k = 0; k < n; ++k) {
    double lo = p.lower ? p.lower[k] : M;
    // Without an upper array each cell is capped at 1; without a lower array no LB entry is
    // written for the cells.
    double hi = p.upper ? p.upper[k] : 1.0;
    if (!is_missing(lo)) put("LB", "", x(k), lo);
    if (!is_missing(hi)) put("UB", "", x(k), hi);
  }
  // The large negative bound lets VAR go below zero, as it must when even the tail states gain.
  if (!bounded_losses) put("LB", "", "VAR", -100000000.0);
  if (p.problem_kind == 4) put("LB", "", "GAMMA", -100000000.0);
  // Budget, user constraints, scenario rows.
  put("BUDGET", "EQ", "_RHS_", 1);
  for (int k = 0; k < n; ++k) put("BUDGET", "", x(k), 1);
  if (p.constraints) {
    // Indexed by the type codes 1 to 3, which cleanlincon ensures for each constraint when it
    // returns 0.
    static const char* kTypes[] = {"", "LE", "EQ", "GE"};
    const LinearConstraints& c = *p.constraints;
    for (int u = 0; u < c.count; ++u)
      put("U" + std::to_string(u + 1), kTypes[c.types[static_cast<std::size_t>(u)]], "_RHS_",
          c.rhs[static_cast<std::size_t>(u)]);
    for (std::size_t t = 0; t < c.values.size(); ++t)
      put("U" + std::to_string(c.rows[t] + 1), "", x(c.columns[t]), c.values[t]);
  }
  int m = 0;
  for (int s = 0; s < pr.state_count; ++s) {
    // Dropped states take no number, so flags 0, 1, 0 turn states 0 and 2 into S1 and S2.
    if (pr.flags[s]) continue;
    std::string row = "S" + std::to_string(++m);
    // With bounded losses the row reads return >= -value. Otherwise it reads Z + VAR + return >=
    // 0, so Z covers the loss beyond VAR: return -0.05 and VAR 0.03 force Z to at least 0.02.
    put(row, "GE", "_RHS_", bounded_losses ? -p.value : 0);
    if (!bounded_losses) {
      put(row, "", "Z" + std::to_string(m), 1);
      put(row, "", "VAR", 1);
    }
    for (int k = 0; k < n; ++k) put(row, "", x(k), pr.returns[static_cast<std::size_t>(s) * n + k]);
  }
  if (p.problem_kind == 4 && p.initial_flags) {
    m = 0;
    for (int s = 0; s < pr.state_count; ++s) {
      // States flagged before any dropping get no F row, and the F numbers run separately from the
      // S numbers.
      if (p.initial_flags[s]) continue;
      std::string row = "F" + std::to_string(++m);
      // GAMMA separates the two groups: states dropped since the start must return at most GAMMA,
      // kept ones at least GAMMA.
      put(row, pr.flags[s] ? "LE" : "GE", "_RHS_", 0);
      put(row, "", "GAMMA", -1);
      for (int k = 0; k < n; ++k)
        put(row, "", x(k), pr.returns[static_cast<std::size_t>(s) * n + k]);
    }
  }
  // The frontier row.
  if (bounded_losses) {
    // The bound is in the state rows; the frontier row is the return itself, bounded by
    // nothing any portfolio reaches.
    put("RETCON", "GE", "_RHS_", -1e6);
    for (int k = 0; k < n; ++k) put("RETCON", "", x(k), pr.expected[k]);
  } else if (!return_objective) {
    put("RETCON", "GE", "_RHS_", p.value);
    for (int k = 0; k < n; ++k) put("RETCON", "", x(k), pr.expected[k]);
  } else {
    // The same VAR plus weighted tail sum that is the objective of the other kinds becomes a limit
    // here, held to at most value while the return is maximised.
    put("RISKCON", "LE", "_RHS_", p.value);
    put("RISKCON", "", "VAR", 1);
    for (int q = 1; q <= pr.good; ++q) put("RISKCON", "", "Z" + std::to_string(q), tail);
  }
  return out;
}

}  // namespace qor

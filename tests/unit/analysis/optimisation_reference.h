// The reference data of tests/reference/optimisation_lp.py: the state-return matrix of four
// desks over 300 states and the optimal values of its cases.
#pragma once
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qor {

struct OptimisationReference {
  std::vector<double> returns;  // 300 × 4, desk fastest
  std::vector<std::vector<double>> lp;  // kind, alpha, value, objective, constraint
  std::vector<std::vector<double>> qp;  // value, std, return, w1 .. w4

  OptimisationReference() {
    std::ifstream in(std::string(QOR_SOURCE_DIR) + "/tests/reference/optimisation_lp.csv");
    std::string line;
    while (std::getline(in, line)) {
      std::vector<std::string> f;
      std::stringstream ss(line);
      std::string cell;
      while (std::getline(ss, cell, ',')) f.push_back(cell);
      std::vector<double> v;
      for (std::size_t i = 1; i < f.size(); ++i) v.push_back(std::stod(f[i]));
      if (f[0] == "R")
        returns.insert(returns.end(), v.begin() + 1, v.end());
      else
        (f[0] == "C" ? lp : qp).push_back(v);
    }
  }
  int states() const { return static_cast<int>(returns.size() / 4); }
};

}  // namespace qor

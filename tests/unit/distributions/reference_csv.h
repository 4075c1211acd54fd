// Reads the reference tables under tests/reference/distributions/ (written once by
// tests/reference/distributions.py) and compares values with relative tolerances.
#pragma once
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qor::testing {

// The numeric rows of a CSV file with a header line; empty when the file is missing.
inline std::vector<std::vector<double>> read_reference(const std::string& name) {
  std::vector<std::vector<double>> rows;
  std::ifstream in(std::string(QOR_SOURCE_DIR) + "/tests/reference/distributions/" + name);
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::vector<double> row;
    std::stringstream ss(line);
    std::string cell;
    while (std::getline(ss, cell, ',')) row.push_back(std::strtod(cell.c_str(), nullptr));  // underflow reads as 0
    rows.push_back(row);
  }
  return rows;
}

// |got - want| <= rel |want| (or abs_floor when want is 0).
inline bool close_rel(double got, double want, double rel, double abs_floor = 0) {
  return std::fabs(got - want) <= std::fmax(rel * std::fabs(want), abs_floor);
}

}  // namespace qor::testing

// Shared by the linear-algebra tests: the deterministic matrices that tests/reference/linalg.py
// also generates, and a reader for its CSV files.
#pragma once
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace linalg_test {

// The 64-bit linear congruential stream of the reference script; values in [-0.5, 0.5).
class Stream {
 public:
  explicit Stream(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ULL + 1) {}
  double next() {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(state_ >> 11) * 0x1p-53 - 0.5;
  }

 private:
  std::uint64_t state_;
};

// Matrix number m of order n: A packed symmetric, G general row-major.
struct Generated {
  std::vector<double> packed;
  std::vector<double> general;
};

inline Generated generate(int m, int n) {
  Stream s(1000 + m);
  Generated g;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j <= i; ++j) g.packed.push_back(s.next());
  for (int t = 0; t < n * n; ++t) g.general.push_back(s.next());
  return g;
}

// Rows of a reference CSV file (header skipped), each as numbers.
inline std::vector<std::vector<double>> read_reference(const std::string& name) {
  std::ifstream in(std::string(QOR_SOURCE_DIR) + "/tests/reference/" + name);
  std::vector<std::vector<double>> rows;
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::vector<double> row;
    std::stringstream ss(line);
    std::string cell;
    while (std::getline(ss, cell, ',')) row.push_back(std::stod(cell));
    rows.push_back(row);
  }
  return rows;
}

}  // namespace linalg_test

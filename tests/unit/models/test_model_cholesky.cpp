// modcholp against LAPACK's dpstrf as scipy calls it, on a 4 x 4 matrix of rank 2: rank,
// pivots and the factor's first rank columns; a full-rank matrix factors completely.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/model_services.h"

namespace qor {
namespace {

struct Cell {
  std::string what;
  int i, j;
  double value;
};

std::vector<Cell> reference() {
  std::ifstream in(std::string(QOR_SOURCE_DIR) + "/tests/reference/models/cholesky_pivoted.csv");
  std::vector<Cell> cells;
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::stringstream ss(line);
    Cell c;
    std::string i, j, v;
    std::getline(ss, c.what, ',');
    std::getline(ss, i, ',');
    std::getline(ss, j, ',');
    std::getline(ss, v, ',');
    c.i = std::stoi(i);
    c.j = std::stoi(j);
    c.value = std::stod(v);
    cells.push_back(c);
  }
  return cells;
}

std::size_t at(int i, int j) { return static_cast<std::size_t>(i) * (i + 1) / 2 + j; }

TEST(ModelCholesky, RankDeficientAgainstReference) {
  std::vector<double> packed(10);
  std::vector<int> pivots(4, -1);
  int rank = 0;
  std::vector<Cell> cells = reference();
  ASSERT_FALSE(cells.empty());
  for (const Cell& c : cells) {
    if (c.what == "matrix") packed[at(c.i, c.j)] = c.value;
    if (c.what == "rank") rank = static_cast<int>(c.value);
  }
  std::vector<double> original = packed;
  ASSERT_EQ(modcholp(4, 1e-10, pivots.data(), packed.data()), 4 - rank);
  for (const Cell& c : cells) {
    if (c.what == "pivot") {
      EXPECT_EQ(pivots[static_cast<std::size_t>(c.i)], c.value) << c.i;
    }
    if (c.what == "factor") {
      EXPECT_NEAR(packed[at(c.i, c.j)], c.value, 1e-12) << c.i << "," << c.j;
    }
  }
  // Columns from the rank on are zero apart from the residual diagonal, which is about 0 here.
  for (int i = rank; i < 4; ++i) {
    for (int j = rank; j < i; ++j) EXPECT_EQ(packed[at(i, j)], 0.0);
    EXPECT_NEAR(packed[at(i, i)], 0.0, 1e-9);
  }
  // P L L' P' gives the matrix back.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c <= r; ++c) {
      double s = 0;
      for (int k = 0; k < std::min(rank, c + 1); ++k) s += packed[at(r, k)] * packed[at(c, k)];
      int pr = pivots[static_cast<std::size_t>(r)], pc = pivots[static_cast<std::size_t>(c)];
      EXPECT_NEAR(s, original[pr >= pc ? at(pr, pc) : at(pc, pr)], 1e-12);
    }
}

TEST(ModelCholesky, FullRankAndBadArguments) {
  std::vector<double> packed = {4, 2, 3, 0.4, 0.5, 2};  // positive definite
  std::vector<int> pivots(3);
  EXPECT_EQ(modcholp(3, 1e-12, pivots.data(), packed.data()), 0);
  EXPECT_EQ(pivots[0], 0);
  EXPECT_EQ(modcholp(0, 1e-12, pivots.data(), packed.data()), 0);
  EXPECT_EQ(modcholp(3, 1e-12, nullptr, packed.data()), 3);
}

}  // namespace
}  // namespace qor

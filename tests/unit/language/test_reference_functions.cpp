// Probability functions against reference values computed independently (scipy; see
// tests/reference/language_functions.py).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "tests/unit/language/language_test_util.h"

namespace qor::platform::language::testing {
namespace {

TEST(LanguageFunctions, ProbabilityFunctionsMatchReferenceValues) {
  std::ifstream in(std::string(QOR_SOURCE_DIR) + "/tests/reference/language_functions.csv");
  ASSERT_TRUE(in.good());
  std::string line;
  std::getline(in, line);  // header
  int checked = 0;
  while (std::getline(in, line)) {
    std::size_t comma = line.rfind(',');
    std::string expr = line.substr(0, comma);
    if (expr.size() > 1 && expr.front() == '"') expr = expr.substr(1, expr.size() - 2);
    double want = std::stod(line.substr(comma + 1));
    Ran r = run_text("x = " + expr);
    ASSERT_TRUE(r.program) << expr;
    double got = r.num("X");
    // scipy inverts some distributions iteratively to about 1e-9 relative
    double tol = 5e-9 * std::fabs(want) + 1e-13;
    EXPECT_NEAR(got, want, tol) << expr;
    ++checked;
  }
  EXPECT_GT(checked, 100);
}

}  // namespace
}  // namespace qor::platform::language::testing

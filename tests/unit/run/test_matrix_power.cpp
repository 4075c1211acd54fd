// Matrix power and matrix exponential: the numerical routines against independent reference
// values (tests/reference/matrix_power.py), and the built-ins' run-time routines on a fixture
// call site: output pointing, resizing for a larger input, negative arguments, failures.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "compiler/builtins.h"
#include "compiler/run_routines.h"
#include "records/rskcmp.h"
#include "engine/rskcon.h"
#include "host/missing.h"
#include "host/pool.h"
#include "platform/kernel/log_sink.h"
#include "records/execution_block.h"
#include "run/cashflows/matrix_power.h"
#include "tests/unit/engine/engine_context.h"

namespace qor {
namespace {

// One data row of the reference file. The argument is the power for routine 1, where the test cuts
// it to an int, and the time t for routine 2. Both vectors hold an n by n matrix, so n * n numbers
// each.
struct Reference {
  std::string name;
  int routine;  // 1 power, 2 exponential
  int n;
  double argument;
  std::vector<double> a, expected;
};

// Splits one cell at white space. Reading stops at the first text that is no number, so a damaged
// input matrix comes out short and fails the size check in the test.
std::vector<double> numbers(const std::string& text) {
  std::vector<double> out;
  std::stringstream ss(text);
  double x;
  while (ss >> x) out.push_back(x);
  return out;
}

std::vector<Reference> references() {
  std::ifstream in(std::string(QOR_SOURCE_DIR) + "/tests/reference/matrix_power.csv");
  std::vector<Reference> rows;
  std::string line;
  // The heading line is dropped. A file that cannot be opened gives no rows, which the test
  // refuses before its loop.
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::stringstream ss(line);
    std::string cell;
    while (std::getline(ss, cell, ',')) f.push_back(cell);
    // A blank or incomplete line is passed over, so a row counts only with exactly six cells; the
    // matrices inside a cell must therefore be separated by blanks, not commas.
    if (f.size() != 6) continue;
    rows.push_back(
        {f[0], std::stoi(f[1]), std::stoi(f[2]), std::stod(f[3]), numbers(f[4]), numbers(f[5])});
  }
  return rows;
}

// Largest element difference relative to the largest expected element (at least 1).
double relative_error(const std::vector<double>& got, const std::vector<double>& expected) {
  // The scale starts at 1, so small matrices are held to an absolute error and no division by zero
  // can happen. With a largest expected element of 200, a difference of 2e-12 counts as 1e-14;
  // with 0.5 it counts as 2e-12.
  double scale = 1.0, worst = 0.0;
  for (double e : expected) scale = std::max(scale, std::fabs(e));
  for (std::size_t i = 0; i < expected.size(); ++i)
    worst = std::max(worst, std::fabs(got[i] - expected[i]));
  return worst / scale;
}

TEST(MatrixRoutines, MatchIndependentReference) {
  auto rows = references();
  ASSERT_FALSE(rows.empty());
  for (const auto& r : rows) {
    std::size_t cells = static_cast<std::size_t>(r.n) * r.n;
    ASSERT_EQ(r.a.size(), cells) << r.name;
    // One work area of three n by n matrices serves either routine here; the pivots, one per row,
    // go to the exponential only.
    std::vector<double> result(cells), work(3 * cells);
    std::vector<int> pivots(r.n);
    if (r.routine == 1) {
      mpower(r.a.data(), result.data(), work.data(), r.n, static_cast<int>(r.argument));
      EXPECT_LT(relative_error(result, r.expected), 1e-13) << r.name;
    } else {
      ASSERT_EQ(mexp_pade(r.a.data(), result.data(), work.data(), pivots.data(), r.n, r.argument),
                0)
          << r.name;
      // The exponential is allowed a hundred times the error of the power.
      EXPECT_LT(relative_error(result, r.expected), 1e-11) << r.name;
    }
  }
}

TEST(MatrixRoutines, PowerFiveIsFiveProductsAndNegativePowersGiveIdentity) {
  std::vector<double> a{1.5, -0.25, 0.75, 0.5}, p(4), work(8), product(4), step(4);
  product = a;
  // The product starts as the matrix itself, so the four turns k = 1 to 4 give the fifth power.
  for (int k = 1; k < 5; ++k) {
    // The result goes to a separate matrix because product is still being read as an input; it is
    // copied back afterwards.
    matrix_product(product.data(), a.data(), step.data(), 2);
    product = step;
  }
  mpower(a.data(), p.data(), work.data(), 2, 5);
  // The comparison allows four units in the last place, which leaves room for a different order of
  // the multiplications.
  for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(p[i], product[i]);
  for (int power : {0, -3}) {
    mpower(a.data(), p.data(), work.data(), 2, power);
    EXPECT_EQ(p, (std::vector<double>{1, 0, 0, 1})) << power;
  }
}

TEST(MatrixRoutines, ExponentialOfZeroOrNegativeTimeIsIdentity) {
  std::vector<double> a{0.3, 2.0, -1.0, 0.4}, r(4), work(12);
  std::vector<int> pivots(2);
  for (double t : {0.0, -2.0}) {
    // A negative time is no error and is not computed as an inverse: the status is 0 and the
    // result is the exact identity, as for time zero.
    ASSERT_EQ(mexp_pade(a.data(), r.data(), work.data(), pivots.data(), 2, t), 0);
    EXPECT_EQ(r, (std::vector<double>{1, 0, 0, 1})) << t;
  }
}

// A call of MAT_POWER or MAT_EXP from copy 0 of a program, with its work record as the check
// leaves it (areas not yet taken at run time).
class MatrixBuiltins : public ::testing::Test {
 protected:
  void SetUp() override {
    con->exec = &exec;
    // The routine is handed only the call, so the block behind call.user has to lead it to the
    // context and to a pool.
    block.owner = con;
    block.pool = xmpoolc(4096, 4096, 2);
    call.user = &block;
    call.copy = 0;
    platform::clear_message_events();
  }
  void TearDown() override {
    xmpoold(block.pool);
    // The context is declared before exec and so outlives it; without this reset it would hold a
    // dangling pointer while it is destroyed.
    con->exec = nullptr;
  }
  // Calls the routine with input matrix m, the output matrix and a numeric third argument.
  int run(int (*routine)(CMPCALL*, CMPARGS*, CMPPGM*, void*, void*), const char* name,
          CMPMAT* m, double third, bool numeric = true) {
    call.name = name;
    // The first number is the argument's type, 2 for a numeric one; a third argument of type 3
    // plays the omitted one, whatever value it points at. The second number is 1 for a matrix and
    // 0 for a scalar.
    CMPARG a[3] = {{2, 1, m, m->count}, {2, 1, &output, 0}, {numeric ? 2 : 3, 0, &third, 8}};
    CMPARGS args{};
    args.n = 3;
    args.args = a;
    // Each call site belongs to one built-in.
    args.site = routine == &rskmexp ? &exp_site : &site;
    return routine(&call, &args, nullptr, nullptr, nullptr);
  }
  // The matrix borrows the vector's storage, so the vector must outlive it and must not be resized
  // while it is in use.
  static CMPMAT matrix(std::vector<double>& data, int n) {
    CMPMAT m{};
    m.dims = 2;
    m.extent[0] = m.extent[1] = n;
    m.count = n * n;
    m.data = data.data();
    m.element_type = 'n';
    return m;
  }
  // Copies the result out. Valid only after a call has pointed the output at an area of at least n
  // * n elements.
  std::vector<double> out(int n) const { return {output.data, output.data + n * n}; }

  testing::EngineContext ctx;
  RSKCON* con = ctx.con;
  RSKEXEC exec{};
  RSKCMP block{};
  CMPCALL call{};
  // Each built-in has a work record of its own, and both live through the whole test, so that a
  // second call finds what the first one left.
  MatrixWork site{};
  MatrixWork exp_site{};
  CMPMAT output{};
};

TEST_F(MatrixBuiltins, OutputPointsAtResultAreaAndResizesForLargerInput) {
  std::vector<double> two{2, 0, 0, 3};
  CMPMAT a = matrix(two, 2);
  ASSERT_EQ(run(&rskmpw, "MAT_POWER", &a, 3), 0);
  EXPECT_EQ(output.dims, 2);
  EXPECT_EQ(output.extent[0], 2);
  EXPECT_EQ(output.extent[1], 2);
  EXPECT_EQ(output.count, 4);
  EXPECT_EQ(out(2), (std::vector<double>{8, 0, 0, 27}));
  double* first_area = output.data;
  ASSERT_EQ(run(&rskmpw, "MAT_POWER", &a, 2), 0);
  EXPECT_EQ(output.data, first_area) << "same order: the areas are kept";

  // With ones on and just above the diagonal, the square has 1 + 1 = 2 above the diagonal and a
  // single 1 in the corner, so a wrong order or stride shows up.
  std::vector<double> three{1, 1, 0, 0, 1, 1, 0, 0, 1};
  CMPMAT b = matrix(three, 3);
  ASSERT_EQ(run(&rskmpw, "MAT_POWER", &b, 2), 0);
  EXPECT_EQ(output.count, 9);
  EXPECT_EQ(output.extent[0], 3);
  EXPECT_EQ(site.held, 3);
  EXPECT_EQ(out(3), (std::vector<double>{1, 2, 1, 0, 1, 2, 0, 0, 1}));
}

TEST_F(MatrixBuiltins, ThirdArgumentRules) {
  std::vector<double> data{-0.5, 0.0, 0.0, 1.25};
  CMPMAT a = matrix(data, 2);
  // The power 2.9 must be cut to 2: -0.5 and 1.25 squared give 0.25 and 1.5625, while rounding to
  // 3 would give a negative first element.
  struct Case {
    const char* what;
    bool exponential;
    double third;
    bool numeric;
    std::vector<double> expected;
  } cases[] = {
      {"power omitted", false, 0.0, false, {1, 0, 0, 1}},
      {"power missing", false, missing_value(), true, {1, 0, 0, 1}},
      {"power negative", false, -3.0, true, {1, 0, 0, 1}},
      {"power truncated", false, 2.9, true, {0.25, 0, 0, 1.5625}},
      {"t missing", true, missing_value(), true, {1, 0, 0, 1}},
      {"t negative", true, -1.0, true, {1, 0, 0, 1}},
      {"t one, diagonal", true, 1.0, true, {std::exp(-0.5), 0, 0, std::exp(1.25)}},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(run(c.exponential ? &rskmexp : &rskmpw, c.exponential ? "MAT_EXP" : "MAT_POWER",
                  &a, c.third, c.numeric),
              0)
        << c.what;
    auto got = out(2);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], c.expected[i], 1e-12) << c.what;
  }
  // The negative arguments are noted once for the run.
  int notes = 0;
  // The events are not cleared between the cases, so this counts over both built-ins: the powers
  // of -3 and the time of -1 use different work records and still share one note.
  for (const auto& e : platform::message_events()) notes += e.set == 598 && e.number == 3932;
  EXPECT_EQ(notes, 1);
}

TEST_F(MatrixBuiltins, FailuresReportAndLeaveMissingValues) {
  std::vector<double> data{1, 2, 3, 4, 5, 6};
  // Built by hand because the helper makes square matrices only.
  CMPMAT rect{};
  rect.dims = 2;
  rect.extent[0] = 3;
  rect.extent[1] = 2;
  rect.count = 6;
  rect.data = data.data();
  EXPECT_EQ(run(&rskmpw, "MAT_POWER", &rect, 2), 1);
  auto events = platform::message_events();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().set, 670);
  EXPECT_EQ(events.back().number, 3803);

  platform::clear_message_events();
  std::vector<double> square{1, 0, 0, 1};
  CMPMAT a = matrix(square, 2);
  CMPARG args_list[3] = {{2, 1, &a, 4}, {2, 1, &output, 0}, {2, 0, nullptr, 8}};
  // The last member is the work record. It is null here, which run() never passes, so the routine
  // is called directly.
  CMPARGS no_site{3, {}, args_list, nullptr};
  call.name = "MAT_EXP";
  EXPECT_EQ(rskmexp(&call, &no_site, nullptr, nullptr, nullptr), 1);
  events = platform::message_events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].number, 3928);

  // A missing element: the exponential cannot be computed and the result stays missing.
  std::vector<double> bad{missing_value(), 0, 0, 1};
  CMPMAT m = matrix(bad, 2);
  EXPECT_EQ(run(&rskmexp, "MAT_EXP", &m, 1.0), 1);
  // Even on failure the output points at a full area, and every element is missing, not just the
  // one that depends on the bad input.
  for (double v : out(2)) EXPECT_TRUE(is_missing(v));
}

}  // namespace
}  // namespace qor

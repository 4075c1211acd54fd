// Matrices and arrays of element addresses bound from outside a compile session: compiled
// statements read and write their elements as base + offset, every copy takes its storage from
// its own headers before each run, and headers re-pointed between runs need no recompiling.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "host/compiler.h"

namespace qor::testing {
namespace {

// Storage of one copy: a vector of rates, a 2 x 3 parameter matrix, three leg variables
// reached through their addresses, and the scalar results.
struct Storage {
  double rates[4] = {1, 2, 3, 4};
  double pmx[6] = {11, 12, 13, 21, 22, 23};  // row by row
  double leg_values[3] = {5, 6, 7};
  void* legs[3] = {&leg_values[0], &leg_values[1], &leg_values[2]};
  double total = 0, corner = 0, summed = 0;
};

// _SUMM(matrix): the run-time routine gets the calling copy's matrix header.
int summ_check(CMPCALL*, CMPSYM** args, int n) { return n == 1 && args[0]->cls == 'm' ? 0 : 1; }
int summ_run(CMPCALL*, CMPARGS* a, CMPPGM*, void* pdv, void* second) {
  auto* m = static_cast<CMPMAT*>(cmppdva(&a->args[0], pdv, second));
  if (!m || !m->data) return 1;
  double sum = 0;
  for (int i = 0; i < m->count; ++i) sum += *cmpmatn(m, i);
  *static_cast<double*>(cmppdva(&a->result, pdv, second)) = sum;
  return 0;
}

class BoundArrays : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(cmpints(&s), 0);
    CMPTYPE arg{2, 0x08, 0, 0, 0}, result{2, 0, 0, 0, 0};
    ASSERT_EQ(cmpinst("_SUMM", 1, &arg, &result, nullptr, summ_check, summ_run, 0, s.program), 0);
    for (int c = 0; c < 2; ++c) bind(c, store[c]);
  }
  void TearDown() override { cmpends(&s); }

  // Declares the copy's symbols as the engine links them: matrices with headers over the
  // storage, the array with its table of element addresses, scalars at fixed addresses.
  void bind(int c, Storage& st) { bind(s, c, st); }
  void bind(CMPSESS& session, int c, Storage& st) {
    CMPPGM* p = cmpcopy(session.program, c);
    ASSERT_NE(p, nullptr);
    CMPSYM* r = cmpsymd("RATES", 5, 'm', 'n', p);
    ASSERT_NE(r, nullptr);
    rates[c] = r->matrix = cmpmtrx(p);
    *rates[c] = CMPMAT{1, {4, 0}, 4, st.rates, 'n', &cmpmatn};
    CMPSYM* m = cmpsymd("PMX", 3, 'm', 'n', p);
    m->matrix = cmpmtrx(p);
    *m->matrix = CMPMAT{2, {2, 3}, 6, st.pmx, 'n', &cmpmatn};
    CMPSYM* l = cmpsymd("LEGS", 4, 'a', 'n', p);
    legs[c] = l->array = cmparay(p);
    *legs[c] = CMPARAY{1, 3, 'n', st.legs};
    for (auto [name, where] : {std::pair{"TOTAL", &st.total}, std::pair{"CORNER", &st.corner},
                               std::pair{"SUMMED", &st.summed}}) {
      CMPSYM* y = cmpsymd(name, -1, 'v', 'n', p);
      y->data = where;
      y->binding = 'a';
    }
  }

  int compile(const std::vector<const char*>& stmts) { return compile(s, stmts); }
  static int compile(CMPSESS& session, const std::vector<const char*>& stmts) {
    for (const char* st : stmts)
      if (cmpprss(&session, st, 0, nullptr, nullptr) > 0) return 1;
    if (cmpprss(&session, kCmpEndMarker, 0, nullptr, nullptr) != kCmpEnded) return 1;
    return cmppdv(0, nullptr, 0, session.program) || cmpruni(0, session.program);
  }

  CMPSESS s{};
  Storage store[2];
  CMPMAT* rates[2] = {};
  CMPARAY* legs[2] = {};
};

const std::vector<const char*> kProgram = {
    "total = 0;", "do i = 1 to dim(rates);", "total = total + rates[i];", "end;",
    "legs[2] = legs[1] + legs[3];", "corner = pmx[2, 3];", "pmx[1, 2] = hbound(pmx, 2) * 10;",
    "summed = _summ(rates);"};

TEST_F(BoundArrays, CopiesUseTheirOwnStorageAndFollowRepointedHeaders) {
  ASSERT_EQ(compile(kProgram), 0);
  store[1].rates[0] = 100;
  store[1].pmx[5] = -1;
  store[1].leg_values[0] = 50;
  for (int c = 0; c < 2; ++c) ASSERT_EQ(cmpfrun(cmpcopy(s.program, c)), 0) << c;
  EXPECT_EQ(store[0].total, 10);
  EXPECT_EQ(store[1].total, 109);
  EXPECT_EQ(store[0].summed, 10);
  EXPECT_EQ(store[1].summed, 109);
  EXPECT_EQ(store[0].leg_values[1], 12);
  EXPECT_EQ(store[1].leg_values[1], 57);
  EXPECT_EQ(store[0].corner, 23);
  EXPECT_EQ(store[1].corner, -1);
  EXPECT_EQ(store[0].pmx[1], 30);
  EXPECT_EQ(store[1].pmx[1], 30);

  // Re-pointed headers: other data, another count, other element addresses.
  double more[6] = {1, 1, 1, 1, 1, 1};
  double a = 1, b = 2, c = 3;
  void* other_legs[3] = {&a, &b, &c};
  *rates[0] = CMPMAT{1, {4, 0}, 6, more, 'n', &cmpmatn};
  legs[0]->elements = other_legs;
  ASSERT_EQ(cmpfrun(s.program), 0);
  EXPECT_EQ(store[0].total, 4) << "the loop runs to the compiled extent";
  EXPECT_EQ(store[0].summed, 6) << "the routine sees the header as it is now";
  EXPECT_EQ(b, 4);
  EXPECT_EQ(store[0].leg_values[1], 12) << "the old element is left alone";
}

// Element accesses that cannot be made fail the run and write nothing.
TEST_F(BoundArrays, AccessOutsideTheStorageFailsTheRun) {
  ASSERT_EQ(compile({"k = 5;", "corner = rates[k];", "if k > 4 then k = 2;", "total = rates[k];",
                     "legs[k] = 9;"}),
            0);
  EXPECT_NE(cmpfrun(s.program), 0) << "beyond the compiled extent";

  struct Case {
    const char* what;
    int count;
    double* data;
    bool null_element;
  };
  double only_one = 42;
  const Case cases[] = {
      {"matrix re-pointed to fewer elements", 1, &only_one, false},
      {"matrix without data", 4, nullptr, false},
      {"element address missing", 4, store[0].rates, true},
  };
  for (const Case& c : cases) {
    CMPSESS one{};
    ASSERT_EQ(cmpints(&one), 0);
    bind(one, 0, store[0]);
    ASSERT_EQ(compile(one, {"total = rates[2];", "legs[2] = 9;"}), 0);
    rates[0]->count = c.count;
    rates[0]->data = c.data;
    void* keep = store[0].legs[1];
    if (c.null_element) store[0].legs[1] = nullptr;
    store[0].total = -5;
    store[0].leg_values[1] = -5;
    EXPECT_NE(cmpfrun(one.program), 0) << c.what;
    EXPECT_EQ(store[0].total, c.null_element ? store[0].rates[1] : -5) << c.what;
    EXPECT_EQ(store[0].leg_values[1], -5) << c.what;
    store[0].legs[1] = keep;
    cmpends(&one);
  }
}

TEST(BoundArrayDeclarations, RefusedDeclarationsAndShapes) {
  struct Decl {
    const char* what;
    char cls, type;
    bool declared;
  };
  const Decl decls[] = {{"character matrix", 'm', 'c', false},
                        {"character array", 'a', 'c', false},
                        {"unknown class", 'x', 'n', false},
                        {"numeric matrix", 'm', 'n', true},
                        {"character variable", 'v', 'c', true}};
  CMPSESS s{};
  ASSERT_EQ(cmpints(&s), 0);
  for (const Decl& d : decls)
    EXPECT_EQ(cmpsymd(d.what, 4, d.cls, d.type, s.program) != nullptr, d.declared) << d.what;
  cmpends(&s);

  struct Shape {
    const char* what;
    bool with_header;
    CMPMAT header;
  };
  double data[4] = {};
  const Shape shapes[] = {
      {"no header", false, {}},
      {"no elements", true, CMPMAT{1, {0, 0}, 0, data, 'n', &cmpmatn}},
      {"rows times columns above the count", true, CMPMAT{2, {3, 2}, 4, data, 'n', &cmpmatn}},
  };
  for (const Shape& sh : shapes) {
    CMPSESS one{};
    ASSERT_EQ(cmpints(&one), 0);
    CMPSYM* m = cmpsymd("M", 1, 'm', 'n', one.program);
    if (sh.with_header) {
      m->matrix = cmpmtrx(one.program);
      *m->matrix = sh.header;
    }
    ASSERT_EQ(cmpprss(&one, "x = m[1];", 0, nullptr, nullptr), 0);
    ASSERT_EQ(cmpprss(&one, kCmpEndMarker, 0, nullptr, nullptr), kCmpEnded);
    EXPECT_NE(cmppdv(0, nullptr, 0, one.program), 0) << sh.what;
    EXPECT_GT(one.program->error_count, 0) << sh.what;
    cmpends(&one);
  }
  // The elements of a bound matrix are not known when compiling: M{*} is refused.
  CMPSESS one{};
  ASSERT_EQ(cmpints(&one), 0);
  CMPSYM* m = cmpsymd("M", 1, 'm', 'n', one.program);
  m->matrix = cmpmtrx(one.program);
  *m->matrix = CMPMAT{1, {4, 0}, 4, data, 'n', &cmpmatn};
  ASSERT_EQ(cmpprss(&one, "x = sum(of m{*});", 0, nullptr, nullptr), 0);
  ASSERT_EQ(cmpprss(&one, kCmpEndMarker, 0, nullptr, nullptr), kCmpEnded);
  EXPECT_NE(cmppdv(0, nullptr, 0, one.program), 0);
  cmpends(&one);
}

// Workers run their copies at once, each re-pointing its own matrix before every run.
TEST_F(BoundArrays, WorkersRepointTheirOwnMatrices) {
  ASSERT_EQ(compile(kProgram), 0);
  constexpr int kRuns = 200;
  std::vector<int> wrong(2, 0);
  std::vector<std::thread> workers;
  for (int c = 0; c < 2; ++c)
    workers.emplace_back([&, c] {
      CMPPGM* p = cmpcopy(s.program, c);
      std::vector<double> buf(4);
      for (int i = 0; i < kRuns; ++i) {
        for (int k = 0; k < 4; ++k) buf[k] = i + k + c;
        rates[c]->data = buf.data();
        if (cmpfrun(p) != 0 || store[c].total != 4 * (i + c) + 6) ++wrong[c];
      }
    });
  for (auto& t : workers) t.join();
  EXPECT_EQ(wrong, (std::vector<int>{0, 0}));
}

}  // namespace
}  // namespace qor::testing

// Minimum and maximum with their NaN rules, division records, log2, the qj primitives, the
// missing-value tests and the forwarders.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

#include "host/missing.h"
#include "support/runtime.h"

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

bool same(double a, double b) { return std::isnan(a) ? std::isnan(b) : a == b; }

TEST(FloatMinMax, UnorderedOperandsFollowEachRoutinesRule) {
  struct Case {
    double (*fn)(double, double);
    const char* name;
    double a, b, want;
  };
  // With a NaN on either side the result is the second operand: (NaN, 1) gives 1 but (1, NaN)
  // gives NaN. The standard fmax and fmin would return 1 both times, so they can't stand in for
  // these routines.
  const Case cases[] = {
      {qor::fmax, "fmax", kNaN, 1, 1},       {qor::fmin, "fmin", kNaN, 1, 1},
      {qor::fmax, "fmax", 1, kNaN, kNaN},    {qor::fmin, "fmin", 1, kNaN, kNaN},
      {qor::fmax, "fmax", 2, 1, 2},          {qor::fmin, "fmin", 2, 1, 1},
      {qor::qxfmax, "qxfmax", kNaN, 1, 1},   {qor::qxfmin, "qxfmin", kNaN, 1, 1},
      {qor::qxfmax, "qxfmax", 1, kNaN, kNaN}, {qor::qxfmin, "qxfmin", 1, kNaN, kNaN},
      {qor::qxfmax, "qxfmax", 3, 1, 3},      {qor::qxfmin, "qxfmin", 3, 1, 1},
  };
  for (const auto& c : cases) EXPECT_TRUE(same(c.fn(c.a, c.b), c.want)) << c.name << c.a << c.b;
  // Equal operands: fmax keeps a (so -0.0 stays), qxfmax takes b.
  EXPECT_TRUE(std::signbit(qor::fmax(-0.0, 0.0)));
  EXPECT_FALSE(std::signbit(qor::qxfmax(-0.0, 0.0)));
}

TEST(IntegerMinMax, LargerAndSmaller) {
  EXPECT_EQ(qor::max(-1, 2), 2);
  EXPECT_EQ(qor::lmax(3, 2), 3);
  // The extremes lie further apart than an int can hold, so a comparison by subtraction would
  // overflow here.
  EXPECT_EQ(qor::qxmax(INT_MIN, INT_MAX), INT_MAX);
  EXPECT_EQ(qor::min(-1, 2), -1);
  EXPECT_EQ(qor::lmin(3, 2), 2);
  EXPECT_EQ(qor::qxmin(INT_MIN, INT_MAX), INT_MIN);
  EXPECT_EQ(qor::qxlmax(INT64_MIN, 5), 5);
  EXPECT_EQ(qor::qxlmin(INT64_MIN, 5), INT64_MIN);
  EXPECT_EQ(qor::qxlabs(-7), 7);
  // INT64_MIN has no positive counterpart in 64 bits, so its absolute value is itself and callers
  // can still get a negative result.
  EXPECT_EQ(qor::qxlabs(INT64_MIN), INT64_MIN);
}

TEST(IntegerDivision, QuotientAndRemainderRecords) {
  struct Case {
    int a, b, q, r;
  };
  // Quotients truncate toward zero, so -7 / 2 is -3 with remainder -1. A zero divisor gives
  // quotient 0 and leaves the dividend as the remainder. INT_MIN / -1 wraps back to INT_MIN.
  const Case cases[] = {{7, 2, 3, 1}, {-7, 2, -3, -1}, {7, 0, 0, 7}, {INT_MIN, -1, INT_MIN, 0}};
  for (const auto& c : cases) {
    auto d = qor::qxidiv(c.a, c.b);
    EXPECT_EQ(d.quot, c.q);
    EXPECT_EQ(d.rem, c.r);
    auto l = qor::qxldiv(c.a, c.b);
    // In 64 bits INT_MIN / -1 is simply 2147483648, so the wrapped 32-bit expectation doesn't
    // apply; the 64-bit wrap is checked after the loop.
    if (c.a != INT_MIN) {
      EXPECT_EQ(l.quot, c.q);
      EXPECT_EQ(l.rem, c.r);
    }
  }
  EXPECT_EQ(qor::qxldiv(INT64_MIN, -1).quot, INT64_MIN);
}

TEST(Log2, ExactForPowersOfTwo) {
  struct Case {
    double x, want;
  };
  // 0x1p-1070 is subnormal, below the smallest normal exponent of -1022, so its logarithm can't be
  // read from the exponent field alone.
  const Case cases[] = {{8, 3}, {0.25, -2}, {1, 0}, {1024, 10}, {0x1p-1070, -1070}};
  for (const auto& c : cases) EXPECT_EQ(qor::qxlog2(c.x), c.want) << c.x;
  EXPECT_NEAR(qor::qxlog2(10), 3.321928094887362, 1e-15);
  EXPECT_TRUE(std::isnan(qor::qxlog2(-1)));
}

TEST(MissingValues, TestsAndCodes) {
  EXPECT_EQ(qor::wzmis(qor::missing_value()), 1);
  EXPECT_EQ(qor::wzmis(kNaN), 0);  // an ordinary NaN is not a missing value
  EXPECT_EQ(qor::wzmis(1.0), 0);
  EXPECT_EQ(qor::wzmisc(qor::missing_value('A')), 'A');
  EXPECT_EQ(qor::wzmisc(qor::missing_value('_')), 95);
  EXPECT_EQ(qor::wzmisc(2.0), 0);
  // The missing value sits at index 2: a count of 2 stops before it, a count of 3 reaches it.
  double v[3] = {1, 2, qor::missing_value('Z')};
  EXPECT_EQ(qor::qjMissArray(v, 2), 0);
  EXPECT_EQ(qor::qjMissArray(v, 3), 1);
}

TEST(KernelPrimitives, MemoryAndTextWords) {
  EXPECT_EQ(qor::qjUnsup(), 0x803FC004u);
  EXPECT_EQ(qor::qjStrLen(nullptr), 0u);
  std::uint32_t wide[] = {1, 2, 3, 0};
  // Filled with nines so that the zero checked at index 3 must come from the copied terminator.
  std::uint32_t wcopy[4] = {9, 9, 9, 9};
  EXPECT_EQ(qor::qjStrTLen(wide), 3u);
  qor::qjStrTCpy(wide, wcopy);
  EXPECT_EQ(wcopy[3], 0u);
  char t[8] = "zz";
  qor::qjStrCpy(nullptr, t);
  EXPECT_EQ(t[0], 0);
  qor::qjStrCpy("ab1c", t);
  // Length 3 covers "ab1": the digit is unchanged and the c at index 3 stays lower case.
  qor::qjStrUp(t, 3);
  EXPECT_STREQ(t, "AB1c");
  EXPECT_EQ(qor::qjMemNot('a', "aaa", 3), 1);
  EXPECT_EQ(qor::qjMemNot('a', "aba", 3), 0);
  EXPECT_EQ(qor::qjMemNot('a', "", 0), 1);
  EXPECT_EQ(qor::qjMemTNot(1, wide, 1), 1);
  EXPECT_EQ(qor::qjMemCmp("ab", "ac", 2), -1);
  // Bytes compare as unsigned: 0xFF is 255 and ranks above 'a' (97), whereas a signed char would
  // rank below it.
  EXPECT_EQ(qor::qjMemCmp("\xff", "a", 1), 1);
  EXPECT_EQ(qor::qjMemCmp("ab", "ab", 2), 0);
  std::uint32_t wa[] = {0x80000000u}, wb[] = {1};
  EXPECT_EQ(qor::qjWMemCmp(wa, wb, 1), 1);  // wrapped difference 0x7FFFFFFF is positive
  EXPECT_EQ(qor::qjWMemCmp(wb, wa, 1), -1);
  char s[] = "abcdef";
  // Source comes first, then destination. The ranges overlap, and "abcd" must arrive intact one
  // place to the right.
  qor::qjMemSCpy(s, s + 1, 4);
  EXPECT_STREQ(s, "aabcdf");
  char f[] = "abcdef";
  qor::qjMemCpy(f, f + 1, 4);  // forward copy spreads the first byte
  EXPECT_STREQ(f, "aaaaaf");
  EXPECT_EQ(qor::qjMemScan("abc", 3, 'c'), 2);
  EXPECT_EQ(qor::qjMemScan("abc", 0, 'a'), -1);
  EXPECT_EQ(qor::qjMemScan(nullptr, 3, 'a'), -1);
  EXPECT_EQ(qor::qjMemNScan("aab", 3, 'a'), 2);
  EXPECT_EQ(qor::qjMemNScan("aaa", 3, 'a'), -1);
  std::uint32_t w[] = {5, 5, 6};
  // The result is an index in 32-bit words, not bytes.
  EXPECT_EQ(qor::qjMemTNScan(w, 3, 5), 2);
  qor::qjMemTSet(w, 7, 3);
  EXPECT_EQ(w[2], 7u);
}

TEST(KernelPrimitives, DuplicateThroughAnAllocatorObject) {
  static char arena[16];
  qor::QXTOOLKIT tk{};
  // Refuses more than 16 bytes or nonzero flags, so getting the arena back also shows that
  // qjMemDup asks with flags 0.
  tk.allocate = [](qor::QXTOOLKIT*, std::size_t n, int flags) -> void* {
    return n <= sizeof arena && flags == 0 ? arena : nullptr;
  };
  void* p = qor::qjMemDup("hello", 5, &tk);
  ASSERT_EQ(p, arena);
  EXPECT_EQ(std::memcmp(arena, "hello", 5), 0);
  // This allocator would accept a size of 0, so the null result comes from qjMemDup itself.
  EXPECT_EQ(qor::qjMemDup("hello", 0, &tk), nullptr);
  EXPECT_EQ(qor::qjMemDup(nullptr, 5, &tk), nullptr);
  EXPECT_EQ(qor::qjMemDup("x", 99, &tk), nullptr);
}

TEST(PoolWrappers, CallThePoolsOwnRoutines) {
  qor::QORPOOL* pool = qor::xmpoolc(1024, 1024, 0);
  ASSERT_NE(pool, nullptr);
  auto* p = static_cast<unsigned char*>(qor::vmalcp_handler(pool, 64, qor::kPoolCleared));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(qor::qjMemNot(0, p, 64), 1);
  void* q = qor::vmalloc_handler(pool, 16, qor::kPoolPlain);
  ASSERT_NE(q, nullptr);
  qor::vmfree_handler(pool, p, 64, 0);
  qor::xmpoold(pool);  // releases q with the pool
}

// A class chain of two levels: the method is found in the parent.
std::uint32_t method_seven(void* obj, void* data, void* word, int argc, void**) {
  // Packs the argument count and the entry's data into one number: two arguments with data 7 give
  // 207.
  return static_cast<std::uint32_t>(argc * 100 + *static_cast<int*>(data));
}

TEST(ObjectMethods, SearchesTheClassThenItsParents) {
  static int data = 7;
  static qor::WOBDESC desc{method_seven, nullptr};
  static qor::WOBENTRY entry{nullptr, 7, &data, &desc};
  // Method 7 hangs in bucket 3 of four (7 & 3). Method 11 falls into the same bucket, so its miss
  // below depends on comparing the entry's number, not on finding an empty bucket.
  static qor::WOBENTRY* parent_table[4] = {nullptr, nullptr, nullptr, &entry};
  static qor::WOBENTRY* child_table[4] = {};
  qor::WOBCLASS parent{nullptr, 3, parent_table};
  qor::WOBCLASS child{&parent, 3, child_table};
  qor::WOBOBJECT obj{&child};
  EXPECT_EQ(qor::wobmth(&obj, nullptr, 7, 2, nullptr), 207u);
  EXPECT_EQ(qor::wobmth(&obj, nullptr, 11, 0, nullptr), qor::kStatusNoMethod);
  EXPECT_EQ(qor::wobmth(&obj, &parent, 7, 1, nullptr), 107u);
}

TEST(ThreadKernel, WaitTakesTheCurrentOrDefaultTask) {
  // Returns the flag it was given, so each expected value shows that the task really ran with that
  // call's flag.
  static qor::QXTASK task{[](qor::QXTASK*, void*, void*, void*, unsigned char flag, void*) {
    return static_cast<std::uint32_t>(flag);
  }};
  qor::QXKERNEL kernel{nullptr, nullptr, &task};
  // The handle is global to the process. The checks below are EXPECTs, which carry on after a
  // failure, so the restore at the end is still reached.
  qor::QXKERNEL* saved = qor::Exported_QXHandle;
  qor::Exported_QXHandle = nullptr;
  EXPECT_EQ(qor::qxWait(nullptr, nullptr, nullptr, nullptr, 3, nullptr), qor::kStatusNoTask);
  qor::Exported_QXHandle = &kernel;
  EXPECT_EQ(qor::qxWait(nullptr, nullptr, nullptr, nullptr, 5, nullptr), 5u);
  // Passing the kernel handle in place of a task also selects the kernel's default task.
  EXPECT_EQ(qor::qxWait(reinterpret_cast<qor::QXTASK*>(&kernel), nullptr, nullptr, nullptr, 6,
                        nullptr),
            6u);
  qor::Exported_QXHandle = saved;
  EXPECT_EQ(qor::bogus(), 1);
}

}  // namespace

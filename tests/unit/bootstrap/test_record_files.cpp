// Record files in anonymous utility members: records written through the iterator read back
// bit for bit across buffer boundaries, resamples of wide records kept whole, and the external
// column sort against std::sort.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "tests/unit/bootstrap/bootstrap_fixtures.h"
#include "tests/unit/linalg/linalg_fixtures.h"

namespace {

using namespace bootstrap_test;

// n records of d doubles: numbers of both signs, negative zero and missing values of several
// letters.
std::vector<std::vector<double>> awkward_rows(long n, long d) {
  linalg_test::Stream s(static_cast<std::uint64_t>(n * 31 + d));
  std::vector<std::vector<double>> rows;
  for (long i = 0; i < n; ++i) {
    std::vector<double> r;
    for (long j = 0; j < d; ++j) {
      double v = s.next() * 1000.0;
      if ((i + j) % 37 == 5) v = qor::missing_value('A' + static_cast<int>((i + j) % 26));
      if ((i + j) % 41 == 7) v = qor::missing_value();
      if ((i * 3 + j) % 53 == 0) v = -0.0;
      if ((i + j) % 29 == 3) v = 250.0;  // ties
      r.push_back(v);
    }
    rows.push_back(r);
  }
  return rows;
}

bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

TEST(RecordFiles, RecordsReadBackBitForBit) {
  struct Case {
    long n, d;
  };
  const Case cases[] = {{0, 1}, {1, 3}, {1023, 2}, {1024, 2}, {1025, 2}, {3000, 5}};
  for (const auto& c : cases) {
    auto rows = awkward_rows(c.n, c.d);
    Source source(rows, c.d);
    ASSERT_NE(source.it.file, nullptr);
    EXPECT_EQ(source.it.total, c.n);
    for (int pass = 0; pass < 2; ++pass) {
      auto back = read_all(&source.it);
      ASSERT_EQ(back.size(), rows.size()) << c.n;
      for (long i = 0; i < c.n; ++i)
        ASSERT_TRUE(same_bits(back[i], rows[i])) << "record " << i << " of " << c.n;
    }
    EXPECT_EQ(source.it.next(&source.it), qor::kHostEnd) << "nothing after the last record";
    // Rewriting fewer records leaves only those.
    source.it.wrestart(&source.it);
    for (long j = 0; j < c.d; ++j) source.it.record[j] = 7.0;
    source.it.wnext(&source.it);
    source.it.wend(&source.it);
    auto back = read_all(&source.it);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0], std::vector<double>(c.d, 7.0));
  }
}

// Each resample in the member reads back the same on every pass, whole records of the source's
// width even when the statistics are fewer than the source's columns.
TEST(RecordFiles, ResamplesOfWideRecordsReadBackIdentically) {
  auto rows = awkward_rows(1500, 6);
  for (auto& r : rows) r[0] = std::fabs(r[0]) + 1.0;  // column 0 is not missing
  Source source(rows, 6);
  struct Check {
    std::vector<std::vector<double>> source_rows;
    int calls = 0;
    bool ok = true;
  } check{rows};
  auto routine = [](qor::ZBOOTITER* r, void* user, double* stat, double*) {
    auto* ch = static_cast<Check*>(user);
    ++ch->calls;
    auto first = read_all(r), second = read_all(r);
    if (first.size() != 1500 || second.size() != 1500) ch->ok = false;
    for (std::size_t i = 0; ch->ok && i < first.size(); ++i) {
      bool found = false;
      for (const auto& s : ch->source_rows) found = found || same_bits(s, first[i]);
      if (!found || !same_bits(first[i], second[i])) ch->ok = false;
    }
    stat[0] = first.empty() ? 0.0 : first[0][0];
    return 0;
  };
  qor::ZBOOTCTL c{};
  std::vector<double> probs = {0.5};
  c.kind = qor::kBootPercentile;
  c.replications = 3;
  c.nstat = 1;
  c.levels = 1;
  c.probabilities = probs.data();
  c.source = &source.it;
  c.user = &check;
  c.routine = routine;
  ASSERT_EQ(qor::zbooti(&c), 0);
  EXPECT_EQ(c.resample->doubles, 6);
  EXPECT_EQ(qor::zboot(&c), 0);
  EXPECT_EQ(check.calls, 3);
  EXPECT_TRUE(check.ok);
  qor::zbootf(&c);
}

// std::sort order of the system: missing values first (by letter, '._' lowest), then numbers.
bool before(double a, double b) {
  bool ma = std::isnan(a), mb = std::isnan(b);
  if (ma || mb) {
    if (!ma) return false;
    if (!mb) return true;
    auto rank = [](double v) {
      int k = qor::missing_code(v);
      return k == qor::kMissingUnderscore ? 0 : k;
    };
    return rank(a) < rank(b);
  }
  return a < b;
}

TEST(ColumnSort, EveryColumnSortedOnItsOwn) {
  struct Case {
    long n, d;
  };
  const Case cases[] = {{0, 2},    {1, 2},    {2, 1},    {513, 3},
                        {1024, 2}, {1025, 2}, {1536, 1}, {2600, 4}};
  for (const auto& c : cases) {
    auto rows = awkward_rows(c.n, c.d);
    Source source(rows, c.d);
    ASSERT_EQ(qor::sort(&source.it), 0) << c.n;
    auto back = read_all(&source.it);
    ASSERT_EQ(static_cast<long>(back.size()), c.n);
    for (long j = 0; j < c.d; ++j) {
      std::vector<double> want, got;
      for (long i = 0; i < c.n; ++i) {
        want.push_back(rows[i][j]);
        got.push_back(back[i][j]);
      }
      std::stable_sort(want.begin(), want.end(), before);
      for (long i = 0; i < c.n; ++i) {
        bool equal = std::isnan(want[i]) ? qor::missing_code(got[i]) == qor::missing_code(want[i])
                                         : got[i] == want[i];
        ASSERT_TRUE(equal) << "n " << c.n << " column " << j << " row " << i;
      }
    }
  }
}

TEST(ColumnSort, ReplicatesOfManyWindowsGiveTheRightRanks) {
  // Values placed in descending order: the external sort must carry the smallest values
  // across every window.
  std::vector<std::vector<double>> rows;
  for (int i = 0; i < 3000; ++i) rows.push_back({3000.0 - i, static_cast<double>(i % 17)});
  Source source(rows, 2);
  ASSERT_EQ(qor::sort(&source.it), 0);
  auto back = read_all(&source.it);
  for (int i = 0; i < 3000; ++i) ASSERT_EQ(back[i][0], i + 1.0);
  EXPECT_TRUE(std::is_sorted(back.begin(), back.end(),
                             [](const auto& a, const auto& b) { return a[1] < b[1]; }));
}

}  // namespace

// The sort service: the order of numbers with missing values, normalised keys that order as
// the row comparison does, and the external sort giving the same rows as a stable sort in
// memory whether it fits in its memory limit or spills runs and merges them.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <random>
#include <vector>

#include "data_test_util.h"
#include "host/dataset.h"
#include "host/missing.h"
#include "platform/data/sort.h"

namespace qor::testing {
namespace {

using platform::data::compare_numbers;
using platform::data::compare_rows;
using platform::data::encode_key;
using platform::data::ExternalSort;
using platform::data::normalized_key_length;
using platform::data::SortKey;
using platform::data::SortOptions;

// memcmp promises only the sign of its result, so it is reduced to -1, 0 or 1 before being
// compared.
int sign(int v) { return (v > 0) - (v < 0); }

TEST(SortOrder, NumbersAndMissingValuesInStoreOrder) {
  const double inf = std::numeric_limits<double>::infinity();
  // Each entry sorts after the one before it; entries in one group compare equal.
  const std::vector<std::vector<double>> groups = {
      {missing_value('_')},
      {missing_value(), std::numeric_limits<double>::quiet_NaN()},
      {missing_value('A')},
      {missing_value('Z')},
      {-inf},
      {-1e300},
      {-1},
      {-std::numeric_limits<double>::denorm_min()},
      {0.0, -0.0},
      {std::numeric_limits<double>::denorm_min()},
      {1},
      {1e300},
      {inf},
  };
  // All pairs are tried in both orders and each value against itself, so the comparison must be
  // antisymmetric as well as correctly ordered.
  for (std::size_t g = 0; g < groups.size(); ++g)
    for (std::size_t h = 0; h < groups.size(); ++h)
      for (double a : groups[g])
        for (double b : groups[h]) {
          int expect = g < h ? -1 : g > h ? 1 : 0;
          EXPECT_EQ(compare_numbers(a, b), expect) << g << " vs " << h;
          unsigned char ka[8], kb[8];
          // The key is the 8 bytes at offset 0, numeric and ascending. Byte order must agree with
          // compare_numbers, so 0.0 and -0.0, whose bits differ, have to encode to the same bytes.
          encode_key({{0, 8, true, false}}, reinterpret_cast<const unsigned char*>(&a), ka);
          encode_key({{0, 8, true, false}}, reinterpret_cast<const unsigned char*>(&b), kb);
          EXPECT_EQ(sign(std::memcmp(ka, kb, 8)), expect) << g << " vs " << h;
        }
}

// Test rows: position (to check stability), a number, a 10-byte text and a second number.
constexpr int kRowLength = 34;
struct TestRow {
  double position, x;
  char text[10];
  double y;
};

// Fields are copied one by one because the struct may hold padding after text, while a row is
// packed into 8 + 8 + 10 + 8 = 34 bytes. y then starts at offset 26, which is not aligned for a
// double, so it has to be moved with memcpy.
void pack(const TestRow& r, unsigned char* out) {
  std::memcpy(out, &r.position, 8);
  std::memcpy(out + 8, &r.x, 8);
  std::memcpy(out + 16, r.text, 10);
  std::memcpy(out + 26, &r.y, 8);
}

// n rows with few distinct keys (many ties) and some missing values.
std::vector<unsigned char> make_rows(std::size_t n, unsigned seed) {
  // A fixed seed gives the same rows on every run, so a failure can be repeated.
  std::mt19937 rng(seed);
  std::vector<unsigned char> rows(n * kRowLength);
  const double values[] = {missing_value(), missing_value('B'), -2.5, 0, 1, 7.25, 1e9};
  for (std::size_t i = 0; i < n; ++i) {
    TestRow r;
    // The input position is never a sort key, so it shows whether tied rows kept their order.
    r.position = static_cast<double>(i);
    r.x = values[rng() % 7];
    std::memset(r.text, ' ', 10);
    // Five letters and three digits allow only 15 texts. They differ in the first and last byte,
    // so a comparison that stops short of the full 10 bytes is caught.
    r.text[0] = static_cast<char>('a' + rng() % 5);
    r.text[9] = static_cast<char>('0' + rng() % 3);
    r.y = static_cast<double>(rng() % 1000) - 500;
    pack(r, rows.data() + i * kRowLength);
  }
  return rows;
}

// The fields are offset, length, numeric and descending, and the offsets follow the layout in
// pack.
const SortKey kX{8, 8, true, false}, kXDown{8, 8, true, true};
const SortKey kText{16, 10, false, false}, kTextDown{16, 10, false, true};
const SortKey kY{26, 8, true, false};

TEST(SortOrder, NormalisedKeysOrderAsTheRowComparison) {
  const std::vector<std::vector<SortKey>> key_sets = {
      {kX}, {kXDown}, {kText, kX}, {kTextDown, kXDown, kY}, {kY, kTextDown}};
  std::vector<unsigned char> rows = make_rows(300, 1);
  for (const auto& keys : key_sets) {
    const std::size_t n = static_cast<std::size_t>(normalized_key_length(keys));
    std::vector<unsigned char> ka(n), kb(n);
    // Steps of 7 and 3 keep this to 43 x 100 pairs for each key set. Where i and j are both
    // multiples of 21 a row meets itself, which must compare equal.
    for (std::size_t i = 0; i < 300; i += 7)
      for (std::size_t j = 0; j < 300; j += 3) {
        const unsigned char *a = rows.data() + i * kRowLength, *b = rows.data() + j * kRowLength;
        encode_key(keys, a, ka.data());
        encode_key(keys, b, kb.data());
        // Only the memcmp side passes through sign, so compare_rows itself must return exactly -1,
        // 0 or 1.
        ASSERT_EQ(sign(std::memcmp(ka.data(), kb.data(), n)), compare_rows(keys, a, b));
      }
  }
}

// The rows of a stable sort in memory, keeping only the first of equal keys with nodupkey.
std::vector<unsigned char> reference_sort(const std::vector<unsigned char>& rows,
                                          const std::vector<SortKey>& keys, bool nodupkey) {
  std::vector<const unsigned char*> order;
  for (std::size_t i = 0; i < rows.size(); i += kRowLength) order.push_back(rows.data() + i);
  // Stability matters here: rows with equal keys stay in input order, and this is the order the
  // external sort has to reproduce.
  std::stable_sort(order.begin(), order.end(), [&](auto* a, auto* b) {
    return compare_rows(keys, a, b) < 0;
  });
  std::vector<unsigned char> out;
  const unsigned char* last = nullptr;
  for (const unsigned char* r : order) {
    // Equal keys are neighbours after sorting, so comparing with the last row kept is enough. The
    // first row of each group survives, which is the earliest one in the input.
    if (nodupkey && last && compare_rows(keys, last, r) == 0) continue;
    out.insert(out.end(), r, r + kRowLength);
    last = r;
  }
  return out;
}

TEST(ExternalSort, SameRowsAsAStableSortInMemoryOrSpilled) {
  struct Case {
    const char* name;
    std::size_t rows;
    // The rows are far larger than the small limits: 5000 rows take 170000 bytes against 65536,
    // and 20000 rows take 680000 against 4096.
    std::size_t memory;  // 0: the default
    std::vector<SortKey> keys;
    bool nodupkey;
    bool spills;
  };
  const std::vector<Case> cases = {
      {"in memory", 5000, 0, {kX, kY}, false, false},
      {"in memory, nodupkey", 5000, 0, {kText, kXDown}, true, false},
      {"one merge", 5000, 64 << 10, {kX, kY}, false, true},
      {"one merge, long key, nodupkey", 5000, 64 << 10, {kTextDown, kX}, true, true},
      {"several merge passes", 20000, 4 << 10, {kXDown, kText}, false, true},
      {"several merge passes, nodupkey", 20000, 4 << 10, {kY, kText}, true, true},
      {"all keys equal", 3000, 4 << 10, {kText}, false, true},
      {"empty", 0, 4 << 10, {kX}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempLibrary work("SORTWORK");
    std::vector<unsigned char> rows = make_rows(c.rows, 7);
    // With the only key identical everywhere, the output must be the input unchanged, even across
    // spilled runs.
    if (std::string(c.name) == "all keys equal")
      for (std::size_t i = 0; i < c.rows; ++i) std::memset(&rows[i * kRowLength + 16], 'q', 10);
    SortOptions options;
    // Zero leaves the limit that SortOptions sets by itself.
    if (c.memory) options.memory_limit = c.memory;
    options.nodupkey = c.nodupkey;
    options.spill_directory = work.dir();
    ExternalSort sort(c.keys, kRowLength, options);
    for (std::size_t i = 0; i < c.rows; ++i) ASSERT_EQ(sort.add(&rows[i * kRowLength]), 0);
    // The order of calls is fixed: every add, then finish, then next until it returns null.
    ASSERT_EQ(sort.finish(), 0);
    std::vector<unsigned char> got;
    // next returns null at the end of the rows, so the status is checked afterwards to tell a
    // normal end from a failure.
    int status = 0;
    while (const unsigned char* r = sort.next(&status)) got.insert(got.end(), r, r + kRowLength);
    ASSERT_EQ(status, 0);
    // Whole rows are compared, position included, so a wrong order among ties fails, as does
    // keeping the wrong duplicate.
    EXPECT_EQ(got, reference_sort(rows, c.keys, c.nodupkey));
    // Rows added counts the input, including duplicates dropped later; rows returned counts only
    // what next handed out.
    EXPECT_EQ(sort.rows_added(), static_cast<std::int64_t>(c.rows));
    EXPECT_EQ(sort.rows_returned(), static_cast<std::int64_t>(got.size() / kRowLength));
    EXPECT_EQ(sort.runs_spilled() > 0, c.spills);
    // The sort object still exists here, so its spill files must be gone once the last row is
    // read, not only when it is destroyed.
    EXPECT_TRUE(std::filesystem::is_empty(work.dir())) << "spill files are left behind";
  }
}

TEST(ExternalSort, SpillFailureIsReported) {
  SortOptions options;
  options.memory_limit = 4 << 10;
  options.spill_directory = "/nonexistent/qor-sort";
  ExternalSort sort({kX}, kRowLength, options);
  std::vector<unsigned char> rows = make_rows(1000, 3);
  int rc = 0;
  // 1000 rows take 34000 bytes against a limit of 4096, so a spill is due during the loop. The
  // failure must come from add itself, as finish is never called.
  for (std::size_t i = 0; i < 1000 && rc == 0; ++i) rc = sort.add(&rows[i * kRowLength]);
  EXPECT_EQ(rc, kXoIoError);
}

}  // namespace
}  // namespace qor::testing

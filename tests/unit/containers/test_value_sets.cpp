// Value sets: levels numbered by arrival and flattened in order; the balanced trees beneath
// them; the numeric level comparison; and the quicksort over caller routines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "host/formats.h"
#include "host/missing.h"
#include "support/runtime.h"
#include "support/value_sets.h"
#include "tests/unit/containers/counting_pool.h"

namespace qor {
namespace {

// Cuts blanks off both ends of n bytes that carry no terminator. Text that is all blank comes out
// empty: the first erase removes everything, and npos + 1 wraps to 0 for the second.
std::string trim(const char* p, int n) {
  std::string s(p, n);
  s.erase(0, s.find_first_not_of(' '));
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// The flattened levels as trimmed texts.
std::vector<std::string> levels(ZVALSET* set, int mode) {
  char* out = nullptr;
  // The array is not freed here. The fixture's leak check passes only if zvterm gives it back, so
  // it belongs to the set.
  EXPECT_EQ(zvbuild(set, mode, &out), 0);
  std::vector<std::string> v;
  for (int i = 0; i < zvcount(set); ++i) v.push_back(trim(out + i * zvsize(set), zvsize(set)));
  return v;
}

class NumericSet : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(zvinit(&set, cp.pool(), kZvNumeric, 0, 0), 0); }
  void TearDown() override {
    // The set's own blocks are live until zvterm returns, so the leak check has to follow it. A
    // test on this fixture must not end the set itself.
    EXPECT_EQ(zvterm(set), 0);
    EXPECT_TRUE(cp.live.empty());
    EXPECT_EQ(cp.bad_frees, 0);
  }
  // The address passed is that of a parameter that dies on return, so later lookups work only if
  // the set keeps its own copy of the value.
  int add(double v) { return zvadd(set, &v); }
  int seqno(double v) { return zvseqno(set, &v); }
  testing::CountingPool cp;
  ZVALSET* set = nullptr;
};

TEST_F(NumericSet, NumbersLevelsByArrivalAndRenumbersThemWhenSorted) {
  EXPECT_EQ(set->format, kZvDefaultFormat);  // none given
  EXPECT_EQ(add(3), kZvAdded);
  EXPECT_EQ(add(1), kZvAdded);
  EXPECT_EQ(add(2), kZvAdded);
  EXPECT_EQ(add(1), kZvPresent);
  EXPECT_EQ(zvcount(set), 3);
  EXPECT_EQ(seqno(3), 0);
  EXPECT_EQ(seqno(1), 1);
  EXPECT_EQ(seqno(2), 2);
  EXPECT_EQ(seqno(4), -1);
  // Mode 0 writes the levels by their current numbers, so before any sorted build this is the
  // order of arrival.
  EXPECT_EQ(levels(set, 0), (std::vector<std::string>{"3", "1", "2"}));
  EXPECT_EQ(levels(set, 1), (std::vector<std::string>{"1", "2", "3"}));
  // The sorted build changed the numbers in the set itself: 3 moves from 0 to 2, and 1 moves from
  // 1 to 0.
  EXPECT_EQ(seqno(3), 2);
  EXPECT_EQ(seqno(1), 0);
  // Building again replaces the array; the renumbered levels stay sorted.
  EXPECT_EQ(levels(set, 0), (std::vector<std::string>{"1", "2", "3"}));
}

// The format value of a format text as a caller gets it from zldfmt.
int format_value(const char* text) {
  XFRINFO f{};
  int width = 0;
  // A function that returns a value cannot use the fatal ASSERT form, so a failed parse is
  // reported with its text and the test goes on.
  EXPECT_EQ(zldfmt(text, &f, &width), 0) << text;
  return f.value;
}

// One table of formats: the levels in sorted order, each right-aligned in 16 characters.
TEST(NumericLevels, AreWrittenWithTheSetsFormatInSixteenCharacters) {
  // Values are listed in order of arrival and texts in sorted order, so the two lists do not match
  // up by position.
  struct Case {
    const char* what;
    int format;
    std::vector<double> values;
    std::vector<std::string> texts;
  };
  // Limits worth knowing: 1/3 keeps 14 decimals because "0." and the digits fill the 16
  // characters; 1e20 as a percentage does not fit and becomes 16 asterisks; 14610 counts days from
  // 1 January 1960, which is 40 * 365 plus 10 leap days, giving 1 January 2000.
  const Case cases[] = {
      {"no format given",
       0,
       {3, -2.5, 0.1, 1e20, missing_value('A'), 1.0 / 3},
       {"               A", "            -2.5", "             0.1", "0.33333333333333",
        "               3", "            1E20"}},
      {"the default code itself",
       kZvDefaultFormat,
       {1234567, 0.5},
       {"             0.5", "         1234567"}},
      {"COMMA16.2",
       format_value("COMMA16.2"),
       {1234567.891, -42, missing_value('.')},
       {"               .", "          -42.00", "    1,234,567.89"}},
      {"PERCENT8.1 keeps its decimals, takes the field width",
       format_value("PERCENT8.1"),
       {0.1234, 1e20},
       {"           12.3%", "****************"}},
      {"DATE9. at most 11 wide", format_value("DATE9."), {14610}, {"     01-JAN-2000"}},
      {"a character format writes as BEST",
       xfrname("$CHAR", 0, kXfCharacterFormat, 0, nullptr),
       {2.5},
       {"             2.5"}},
  };
  for (const Case& c : cases) {
    testing::CountingPool cp;
    ZVALSET* set = nullptr;
    ASSERT_EQ(zvinit(&set, cp.pool(), kZvNumeric, 0, c.format), 0) << c.what;
    for (double v : c.values) EXPECT_EQ(zvadd(set, &v), 0);
    char* out = nullptr;
    ASSERT_EQ(zvbuild(set, 1, &out), 0) << c.what;
    // Fatal, because the loop below indexes texts by level number and would run past its end if
    // there were more levels than texts.
    ASSERT_EQ(zvcount(set), static_cast<int>(c.texts.size())) << c.what;
    // The set was made with width 0, so 16 is the width it chose for itself; the loop steps
    // through the array by it.
    ASSERT_EQ(zvsize(set), 16);
    for (int i = 0; i < zvcount(set); ++i)
      EXPECT_EQ(std::string(out + i * 16, 16), c.texts[i]) << c.what << " level " << i;
    zvterm(set);
    EXPECT_TRUE(cp.live.empty());
  }
}

// One table of pairs: are the two values one level or two, and which sorts first.
TEST(NumericLevels, CloseValuesAreOneLevelAndMissingValuesSortFirst) {
  // a is always added first and so arrives as number 0. A sorted position of 1 therefore means
  // that b moved ahead of it.
  struct Case {
    double a, b;
    int levels;
    int seqno_a_sorted;  // position of a in sorted order
  };
  // A difference of 1e-14 at 1.0 is absorbed into one level, while 0.0001 makes two. Among missing
  // values the underscore comes before the dot and the dot before the letters, so '.' against '_'
  // puts a at position 1.
  const Case cases[] = {
      {1.0, 1.0 + 1e-14, 1, 0},
      {1.0, 1.0001, 2, 0},
      {-0.0, 0.0, 1, 0},
      {1e300, -1e300, 2, 1},
      {missing_value('.'), 1.0, 2, 0},
      {5.0, missing_value('Z'), 2, 1},
      {missing_value('.'), missing_value('_'), 2, 1},
      {missing_value('A'), missing_value('.'), 2, 1},
      {missing_value('B'), missing_value('B'), 1, 0},
  };
  for (const Case& c : cases) {
    testing::CountingPool cp;
    ZVALSET* set = nullptr;
    ASSERT_EQ(zvinit(&set, cp.pool(), kZvNumeric, 16, 0), 0);
    // A value close to one already there answers kZvPresent: the levels below say which.
    (void)zvadd(set, &c.a);
    (void)zvadd(set, &c.b);
    EXPECT_EQ(zvcount(set), c.levels) << c.a << " " << c.b;
    char* out;
    ASSERT_EQ(zvbuild(set, 1, &out), 0);
    EXPECT_EQ(zvseqno(set, &c.a), c.seqno_a_sorted) << c.a << " " << c.b;
    zvterm(set);
    EXPECT_TRUE(cp.live.empty());
  }
}

TEST_F(NumericSet, MissingCodesSortUnderscoreThenDotThenLetters) {
  // Added in exactly the reverse of the expected order, so a build that kept the order of arrival
  // would fail.
  for (int code : {'A', '.', '_'}) add(missing_value(code));
  add(-1e9);
  EXPECT_EQ(levels(set, 1), (std::vector<std::string>{"_", ".", "A", "-1000000000"}));
}

TEST(CharacterSet, LevelsAreTheKeyBytesInByteOrder) {
  testing::CountingPool cp;
  ZVALSET* set = nullptr;
  // Width 3 is the key length, and the format 5 given here is dropped: the next check finds 0 in
  // the set.
  ASSERT_EQ(zvinit(&set, cp.pool(), kZvCharacter, 3, 5), 0);
  EXPECT_EQ(set->format, 0);
  // The second "abc" answers kZvPresent.
  for (const char* v : {"cab", "abc", "bca", "abc", "ab\xe9"}) (void)zvadd(set, v);
  EXPECT_EQ(zvcount(set), 4);
  char* out = nullptr;
  ASSERT_EQ(zvbuild(set, 0, &out), 0);
  // Four levels of 3 bytes lie end to end with no terminators, hence the explicit length of 12.
  EXPECT_EQ(std::string(out, 12), "cababcbcaab\xe9");
  ASSERT_EQ(zvbuild(set, 1, &out), 0);
  // Byte 0xe9 sorts after 'c' (0x63) only when bytes compare as unsigned. The literal is split
  // because a hex escape takes in all hex digits that follow, and the 'b' of "bca" is one.
  EXPECT_EQ(std::string(out, 12), "abcab\xe9" "bcacab");
  EXPECT_EQ(zvseqno(set, "cab"), 3);
  zvterm(set);
  EXPECT_TRUE(cp.live.empty());
  EXPECT_EQ(cp.bad_frees, 0);
}

TEST(ValueSetResults, BadArgumentsGetTheirCodes) {
  testing::CountingPool cp;
  // A pointer that is not null and not a set, so that finding null afterwards proves zvinit
  // cleared the output.
  ZVALSET* set = reinterpret_cast<ZVALSET*>(&cp);
  struct Case {
    ZVALSET** out;
    QORPOOL* pool;
    int type, width, want;
  };
  const Case cases[] = {
      {nullptr, cp.pool(), 1, 0, kZvNullArgument},
      {&set, nullptr, 1, 0, kZvNullArgument},
      {&set, cp.pool(), 3, 8, kZvBadType},
      {&set, cp.pool(), 0, 8, kZvBadType},
      {&set, cp.pool(), 2, 0, kZvBadWidth},
  };
  for (const Case& c : cases) {
    // Set again for each case, since the call before may have cleared it.
    set = reinterpret_cast<ZVALSET*>(&cp);
    EXPECT_EQ(zvinit(c.out, c.pool, c.type, c.width, 0), c.want);
    if (c.out) {
      EXPECT_EQ(set, nullptr);
    }
  }
  EXPECT_TRUE(cp.live.empty());

  double one = 1;
  char* out = nullptr;
  EXPECT_EQ(zvadd(nullptr, &one), kZvNullArgument);
  EXPECT_EQ(zvfind(nullptr, &one), nullptr);
  EXPECT_EQ(zvseqno(nullptr, &one), -1);
  EXPECT_EQ(zvbuild(nullptr, 0, &out), kZvNullArgument);
  EXPECT_EQ(zvcount(nullptr), 0);
  EXPECT_EQ(zvsize(nullptr), 0);
  EXPECT_EQ(zvterm(nullptr), kZvNullArgument);

  ASSERT_EQ(zvinit(&set, cp.pool(), kZvNumeric, 0, 0), 0);
  EXPECT_EQ(zvbuild(set, 0, nullptr), kZvNoOut);
  // Points at something first, so the null below must have been written by zvbuild.
  out = reinterpret_cast<char*>(&one);
  EXPECT_EQ(zvbuild(set, 0, &out), 0);  // no levels: no array
  EXPECT_EQ(out, nullptr);
  // Makes the next allocation fail; -1 lifts the limit again.
  cp.fail_after = cp.allocations;
  EXPECT_EQ(zvadd(set, &one), kZvNoMemory);
  EXPECT_EQ(zvcount(set), 0);
  cp.fail_after = -1;
  // The same value now counts as new, so the failed add left nothing half inserted.
  EXPECT_EQ(zvadd(set, &one), kZvAdded);
  cp.fail_after = cp.allocations;
  EXPECT_EQ(zvbuild(set, 0, &out), kZvNoMemory);
  cp.fail_after = -1;
  zvterm(set);
  EXPECT_TRUE(cp.live.empty());
}

// A tree node keyed by a double right after the tree fields.
struct DNode {
  // Must stay the first field: the tests cast ZTRENODE pointers straight to DNode.
  ZTRENODE t;
  double key;
};
// The tree routines know nothing of DNode and reach the key by this byte offset from the start of
// the node.
constexpr int kDKey = offsetof(DNode, key);

// Returns the height of the subtree and appends its keys in order, left side, node, right side.
// The stored balance must be right height minus left height: a node with just one leaf on its
// right has 0 - 1 = -1 reversed, that is 1 - 0 = 1.
int check_avl(const ZTRENODE* n, std::vector<double>* in_order) {
  if (!n) return 0;
  int hl = check_avl(n->left, in_order);
  in_order->push_back(reinterpret_cast<const DNode*>(n)->key);
  int hr = check_avl(n->right, in_order);
  EXPECT_EQ(n->balance, hr - hl);
  EXPECT_LE(std::abs(hr - hl), 1);
  return 1 + std::max(hl, hr);
}

TEST(BalancedTree, ThreeKeysInAnyOrderBalanceAroundTheMiddle) {
  const std::vector<std::vector<double>> orders = {
      {1, 2, 3}, {3, 2, 1}, {1, 3, 2}, {3, 1, 2}, {2, 1, 3}};
  for (const auto& order : orders) {
    // The tree links these nodes themselves, so they have to outlive every use of root.
    DNode nodes[3];
    ZTRENODE* root = nullptr;
    for (int i = 0; i < 3; ++i) {
      nodes[i].key = order[i];
      EXPECT_EQ(ztrebdf(&root, &nodes[i].t, -1, kDKey, nullptr), &nodes[i].t);
    }
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(reinterpret_cast<DNode*>(root)->key, 2);
    EXPECT_EQ(root->balance, 0);
  }
}

TEST(BalancedTree, StaysBalancedAndOrderedForManyKeys) {
  struct Case {
    const char* name;
    ZTRECMP compare;
    int key_length;
  };
  // Without a compare routine, key length -1 selects comparison as doubles; CompD is passed
  // explicitly with the 8 bytes of a double.
  const Case cases[] = {{"doubles", nullptr, -1}, {"CompD", CompD, 8}};
  std::mt19937 rng(7);
  for (const Case& c : cases) {
    std::vector<DNode> nodes(2000);
    std::vector<double> keys;
    // 2000 draws from 1000 possible values are certain to contain duplicates, whose nodes must
    // stay out of the tree.
    for (int i = 0; i < 2000; ++i) keys.push_back(std::uniform_int_distribution<int>(0, 999)(rng));
    ZTRENODE* root = nullptr;
    for (int i = 0; i < 2000; ++i) {
      nodes[i].key = keys[i];
      ZTRENODE* got = ztrebdf(&root, &nodes[i].t, c.key_length, kDKey, c.compare);
      ZTRENODE* found = ztrefdf(&root, &nodes[i].t, c.key_length, kDKey, c.compare);
      ASSERT_EQ(got, found) << c.name;  // the new node, or the one already holding the key
    }
    std::vector<double> in_order;
    check_avl(root, &in_order);
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    // Equality with the sorted distinct keys shows that no key was lost, doubled or misplaced.
    EXPECT_EQ(in_order, keys) << c.name;
  }
}

TEST(BalancedTree, CharacterKeysCompareAsUnsignedBytes) {
  struct CNode {
    ZTRENODE t;
    char key[2];
  };
  constexpr int off = offsetof(CNode, key);
  CNode a{{}, {'a', 'z'}}, b{{}, {'\xe0', 'a'}}, c{{}, {'a', 'b'}};
  ZTRENODE* root = nullptr;
  // The byte 0xe0 is 224, above 'a' at 97, so b goes right; as a signed char it would be negative
  // and go left. c ties with a on the first byte and goes left on the second.
  for (CNode* n : {&a, &b, &c}) ztrebdf(&root, &n->t, 2, off, nullptr);
  EXPECT_EQ(root, &a.t);
  EXPECT_EQ(root->left, &c.t);
  EXPECT_EQ(root->right, &b.t);
  EXPECT_EQ(CompC(&a, &b, 2, off), -1);
  EXPECT_EQ(ztrecc(&b, &c, 2, off), 1);
  EXPECT_EQ(ztrecc(&a, &a, 2, off), 0);
}

// A compare that agrees on the way down and then calls the keys equal is an internal error.
int g_calls = 0;
int flaky_compare(const void* a, const void* b, int, int off) {
  if (++g_calls == 4) return 0;
  double x, y;
  std::memcpy(&x, static_cast<const char*>(a) + off, 8);
  std::memcpy(&y, static_cast<const char*>(b) + off, 8);
  return x < y ? -1 : x > y;
}

TEST(BalancedTree, AnInconsistentCompareGivesNull) {
  DNode n[4];
  ZTRENODE* root = nullptr;
  for (int i : {1, 0, 2}) {  // 2 at the root, 1 and 3 below it
    n[i].key = i + 1;
    ztrebdf(&root, &n[i].t, 8, kDKey, nullptr);
  }
  n[3].key = 4;
  // The first three inserts do not use flaky_compare, so counting from zero here places its false
  // "equal" on the fourth call of this insert.
  g_calls = 0;
  EXPECT_EQ(ztrebdf(&root, &n[3].t, 8, kDKey, flaky_compare), nullptr);
}

// The sort sees this only as an opaque pointer that it hands back to both routines together with
// two positions, so the routines alone touch the data.
struct Sorted {
  std::vector<int> v;
  int swaps = 0;
  int compares = 0;
};
int cmp_ints(void* c, int i, int j) {
  auto* s = static_cast<Sorted*>(c);
  ++s->compares;
  // Gives 1, 0 or -1 without subtracting the values, which could overflow.
  return (s->v[i] > s->v[j]) - (s->v[i] < s->v[j]);
}
void swap_ints(void* c, int i, int j) {
  auto* s = static_cast<Sorted*>(c);
  ++s->swaps;
  std::swap(s->v[i], s->v[j]);
}

TEST(Quicksort, SortsThroughTheCallersRoutines) {
  Sorted one{{5}};
  zqsort(&one, 0, 0, cmp_ints, swap_ints);
  EXPECT_EQ(one.swaps, 0);
  EXPECT_EQ(one.compares, 0);

  Sorted three{{2, 1, 3}};
  zqsort(&three, 0, 2, cmp_ints, swap_ints);
  EXPECT_EQ(three.v, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(three.swaps, 1);

  std::mt19937 rng(11);
  for (int n : {2, 3, 10, 257, 5000}) {
    // Range 1 yields just zeros and ones, so long runs of equal keys are tried as well as nearly
    // distinct ones.
    for (int range : {1, 3, 1000000}) {
      Sorted s;
      for (int i = 0; i < n; ++i) s.v.push_back(std::uniform_int_distribution<int>(0, range)(rng));
      auto want = s.v;
      std::sort(want.begin(), want.end());
      zqsort(&s, 0, n - 1, cmp_ints, swap_ints);
      EXPECT_EQ(s.v, want) << n << " " << range;
    }
  }
  Sorted part{{9, 4, 3, 2, 1, 0}};
  // Both bounds are inclusive: positions 1 to 4 are sorted, while 9 and 0 stay put although they
  // are out of order.
  zqsort(&part, 1, 4, cmp_ints, swap_ints);  // only the given range moves
  EXPECT_EQ(part.v, (std::vector<int>{9, 1, 2, 3, 4, 0}));
}

}  // namespace
}  // namespace qor

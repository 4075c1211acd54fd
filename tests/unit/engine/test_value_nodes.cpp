// Value nodes (numbers and texts of at most 40 characters), storing them into variables,
// the initial current value of every storage type, and counted text copies.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/value_nodes.h"
#include "host/missing.h"
#include "tests/unit/engine/engine_context.h"
#include "tests/unit/engine/variable_builder.h"

namespace qor {
namespace {

using testing::define;
using testing::VarSpec;

class ValueNodes : public testing::EnvironmentTest {};

// Counts of zero bytes and of missing numbers in a stretch of a value.
bool all_zero(const unsigned char* p, int n) {
  for (int i = 0; i < n; ++i)
    if (p[i]) return false;
  return true;
}
bool all_missing(const unsigned char* p, int count) {
  for (int i = 0; i < count; ++i) {
    double d;
    std::memcpy(&d, p + 8 * i, 8);
    if (!is_missing(d)) return false;
  }
  return true;
}

TEST_F(ValueNodes, InitialValuesByStorageType) {
  RSKVAR* quad = nullptr;
  define(con, {.name = "Q", .kind = kKindSystem, .type = kTypeQuadratic, .role = 40, .length = 3},
         &quad);
  ASSERT_NE(quad, nullptr);
  EXPECT_EQ(quad->dimension, 3);
  int size = value_parts_layout(quad);
  EXPECT_EQ(size, 8 + 120 + 24 + 8 + 24 + 48);
  std::vector<unsigned char> buffer(size, 0xAB);
  quad->value = buffer.data();
  rskvali(quad);
  const unsigned char* v = buffer.data();
  const int* at = quad->part_offsets;
  EXPECT_TRUE(all_zero(v, 8));
  EXPECT_TRUE(all_zero(v + at[0], 120));
  EXPECT_TRUE(all_missing(v + at[1], 3));
  EXPECT_TRUE(all_missing(v + at[2], 1));
  EXPECT_TRUE(all_missing(v + at[3], 3));
  EXPECT_TRUE(all_missing(v + at[4], 6));

  RSKVAR* flows = nullptr;
  define(con, {.name = "CF", .kind = kKindSystem, .type = kTypeCashFlows, .role = 40, .length = 4},
         &flows);
  size = value_parts_layout(flows);
  EXPECT_EQ(size, 8 + 12 + 32 + 32);
  std::vector<unsigned char> cf(size, 0xAB);
  flows->value = cf.data();
  rskvali(flows);
  EXPECT_TRUE(all_zero(cf.data(), 8 + 12));
  EXPECT_TRUE(all_missing(cf.data() + flows->part_offsets[1], 8));

  struct Case {
    VarSpec spec;
    std::vector<unsigned char> expected;  // empty: checked below
  } cases[] = {
      {{.name = "Num", .kind = kKindInstrument, .role = 201}, {}},
      {{.name = "Txt", .kind = kKindInstrument, .type = kTypeChar, .role = 201, .length = 4},
       {' ', ' ', ' ', ' '}},
      {{.name = "Cur", .kind = kKindInstrument, .type = kTypeCurcode, .role = 201},
       {' ', ' ', ' ', 0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    RSKVAR* var = nullptr;
    ASSERT_EQ(define(con, c.spec, &var), 0) << c.spec.name;
    std::vector<unsigned char> value(16, 0xAB);
    var->value = value.data();
    rskvali(var);
    if (c.expected.empty())
      EXPECT_TRUE(all_missing(value.data(), 1));
    else
      EXPECT_EQ(std::vector<unsigned char>(value.begin(), value.begin() + c.expected.size()),
                c.expected)
          << c.spec.name;
  }
  RSKVAR* arr = nullptr;
  define(con,
         {.name = "Arr", .kind = kKindInstrument, .type = kTypeArray, .role = 201, .length = 2},
         &arr);
  EXPECT_EQ(arr->storage_size, 24);
  std::vector<unsigned char> av(24, 0xAB);
  arr->value = av.data();
  rskvali(arr);
  EXPECT_TRUE(all_zero(av.data(), 8));
  EXPECT_TRUE(all_missing(av.data() + 8, 2));
}

TEST_F(ValueNodes, TextNodesHoldAtMostFortyCharacters) {
  struct Case {
    std::string text;
    int length;  // -1: NUL-terminated
    int result;
    int stored;
  } cases[] = {{std::string(40, 'a'), 40, 0, 40},
               {std::string(41, 'b'), 41, 1, 0},
               {"", 0, 0, 0},
               {"terminated", -1, 0, 10}};
  for (const auto& c : cases) {
    platform::clear_message_events();
    RSKVAL* node = nullptr;
    EXPECT_EQ(rskvalc(con, &node, nullptr, c.text.c_str(), c.length), c.result) << c.length;
    if (c.result) {
      EXPECT_EQ(node, nullptr);
      EXPECT_EQ(testing::count_message(598, 97), 1);
      continue;
    }
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->value_type, kValueCharacter);
    EXPECT_EQ(node->width, c.stored);
    EXPECT_EQ(node->text.length, c.stored);
    EXPECT_EQ(node->text.text, node->buffer);
    EXPECT_EQ(std::string(node->text.text, node->text.length), c.text.substr(0, c.stored));
  }
}

TEST_F(ValueNodes, StoringIntoTheVariableCutsOrPads) {
  RSKVAR* v = nullptr;
  define(con,
         {.name = "Code", .kind = kKindInstrument, .type = kTypeChar, .role = 201, .length = 4},
         &v);
  char value[4];
  v->value = value;
  RSKVAL* node = nullptr;
  EXPECT_EQ(rskvalc(con, &node, v, "abcdef", 6), 0);
  rskvalx(con, node);
  EXPECT_EQ(std::string(value, 4), "abcd");
  EXPECT_EQ(rskvalc(con, &node, v, "xy", 2), 0);
  rskvalx(con, node);
  EXPECT_EQ(std::string(value, 4), "xy  ");
  RSKVAR* n = nullptr;
  define(con, {.name = "Amount", .kind = kKindInstrument, .role = 201}, &n);
  double number = 0;
  n->value = &number;
  EXPECT_EQ(rskvaln(con, &node, n, 3.25), 0);
  EXPECT_EQ(node->value_type, kValueNumeric);
  EXPECT_EQ(node->width, 8);
  rskvalx(con, node);
  EXPECT_EQ(number, 3.25);
  // Freed nodes are taken again first, cleared.
  rskvalf(con, node);
  RSKVAL* again = nullptr;
  EXPECT_EQ(rskvaln(con, &again, nullptr, 1), 0);
  EXPECT_EQ(again, node);
  EXPECT_EQ(again->var, nullptr);
}

TEST_F(ValueNodes, PrintingByTypeAndFormat) {
  RSKVAR* v = nullptr;
  define(con, {.name = "Fmt", .kind = kKindInstrument, .role = 201, .format = "F10.3"}, &v);
  RSKVAL* plain = nullptr;
  RSKVAL* formatted = nullptr;
  RSKVAL* text = nullptr;
  EXPECT_EQ(rskvaln(con, &plain, nullptr, 1.5), 0);
  EXPECT_EQ(rskvaln(con, &formatted, v, 1.5), 0);
  EXPECT_EQ(rskvalc(con, &text, nullptr, "abc", 3), 0);
  std::string out = testing::capture_listing([&] {
    rskvalp(plain);
    rskvalp(formatted);
    rskvalp(text);
  });
  EXPECT_EQ(out, "1.5\n     1.500\n\"abc\"\n");
}

TEST_F(ValueNodes, CountedCopiesOfTexts) {
  NameHead copy{};
  const char* source = "hello";
  EXPECT_EQ(rskstr(con, &copy, source, -1), 0);
  EXPECT_EQ(copy.length, 5);
  EXPECT_EQ(copy.capacity, 5);
  EXPECT_NE(copy.text, source);
  EXPECT_EQ(std::string(copy.text, copy.length), "hello");
  EXPECT_EQ(rskstr(con, &copy, source, 0), 1);
  EXPECT_EQ(copy.text, nullptr);
  EXPECT_EQ(copy.length, 0);
  EXPECT_EQ(testing::count_message(598, 2797), 0);
}

}  // namespace
}  // namespace qor

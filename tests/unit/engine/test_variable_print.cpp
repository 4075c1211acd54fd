// Printing variables: a small mixed environment after the run's lists are built, against its
// committed listing (QOR_UPDATE_GOLDEN=1 rewrites it), and the selectors that choose sections.
#include <gtest/gtest.h>

#include <string>

#include "credit/counterparty_config.h"
#include "engine/arrays.h"
#include "engine/run_lists.h"
#include "engine/variable_print.h"
#include "engine/variables.h"
#include "support/hash_table.h"
#include "tests/unit/engine/engine_context.h"
#include "tests/unit/engine/variable_builder.h"

namespace qor {
namespace {

using testing::define;
using testing::find_var;
using testing::text;
using testing::VarSpec;

class VariablePrint : public testing::EnvironmentTest {
 protected:
  void define_mixed_set() {
    testing::define_mixed_set(con);
    ASSERT_EQ(rskvar0(con), 0);
  }
};

TEST_F(VariablePrint, AMixedEnvironmentMatchesTheCommittedListing) {
  define_mixed_set();
  std::string out = testing::capture_listing([&] { rskvarp(con, nullptr, 0); });
  out += testing::capture_listing([&] { rskvarp(con, nullptr, 2); });
  out += testing::capture_listing([&] { rskvarp(con, find_var(con, "Notional"), 0); });
  testing::compare_golden("variables.lst", out);
}

TEST_F(VariablePrint, SelectorsChooseTheSections) {
  define_mixed_set();
  struct Case {
    int selector;
    std::vector<int> headings;  // printed
    std::vector<int> absent;
  } cases[] = {
      {0, {2006, 2008, 2047, 2048, 2044, 2007, 2009, 2045, 2046}, {2040}},
      {2, {2009, 2040}, {2006, 2008}},
      {7, {2044}, {2009}},
      {4, {}, {2006, 2008, 2009, 2044, 2040}},
      {5, {}, {2006, 2009}},
  };
  for (const auto& c : cases) {
    platform::clear_message_events();
    testing::capture_listing([&] { rskvarp(con, nullptr, c.selector); });
    for (int h : c.headings) EXPECT_EQ(testing::count_message(598, h), 1) << c.selector << " " << h;
    for (int h : c.absent) EXPECT_EQ(testing::count_message(598, h), 0) << c.selector << " " << h;
  }
}

TEST_F(VariablePrint, WithoutOutputVariablesTheOutputSectionIsLeftOut) {
  ASSERT_EQ(define(con, {.name = "Plain", .kind = kKindInstrument, .role = 201}), 0);
  EXPECT_EQ(rskvar0(con), 0);
  platform::clear_message_events();
  std::string out = testing::capture_listing([&] { rskvarp(con, nullptr, 0); });
  EXPECT_EQ(testing::count_message(598, 2044), 0);
  // A variable without format, currency, references, label or group: name line and sizes.
  RSKVAR* v = find_var(con, "Plain");
  v->group_length = 0;
  std::string one = testing::capture_listing([&] { rskvarp(con, v, 0); });
  EXPECT_EQ(one,
            "Plain: Instrument, Numeric (Double), Instrument Attribute. Length 8. Storage 8.\n \n");
}

TEST_F(VariablePrint, CounterpartyVariablesComeFromTheConfiguration) {
  RSKVAR* rating = nullptr;
  ASSERT_EQ(define(con, {.name = "Rating", .kind = kKindCounterparty, .role = 901}, &rating), 0);
  QORPOOL* pool = con->env_pool;
  cptycon* config = new_cpty_con(pool);
  config->variables = new_hash_table(pool, 5);
  char name[] = "RATING";
  EXPECT_EQ(hash_insert(
                config->variables,
                create_hash_item(pool, name, new_cpty_var(pool, name, nullptr, 5, 1, -1, rating))),
            0);
  con->counterparty = config;
  con->counterparty_marker = kCounterpartyMarker;
  platform::clear_message_events();
  std::string out = testing::capture_listing([&] { rskvarp(con, nullptr, 11); });
  ASSERT_EQ(platform::message_events().size(), 1u);
  EXPECT_EQ(platform::message_events()[0].args[0], "1");
  EXPECT_NE(out.find("1. Rating"), std::string::npos) << out;
  con->counterparty = nullptr;
}

}  // namespace
}  // namespace qor

// The market-state buffer: change flags against the base case, blocks stored and addressed by
// state number, bad exchange rates set missing and reported for the first states only, states
// read back, the transformations run for each state, and the debugging printers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "records/rskcmp.h"
#include "engine/analysis_kinds.h"
#include "engine/context_blocks.h"
#include "records/change_masks.h"
#include "platform/kernel/log_sink.h"
#include "tests/unit/compiler/compiler_context.h"
#include "tests/unit/engine/market_states.h"

namespace qor {
namespace {

constexpr double kBase = testing::kJan1;
const double kMissing = missing_value();

// Count the lines of text that contain what.
int lines_with(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class MarketStates : public testing::MarketStateTest {
 protected:
  void SetUp() override {
    MarketStateTest::SetUp();
    grid_in_years("Lags", {1});
    build({{.name = "X"},
           {.name = "Y"},
           {.name = "Z"},
           {.name = "L", .lag = "Lags"},
           {.name = "EURUSD", .role = kRoleFxSpot, .currency = "USD", .from = "EUR"},
           {.name = "GBPJPY", .role = kRoleFxSpot, .currency = "JPY", .from = "GBP"},
           {.name = "R1", .role = kRoleIr, .currency = "EUR", .maturity = 1},
           {.name = "R2", .role = kRoleIr, .currency = "EUR", .maturity = 2},
           {.name = "R3", .role = kRoleIr, .currency = "EUR", .maturity = 3},
           {.name = "Curve", .type = kTypeArray, .role = kRoleIr, .currency = "EUR"}},
          {{"Curve", "R1"}, {"Curve", "R2"}, {"Curve", "R3"}});
    lay_out(3);
    exec.base_date = kBase;
    use_rate(var("EURUSD")->fx);
    use_rate(var("GBPJPY")->fx);
    set_rates(1.1, 150);
    *hist("EURUSD") = 1.1;
    *hist("GBPJPY") = 150;
    base_rates();
    analysis_def.kind = 7;
    rskname(con, &analysis_def.name, "MC", -1);
    platform::reset_internal_error_count();
  }
  void set_rates(double eurusd, double gbpjpy) {
    *cur("EURUSD") = eurusd;
    *cur("GBPJPY") = gbpjpy;
  }
  // The rates of the base case: their slots in the base-case area.
  void base_rates() {
    for (RSKFX* e = exec.rates_head; e; e = e->run_link) {
      double value = 0;
      EXPECT_EQ(rskfxv(con, e, &value), 0);
      std::memcpy(exec.base_area + e->block_offset, &value, 8);
    }
  }
  // The header template as the state generators fill it for analysis MC.
  MarketStateHeader& name_state(int number, int item, const char* first,
                                const char* second = nullptr) {
    MarketStateHeader& t = exec.header_template;
    t.analysis = &analysis_def;
    t.analysis_number = static_cast<std::int16_t>(number);
    t.item = item;
    t.factor1 = first ? var(first) : nullptr;
    t.factor2 = second ? var(second) : nullptr;
    return t;
  }
  // Completes a state dated days after the base date.
  int complete(double days, int reuse = 0) {
    exec.state_date = kBase + days;
    return rskmktu(con, reuse);
  }
  RSKANL analysis_def{};
};

TEST_F(MarketStates, ChangeFlagsFollowTheMissingValueRule) {
  struct Case {
    double current, base;
    bool changed;
  } cases[] = {
      {1, 1, false},       {1, 2, true},
      {0, -0.0, false},    {kMissing, missing_value('A'), false},  // two missing values are equal
      {kMissing, 1, true}, {1, kMissing, true},
  };
  for (const Case& c : cases) {
    *cur("X") = c.current;
    *hist("X") = c.base;
    set_change_flags(con);
    EXPECT_EQ(flagged("X"), c.changed) << c.current << " " << c.base;
    EXPECT_FALSE(flagged("Y"));
  }
}

TEST_F(MarketStates, ChangeFlagsOfFactorsArraysSystemVariablesAndRates) {
  *cur("X") = 1;  // changed, but not carried in market states
  var("X")->in_states = 0;
  *cur("Y") = 1;  // changed, without a change bit
  int y_bit = var("Y")->change_bit;
  var("Y")->change_bit = -1;
  RSKVAR* w = var("Z");  // a pointer: its first word is compared
  w->data_type = kTypePtr;
  void* p = &analysis_def;
  std::memcpy(w->value, &p, sizeof p);
  // The third element differs, and with it the third point of the array.
  RSKVAR* curve = var("Curve");
  ASSERT_EQ(curve->points, 3);
  *cur("R3") = 0.03;
  // A system variable carried in market states that pricing reads (a price argument) is
  // flagged whatever its value; one that pricing does not read is not.
  RSKVAR* time = con->system_vars[kSysSimulationTime];
  time->in_states = 1;
  time->change_bit = next_bit + kRateSlots - 1;
  set_change_flags(con);
  EXPECT_FALSE(flagged(time));
  time->price_arg = 1;
  set_rates(1.2, 150);
  ASSERT_EQ(rskmktx(con), 0);  // computes the rates into their cells
  set_change_flags(con);
  EXPECT_FALSE(flagged("X"));
  EXPECT_FALSE(change_bit(current_change_set(con), y_bit));
  EXPECT_TRUE(flagged(w));
  EXPECT_TRUE(flagged(curve));
  EXPECT_EQ(cell(curve)[2], 0.03);
  EXPECT_TRUE(flagged(time));
  EXPECT_TRUE(change_bit(current_change_set(con), var("EURUSD")->fx->change_bit));
  EXPECT_FALSE(change_bit(current_change_set(con), var("GBPJPY")->fx->change_bit));
  // Everything back as in the base case clears them all but the system variable.
  std::memcpy(w->value, w->copy, sizeof p);
  *cur("R3") = 0;
  set_rates(1.1, 150);
  ASSERT_EQ(rskmktx(con), 0);
  set_change_flags(con);
  EXPECT_FALSE(flagged(w));
  EXPECT_FALSE(flagged(curve));
  EXPECT_FALSE(change_bit(current_change_set(con), var("EURUSD")->fx->change_bit));
  EXPECT_TRUE(flagged(time));
}

TEST(ChangeBits, AreNumberedFromTheMostSignificantBit) {
  unsigned char set[2] = {};
  set_change_bit(set, 0);
  set_change_bit(set, 9);
  EXPECT_EQ(set[0], 0x80);
  EXPECT_EQ(set[1], 0x40);
  EXPECT_TRUE(change_bit(set, 9));
  EXPECT_FALSE(change_bit(set, 8));
}

TEST_F(MarketStates, CompletedStatesAreStoredWithTheirHeaderAndFlags) {
  MarketStateHeader& t = name_state(2, 1, "X");
  t.simulation1 = 1;
  t.simulation2 = 2;
  t.simulation3 = 3;
  hist("L")[1] = 50;
  const double x_values[] = {101, 100, 102};
  for (int s = 0; s < 3; ++s) {
    *cur("X") = x_values[s];
    *cur("L") = 60;
    ASSERT_EQ(complete(10 * (s + 1)), 0);
  }
  EXPECT_EQ(exec.states_completed, 3);
  EXPECT_EQ(exec.store_slot, 3);
  for (int s = 0; s < 3; ++s) {
    SCOPED_TRACE(s);
    const MarketStateHeader& h = header_of(s);
    EXPECT_EQ(h.check, kCheck);
    EXPECT_EQ(h.state, s);
    EXPECT_EQ(h.analysis, &analysis_def);
    EXPECT_EQ(h.factor1, var("X"));
    EXPECT_EQ(in_block(s, "X"), x_values[s]);
    EXPECT_EQ(in_block(s, "_date_"), kBase + 10 * (s + 1));
    // The lag vector of the state: a year back lies between the base value and the history.
    double d = 10.0 * (s + 1) / 365.25;
    EXPECT_DOUBLE_EQ(in_block(s, "L", 1), (1 - d) * 50);
    EXPECT_EQ(rskmkti(con, s), block(s));
  }
  // The flags of the last state are kept in the saved copy.
  EXPECT_TRUE(flagged("X"));
  EXPECT_FALSE(flagged("Y"));
  EXPECT_EQ(std::memcmp(saved_flags.data(), current_change_set(con), exec.change_flag_bytes), 0);
  std::string listing = testing::capture_listing([&] { print_block(con, 0, 5); });
  EXPECT_EQ(listing,
            "             State=   0 Anal= 2 Analysis=\"MC\" Item= 1 Name1=\"X\" Sim=(1,2,3) \n"
            "             State=   1 Anal= 2 Analysis=\"MC\" Item= 1 Name1=\"X\" Sim=(1,2,3) \n"
            "             State=   2 Anal= 2 Analysis=\"MC\" Item= 1 Name1=\"X\" Sim=(1,2,3) \n");
}

TEST_F(MarketStates, BlocksAreAddressedByStateNumber) {
  EXPECT_EQ(rskmkti(con, -1), exec.base_area);
  ASSERT_EQ(complete(1), 0);
  ASSERT_EQ(complete(2), 0);
  EXPECT_EQ(rskmkti(con, 1), block(1));
  std::string log = testing::capture_log([&] {
    EXPECT_EQ(rskmkti(con, 2), nullptr);  // the number of completed states
    EXPECT_EQ(rskmkti(con, -2), nullptr);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(rskmkti(con, 7), nullptr);
  });
  // The first 10 bad requests are internal errors; the 11th is not reported.
  EXPECT_EQ(lines_with(log, "rskmkti: state number 2 not in buffer."), 1);
  EXPECT_EQ(lines_with(log, "rskmkti: state number"), 10);
  EXPECT_EQ(exec.bad_indexes, 11);
}

TEST_F(MarketStates, AStateBeyondTheBufferIsNotStored) {
  exec.state_count = 1;
  ASSERT_EQ(complete(1), 0);
  std::string log = testing::capture_log([&] { EXPECT_EQ(complete(2), 1); });
  EXPECT_EQ(lines_with(log, "outside the market state buffer"), 1);
  EXPECT_EQ(exec.states_completed, 1);
  EXPECT_EQ(exec.store_slot, 1);
  // A run that keeps no states counts them without storing.
  exec.states_kept = 0;
  EXPECT_EQ(complete(3), 0);
  EXPECT_EQ(exec.states_completed, 2);
}

TEST_F(MarketStates, BadExchangeRateIsSetMissingAndReportedInTheFirstStateOnly) {
  struct State {
    double eurusd, gbpjpy;
  } states[] = {{2e9, 150}, {2e9, 150}, {2e9, kMissing}};
  std::vector<std::vector<std::pair<int, int>>> messages;
  for (const State& s : states) {
    platform::clear_message_events();
    set_rates(s.eurusd, s.gbpjpy);
    ASSERT_EQ(complete(1), 0);
    messages.push_back(testing::message_ids());
  }
  // EUR->USD is reported once, in the first state; GBP->JPY goes bad only in the third.
  using Ids = std::vector<std::pair<int, int>>;
  EXPECT_EQ(messages, (std::vector<Ids>{{{598, 1715}}, {}, {}}));
  EXPECT_EQ(exec.bad_rates, 4);
  RSKFX* eurusd = var("EURUSD")->fx;
  EXPECT_TRUE(eurusd->reported);
  EXPECT_FALSE(var("GBPJPY")->fx->reported);
  for (int s = 0; s < 3; ++s) {
    double stored;
    std::memcpy(&stored, block(s) + eurusd->block_offset, 8);
    EXPECT_TRUE(is_missing(stored)) << s;
  }
  // The report names the pair's second currency first.
  platform::clear_message_events();
  exec.states_completed = 0;
  exec.bad_rates = 0;
  eurusd->reported = 0;
  set_rates(1e-10, 150);
  ASSERT_EQ(rskmktx(con), 0);
  ASSERT_EQ(platform::message_events().size(), 1u);
  const platform::MessageEvent e = platform::message_events()[0];
  EXPECT_EQ(e.number, 1715);
  EXPECT_EQ(e.args[0], "EUR");
  EXPECT_EQ(e.args[1], "USD");
  EXPECT_TRUE(is_missing(*eurusd->value_cell));
}

TEST_F(MarketStates, FortyBadRatesAreReportedThenNoMore) {
  std::vector<RSKFX> rates(41);
  exec.rates_head = nullptr;
  rate_count = 0;
  for (RSKFX& e : rates) {
    e.state = kFxNotFound;  // no value
    e.second = 0;
    e.first = 1;
    use_rate(&e);
  }
  testing::capture_log([&] { ASSERT_EQ(rskmktx(con), 0); });
  EXPECT_EQ(testing::count_message(598, 1714), 40);
  EXPECT_EQ(testing::count_message(598, 1716), 1);
  EXPECT_EQ(platform::message_events().back().number, 1716);
  EXPECT_EQ(exec.bad_rates, 41);
  EXPECT_FALSE(rates[40].reported);
}

TEST_F(MarketStates, StatesReadBackTakeTheirStoredHeader) {
  exec.states_read_back = 1;
  exec.stored_analysis = 3;
  exec.analysis_counter = 2;
  StoredStateHeader& s = exec.stored;
  s.state = 5;
  s.item = 4;
  s.simulation[0] = 2;
  s.simulation[1] = 7;
  s.simulation[2] = kMissing;
  rskname(con, &s.names[0], "x   ", -1);
  rskname(con, &s.names[1], "Nothing", -1);
  *exec.date_cell = kBase + 30;
  ASSERT_EQ(rskmktu(con, 0), 0);
  const MarketStateHeader& h = header_of(0);
  EXPECT_EQ(h.check, kCheck);
  EXPECT_EQ(h.state, 4);
  EXPECT_EQ(h.analysis_number, 3);
  EXPECT_EQ(h.item, 3);
  EXPECT_EQ(h.simulation1, 2);
  EXPECT_EQ(h.simulation2, 6);
  EXPECT_EQ(h.simulation3, -1);
  EXPECT_EQ(h.factor1, var("X"));
  EXPECT_EQ(h.factor2, nullptr);  // no such factor
  EXPECT_EQ(exec.analysis_counter, 3);
  EXPECT_EQ(exec.state_date, kBase + 30);
  // A blank first name leaves both out; missing numbers become -1.
  rskname(con, &s.names[0], "  ", -1);
  rskname(con, &s.names[1], "Y", -1);
  s.item = kMissing;
  s.simulation[0] = kMissing;
  ASSERT_EQ(rskmktu(con, 1), 0);
  const MarketStateHeader& second = header_of(1);
  EXPECT_EQ(second.factor1, nullptr);
  EXPECT_EQ(second.factor2, nullptr);
  EXPECT_EQ(second.item, -1);
  EXPECT_EQ(second.simulation1, -1);
  EXPECT_EQ(exec.analysis_counter, 3);
}

TEST_F(MarketStates, PrintersShowHeadersAndChangedVariables) {
  name_state(1, 4, "X", "Y");
  *cur("X") = 5;
  var("X")->shift = 1;
  var("Z")->shift = 2;  // moved, but equal to the base case
  set_rates(1.3, 150);
  ASSERT_EQ(complete(1), 0);
  std::string line = testing::capture_listing([&] { print_change_flags(con, 7); });
  EXPECT_EQ(line,
            "   Mkt State   0.  7.  Analysis  1: 4 \"MC\". RF1=\"X\" RF2=\"Y\" Changed Variables: "
            "EUR->USD EURUSD(0) X(1) NOT_FLAGGED:Z _date_(0) \n");
  // A block with a wrong check value is skipped; a wrong state number is printed anyway.
  reinterpret_cast<MarketStateHeader*>(exec.state_vectors)->check = 1;
  ASSERT_EQ(complete(2), 0);
  reinterpret_cast<MarketStateHeader*>(exec.state_vectors + exec.area_size)->state = 9;
  std::string log;
  std::string listing = testing::capture_listing(
      [&] { log = testing::capture_log([&] { print_block(con, 0, 2); }); });
  EXPECT_EQ(lines_with(log, "rskmkt: print_block: bad check value at 0."), 1);
  EXPECT_EQ(lines_with(log, "rskmkt: print_block: 1 != 9."), 1);
  EXPECT_EQ(listing,
            "             State=   1 Anal= 1 Analysis=\"MC\" Item= 4 Name1=\"X\" Name2=\"Y\" "
            "Sim=(0,0,0) \n");
}

// The market-state transformations run in the compiled program for each state while their
// actions are switched on.
TEST(MarketStateProgram, TransformationsRunWhileSwitchedOn) {
  testing::CompilerContext ctx;
  RSKCON* con = ctx.con;
  ASSERT_EQ(rskicmp(0, 0, con, 1), 0);
  constexpr int kCells = 2;
  constexpr std::int64_t kArea = sizeof(MarketStateHeader) + 8 * kCells;
  std::vector<double> area(kArea / 8), buffer(3 * kArea / 8), base(kArea / 8);
  double* x = &area[sizeof(MarketStateHeader) / 8];
  double* y = x + 1;
  ctx.bind("X", x);
  ctx.bind("Y", y);
  RSKACT* action = ctx.add_action();
  ASSERT_EQ(ctx.push("_ACT1_MAIN: ; _RSKACT_ = 1; y = x * 10; _RSKACT_ = 0; return;"), 0);
  ASSERT_EQ(rskgcmp(con), 0);
  RSKACT* actions[] = {action};
  unsigned char activity[] = {0};
  ActiveActions transformations{1, actions, activity};
  RSKEXEC exec{};
  exec.current_area = reinterpret_cast<unsigned char*>(area.data());
  exec.base_area = reinterpret_cast<unsigned char*>(base.data());
  exec.header = reinterpret_cast<MarketStateHeader*>(exec.current_area);
  exec.area_size = kArea;
  exec.state_vectors = reinterpret_cast<unsigned char*>(buffer.data());
  exec.state_count = 3;
  exec.states_kept = 1;
  exec.active_actions = &transformations;
  exec.run_all = 1;  // every transformation runs in every state
  con->exec = &exec;
  auto stored_y = [&](int state) {
    return buffer[state * kArea / 8 + sizeof(MarketStateHeader) / 8 + 1];
  };
  *x = 2;
  ASSERT_EQ(rskmktu(con, 1), 0);  // the action list of before stands: nothing runs
  EXPECT_EQ(stored_y(0), 0);
  ASSERT_EQ(rskmktu(con, 0), 0);  // resolved for the state: the action runs
  EXPECT_EQ(activity[0], 1);
  EXPECT_EQ(stored_y(1), 20);
  EXPECT_EQ(rskcmpg(con, 0)->runtime.active_count, 0);  // switched off again
  *x = 3;
  ASSERT_EQ(rskmktu(con, 1), 0);
  EXPECT_EQ(stored_y(2), 30);
  con->exec = nullptr;
}

}  // namespace
}  // namespace qor

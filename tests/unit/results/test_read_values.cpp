// Reading stored prices back: price data sets written by the run's own ALLPRICE_P and
// ALLPRICE_V outputs (one part, and three analysis parts) are read into the value table per
// instrument, with instruments missing from the stored prices skipped, the order and identity
// checks, the base-case checks, the exposures and the analysis kinds that are not read.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/instrument_types.h"
#include "host/missing.h"
#include "host/status.h"
#include "results/output_datasets.h"
#include "results/output_objects.h"
#include "results/read_values.h"
#include "records/execution_block.h"
#include "tests/unit/engine/engine_context.h"
#include "tests/unit/results/stored_values_output.h"

namespace qor {
namespace {

using testing::count_message;

// One stored instrument: its number, identity and the values of the base case and its states
// (state numbers from 0), with the collateral stored beside each.
struct Stored {
  int number;
  const char* id;
  const char* type;
  std::vector<std::pair<int, double>> values;  // state number, value
  double collateral = 0;
};

void set_text(char* field, int room, const std::string& text) {
  std::memset(field, ' ', room);
  std::memcpy(field, text.data(), text.size());
}

class ReadValues : public testing::EnvironmentTest {
 protected:
  void SetUp() override {
    EnvironmentTest::SetUp();
    NameHead name{0, 4, const_cast<char*>("Bond")}, none{0, 0, const_cast<char*>("")};
    RSKCLS* type = nullptr;
    ASSERT_EQ(rskclsd(con, &type, &name, &none, &none, 0, 0, con->environment), 0);
    con->exec = exec.get();
    exec->output_state = state.get();
    qor::testing::prepare_stored_values_output(con, state.get(), &output);

    run.rows = reinterpret_cast<unsigned char*>(rows);
    run.row_width = 3 * sizeof(double);
    run.states = 4;
    run.value_offset = 0;
    run.exposure_offset = 8;
    run.analyses = analyses;
    run.analysis_count = 1;
    analyses[0] = PriceAnalysis{5, 0, 0, 4};
    outputs[0] = PriceOutputEntry{};
    std::memcpy(outputs[0].name, "FX_Rate", 7);
    outputs[0].name_length = 7;
    outputs[0].offset = 16;
    outputs[0].price_output = 1;
    run.outputs = outputs;
    run.output_count = 1;
  }
  void TearDown() override {
    if (input.parts) (void)rskgdsc_pos(con, &input);  // readers a test left open
    con->exec = nullptr;
  }

  // Writes the position and value data sets of one part through the run's own outputs.
  void write_part(const std::vector<Stored>& instruments, const OutputRunParts* parts) {
    state->split = parts ? 1 : 0;
    if (parts) state->parts = *parts;
    state->collateral = 1;
    RSKOUTD* p = nullptr;
    RSKOUTD* v = nullptr;
    ASSERT_EQ(rskputd(con, &p, &output, kOutAllpriceP), 0);
    ASSERT_EQ(rskputd(con, &v, &output, kOutAllpriceV), 0);
    for (const Stored& s : instruments) {
      state->instrument.number = s.number;
      set_text(state->instrument.id, 256, s.id);
      state->instrument.id_length = static_cast<int>(std::strlen(s.id));
      set_text(state->instrument.type, 32, s.type);
      EXPECT_EQ(rskput(con, p), kRcOk);
      for (auto [number, value] : s.values) {
        state->state = OutputStateRecord{};
        state->state.index = number - 1;
        state->state.replication = state->state.simulation_time = -1;
        state->record.value = value;
        state->record.fx_rate = value / 100;
        // As the pricing hands a collateral's amount to the outputs.
        state->instrument.collateral_flag = s.collateral != 0 ? 1 : 0;
        state->instrument.collateral = s.collateral;
        EXPECT_EQ(rskput(con, v), kRcOk);
      }
    }
    EXPECT_EQ(close_output_dataset(con, p, 0), 0);
    EXPECT_EQ(close_output_dataset(con, v, 0), 0);
  }

  // Opens the price input named name with its analysis part count.
  int open(const char* name, int parts) {
    std::memcpy(input.libref, "WORK    ", 8);
    input.name_length = static_cast<std::int16_t>(std::strlen(name));
    std::memcpy(input.name, name, input.name_length);
    input.analysis_parts = parts;
    part_readers.assign(parts > 1 ? parts : 1, PricePartReaders{});
    input.parts = part_readers.data();
    input.run = &run;
    return rskgdso_pos(con, &input);
  }

  int read(int number, const char* id, const char* type = "Bond") {
    run.current_instrument = number;
    set_text(run.inst_id, 256, id);
    run.inst_id_length = static_cast<int>(std::strlen(id));
    set_text(run.inst_type, 32, type);
    return read_values(con, &input);
  }

  // The row of a stored state number: the base case in row 0, state number k (the state of
  // index k - 1) in the pricing record of its index, row k + 1.
  static int row(int stored) { return stored == 0 ? 0 : stored + 1; }
  double value(int stored) const { return rows[row(stored) * 3]; }
  double exposure(int stored) const { return rows[row(stored) * 3 + 1]; }
  double fx(int stored) const { return rows[row(stored) * 3 + 2]; }

  std::unique_ptr<RSKEXEC> exec = std::make_unique<RSKEXEC>();
  std::unique_ptr<OutputRunState> state = std::make_unique<OutputRunState>();
  RSKOUT output{};
  double rows[6 * 3]{};
  PriceAnalysis analyses[2]{};
  PriceOutputEntry outputs[1]{};
  PriceReadRun run{};
  PriceInput input{};
  std::vector<PricePartReaders> part_readers;
};

std::vector<std::pair<int, double>> states(double base) {
  return {{0, base}, {1, base + 1}, {2, base + 2}, {3, base + 3}, {4, base + 4}};
}

TEST_F(ReadValues, InstrumentsInOrderWithOneMissing) {
  write_part({{1, "B1", "Bond", states(100)}, {4, "B4", "Bond", states(400)}}, nullptr);
  ASSERT_EQ(open("ALLPRICE", 1), 0);
  ASSERT_EQ(read(1, "B1"), 0);
  EXPECT_EQ(run.base_value[0], 100);
  EXPECT_EQ(run.base_value[1], 100);
  EXPECT_EQ(run.instrument_number, 1);
  EXPECT_NE(run.instrument_type, nullptr);
  for (int state = 0; state <= 4; ++state) {
    EXPECT_EQ(value(state), 100 + state) << state;
    EXPECT_EQ(fx(state), (100 + state) / 100.0) << state;
  }
  // Instrument 3 has no stored prices; the record of 4 is held for it.
  EXPECT_EQ(read(3, "B3"), -1);
  ASSERT_EQ(read(4, "B4"), 0);
  EXPECT_EQ(value(0), 400);
  EXPECT_EQ(value(4), 404);
  EXPECT_EQ(rskgdsc_pos(con, &input), 0);
  input.parts = nullptr;
}

// Three analysis parts named from the input's format; the states alternate between the first
// two parts, so a state is found in the second part after the first reports a later one.
TEST_F(ReadValues, ThreeAnalysisParts) {
  std::vector<std::pair<int, double>> first = {{0, 50}, {1, 51}, {3, 53}};
  std::vector<std::pair<int, double>> second = {{0, 50}, {2, 52}, {4, 54}};
  std::vector<std::pair<int, double>> third = {{0, 50}};
  const std::vector<std::pair<int, double>>* by_part[3] = {&first, &second, &third};
  for (int p = 1; p <= 3; ++p) {
    OutputRunParts parts{p, 3, 1, 1};
    write_part({{7, "B7", "Bond", *by_part[p - 1]}}, &parts);
  }
  ASSERT_EQ(open("ALLPRICE_%i_%i_1_1", 3), 0);
  EXPECT_STREQ(input.parts[2].value.member, "ALLPRICE_3_3_1_1_V");
  ASSERT_EQ(read(7, "B7"), 0);
  for (int state = 0; state <= 4; ++state) EXPECT_EQ(value(state), 50 + state) << state;
}

// Two instruments over two analysis parts: the part that did not supply the first
// instrument's last state has read on to the second instrument's base record and holds it;
// the second instrument's base case is that record, not the one after it.
TEST_F(ReadValues, APartHoldsTheNextInstrumentsBaseRecord) {
  std::vector<std::pair<int, double>> first = {{0, 50}, {1, 51}, {2, 52}};
  std::vector<std::pair<int, double>> second = {{0, 50}, {3, 53}, {4, 54}};
  auto shifted = [](std::vector<std::pair<int, double>> v) {
    for (auto& [n, value] : v) value += 100;
    return v;
  };
  OutputRunParts one{1, 2, 1, 1}, two{2, 2, 1, 1};
  write_part({{7, "B7", "Bond", first}, {8, "B8", "Bond", shifted(first)}}, &one);
  write_part({{7, "B7", "Bond", second}, {8, "B8", "Bond", shifted(second)}}, &two);
  ASSERT_EQ(open("ALLPRICE_%i_%i_1_1", 2), 0);
  ASSERT_EQ(read(7, "B7"), 0);
  for (int state = 0; state <= 4; ++state) EXPECT_EQ(value(state), 50 + state) << state;
  ASSERT_EQ(read(8, "B8"), 0);
  EXPECT_EQ(run.base_value[0], 150);
  for (int state = 0; state <= 4; ++state) EXPECT_EQ(value(state), 150 + state) << state;
}

// The failures of the reading, each with its message and result.
TEST_F(ReadValues, RefusedReadings) {
  struct Case {
    const char* title;
    std::vector<Stored> stored;
    int number;
    const char* id;
    const char* type;
    int expected;
    int message;
  } cases[] = {
      {"stored instrument before the current one", {{1, "B1", "Bond", states(10)}}, 2, "B2",
       "Bond", 1, 1719},
      {"identity differs", {{1, "B1", "Bond", states(10)}}, 1, "X1", "Bond", 1, 1767},
      {"base case not state 0", {{1, "B1", "Bond", {{3, 10}, {1, 11}}}}, 1, "B1", "Bond", 1,
       1709},
      {"state not stored", {{1, "B1", "Bond", {{0, 10}, {1, 11}, {2, 12}}}}, 1, "B1", "Bond", 1,
       1769},
      {"type unknown", {{1, "B1", "Swap", states(10)}}, 1, "B1", "Swap", -1, 1703},
  };
  for (const Case& c : cases) {
    platform::clear_message_events();
    if (input.parts) {
      EXPECT_EQ(rskgdsc_pos(con, &input), 0);
    }
    input = PriceInput{};
    run.skipped = 0;
    write_part(c.stored, nullptr);
    ASSERT_EQ(open("ALLPRICE", 1), 0) << c.title;
    EXPECT_EQ(read(c.number, c.id, c.type), c.expected) << c.title;
    EXPECT_EQ(count_message(598, c.message), 1) << c.title;
  }
  EXPECT_EQ(run.skipped, 1);
}

// Exposures of a run with a current-exposure analysis: a value of -5 gives 0, 7 gives 7; the
// stored collateral of an instrument with collateral is negated, in its base case too (as its
// pricing gives it), whatever an earlier instrument left behind.
TEST_F(ReadValues, Exposures) {
  run.current_exposure = 1;
  write_part({{1, "B1", "Bond", {{0, 7}, {1, -5}, {2, 7}, {3, 0}, {4, 1}}},
              {2, "B2", "Bond", states(10), 7}},
             nullptr);
  ASSERT_EQ(open("ALLPRICE", 1), 0);
  ASSERT_EQ(read(1, "B1"), 0);
  EXPECT_EQ(run.base_exposure[0], 7);
  EXPECT_EQ(exposure(1), 0);
  EXPECT_EQ(exposure(2), 7);
  run.collateral = 1;
  run.base_exposure[1] = -3;  // left by an earlier instrument
  ASSERT_EQ(read(2, "B2"), 0);
  EXPECT_EQ(run.base_exposure[0], -7);
  EXPECT_EQ(exposure(0), -7);
  EXPECT_EQ(exposure(3), -7);
}

// Mark-to-market and the other kinds outside the list fail the reading and the run.
TEST_F(ReadValues, AnalysisKindsNotRead) {
  write_part({{1, "B1", "Bond", states(10)}}, nullptr);
  ASSERT_EQ(open("ALLPRICE", 1), 0);
  analyses[0] = PriceAnalysis{1, 0, 0, 4};
  EXPECT_EQ(read(1, "B1"), 1);
  EXPECT_EQ(run.failure, 1);
}

// A cash-flow measure the states need cannot be had without its column: values written
// without it (here ALLPRICE_V with no MacaulayDur) fail the set-up, naming the column, instead
// of leaving each state's measure at 0. The same entry as a price output is only optional.
TEST_F(ReadValues, StateMeasureColumnRequired) {
  write_part({{1, "B1", "Bond", states(10)}}, nullptr);
  std::memcpy(outputs[0].name, "MacaulayDur", 11);
  outputs[0].name_length = 11;
  outputs[0].price_output = 1;
  ASSERT_EQ(open("ALLPRICE", 1), 0);
  ASSERT_EQ(rskgdsc_pos(con, &input), 0);
  outputs[0].state_measure = 1;
  EXPECT_NE(open("ALLPRICE", 1), 0);
  EXPECT_EQ(count_message(203, 51), 1);
  EXPECT_EQ(run.failure, 1);
}

TEST_F(ReadValues, MissingDataSet) {
  EXPECT_EQ(open("NOPRICES", 1), 1);
}

}  // namespace
}  // namespace qor

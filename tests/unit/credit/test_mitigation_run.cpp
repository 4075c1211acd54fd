// Mitigation in runs without a compiled method: the sign rules of a state (the mitigant's
// stored adjusted value handed over as its positive amount and stored back negated, the
// adjusted exposure floored at 0), the rows of a data source (absent instruments warned about
// for the first 20 failing rows and counted, or skipped silently; one output row per state),
// the position file's blocks, positions that cannot be read or written, full-length ids and
// the mitigation depth note.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <string>
#include <vector>

#include "credit/mitigation_input.h"
#include "credit/mitigation_pass.h"
#include "credit/mitigation_run.h"
#include "engine/methods.h"
#include "engine/rskcon.h"
#include "working/working_memory.h"
#include "host/missing.h"
#include "records/actions.h"
#include "records/execution_block.h"
#include "records/run_options.h"
#include "statements/source_statements.h"
#include "support/hash_table.h"
#include "support/memory_dataset.h"
#include "support/utility_file.h"
#include "tests/unit/data/data_test_util.h"
#include "tests/unit/statements/statement_test.h"

namespace qor {
namespace {

using testing::count_message;

struct Row {
  std::string exposure, mitigant;
};

class MitigationRunTest : public StatementTest {
 protected:
  void SetUp() override {
    StatementTest::SetUp();
    con->exec = &exec;
    ASSERT_EQ(rskmem0(con), 0);
  }
  void TearDown() override {
    cleanup_mit_stuff(con);
    if (con->mitigation && con->mitigation->output) {
      (void)close_mit_out_dataset(con->mitigation->output);  // a test that failed left it open
      con->mitigation->output = nullptr;
    }
    rskmemf(con);
    con->exec = nullptr;
  }
  // Source CREDIT holds WORK.LINKS (rows of type COLL) and is read into portfolio file PF; the
  // run has market_states states; type COLL has a method (which, uncompiled, runs nothing).
  void configure(const std::vector<Row>& rows, int market_states) {
    std::vector<testing::TestRow> data;
    for (const Row& r : rows) data.push_back({{0.0}, {r.exposure, r.mitigant, "coll"}});
    ASSERT_EQ(testing::write_test_dataset("WORK", "links",
                                          {{"EXPOSUREID", 48},
                                           {"MITIGANTID", 48},
                                           {"MITIGATIONTYPE", 16},
                                           {"HAIRCUT"}},
                                          data),
              0);
    if (!con->mitigation) {
      ASSERT_EQ(run("declare mitvars=(haircut num var);"), 0);
    }
    ASSERT_EQ(run("mitigation coll variables=(haircut);"
                  "mitdata links file=work.links type=coll;"
                  "sources credit links;"),
              0);
    m = con->mitigation;
    ASSERT_NE(m, nullptr);
    hash_item* source = hash_query(m->sources, "CREDIT");
    ASSERT_NE(source, nullptr);
    ASSERT_EQ(record_input_source(con->env_pool, &m->input_sources, "pf", "credit",
                                  static_cast<hash_table*>(source->value)),
              0);
    exec.market_states = exec.priced_states = market_states;
    states_.assign(static_cast<std::size_t>(std::max(market_states, 1)), 0.0);
    exec.state_vectors = reinterpret_cast<unsigned char*>(states_.data());
    exec.state_count = market_states;
    exec.area_size = 8;
    ASSERT_EQ(create_mit_buffer(con), 0);
    hash_item* type = hash_query(m->types, "COLL");
    ASSERT_NE(type, nullptr);
    action_.type = kActionTypeMethod;
    action_.object = &method_;
    static_cast<mittype*>(type->value)->action = &action_;
    ASSERT_EQ(initialize_mit_stuff(con, 2, "pf", 10), 0);
    platform::clear_message_events();
  }
  // Files a position for the id whose value and adjusted value are the same in every state.
  mitposition* file(const std::string& id, double value, double adjusted) {
    const std::size_t n = static_cast<std::size_t>(m->state_count) + 1;
    const std::size_t doubles = static_cast<std::size_t>(m->record_length) / 8;
    auto& states = blocks_.emplace_back(n * doubles, 0.0);
    for (std::size_t s = 0; s < n; ++s) {
      states[s * doubles] = value;
      states[s * doubles + 1] = adjusted;
    }
    auto& values = blocks_.emplace_back(n, 0.0);
    mitposition* p = new_position(con->env_pool, id.c_str(), m->position_file);
    p->number = ++filed_;
    p->all_states = reinterpret_cast<unsigned char*>(states.data());
    p->values = values.data();
    EXPECT_EQ(write_position(m, p), 0) << id;
    EXPECT_EQ(hash_insert(m->positions, create_hash_item(con->env_pool, p->name, p)),
              kHashInserted);
    return p;
  }
  int apply() {
    hash_item* item = hash_query(m->datasets, "LINKS");
    auto* ds = static_cast<mitdataset*>(item->value);
    if (ds->input && ds->input->open) (void)close_mitigation_input(ds);  // read only
    if (open_mitigation_dataset(con, ds) != 0) return 2;
    m->applied = 0;
    return exec_mits_in_dataset(con, ds);
  }
  // Opens an output data set WORK.MITOUT for the rows.
  void open_output() {
    dataset* d = new_dataset(con->env_pool, "WORK    ", "mitout", kDatasetOutput);
    m->output = new_mit_out_ds(con->env_pool, d);
    ASSERT_NE(m->output, nullptr);
    m->output->obs = build_output_obs(con, nullptr);
    ASSERT_NE(m->output->obs, nullptr);
    ASSERT_EQ(open_mit_out_dataset(m->output), 0);
  }
  double at(const unsigned char* records, int state, int which) {
    double d;
    std::memcpy(&d, records + state_record_index(state) * m->record_length + 8 * which, 8);
    return d;
  }

  RSKEXEC exec{};
  mitcon* m = nullptr;
  RSKACT action_{};
  RSKTRN method_{};
  std::vector<double> states_;
  std::deque<std::vector<double>> blocks_;  // stays where it is as it grows
  long filed_ = 0;
};

// The halves of a state around the method, on buffers of one record of 16 bytes per state.
TEST(MitigationSignRules, StoredAmountsAreHandedOverAndTakenBack) {
  const double missing = missing_value();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    double stored;        // the mitigant's stored adjusted value
    double per_state;     // its per-state value
    double left;          // what the method leaves as _MITIGANT_ADJVAL_
    double adj_exposure;  // what the method leaves as _ADJEXPOSURE_
    double p, v, stored_back, adj_back;
  };
  const Case cases[] = {
      {"-100 is handed over as 100, 30 left is stored as -30", -100, 0, 30, 70, 100, 100, -30, 70},
      {"a per-state value that is not 0 stays V", -100, 250, 0, 0, 100, 250, -0.0, 0},
      {"a method result of -5 is floored to 0", -40, 0, 0, -5, 40, 40, -0.0, 0},
      {"a result that is not a number becomes 0", -40, 0, nan, nan, 40, 40, -0.0, 0},
      {"a positive stored value hands over nothing", 25, 0, 0, 10, -0.0, -0.0, -0.0, 10},
      {"missing values stay missing", missing, 0, missing, missing, missing, missing, missing,
       missing},
  };
  for (const Case& c : cases) {
    std::vector<double> exposure_states(4, 0.0), mitigant_states(4, 0.0), values(2, 0.0);
    std::vector<double> exposure_record(2), mitigant_record(2);
    mitigant_states[1] = c.stored;
    exposure_states[0] = exposure_states[1] = 80;
    values[0] = c.per_state;
    mitcon m{};
    m.record_length = 16;
    m.state_count = 1;
    m.exposure_states = reinterpret_cast<unsigned char*>(exposure_states.data());
    m.mitigant_states = reinterpret_cast<unsigned char*>(mitigant_states.data());
    m.exposure_record = reinterpret_cast<unsigned char*>(exposure_record.data());
    m.mitigant_record = reinterpret_cast<unsigned char*>(mitigant_record.data());
    m.state_values = values.data();
    mitigation_begin_state(&m, 1);
    auto same = [](double a, double b) {
      return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b) &&
                                                    !is_missing(a) && !is_missing(b));
    };
    EXPECT_TRUE(same(mitigant_record[1], c.p)) << c.what << ": P " << mitigant_record[1];
    EXPECT_TRUE(same(m.mitigant_val, c.v)) << c.what << ": V " << m.mitigant_val;
    EXPECT_EQ(exposure_record[1], 80) << c.what;
    mitigant_record[1] = c.left;
    exposure_record[1] = c.adj_exposure;
    mitigation_end_state(&m, 1);
    EXPECT_TRUE(same(mitigant_states[1], c.stored_back)) << c.what << ": " << mitigant_states[1];
    EXPECT_TRUE(same(exposure_states[1], c.adj_back)) << c.what << ": " << exposure_states[1];
    EXPECT_TRUE(same(values[0], c.v)) << c.what << ": the per-state value keeps V";
  }
}

TEST_F(MitigationRunTest, AbsentInstrumentsAreWarnedAboutCountedOrSkipped) {
  struct Case {
    const char* what;
    std::vector<Row> rows;
    int skip;
    int exposure_warnings, collateral_warnings;
    const char* total;  // the closing count, or none
  };
  const std::vector<Row> absent25(25, Row{"NOSUCH", "C"});
  const Case cases[] = {
      {"both absent: one failed row, two warnings", {{"X", "Y"}}, 0, 1, 1, "1"},
      {"both absent with the skip option: silent", {{"X", "Y"}}, 1, 0, 0, nullptr},
      {"the skip option keeps rows with one instrument", {{"X", "C"}, {"E", "Y"}}, 1, 1, 1, "2"},
      {"the 21st failing row is silent, the total counts all", absent25, 0, 20, 0, "25"},
  };
  for (const Case& c : cases) {
    configure(c.rows, 0);
    file("E", 100, 100);
    file("C", 0, -60);
    m->skip_absent = c.skip;
    platform::clear_message_events();
    EXPECT_EQ(apply(), 0) << c.what;
    EXPECT_EQ(count_message(598, 9700), c.exposure_warnings) << c.what;
    EXPECT_EQ(count_message(598, 9701), c.collateral_warnings) << c.what;
    EXPECT_EQ(m->applied, 0) << c.what;
    std::vector<std::string> totals;
    for (const auto& e : platform::message_events())
      if (e.set == 598 && e.number == 9702) totals.push_back(e.args.at(0));
    EXPECT_EQ(totals, c.total ? std::vector<std::string>{c.total} : std::vector<std::string>{})
        << c.what;
    cleanup_mit_stuff(con);
    filed_ = 0;
  }
}

TEST_F(MitigationRunTest, EveryStateOfEveryRowIsAppliedAndWritten) {
  for (int states : {0, 1, 3}) {
    configure({{"e", "c"}, {"E2", "C"}}, states);
    file("E", 100, 100);
    file("E2", 50, 50);
    file("C", 0, -60);
    open_output();
    EXPECT_EQ(apply(), 0) << states;
    EXPECT_EQ(m->applied, 2) << states;
    // M states: the base case and each state once per row.
    EXPECT_EQ(m->output->rows, 2 * (states + 1)) << states;
    // No method ran: the collateral goes back as it was, and so do the exposures.
    mitposition* c = read_position(m, "C");
    ASSERT_NE(c, nullptr);
    for (int s = 1; s <= states + 1; ++s) EXPECT_EQ(at(c->all_states, s, 1), -60) << s;
    EXPECT_EQ(close_mit_out_dataset(m->output), 0);
    m->output = nullptr;
    cleanup_mit_stuff(con);
    filed_ = 0;
  }
}

TEST_F(MitigationRunTest, PositionBlocksLieWhereTheirNumberPutsThem) {
  configure({}, 2);
  file("A", 1, 2);
  file("B", 3, -4);
  const long n = m->state_count + 1;  // 4 records of 16 bytes and 4 values a block
  const long block = n * m->record_length + 8 * n;
  EXPECT_EQ(position_block_bytes(m), block);
  std::vector<double> raw(static_cast<std::size_t>(block / 8));
  ASSERT_EQ(utility_read(m->position_file->file, raw.data(), block, static_cast<double>(block)),
            0);
  EXPECT_EQ(raw[0], 3);
  EXPECT_EQ(raw[1], -4);
  EXPECT_EQ(raw[2 * (n - 1)], 3);  // the last record
  EXPECT_EQ(raw[2 * n], 0);        // the per-state values follow
  mitposition* a = read_position(m, "A");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(at(a->all_states, 3, 1), 2);
  EXPECT_EQ(read_position(m, "NONE"), nullptr);
  EXPECT_EQ(count_message(598, 301), 0);  // an absent id says nothing
}

TEST_F(MitigationRunTest, PositionsThatCannotBeReadOrWrittenFail) {
  configure({{"E", "C"}}, 1);
  file("E", 100, 100);
  mitposition* c = file("C", 0, -60);
  // A position past the end of the file (cut short) cannot be written or read.
  c->number = 5;
  platform::clear_message_events();
  EXPECT_EQ(write_position(m, c), 1);
  EXPECT_EQ(read_position(m, "C"), nullptr);
  EXPECT_EQ(count_message(598, 301), 2);
  // Its row is not applied and counts as failed.
  EXPECT_EQ(apply(), 0);
  EXPECT_EQ(m->applied, 0);
  EXPECT_EQ(count_message(598, 9702), 1);
  // A position file that reads but cannot be written ends the data source with 1.
  c->number = 2;
  m->position_file->file->mode = 0;
  platform::clear_message_events();
  EXPECT_EQ(apply(), 1);
  EXPECT_EQ(m->applied, 1);
  EXPECT_GE(count_message(598, 301), 1);
}

TEST_F(MitigationRunTest, LongIdsCompareInFull) {
  const std::string exposure(40, 'x'), other = std::string(32, 'x') + "YYYYYYYY";
  configure({{exposure + "  ", "c"}}, 0);
  file(std::string(40, 'X'), 100, 100);
  file(other, 100, 100);  // the same first 32 characters
  file("C", 0, -60);
  open_output();
  EXPECT_EQ(apply(), 0);
  EXPECT_EQ(m->applied, 1);
  EXPECT_STREQ(m->current->exposure_id, std::string(40, 'X').c_str());
  EXPECT_EQ(m->current->exposure->name, std::string(40, 'X'));
}

TEST_F(MitigationRunTest, ADepthOtherThan20IsNotedOncePerTable) {
  struct Case {
    int depth, notes;
  };
  for (const Case& c : {Case{0, 0}, Case{20, 0}, Case{10, 2}}) {
    configure({}, 0);
    cleanup_mit_stuff(con);
    con->mitigation_depth = c.depth;
    platform::clear_message_events();
    for (int pass = 0; pass < 2; ++pass) {
      ASSERT_EQ(initialize_mit_stuff(con, 2, "pf", 100), 0);
      cleanup_mit_stuff(con);
    }
    EXPECT_EQ(count_message(598, 9704), c.notes) << c.depth;
  }
}

TEST(MitigationNames, OutputAndPositionFileNames) {
  RunOptionsRecord whole{}, split{};
  split.analysis_part = 1;
  split.analysis_parts = 2;
  split.portfolio_part = split.portfolio_parts = 1;
  EXPECT_EQ(mitigation_dataset_name(nullptr), "ALLMITIGATION");
  EXPECT_EQ(mitigation_dataset_name(&whole), "ALLMITIGATION");
  EXPECT_EQ(mitigation_dataset_name(&split), "ALLMITIGATION_1_2_1_1");
  EXPECT_EQ(position_file_name(&whole, 4, "book"), "book_POS");
  EXPECT_EQ(position_file_name(&split, 4, "book"), "book_POS12");
  EXPECT_EQ(position_file_name(&whole, 32, std::string(32, 'p').c_str()).size(), 32u);
}

}  // namespace
}  // namespace qor

// Counterparty scoring without a compiled method: the columns of a counterparty data set
// mapped to the configuration's variables (COUNTERPARTYID feeding CPTYID), the entries made per
// observation (an unknown type stops the data source, a repeated id keeps the first one's
// scores reachable), the look-up by id across data sources and its message limit, the score
// file blocks read back per counterparty, the state buffers and the names of the score output
// and score files in a split run.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "credit/counterparty_scoring.h"
#include "credit/score_models.h"
#include "credit/scoring_pass.h"
#include "records/rskcmp.h"
#include "engine/rskcon.h"
#include "engine/methods.h"
#include "records/actions.h"
#include "engine/rskvar.h"
#include "working/working_memory.h"
#include "records/execution_block.h"
#include "records/run_options.h"
#include "statements/source_statements.h"
#include "support/hash_table.h"
#include "support/memory_dataset.h"
#include "support/runtime.h"
#include "support/utility_file.h"
#include "tests/unit/data/data_test_util.h"
#include "tests/unit/statements/statement_test.h"

namespace qor {
namespace {

struct Counterparty {
  std::string id, type;
  double rating;
};

class ScoringTest : public StatementTest {
 protected:
  void SetUp() override {
    StatementTest::SetUp();
    con->exec = &exec;
    ASSERT_EQ(rskmem0(con), 0);
  }
  void TearDown() override {
    if (con->counterparty) {
      for (hash_item* it = enumerate_table(con->counterparty->datasets); it; it = it->next)
        (void)close_cpty_ds(static_cast<cptydataset*>(it->value));  // inputs and scratch files
      con->counterparty->scored = nullptr;
      con->counterparty->current = nullptr;
    }
    // The scored lists live in the scoring pool: their arrays are given back before it goes.
    for (cptyscored* s : owned_) {
      delete[] s->entries;
      delete[] s->items;
      delete[] s->ids;
    }
    owned_.clear();
    if (con->scoring_pool) xmpoold(con->scoring_pool);
    con->scoring_pool = nullptr;
    rskmemf(con);
    con->exec = nullptr;
  }
  // Data set WORK.<member> with columns COUNTERPARTYID, COUNTERPARTYTYPE and RATING.
  static void write_rows(const std::string& member, const std::vector<Counterparty>& rows) {
    std::vector<testing::TestRow> data;
    for (const Counterparty& c : rows) data.push_back({{c.rating}, {c.id, c.type}});
    ASSERT_EQ(testing::write_test_dataset(
                  "WORK", member, {{"COUNTERPARTYID", 8}, {"COUNTERPARTYTYPE", 16}, {"RATING"}},
                  data),
              0);
  }
  // A configuration with type CORPORATE (rating read, score computed) and source CREDIT of
  // the data sources given, read into portfolio file PF; market_states states per run.
  void configure(const std::vector<std::string>& sources, int market_states) {
    ASSERT_EQ(run("declare cptyvars=(rating num var, score num computed);"
                  "counterparty corporate variables=(rating score);"),
              0);
    std::string list;
    for (const std::string& s : sources) {
      ASSERT_EQ(run("cptydata " + s + " file=work." + s + ";"), 0);
      list += " " + s;
    }
    ASSERT_EQ(run("sources credit" + list + ";"), 0);
    ASSERT_NE(con->counterparty, nullptr);
    con->counterparty_marker = kCounterpartyMarker;
    hash_item* source = hash_query(con->counterparty->sources, "CREDIT");
    ASSERT_NE(source, nullptr);
    ASSERT_EQ(record_input_source(con->env_pool, &con->counterparty->input_sources, "pf", "credit",
                                  static_cast<hash_table*>(source->value)),
              0);
    exec.market_states = market_states;
    ASSERT_EQ(create_cpty_buffer(con), 0);
    platform::clear_message_events();
  }
  cptydataset* source(const char* name) {
    hash_item* item = hash_query(con->counterparty->datasets, name);
    return item ? static_cast<cptydataset*>(item->value) : nullptr;
  }
  // Scores the data source as scoring does, without a method: every entry's all-states buffer
  // holds its observation number in each double, and its block goes to the score file.
  int score_without_method(cptydataset* ds, int position, int count) {
    cptycon* c = con->counterparty;
    if (open_cpty_output(con, ds, position, count) != 0 || open_cpty_input(con, ds) != 0) return 2;
    if (!scoring_pool(con)) return 2;
    c->type_address = nullptr;
    hash_item* type = hash_query(c->variables, "CPTYTYPE");
    hash_item* id = hash_query(c->variables, "CPTYID");
    c->type_address = static_cast<char*>(static_cast<cptyvar*>(type->value)->var->value);
    c->id_address = static_cast<char*>(static_cast<cptyvar*>(id->value)->var->value);
    c->id_length = 8;
    // What score_cptys_in_dataset makes before its loop.
    auto* scored = static_cast<cptyscored*>(
        vmalcp_handler(con->scoring_pool, sizeof(cptyscored), kPoolCleared));
    scored->table = new_hash_table(con->scoring_pool, 1);
    scored->table->key_length = 8;
    const std::int64_t n = ds->observations;
    scored->entries = new cptyentry[n]();
    scored->items = new hash_item[n]();
    scored->ids = new char[n * 8]();
    owned_.push_back(scored);
    scored->source = ds;
    cptyscored** tail = &c->scored;
    while (*tail) tail = &(*tail)->next;
    *tail = scored;
    dataset_obs* obs = build_input_obs(con, ds);
    if (!obs) return 1;
    const std::size_t block = static_cast<std::size_t>(c->state_length) * c->state_count;
    for (std::int64_t i = 1; i <= n; ++i) {
      obs->number = i;
      cptyentry* e = get_cpty(con, ds, obs);
      if (!e) return 1;
      auto* d = reinterpret_cast<double*>(c->all_states);
      for (std::size_t k = 0; k < block / 8; ++k) d[k] = static_cast<double>(i) + 0.5 * position;
      if (utility_write(ds->score_file, c->all_states, static_cast<long>(block),
                        static_cast<double>(i - 1) * static_cast<double>(block)) != 0)
        return 1;
    }
    return 0;
  }
  static std::string padded(const std::string& id) { return id + std::string(8 - id.size(), ' '); }
  RSKEXEC exec{};
  std::vector<cptyscored*> owned_;
};

TEST_F(ScoringTest, StateBuffersHoldTheBaseCaseAndEveryMarketState) {
  struct Case {
    int market_states;
    int state_count;
  };
  for (const Case& c : {Case{0, 1}, Case{3, 4}}) {
    write_rows("book", {{"C1", "corporate", 1}});
    configure({"book"}, c.market_states);
    cptycon* cc = con->counterparty;
    EXPECT_EQ(cc->state_count, c.state_count) << c.market_states;
    EXPECT_GE(cc->state_length, 8);
    // The scored variable lies in the current state record; the input variable has its own.
    auto* score = static_cast<cptyvar*>(hash_query(cc->variables, "SCORE")->value);
    EXPECT_EQ(score->var->value, cc->state_record + score->offset);
    auto* rating = static_cast<cptyvar*>(hash_query(cc->variables, "RATING")->value);
    EXPECT_NE(rating->var->value, nullptr);
    // Without a current counterparty there is no state record to copy.
    int length = -1;
    EXPECT_EQ(scoring_state_record(con, 0, &length), nullptr);
    EXPECT_EQ(length, 0);
    TearDown();
    SetUp();
  }
}

TEST_F(ScoringTest, ColumnsMapToTheVariablesTheyStandFor) {
  write_rows("book", {{"c1", "Corporate", 2}});
  configure({"book"}, 0);
  cptydataset* ds = source("BOOK");
  ASSERT_NE(ds, nullptr);
  ASSERT_EQ(open_cpty_input(con, ds), 0);
  ASSERT_NE(build_input_obs(con, ds), nullptr);
  struct Case {
    const char* variable;
    const char* alias;
  };
  for (const Case& c : {Case{"CPTYID", "COUNTERPARTYID"}, Case{"CPTYTYPE", "COUNTERPARTYTYPE"},
                        Case{"RATING", "RATING"}}) {
    hash_item* item = hash_query(ds->variables, c.variable);
    ASSERT_NE(item, nullptr) << c.variable;
    auto* v = static_cast<cptyvar*>(item->value);
    EXPECT_EQ(std::string(v->alias.text, v->alias.length), c.alias) << c.variable;
  }
  ds->obs->number = 1;
  ASSERT_EQ(read_obs(ds->input, ds->obs), 0);
  auto* id = static_cast<cptyvar*>(hash_query(con->counterparty->variables, "CPTYID")->value);
  EXPECT_EQ(std::string(static_cast<char*>(id->var->value), 2), "c1");
  auto* rating = static_cast<cptyvar*>(hash_query(con->counterparty->variables, "RATING")->value);
  EXPECT_EQ(*static_cast<double*>(rating->var->value), 2.0);
}

TEST_F(ScoringTest, ScoreFileBlocksComeBackPerCounterpartyFromEitherDataSource) {
  write_rows("book", {{"C1", "corporate", 1}, {"c2", "CORPORATE", 2}, {"C3", "corporate", 3}});
  write_rows("other", {{"D1", "corporate", 4}, {"C1", "corporate", 5}, {"d1", "corporate", 6}});
  configure({"book", "other"}, 2);
  cptycon* c = con->counterparty;
  ASSERT_EQ(score_without_method(source("BOOK"), 1, 2), 0);
  ASSERT_EQ(score_without_method(source("OTHER"), 2, 2), 0);
  // Each data source has its own member, and block n lies at (n - 1) x length x states.
  EXPECT_STREQ(source("BOOK")->score_file->member, "CPTYUTIL_1");
  EXPECT_STREQ(source("OTHER")->score_file->member, "CPTYUTIL_2");
  const double block = static_cast<double>(c->state_length) * c->state_count;
  EXPECT_EQ(source("BOOK")->score_file->length, 3 * block);
  EXPECT_EQ(source("OTHER")->score_file->length, 3 * block);
  struct Case {
    const char* id;
    double value;  // observation + 0.5 x data-source position
    const char* source;
  };
  const Case cases[] = {{"C1", 1.5, "BOOK"}, {"C2", 2.5, "BOOK"}, {"C3", 3.5, "BOOK"},
                        {"D1", 2.0, "OTHER"}};
  for (const Case& k : cases) {
    cptyentry* e = read_cpty(con, padded(k.id).c_str());
    ASSERT_NE(e, nullptr) << k.id;
    EXPECT_STREQ(e->source->name.text, k.source) << k.id;
    auto* d = reinterpret_cast<double*>(c->all_states);
    for (int s = 0; s < c->state_count; ++s)
      EXPECT_EQ(d[s * c->state_length / 8], k.value) << k.id << " state " << s;
    // The reread observation brings the counterparty's data back.
    auto* rating = static_cast<cptyvar*>(hash_query(c->variables, "RATING")->value);
    EXPECT_EQ(*static_cast<double*>(rating->var->value), e->observation +
                                                             (k.source[0] == 'O' ? 3.0 : 0.0))
        << k.id;
  }
  // C1 of OTHER is found in BOOK, the first data source; d1 repeats an id of its own data
  // source: noted, and the first one's scores stay reachable (above).
  EXPECT_EQ(testing::count_message(598, 7760), 1);
}

TEST_F(ScoringTest, UnknownTypeStopsTheDataSource) {
  write_rows("book", {{"C1", "corporate", 1}, {"C2", "retail", 2}, {"C3", "corporate", 3}});
  configure({"book"}, 1);
  EXPECT_EQ(score_without_method(source("BOOK"), 1, 1), 1);
  EXPECT_TRUE(has_message(598, 7715));
  EXPECT_NE(read_cpty(con, padded("C1").c_str()), nullptr);
  EXPECT_EQ(read_cpty(con, padded("C3").c_str()), nullptr);  // never scored
}

TEST_F(ScoringTest, FailingLookUpsAreReportedFortyTimes) {
  write_rows("book", {{"C1", "corporate", 1}});
  configure({"book"}, 0);
  ASSERT_EQ(score_without_method(source("BOOK"), 1, 1), 0);
  for (int i = 0; i < 45; ++i) EXPECT_EQ(read_cpty(con, padded("X" + std::to_string(i)).c_str()), nullptr);
  EXPECT_EQ(testing::count_message(598, 7719), kCptyLookupMessages);
  EXPECT_EQ(testing::count_message(598, 7757), 1);
  EXPECT_NE(read_cpty(con, padded("C1").c_str()), nullptr);
}

TEST_F(ScoringTest, SplitRunsNameTheScoreOutputAndFilesByPart) {
  struct Case {
    int analysis_part, analysis_parts, portfolio_part, portfolio_parts;
    const char* allscore;
  };
  const Case cases[] = {
      {1, 1, 1, 1, "ALLSCORE"},
      {1, 2, 1, 1, "ALLSCORE_1_2_1_1"},
      {1, 1, 2, 3, "ALLSCORE_1_1_2_3"},
  };
  for (const Case& c : cases) {
    RunOptionsRecord r{};
    r.analysis_part = c.analysis_part;
    r.analysis_parts = c.analysis_parts;
    r.portfolio_part = c.portfolio_part;
    r.portfolio_parts = c.portfolio_parts;
    EXPECT_EQ(score_dataset_name(&r), c.allscore);
  }
  EXPECT_EQ(score_dataset_name(nullptr), "ALLSCORE");
  RunOptionsRecord r{};
  r.analysis_part = 1;
  r.analysis_parts = 2;
  r.portfolio_part = r.portfolio_parts = 1;
  exec.run_options = &r;
  write_rows("book", {{"C1", "corporate", 1}});
  configure({"book"}, 0);
  ASSERT_EQ(open_cpty_output(con, source("BOOK"), 1, 1), 0);
  EXPECT_STREQ(source("BOOK")->score_file->member, "CPTYUTIL_1_2_1_1");
  exec.run_options = nullptr;
}

}  // namespace
}  // namespace qor

namespace qor {
namespace {

// RUN_SCORE outside a run: refused at compile time in a method of another kind, accepted in a
// counterparty method and outside methods; at run time an error without a current
// counterparty, and without a model of the counterparty's type.
TEST_F(ScoringTest, RunScoreNeedsACounterpartyAndItsModel) {
  write_rows("book", {{"C1", "corporate", 1}});
  configure({"book"}, 0);
  RSKCMP block{};
  block.owner = con;
  CMPCALL call{};
  call.user = &block;
  block.generation.in_action = 0;
  // Outside a method nothing is refused; the method kind decides inside one.
  EXPECT_EQ(rskscr0(&call, nullptr, 0), 0);
  double result = 0;
  CMPARGS args{};
  args.result.type = 2;
  args.result.addr = &result;
  struct Case {
    bool current;
    const char* error;
  };
  for (const Case& c : {Case{false, "not initialized properly"}, Case{true, "needs model"}}) {
    cptyentry entry{};
    entry.type = static_cast<cptytype*>(enumerate_table(con->counterparty->types)->value);
    con->counterparty->current = c.current ? &entry : nullptr;
    std::string log = testing::capture_log([&] { EXPECT_EQ(rskgscr(&call, &args, nullptr, nullptr, nullptr), 1); });
    EXPECT_NE(log.find(c.error), std::string::npos) << log;
  }
  con->counterparty->current = nullptr;
}

// The execution block's marker of a run whose counterparty methods use the cash-flow
// built-ins: set once some type's loaded method has the CASHFLOW usage bit, not by other
// built-ins, not by a type without a loaded method.
TEST_F(ScoringTest, ACashFlowCounterpartyMethodMarksTheRun) {
  write_rows("book", {{"C1", "corporate", 1}});
  configure({"book"}, 0);
  auto* type = static_cast<cptytype*>(enumerate_table(con->counterparty->types)->value);
  ASSERT_NE(type, nullptr);
  struct Case {
    bool loaded;
    std::uint16_t usage;
    unsigned char marked;
  };
  for (const Case& c : {Case{true, 0, 0}, Case{true, kUsesSetDer | kUsesPvCashflow, 0},
                        Case{false, kUsesCashflow, 0}, Case{true, kUsesCashflow, 1},
                        Case{true, kUsesCashflow | kUsesNCashFlows, 1}}) {
    exec.cpty_cashflow_method = 0;
    RSKTRN method{};
    method.builtin_flags = c.usage;
    RSKACT action{};
    action.object = c.loaded ? &method : nullptr;
    type->action = &action;
    mark_cpty_cashflow_methods(con);
    EXPECT_EQ(exec.cpty_cashflow_method, c.marked) << c.usage << " loaded " << c.loaded;
    type->action = nullptr;
  }
}

}  // namespace
}  // namespace qor

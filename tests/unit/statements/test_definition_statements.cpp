// INSTRUMENT, RFCATEGORY, CURRENCY, INSTDATA, MARKETDATA, SOURCES and READ as the dispatcher
// runs them: what each defines, the aliases and mappings it applies, what bad input reports
// and leaves unstored, the credit registrations of SOURCES and the input source that READ
// records for a portfolio file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "credit/counterparty_config.h"
#include "credit/mitigation_config.h"
#include "engine/categories.h"
#include "engine/currencies.h"
#include "engine/data_sources.h"
#include "engine/filters.h"
#include "engine/instrument_types.h"
#include "engine/market_data_registry.h"
#include "engine/rskcon.h"
#include "engine/system_variables.h"
#include "engine/value_nodes.h"
#include "host/missing.h"
#include "host/procparse.h"
#include "platform/kernel/log_sink.h"
#include "platform/library/fault_hooks.h"
#include "procrisk/rada_grammar.h"
#include "statements/source_statements.h"
#include "statements/statements.h"
#include "support/hash_table.h"
#include "tests/unit/engine/engine_context.h"
#include "tests/unit/engine/variable_builder.h"
#include "tests/unit/statements/statement_test.h"

namespace qor {
namespace {

using testing::count_message;
using testing::define;
using testing::text;

// Feeds statement text to the dispatcher and checks the engine records that come out of it. The
// fixture defines a few variables, run() returns the largest result, and record() or type() finds
// the stored object again. The helpers str, declared and mappings turn counted names and linked
// lists into strings and vectors, so one comparison covers both content and order. Tests that
// involve counterparty data call counterparty_data before their first statement, and the test of
// the reader's arguments swaps a function pointer for a fake.
std::string str(const NameHead& n) { return std::string(n.text, n.length); }

// Leaves four variables in place: Notional and Rate as numbers, Cur as a text of length 3 and
// EUR_1Y as a risk factor in EUR. No counterparty container is made here.
class DefinitionTest : public testing::EnvironmentTest {
 protected:
  void SetUp() override {
    EnvironmentTest::SetUp();
    ASSERT_EQ(rskvar1(con), 0);
    for (const char* n : {"Notional", "Rate"})
      ASSERT_EQ(define(con, {.name = n, .kind = kKindInstrument, .role = 201}), 0);
    ASSERT_EQ(define(con, {.name = "Cur", .kind = kKindInstrument, .type = kTypeChar, .role = 201,
                           .length = 3}),
              0);
    ASSERT_EQ(define(con, {.name = "EUR_1Y", .role = kRoleIr, .currency = "EUR", .maturity = 1}),
              0);
    con->var_rebuild_pending = 1;
    platform::clear_message_events();
  }
  // Runs every statement of the text through the dispatcher; the largest result.
  int run(const std::string& statements) { return statements_.run(con, statements); }
  RSKCLS* type(const char* name) {
    NameHead n = text(name);
    return rskcls(con, &n);
  }
  // The cast is unchecked, so Record has to be the type that the given lookup stores: RSKDAT with
  // rskdat, RSKIDS with rskids, RSKPOS with rskpos. An unknown name gives null, which the tests
  // check before they read fields.
  template <class Record>
  Record* record(RSKOBJF* (*lookup)(RSKCON*, const NameHead*), const char* name) {
    NameHead n = text(name);
    RSKOBJF* o = lookup(con, &n);
    return o ? static_cast<Record*>(o->record) : nullptr;
  }
  // The counterparty container with the data sources named.
  void counterparty_data(std::vector<const char*> names) {
    con->counterparty = new_cpty_con(con->env_pool);
    ASSERT_NE(con->counterparty, nullptr);
    con->counterparty_marker = kCounterpartyMarker;
    // The names go in as keys with a null value. They are given in upper case, while the
    // statements write them in lower case, as in cptyds against CPTYDS.
    con->counterparty->datasets = new_hash_table(con->env_pool, 10);
    for (const char* n : names)
      ASSERT_EQ(hash_insert(con->counterparty->datasets,
                            create_hash_item(con->env_pool, const_cast<char*>(n), nullptr)),
                kHashInserted);
  }
  ParsedStatements statements_;
};

std::vector<std::string> declared(const RSKCLS* t) {
  std::vector<std::string> out;
  for (const NameListNode* n = t->declared_head; n; n = n->next) out.push_back(str(n->name));
  return out;
}

std::vector<std::string> mappings(const ColumnMapping* m) {
  std::vector<std::string> out;
  for (; m; m = m->next) out.push_back(std::string(m->column, m->column_length) + "=" + str(m->variable));
  return out;
}

TEST_F(DefinitionTest, InstrumentDefinesVariablesDefaultsAndMethodsAndStoresTheType) {
  // Blanks and commas both separate names. CPTYID is an alias, stored as COUNTERPARTYID, and a
  // lone period among the defaults is the missing number.
  EXPECT_EQ(run("instrument bond desc='Bonds' valrecord=cashflows variables=(notional rate, cptyid "
                "cur) defaults=(rate . cur 'USD' notional 100) methods=(price bondprc, input "
                "bondin);"),
            0);
  RSKCLS* t = type("BOND");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(declared(t),
            (std::vector<std::string>{"NOTIONAL", "RATE", "COUNTERPARTYID", "CUR"}));
  EXPECT_EQ(t->cash_flows, 1);
  EXPECT_EQ(t->quadratic, 0);
  ASSERT_EQ(t->defaults_count, 3);
  // The defaults hang on link in statement order: RATE, then CUR, then NOTIONAL. value_class tells
  // which member holds the value: 1 goes with number, 2 with text.
  const RSKVAL* rate = t->defaults_head;
  EXPECT_EQ(str(rate->name), "RATE");
  EXPECT_EQ(rate->value_class, 1);
  EXPECT_TRUE(is_missing(rate->number));
  const RSKVAL* cur = rate->link;
  EXPECT_EQ(cur->value_class, 2);
  EXPECT_EQ(str(cur->text), "USD");
  EXPECT_EQ(cur->link->number, 100);
  EXPECT_EQ(str(t->price.method), "bondprc");
  ASSERT_EQ(t->input_count, 1);
  EXPECT_EQ(str(t->inputs[0].method), "bondin");
  // Methods that do not exist yet are reported and the type is stored all the same.
  EXPECT_EQ(count_message(598, 1202), 2);
  EXPECT_EQ(count_message(670, 1029), 0);
  EXPECT_EQ(con->statement_failed, 0);
}

TEST_F(DefinitionTest, InstrumentThatCannotBeBuiltIsNotStored) {
  struct Case {
    const char* statement;
    bool no_sequence_check;
    int rc;
    int set, number;  // the statement's own report (0: none)
  };
  // The same undeclared variable appears twice, so only no_sequence_check differs between t1 and
  // t2: result 1 with message 1137, then result 0. The eleven input methods of t4, a to k, go past
  // the limit and give 1028. t5 is the good case; its quadratic flag is read after the loop.
  const Case cases[] = {
      // An undeclared variable fails the build, unless the build is not asked for.
      {"instrument t1 variables=(nosuch);", false, 1, 670, 1137},
      {"instrument t2 variables=(nosuch);", true, 0, 0, 0},
      // A default for a variable that the type does not have.
      {"instrument t3 variables=(rate) defaults=(notional 1);", false, 1, 670, 1137},
      // More input methods than a type holds.
      {"instrument t4 methods=(input a, input b, input c, input d, input e, input f, input g, "
       "input h, input i, input j, input k);",
       false, 1, 670, 1028},
      {"instrument t5 valrecord=quadratic variables=(rate);", false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statement);
    platform::clear_message_events();
    con->no_sequence_check = c.no_sequence_check;
    EXPECT_EQ(run(c.statement), c.rc);
    if (c.number) {
      EXPECT_EQ(count_message(c.set, c.number), 1);
    }
  }
  con->no_sequence_check = 0;
  EXPECT_EQ(type("T5")->quadratic, 1);
}

TEST_F(DefinitionTest, RfcategoryDefinesEveryName) {
  EXPECT_EQ(run("rfcategory rates 'Credit spreads';"), 0);
  for (const char* name : {"rates", "Credit spreads"}) {
    NameHead n = text(name);
    EXPECT_NE(rskcat(con, &n), nullptr) << name;
  }
}

// The order is that of processing, not of the text. In keep=(usd eur) all, ALL comes first and
// shows everything, then KEEP hides what it does not list, so JPY and GBP end hidden although ALL
// is written last.
TEST_F(DefinitionTest, CurrencyAppliesAllNoneKeepAndDropInThatOrder) {
  struct Case {
    const char* statement;
    std::vector<const char*> shown, hidden;
    int unknown;  // codes reported as unknown
  };
  // The cases share one environment, so their order matters: drop=jpy expects USD, EUR and GBP
  // shown, the state that the ALL case before it leaves. In the last case xyz and euros count as
  // two unknown codes, yet the statement succeeds and KEEP still takes effect.
  const Case cases[] = {
      {"currency none;", {}, {"USD", "EUR", "JPY"}, 0},
      {"currency keep=(usd eur) all;", {"USD", "EUR"}, {"JPY", "GBP"}, 0},
      {"currency all;", {"USD", "EUR", "JPY", "GBP"}, {}, 0},
      {"currency drop=jpy;", {"USD", "EUR", "GBP"}, {"JPY"}, 0},
      {"currency drop=(xyz euros) keep=chf;", {"CHF"}, {"USD", "EUR"}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statement);
    platform::clear_message_events();
    EXPECT_EQ(run(c.statement), 0);
    for (const char* code : c.shown) EXPECT_EQ(rskcur(con, code)->hidden, 0) << code;
    for (const char* code : c.hidden) EXPECT_EQ(rskcur(con, code)->hidden, 1) << code;
    EXPECT_EQ(count_message(670, 1030), c.unknown);
  }
}

// A setting the environment keeps fails its statement when it cannot be stored, and is stored
// when it can.
TEST_F(DefinitionTest, SettingsThatCannotBeStoredFailTheirStatement) {
  for (const char* statement : {"currency drop=jpy;", "setoptions noautosave;"}) {
    SCOPED_TRACE(statement);
    // The failing run comes first, so the second run also shows that a failed write does not block
    // the next one.
    for (bool fails : {true, false}) {
      platform::clear_message_events();
      if (fails) platform::library::fail_next(platform::library::Fault::Write);
      EXPECT_EQ(run(statement), fails ? 1 : 0);
      platform::library::clear_faults();
      EXPECT_EQ(count_message(598, 3060), fails ? 1 : 0);
    }
  }
}

TEST_F(DefinitionTest, InstdataMapsColumnsOntoVariables) {
  ASSERT_EQ(run("instrument bond variables=(notional rate cptyid);"), 0);
  EXPECT_EQ(run("instdata pos desc='Positions' file=work.pos format=simple type=bond "
                "variables=(notional px=rate cptyid);"),
            0);
  auto* source = record<RSKDAT>(rskdat, "pos");
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->format, kFormatSimple);
  EXPECT_EQ(str(source->type_name), "bond");
  // A bare name maps onto itself in upper case, with the alias CPTYID resolved on both sides. For
  // px=rate the column becomes PX while the variable stays as typed.
  EXPECT_EQ(mappings(source->mappings_head),
            (std::vector<std::string>{"NOTIONAL=NOTIONAL", "PX=rate",
                                      "COUNTERPARTYID=COUNTERPARTYID"}));
}

TEST_F(DefinitionTest, DataSourceStatementsRefuseBadInput) {
  counterparty_data({"CPTYDS"});
  struct Case {
    const char* statement;
    int set, number;
  };
  // p1 and m1 give a file but no format or type. p3, p4 and m3 name something that does not exist.
  // cptyds clashes with a counterparty data set, hence the container made above. m2 maps onto
  // NOTIONAL, which exists but is an instrument variable and no risk factor.
  const Case cases[] = {
      {"instdata p1 file=work.pos;", 670, 1044},
      {"instdata p2 format=sparse;", 670, 1094},
      {"instdata p3 file=work.pos format=simple type=nosuch;", 670, 1045},
      {"instdata p4 file=work.pos format=simple variables=(nosuch);", 670, 1048},
      {"instdata cptyds file=work.pos format=simple;", 598, 7753},
      {"marketdata m1 file=work.rates;", 670, 1051},
      {"marketdata m2 file=work.rates type=timeseries variables=(notional);", 670, 1053},
      {"marketdata m3 file=work.rates type=timeseries interval=nosuchinterval;", 670, 1052},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statement);
    platform::clear_message_events();
    EXPECT_EQ(run(c.statement), 1);
    EXPECT_EQ(count_message(c.set, c.number), 1);
  }
  // A source with a bad mapping is defined in memory with the mappings that worked.
  auto* p4 = record<RSKDAT>(rskdat, "p4");
  ASSERT_NE(p4, nullptr);
  EXPECT_EQ(p4->mapping_count, 0);
}

TEST_F(DefinitionTest, MarketdataMapsRiskFactors) {
  EXPECT_EQ(run("marketdata md file=work.rates type=covariance interval=weekday rowname=rf "
                "tolerance=0.5 psd=verified variables=(eur_1y x1=eur_1y);"),
            0);
  auto* source = record<RSKIDS>(rskids, "md");
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->type, kMdCovariance);
  EXPECT_EQ(source->interval.mult, 1);
  EXPECT_EQ(std::string(source->interval.name), "weekday");
  EXPECT_EQ(std::string(source->name_column, source->name_column_length), "rf");
  EXPECT_EQ(source->psd_verified, 1);
  EXPECT_EQ(source->cholesky_tolerance, 0.5);
  // Unlike with INSTDATA, a bare name keeps its lower case on both sides here.
  EXPECT_EQ(mappings(source->mappings_head),
            (std::vector<std::string>{"eur_1y=eur_1y", "x1=eur_1y"}));
}

TEST_F(DefinitionTest, SourcesPlacesPositionsAndRegistersCounterpartyData) {
  counterparty_data({"CPTYDS", "CPTYDS2"});
  ASSERT_EQ(run("instdata pos file=work.pos format=simple;"), 0);
  // The three names take different ways: pos is a defined instrument data source, other is unknown
  // and only listed, and cptyds is a counterparty data set and goes to the credit registration.
  // That is why two sources are counted below, not three.
  EXPECT_EQ(run("sources port desc='Portfolio' pos other cptyds;"), 0);
  // A data set that is no instrument data source is still listed, with a warning.
  EXPECT_EQ(count_message(670, 1096), 1);
  auto* port = record<RSKPOS>(rskpos, "port");
  ASSERT_NE(port, nullptr);
  ASSERT_EQ(port->source_count, 2);
  EXPECT_EQ(str(port->sources_head->name), "POS");
  EXPECT_EQ(str(port->sources_tail->name), "OTHER");

  hash_table* sources = con->counterparty->sources;
  ASSERT_NE(sources, nullptr);
  // There are two levels: the outer table maps the SOURCES name, in upper case, to an inner table
  // of its counterparty data sets.
  auto* port_sets = static_cast<hash_table*>(hash_query(sources, "PORT")->value);
  EXPECT_EQ(get_num_items(port_sets), 1);

  // A second registration adds to the source's table; one that fails leaves it in place.
  std::string name = "port";
  EXPECT_EQ(counterparty_sources(con, name.data(), "cptyds2"), 0);
  EXPECT_EQ(name, "PORT");
  EXPECT_EQ(counterparty_sources(con, name.data(), "unknown"), 1);
  EXPECT_EQ(count_message(598, 7751), 1);
  ASSERT_NE(hash_query(sources, "PORT"), nullptr);
  EXPECT_EQ(get_num_items(static_cast<hash_table*>(hash_query(sources, "PORT")->value)), 2);
  EXPECT_EQ(counterparty_sources(con, nullptr, "cptyds"), 1);
  EXPECT_EQ(count_message(598, 7746), 1);

  // A data source that is unknown everywhere but SOURCES still lists fails nothing; one whose
  // credit registration fails stops the statement unstored.
  platform::clear_message_events();
  // Once removed, cptyds2 is no longer recognised as counterparty data, so SOURCES treats it like
  // the name other above: warning 1096 and result 0.
  hash_remove(con->counterparty->datasets, "CPTYDS2");
  EXPECT_EQ(run("sources port2 pos cptyds2;"), 0);
  EXPECT_EQ(count_message(670, 1096), 1);
}

TEST_F(DefinitionTest, ReadRecordsTheLatestSourceOfEachPortfolioFile) {
  counterparty_data({"CPTYDS"});
  ASSERT_EQ(run("sources src1 cptyds; sources src2 cptyds;"), 0);
  // This is a reference to the pointer itself, since the table may not exist until the first READ;
  // a copy taken here would not see it being made.
  hash_table*& inputs = con->counterparty->input_sources;

  // READ records the input source; the reader then refuses the source, which lists no
  // instrument data source.
  EXPECT_EQ(run("read sources=src1 out=pf;"), 1);
  EXPECT_EQ(count_message(598, 1801), 1);
  ASSERT_NE(inputs, nullptr);
  auto source_of = [&](const char* file) {
    hash_item* item = hash_query(inputs, file);
    return item ? std::string(static_cast<inputsource*>(item->value)->source) : std::string();
  };
  EXPECT_EQ(source_of("PF"), "SRC1");

  // A later read into the same file from another source replaces the entry.
  EXPECT_EQ(run("read sources=src2 out=pf;"), 1);
  EXPECT_EQ(source_of("PF"), "SRC2");
  EXPECT_EQ(get_num_items(inputs), 1);
  EXPECT_EQ(run("read sources=src1 out=pf2;"), 1);
  EXPECT_EQ(get_num_items(inputs), 2);
  EXPECT_EQ(source_of("PF"), "SRC2");
  EXPECT_EQ(source_of("PF2"), "SRC1");
  auto* entry = static_cast<inputsource*>(hash_query(inputs, "PF2")->value);
  // Compares addresses: the entry points at the very table registered for SRC1 and holds no copy
  // of it, so data sets added to that table later show through the entry too.
  EXPECT_EQ(entry->datasets, hash_query(con->counterparty->sources, "SRC1")->value);

  // The same directly, for a table not made yet.
  hash_table* table = nullptr;
  // The call makes the table through the pointer's address. f and F are one key, so the second
  // call replaces a with b, stored as B.
  EXPECT_EQ(record_input_source(con->env_pool, &table, "f", "a", nullptr), 0);
  EXPECT_EQ(record_input_source(con->env_pool, &table, "F", "b", nullptr), 0);
  ASSERT_EQ(get_num_items(table), 1);
  EXPECT_EQ(std::string(static_cast<inputsource*>(hash_query(table, "F")->value)->source), "B");
}

// What the reader of portfolio sources was called with.
struct ReadCall {
  RSKPOS* source = nullptr;
  std::string file, path, libref;
  std::vector<std::string> filters;
  // Neither 0 nor 1, so a case in which the fake was not called cannot match an expected value.
  int full = -1;
};
ReadCall last_read;
int read_result = 0;

int fake_read(RSKCON*, RSKPOS* source, const NameHead* file, NameHead* path,
              NameListNode* filters, const char* libref, int full) {
  // The strings are copied, so the checks after the run do not depend on how long the arguments
  // live; source stays a pointer because its identity is checked. The libref is read as exactly
  // eight characters, with no search for a terminator.
  last_read = ReadCall{source, str(*file), str(*path), std::string(libref, 8), {}, full};
  for (; filters; filters = filters->next) last_read.filters.push_back(str(filters->name));
  return read_result;
}

TEST_F(DefinitionTest, ReadHandsTheSourceAndItsOptionsToTheReader) {
  ASSERT_EQ(run("instdata pos file=work.pos format=simple; sources port pos;"), 0);
  for (const char* f : {"big", "small"}) {
    NameHead n = text(f), d = text("");
    ASSERT_EQ(rskwhrd(con, nullptr, &n, &d, nullptr), 0);
  }
  auto saved = read_portfolio_source;
  // The pointer is global and has to be put back at the end. The loop uses only EXPECT checks,
  // which do not return early; a failing ASSERT there would leave the fake in place for later
  // tests.
  read_portfolio_source = &fake_read;
  struct Case {
    const char* statement;
    int reader_result, rc;
    std::string path, libref;
    std::vector<std::string> filters;
    int full;
  };
  // The second case shows the conversions: the path loses its trailing blanks, mylib is padded to
  // eight characters, and MINIMIZE_PORTFOLIO_SIZE turns full from 1 to 0. A reader result of -2
  // becomes 0, while 3 is passed on as 3.
  const Case cases[] = {
      {"read sources=port out=pf;", 0, 0, "", "        ", {}, 1},
      {"read sources=port out=pf outpath='/tmp/x  ' outlib=mylib filter=(big small) "
       "minimize_portfolio_size;",
       0, 0, "/tmp/x", "mylib   ", {"big", "small"}, 0},
      // No instrument written, or some data unreadable: the statement succeeds.
      {"read sources=port out=pf;", -2, 0, "", "        ", {}, 1},
      {"read sources=port out=pf;", 3, 3, "", "        ", {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statement);
    read_result = c.reader_result;
    last_read = ReadCall{};
    EXPECT_EQ(run(c.statement), c.rc);
    EXPECT_EQ(last_read.source, record<RSKPOS>(rskpos, "port"));
    EXPECT_EQ(last_read.file, "pf");
    EXPECT_EQ(last_read.path, c.path);
    EXPECT_EQ(last_read.libref, c.libref);
    EXPECT_EQ(last_read.filters, c.filters);
    EXPECT_EQ(last_read.full, c.full);
  }
  read_portfolio_source = saved;
}

TEST_F(DefinitionTest, ReadRefusesMissingOptionsSourcesAndFilters) {
  struct Case {
    const char* statement;
    int number;
  };
  // The first two leave out a required option, the last two name an unknown source and an unknown
  // filter. The last one reads from port, defined below, so that the filter is the only thing
  // wrong.
  const Case cases[] = {
      {"read out=pf;", 1132},
      {"read sources=src;", 1134},
      {"read sources=nosuch out=pf;", 1133},
      {"read sources=port out=pf filter=nosuch;", 1136},
  };
  ASSERT_EQ(run("instdata pos file=work.pos format=simple; sources port pos;"), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statement);
    platform::clear_message_events();
    EXPECT_EQ(run(c.statement), 1);
    EXPECT_EQ(count_message(670, c.number), 1);
  }
}

}  // namespace
}  // namespace qor

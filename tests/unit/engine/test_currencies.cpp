// The currency table (built-in rows, the RISKSAMP.CURRENCIES data set, display modes, a refill
// that releases the old table) and exchange rates over hand-built rate variables: inverses,
// chains of two to four rates, a chain too long to be found, zero and missing rates.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/context_blocks.h"
#include "engine/currencies.h"
#include "host/library.h"
#include "host/missing.h"
#include "support/memory_dataset.h"
#include "tests/unit/engine/engine_context.h"

namespace qor {
namespace {

// Returns a reference into the context, so tests see and change the live table rather than a copy.
CurrencyTable& currencies(RSKCON* con) { return con->market->currencies; }

// A lookup ignores case and is settled by the first three characters: "USDollar" finds USD
// although the stored name is spelled differently. Unknown codes give null.
TEST(CurrencyTable, BuiltInRowsWhenNoCurrencyDataSetExists) {
  testing::EngineContext ctx;
  CurrencyTable& t = currencies(ctx.con);
  EXPECT_EQ(t.count, kBuiltinCurrencies);
  EXPECT_EQ(t.shown, 26);
  struct Case {
    const char* text;
    const char* code;  // null: not found
  } cases[] = {{"eur", "EUR"}, {"USDollar", "USD"}, {"Jpy", "JPY"},
               {"KPW", "KPW"}, {"OMR", "OMR"},      {"XXX", nullptr}};
  for (const auto& c : cases) {
    RSKCUR* cur = rskcur(ctx.con, c.text);
    if (!c.code) {
      EXPECT_EQ(cur, nullptr) << c.text;
      continue;
    }
    ASSERT_NE(cur, nullptr) << c.text;
    EXPECT_EQ(std::string(cur->code, 3), c.code);
    // The index stored in an entry must lead back to that same entry.
    EXPECT_EQ(&t.entries[cur->index], cur);
  }
  EXPECT_EQ(rskcur(ctx.con, "EUR")->hidden, 0);
  EXPECT_EQ(rskcur(ctx.con, "ADP")->hidden, 1);
  // Names have a fixed width and are filled up with blanks, so the comparison covers all 26
  // characters, padding included.
  EXPECT_EQ(std::string(rskcur(ctx.con, "USD")->name, 26), "US Dollar                 ");
}

// The shown count must follow each change without a recount by the caller.
TEST(CurrencyTable, DisplayModesKeepTheShownCount) {
  testing::EngineContext ctx;
  CurrencyTable& t = currencies(ctx.con);
  rskcur(ctx.con, "ADP")->in_use = 1;
  rskcur(ctx.con, "EUR")->in_use = 1;
  // The steps build on each other, starting from 26 shown. Showing ADP gives 27, and showing it
  // again changes nothing; hiding EUR gives 26; an unknown code returns 1 and leaves the count
  // alone. A null code acts on the whole table: mode 2 shows all 219, -2 hides them all, and 3
  // shows just those in use, here ADP and EUR.
  struct Case {
    const char* code;
    int mode;
    int result;
    int shown;
  } steps[] = {
      {"ADP", 1, 0, 27},    {"adp", 1, 0, 27},   {"EUR", -1, 0, 26}, {"QQQ", 1, 1, 26},
      {nullptr, 2, 0, 219}, {nullptr, -2, 0, 0}, {nullptr, 3, 0, 2},
  };
  for (const auto& s : steps) {
    EXPECT_EQ(rskcurm(ctx.con, s.code, s.mode), s.result) << s.mode;
    EXPECT_EQ(t.shown, s.shown) << s.mode;
  }
  // Mode 3 overrides the earlier hiding of EUR, because the entry is in use.
  EXPECT_EQ(rskcur(ctx.con, "EUR")->hidden, 0);
  EXPECT_EQ(rskcur(ctx.con, "USD")->hidden, 1);
  std::string out = testing::capture_listing([&] { rskcurp(ctx.con, 0); });
  EXPECT_EQ(testing::count_message(598, 2301), 1);
  // One message for each shown currency, so hidden ones leave no trace in the printout.
  EXPECT_EQ(testing::count_message(598, 2310), 2);
  EXPECT_NE(out.find("ADP"), std::string::npos);
  EXPECT_EQ(out.find("USD"), std::string::npos);
}

// A RISKSAMP library in a fresh directory, with a CURRENCIES data set of the given columns.
class CurrencyDataSet : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string base = std::filesystem::temp_directory_path().string() + "/qorcur-XXXXXX";
    std::vector<char> buf(base.begin(), base.end());
    buf.push_back(0);
    // mkdtemp writes the final name over the X characters, so it needs a writable, NUL-terminated
    // buffer; hence the copy into a vector with a 0 added.
    dir_ = ::mkdtemp(buf.data());
    ASSERT_EQ(xhlasn2("RISKSAMP", dir_.c_str(), -1, nullptr), 0);
  }
  void TearDown() override {
    (void)xhldas2("RISKSAMP");  // cleanup
    std::error_code ec;
    // The error_code overload reports a failure without throwing, so cleanup cannot abort the test
    // run.
    std::filesystem::remove_all(dir_, ec);
  }
  // Writes rows of (code, description, rate); with_code false leaves the CODE column out.
  void write(const std::vector<std::vector<std::string>>& rows, bool with_code = true) {
    QORPOOL* pool = xmpoolc(4096, 4096, 0);
    dataset* ds = new_dataset(pool, "RISKSAMP", "currencies", kDatasetOutput);
    ASSERT_EQ(open_dataset(ds), 0);
    // The data set variables are bound to these buffers, so a row is written by refilling them and
    // calling write_obs. They must outlive the loop.
    char code[4], description[40];
    double rate = 0;
    char n_code[] = "Code", n_desc[] = "Description", n_rate[] = "Rate";
    dataset_var* first = new_dataset_var(pool, n_desc, description, sizeof description, 2, nullptr);
    dataset_var* last = new_dataset_var(pool, n_rate, &rate, 8, 1, first);
    // The code column is chained last, so it can be left out without breaking the chain, and the
    // reader has to find it by name rather than by position.
    if (with_code) new_dataset_var(pool, n_code, code, 3, 2, last);
    dataset_obs* obs = new_dataset_obs(pool, first, 1);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      std::snprintf(code, sizeof code, "%-3s", rows[i][0].c_str());
      std::snprintf(description, sizeof description, "%-39s", rows[i][1].c_str());
      // The description variable covers all 40 bytes. snprintf fills 39 and puts a NUL in the last
      // one, which is replaced by a blank to keep it out of the data.
      description[39] = ' ';
      obs->number = static_cast<std::int64_t>(i + 1);
      ASSERT_EQ(write_obs(ds, obs), 0);
    }
    ASSERT_EQ(close_dataset(ds), 0);
    // The data set and its variables were allocated from this pool, so it goes only after the data
    // set is closed.
    xmpoold(pool);
  }
  std::string dir_;
};

// Rows keep their order in the data set, and "chf" is found as CHF. An unrecognized column is only
// noted in the log and does not stop the fill.
TEST_F(CurrencyDataSet, RowsOfTheDataSetMakeTheTable) {
  write({{"chf", "Franc", "1"}, {"EUR", "Euro", "2"}});
  testing::EngineContext ctx;
  // An assertion that fails inside the lambda leaves only the lambda; the checks after it still
  // run.
  std::string text = testing::capture_log([&] { ASSERT_EQ(fill_currency_table(ctx.con), 0); });
  CurrencyTable& t = currencies(ctx.con);
  EXPECT_EQ(t.count, 2);
  EXPECT_EQ(t.shown, 2);
  ASSERT_NE(rskcur(ctx.con, "CHF"), nullptr);
  EXPECT_EQ(rskcur(ctx.con, "CHF")->index, 0);
  EXPECT_EQ(std::string(rskcur(ctx.con, "EUR")->name, 4), "Euro");
  EXPECT_EQ(rskcur(ctx.con, "USD"), nullptr);
  EXPECT_NE(text.find("Unrecognized column in currency codes data set Rate"), std::string::npos);
}

// A data set without the code column is not an error for the caller: the fill still returns 0.
TEST_F(CurrencyDataSet, WithoutACodeColumnTheBuiltInRowsAreUsed) {
  write({{"CHF", "Franc", "1"}}, false);
  testing::EngineContext ctx;
  testing::capture_log([&] { EXPECT_EQ(fill_currency_table(ctx.con), 0); });
  EXPECT_EQ(currencies(ctx.con).count, kBuiltinCurrencies);
}

TEST_F(CurrencyDataSet, ARefillMovesVariablesToTheNewTableAndDropsTheRates) {
  testing::EngineContext ctx;
  RSKCON* con = ctx.con;
  RSKVAR v{};
  rskname(con, &v.name, "EURUSD", -1);
  v.currency_entry = rskcur(con, "EUR");
  v.from_currency_entry = rskcur(con, "USD");
  // This one variable becomes the whole variable list, which the refill walks to redirect the
  // currency pointers.
  con->variables_head = con->variables_tail = &v;
  RSKFX* e = nullptr;
  ASSERT_EQ(rskfxa(con, v.currency_entry, v.from_currency_entry, &e), 0);
  v.fx = e;
  write({{"EUR", "Euro", "1"}});
  ASSERT_EQ(fill_currency_table(con), 0);
  CurrencyTable& t = currencies(con);
  EXPECT_EQ(t.count, 1);
  // The old entries are released with their table, so the pointer must be moved to the entry with
  // the same code in the new one.
  EXPECT_EQ(v.currency_entry, &t.entries[0]);
  EXPECT_EQ(v.from_currency_entry, nullptr);  // the new table has no USD
  EXPECT_EQ(v.fx, nullptr);
  EXPECT_EQ(t.rates_head, nullptr);
  EXPECT_EQ(t.rate_count, 0);
  EXPECT_EQ(con->free->exchange_rates, e);  // the entry went back to its free list
  // The variable lives on the stack and is destroyed before the context, so it must be taken off
  // the list first.
  con->variables_head = con->variables_tail = nullptr;
}

// Rate variables with a current value, made into defined entries of their pairs.
class ExchangeRates : public ::testing::Test {
 protected:
  testing::EngineContext ctx;
  RSKCON* con = ctx.con;
  struct Rate {
    RSKVAR var{};
    double value = 0;
  };
  // The size is fixed at 16 and the vector must not grow: each variable points to the value beside
  // it, and rate entries point to the variables. Moving the elements would leave those pointers
  // dangling.
  std::vector<Rate> rates{16};
  int used = 0;
  // Creates the entry of a pair and turns it into a defined rate by setting its state and its
  // first rate variable. The value is read through a pointer, so a test can change it later
  // through the rates vector.
  RSKFX* define(const char* first, const char* second, double value) {
    Rate& r = rates[used++];
    char name[16];
    std::snprintf(name, sizeof name, "%s_%s", first, second);
    rskname(con, &r.var.name, name, -1);
    r.value = value;
    r.var.value = &r.value;
    RSKFX* e = nullptr;
    EXPECT_EQ(rskfxa(con, rskcur(con, first), rskcur(con, second), &e), 0);
    e->state = kFxDefined;
    e->rates[0] = &r.var;
    return e;
  }
  // The call must return 0 even when no rate can be found; the missing value alone tells the
  // caller.
  double value_of(const RSKFX* e) {
    double v = 0;
    EXPECT_EQ(rskfxv(con, e, &v), 0);
    return v;
  }
};

// With EUR_USD at 0.9 and USD_JPY at 0.0067, EUR to JPY is the product 0.00603. JPY to EUR uses
// the same two rates, both inverted, and gives about 165.84.
TEST_F(ExchangeRates, PairsResolveAsIdentityInverseOrChain) {
  define("EUR", "USD", 0.9);
  define("USD", "JPY", 0.0067);
  struct Case {
    const char* first;
    const char* second;
    int state;
    int chain_length;
    std::vector<int> inverted;
    double value;
  } cases[] = {
      {"EUR", "EUR", kFxIdentity, 0, {}, 1.0},
      {"USD", "EUR", kFxDerived, 1, {1}, 1 / 0.9},
      {"EUR", "JPY", kFxDerived, 2, {0, 0}, 0.9 * 0.0067},
      {"JPY", "EUR", kFxDerived, 2, {1, 1}, 1 / (0.9 * 0.0067)},
      {"EUR", "GBP", kFxNotFound, 0, {}, missing_value()},
  };
  for (const auto& c : cases) {
    RSKFX* e = rskfx2(con, c.first, c.second);
    ASSERT_NE(e, nullptr) << c.first << c.second;
    EXPECT_EQ(e->state, c.state) << c.first << c.second;
    // The chain ends at the first null rate, but a full chain has no null behind it, so the bound
    // is needed too.
    int n = 0;
    while (n < kFxChainMax && e->rates[n]) ++n;
    EXPECT_EQ(n, c.chain_length) << c.first << c.second;
    for (int i = 0; i < n; ++i) EXPECT_EQ(e->inverted[i], c.inverted[i]) << c.first << c.second;
    double v = value_of(e);
    if (is_missing(c.value))
      EXPECT_TRUE(is_missing(v));
    else
      EXPECT_NEAR(v, c.value, 1e-12 * std::fabs(c.value));
    // rskfx2 creates an entry when the pair has none; rskfx only looks for an existing one and
    // must return the same pointer.
    EXPECT_EQ(rskfx(con, c.first, c.second), e);
  }
  // Resolving a pair marks the variables it relies on as used.
  for (int i = 0; i < used; ++i) {
    EXPECT_EQ(rates[i].var.used, 1);
    EXPECT_EQ(rates[i].var.in_states, 1);
  }
  // An unknown currency gives no entry at all, unlike a pair of known currencies without a path,
  // which gets an entry in the not-found state.
  EXPECT_EQ(rskfx2(con, "EUR", "QQQ"), nullptr);
  EXPECT_EQ(rskfx(con, "USD", "GBP"), nullptr);  // never asked for: no entry
}

// USD to JPY needs four rates and gives 1.1 * 1.2 * 1.3 * 1.4 = 2.4024. USD to CAD would need the
// fifth, so it counts as not found although a path exists.
TEST_F(ExchangeRates, ChainsHoldAtMostFourRates) {
  define("USD", "EUR", 1.1);
  define("EUR", "GBP", 1.2);
  define("GBP", "CHF", 1.3);
  define("CHF", "JPY", 1.4);
  define("JPY", "CAD", 1.5);
  RSKFX* four = rskfx2(con, "USD", "JPY");
  ASSERT_NE(four, nullptr);
  EXPECT_EQ(four->state, kFxDerived);
  EXPECT_NEAR(value_of(four), 1.1 * 1.2 * 1.3 * 1.4, 1e-12);
  RSKFX* five = rskfx2(con, "USD", "CAD");
  ASSERT_NE(five, nullptr);
  EXPECT_EQ(five->state, kFxNotFound);
  EXPECT_TRUE(is_missing(value_of(five)));
  // The search must clear its visited marks even after a failure, or later searches would pass
  // over those entries.
  for (RSKFX* e = currencies(con).rates_head; e; e = e->next) EXPECT_EQ(e->visited, 0);
}

// A zero rate spoils products as well as inverses: EUR to JPY would come out as 0 but is reported
// as missing.
TEST_F(ExchangeRates, AZeroOrMissingRateMakesDerivedRatesMissing) {
  define("EUR", "USD", 0.0);
  RSKFX* usd_jpy = define("USD", "JPY", 0.0067);
  EXPECT_TRUE(is_missing(value_of(rskfx2(con, "EUR", "JPY"))));
  EXPECT_TRUE(is_missing(value_of(rskfx2(con, "USD", "EUR"))));
  // Index 1 is the second rate defined, USD_JPY. A defined rate passes its own missing value on.
  rates[1].value = missing_value('A');
  EXPECT_TRUE(is_missing(value_of(usd_jpy)));
  double v = 0;
  platform::clear_message_events();
  // A null entry returns 1, and the result is still set to missing.
  EXPECT_EQ(rskfxv(con, nullptr, &v), 1);
  EXPECT_TRUE(is_missing(v));
}

TEST_F(ExchangeRates, PrintingShowsEachKindOfEntry) {
  define("EUR", "USD", 0.9);
  define("USD", "JPY", 0.0067);
  rskfx2(con, "JPY", "EUR");
  rskfx2(con, "CHF", "CHF");
  rskfx2(con, "EUR", "GBP");
  std::string all = testing::capture_listing([&] { rskfxp(con); });
  EXPECT_EQ(testing::count_message(598, 2321), 1);
  // Five entries exist: two defined, the chain from JPY to EUR, the identity of CHF and the
  // unresolved EUR to GBP.
  EXPECT_EQ(testing::count_message(598, 2322), 5);
  EXPECT_EQ(testing::count_message(598, 2323), 3);  // two defined, one identity
  EXPECT_NE(all.find("CONSTANT VALUE OF 1"), std::string::npos);
  EXPECT_NE(all.find("1/EUR_USD * 1/USD_JPY"), std::string::npos);
  std::string one = testing::capture_listing([&] { rskfxp1(con, "CHF", "CHF"); });
  EXPECT_NE(one.find("CONSTANT VALUE OF 1"), std::string::npos);
  platform::clear_message_events();
  // This pair was never asked for, so printing it finds no entry and must not create one.
  testing::capture_listing([&] { rskfxp1(con, "CHF", "EUR"); });
  EXPECT_EQ(testing::count_message(598, 2322), 0);
}

TEST(ExchangeRatesEmpty, PrintingWithoutEntries) {
  testing::EngineContext ctx;
  testing::capture_listing([&] { rskfxp(ctx.con); });
  EXPECT_EQ(testing::count_message(598, 2320), 1);
}

}  // namespace
}  // namespace qor

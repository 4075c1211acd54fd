// The cash-flow built-ins of user methods: PV_CASHFLOW against hand values (the valuation
// itself and the run-time routine with explicit flows or the Cash_Flows buffer), and
// N_CASH_FLOWS, CASHFLOW and CF_VERTICES over a fixture Cash_Flows buffer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "compiler/builtins.h"
#include "compiler/run_routines.h"
#include "engine/names.h"
#include "records/rskcmp.h"
#include "engine/rskvar.h"
#include "engine/symbol_table.h"
#include "host/missing.h"
#include "platform/kernel/log_sink.h"
#include "working/cashflows.h"
#include "records/execution_block.h"
#include "working/working_memory.h"
#include "tests/unit/engine/engine_context.h"

namespace qor {
namespace {

// Dates are day numbers. Multiples of 365.25 added to 21000 are exact in binary, so flows written
// as kDate + n * kYear fall exactly n years after the valuation date and can land precisely on a
// curve vertex.
constexpr double kDate = 21000.0;
constexpr double kYear = 365.25;
const double M = missing_value();

TEST(PvCashflow, HandValues) {
  // The curve takes the arrays by address. The copies made further down therefore share times and
  // rates with the original until their values pointer is redirected, and the original curve stays
  // usable for the later checks.
  double times[2] = {1.0, 3.0}, rates[2] = {0.02, 0.04}, zero[2] = {0.0, 0.0};
  CashFlowCurve curve{"ZERO", 4, {'E', 'U', 'R'}, 2, times, rates};
  // The first flow lies five days before the valuation date, the second has no date and the last
  // has a date but no amount. The middle three need a rate on a vertex, between two vertices and
  // beyond the last one. At 2 years the rate is 0.02 + (2 - 1) / (3 - 1) * 0.02 = 0.03.
  std::vector<double> dates{kDate - 5, M, kDate + kYear, kDate + 2 * kYear, kDate + 5 * kYear,
                            kDate + kYear};
  std::vector<double> amounts{10, 3, 100, 100, 100, M};
  double pv = 0;
  ASSERT_EQ(pv_cashflow(curve, 6, dates.data(), amounts.data(), nullptr, kDate, &pv), 0);
  // Past and undated flows undiscounted; 1 year at 2 %, 2 years at the interpolated 3 %, 5
  // years at the last rate 4 %; the missing amount adds nothing.
  double hand = 10 + 3 + 100 / 1.02 + 100 / (1.03 * 1.03) + 100 / std::pow(1.04, 5);
  EXPECT_NEAR(pv, hand, 1e-10);

  CashFlowCurve flat = curve;
  flat.values = zero;
  ASSERT_EQ(pv_cashflow(flat, 6, dates.data(), amounts.data(), nullptr, kDate, &pv), 0);
  // The sum is 10 + 3 + 100 + 100 + 100; the flow with a missing amount is left out here as well.
  EXPECT_DOUBLE_EQ(pv, 313.0) << "a zero rate everywhere gives the plain sum";

  // Currency codes are packed three characters to a flow without separators, so USD belongs to the
  // fourth flow. The flow reported through bad is counted from 1, hence 4 and not 3. Passing
  // nullptr for the codes, as above, skips the currency check.
  std::string currencies = "EUREUREURUSDEUREUR";
  int bad = 0;
  EXPECT_EQ(pv_cashflow(curve, 6, dates.data(), amounts.data(), currencies.data(), kDate, &pv,
                        &bad),
            2);
  EXPECT_EQ(bad, 4);

  // The flows at 2 and 5 years need the second rate. One missing rate makes the whole present
  // value missing with return code 1; the flows that need it are not dropped from the sum.
  double holes[2] = {0.02, M};
  CashFlowCurve broken = curve;
  broken.values = holes;
  EXPECT_EQ(pv_cashflow(broken, 6, dates.data(), amounts.data(), nullptr, kDate, &pv), 1);
  EXPECT_TRUE(is_missing(pv));
  // A curve without points has its own return code, 3, distinct from 1 for a missing rate and 2
  // for a foreign currency.
  CashFlowCurve empty = curve;
  empty.points = 0;
  EXPECT_EQ(pv_cashflow(empty, 6, dates.data(), amounts.data(), nullptr, kDate, &pv), 3);
}

// A run whose Cash_Flows buffer holds three flows, with a yield curve risk factor.
class CashFlowBuiltins : public ::testing::Test {
 protected:
  void SetUp() override {
    con->exec = &exec;
    exec.state_date = kDate;
    std::memcpy(exec.setup.position.currency, "EUR", 3);
    // This is the capacity from which the layout is computed, one more than the three flows
    // stored. Index 4 is thus inside the buffer but outside the flows, which lets the tests tell
    // the stored count from the capacity.
    exec.cf_count = 4;
    CashFlowLayout l = cash_flow_layout(exec.cf_count);
    // The buffer must keep its size from here on: cf_copies holds the raw address of its storage.
    buffer.assign(static_cast<std::size_t>(l.size), 0);
    exec.cf_copies[0] = buffer.data();
    // The number of flows is a 32-bit integer in the first four bytes. The arrays follow at the
    // byte offsets given by the layout, so everything is copied in with memcpy.
    std::int32_t n = 3;
    std::memcpy(buffer.data(), &n, 4);
    const char* codes = "EUREURUSD";
    double d[3] = {kDate + kYear, kDate + 2 * kYear, kDate + 3 * kYear}, a[3] = {50, 60, 70};
    // The code of flow i, counted from 0, starts at currencies + 3 * i. The tests rely on this
    // when they turn the third flow's USD into EUR at offset 6.
    std::memcpy(buffer.data() + l.currencies, codes, 9);
    std::memcpy(buffer.data() + l.dates, d, sizeof d);
    std::memcpy(buffer.data() + l.amounts, a, sizeof a);
    // call_named passes no RSKCON to the routines; the call leads to it through its user block and
    // that block's owner.
    block.owner = con;
    call.user = &block;
    curve.points = 2;
    curve.maturities = times;
    curve.value = rates;
    std::memcpy(curve.currency, "EUR", 3);
    rskname(con, &curve.name, "EURCURVE", 8);
    // The call site supplies the curve to PV_CASHFLOW calls that name no curve set.
    site.variable = &curve;
    curve.role = kRoleIr;
    // Curve set CF: its EUR entry is the curve, with vertices named 1Y and 3Y.
    rskname(con, &set.name, "CF", 2);
    set.kind = kKindReference;
    set.data_type = kTypeArray;
    // A curve set is an array variable whose value is a symbol table keyed by currency code. Only
    // EUR is entered, so a lookup of USD in this set must fail.
    ASSERT_EQ(rsktbla(con, &set_table, 7, nullptr, con->env_pool, &con->free->symbols, 0), 0);
    set.value = &set_table;
    NameHead eur{0, 3, const_cast<char*>("EUR")};
    ASSERT_EQ(rsksymd(con, &set_table, &eur, &curve), 0);
    NameHead cf{0, 2, const_cast<char*>("CF")};
    // The set has to be in the variables catalogue, because the built-ins receive its name and not
    // its address.
    ASSERT_EQ(rsksymd(con, catalogue_table(con, kCatVariables), &cf, &set), 0);
    curve.data_type = kTypeArray;
    // The list order must match the maturities: the first node names the vertex at 1 year, the
    // second the one at 3 years. CF_VERTICES returns these names and their positions in the list.
    rskname(con, &vertices[0].name, "EUR_1Y", 6);
    rskname(con, &vertices[1].name, "EUR_3Y", 6);
    vertices[0].next = &vertices[1];
    curve.elements_head = &vertices[0];
    // Messages logged while setting up are dropped, so a test can count exactly the events of its
    // own calls.
    platform::clear_message_events();
  }
  // exec is destroyed before ctx, as members go in reverse order of declaration. Without this
  // reset the context would be left with a dangling pointer during its own destruction.
  void TearDown() override { con->exec = nullptr; }

  // Runs one built-in as a compiled method would, with its name in the call and its arguments as
  // an array. args is taken by value, but its entries hold addresses, so outputs still arrive in
  // the caller's variables. A built-in that answers only through its arguments needs no result.
  int call_named(const char* name, std::vector<CMPARG> args, double* result = nullptr) {
    call.name = name;
    call.name_len = static_cast<int>(std::strlen(name));
    CMPARGS a{};
    a.n = static_cast<int>(args.size());
    a.args = args.data();
    a.result = CMPARG{2, 0, result, 8};
    a.site = &site;
    // PV_CASHFLOW has its own routine. The other built-ins share cshflw, which must tell them
    // apart by the name stored in the call.
    if (std::string(name) == "PV_CASHFLOW") return rskpvcf(&call, &a, nullptr, nullptr, nullptr);
    return cshflw(&call, &a, nullptr, nullptr, nullptr);
  }
  static CMPARG number(double* v) { return CMPARG{2, 1, v, 8}; }

  // ctx has to be declared before con, which is initialised from it.
  testing::EngineContext ctx;
  RSKCON* con = ctx.con;
  RSKEXEC exec{};
  std::vector<unsigned char> buffer;
  RSKCMP block{};
  CMPCALL call{};
  RSKVAR curve{};
  double times[2] = {1.0, 3.0}, rates[2] = {0.02, 0.04};
  RSKLPARGH site{};
  RSKVAR set{};
  RSKTBL set_table{};
  NameListNode vertices[2]{};
};

TEST_F(CashFlowBuiltins, CurveSetEntriesByCurrency) {
  // The stored key is EUR and the request is in small letters, so the lookup has to raise the
  // case. The next two lines separate a known set lacking the currency from a set that does not
  // exist; both give a null pointer.
  EXPECT_EQ(cshflwc(con, "CF", 2, "eur"), &curve) << "codes match in capitals";
  EXPECT_EQ(cshflwc(con, "CF", 2, "USD"), nullptr);
  EXPECT_EQ(cshflwc(con, "NOSET", 5, "EUR"), nullptr);

  // CASHFLOW points its curve outputs at the curve of the flow's currency.
  double index = 1, date = 0, amount = 0, rate = 0;
  char currency[3];
  // Character arguments have a fixed width and are padded with blanks. The set was registered as a
  // two-character name, so the trailing blanks must not take part in the lookup.
  char set_name[8] = {'C', 'F', ' ', ' ', ' ', ' ', ' ', ' '};
  CMPMAT values{}, vertex_times{};
  std::vector<CMPARG> args{number(&index),        number(&date),
                           CMPARG{3, 1, currency, 3}, number(&amount),
                           number(&rate),         CMPARG{3, 0, set_name, 8},
                           CMPARG{2, 1, &values, 0}, CMPARG{2, 1, &vertex_times, 0}};
  ASSERT_EQ(call_named("CASHFLOW", args), 0);
  // The addresses are compared, not the numbers: the output matrices refer to the curve's own
  // arrays and receive no copy.
  EXPECT_EQ(values.data, rates);
  EXPECT_EQ(values.count, 2);
  EXPECT_EQ(vertex_times.data, times);
  EXPECT_EQ(vertex_times.extent[0], 2);

  // CF_VERTICES: the vertices around each flow's time.
  struct Case {
    double flow_date;
    const char *upper, *lower;
    // Positions count the vertices from 1, so 1 is EUR_1Y and 2 is EUR_3Y. Before the first vertex
    // both sides name that same vertex; past the last one the final pair is still returned.
    double upper_position, lower_position;
  } cases[] = {
      {kDate + 0.5 * kYear, "EUR_1Y", "EUR_1Y", 1, 1},  // before the first vertex
      {kDate + 2 * kYear, "EUR_3Y", "EUR_1Y", 2, 1},
      {kDate + 1 * kYear, "EUR_3Y", "EUR_1Y", 2, 1},    // on a vertex: the next one above
      {kDate + 7 * kYear, "EUR_3Y", "EUR_1Y", 2, 1},    // after the last
  };
  CashFlowLayout l = cash_flow_layout(exec.cf_count);
  for (const auto& c : cases) {
    // index still selects the first flow, so each case only has to overwrite the first date in the
    // buffer.
    std::memcpy(buffer.data() + l.dates, &c.flow_date, 8);
    char upper[8], lower[8];
    double up = 0, low = 0;
    // The names are returned upper first, but the positions lower first. Swapping either pair
    // would still satisfy the first case, where both sides are equal, and fail the others.
    std::vector<CMPARG> v{number(&index),         CMPARG{3, 0, set_name, 8},
                          CMPARG{3, 1, upper, 8}, CMPARG{3, 1, lower, 8},
                          number(&low),           number(&up)};
    ASSERT_EQ(call_named("CF_VERTICES", v), 0);
    // The output fields are eight characters wide and not terminated, so only the six characters
    // of the vertex name are compared.
    EXPECT_EQ(std::string(upper, 6), c.upper) << c.flow_date;
    EXPECT_EQ(std::string(lower, 6), c.lower) << c.flow_date;
    EXPECT_EQ(up, c.upper_position) << c.flow_date;
    EXPECT_EQ(low, c.lower_position) << c.flow_date;
  }

  // PV_CASHFLOW on the set's curve of a currency: the buffer's EUR flows, then a set without
  // an entry for the currency.
  std::memcpy(buffer.data() + l.currencies + 6, "EUR", 3);
  // The vertex cases left the first flow at 7 years. It goes back to 1 year so that the hand value
  // below applies.
  double d1 = kDate + kYear;
  std::memcpy(buffer.data() + l.dates, &d1, 8);
  char eur[3] = {'E', 'U', 'R'}, usd[3] = {'U', 'S', 'D'};
  double pv = 0;
  // Null count, dates and amounts select the flows of the Cash_Flows buffer; the set name and the
  // currency code then select the curve.
  auto pv_args = [&](char* code) {
    return std::vector<CMPARG>{CMPARG{3, 0, nullptr, 0}, CMPARG{3, 0, nullptr, 0},
                               CMPARG{3, 0, nullptr, 0}, CMPARG{3, 0, set_name, 8},
                               CMPARG{3, 0, code, 3}};
  };
  ASSERT_EQ(call_named("PV_CASHFLOW", pv_args(eur), &pv), 0);
  EXPECT_NEAR(pv, 50 / 1.02 + 60 / (1.03 * 1.03) + 70 / std::pow(1.04, 3), 1e-10);
  platform::clear_message_events();
  // pv still holds the value of the successful call, so finding it missing shows that the failure
  // overwrites it.
  EXPECT_EQ(call_named("PV_CASHFLOW", pv_args(usd), &pv), 1);
  EXPECT_TRUE(is_missing(pv));
  auto events = platform::message_events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].number, 3612);
}

TEST_F(CashFlowBuiltins, CountAndOneFlow) {
  double n = 0;
  ASSERT_EQ(call_named("N_CASH_FLOWS", {}, &n), 0);
  EXPECT_EQ(n, 3.0);

  double index = 2, date = 0, amount = 0, rate = 0;
  // The letters are there to be overwritten: with blanks to start with, the out-of-range check
  // below could pass without anything being stored.
  char currency[3] = {'x', 'x', 'x'};
  // The curve set and the curve outputs are optional; five arguments are enough for the flow
  // itself.
  std::vector<CMPARG> args{number(&index), number(&date), CMPARG{3, 1, currency, 3},
                           number(&amount), number(&rate)};
  ASSERT_EQ(call_named("CASHFLOW", args), 0);
  // Flows are counted from 1, so index 2 gives the flow at 2 years with amount 60.
  EXPECT_EQ(date, kDate + 2 * kYear);
  EXPECT_EQ(std::string(currency, 3), "EUR");
  EXPECT_EQ(amount, 60.0);
  EXPECT_EQ(rate, 1.0);

  // args holds the address of index, so the same list now asks for flow 0. An index outside the
  // flows is no failure for CASHFLOW: it returns 0, logs one message and gives missing numbers and
  // a blank currency.
  index = 0;
  ASSERT_EQ(call_named("CASHFLOW", args), 0);
  EXPECT_TRUE(is_missing(date));
  EXPECT_TRUE(is_missing(amount));
  EXPECT_EQ(std::string(currency, 3), "   ");
  auto events = platform::message_events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].number, 3929);

  // CF_VERTICES outside the flows: 598/3930 and 598/3931, and failure.
  platform::clear_message_events();
  double lower = 0, upper = 0;
  char low[8], up[8];
  // One past the three stored flows, though still within the capacity of four. Unlike CASHFLOW,
  // CF_VERTICES returns 1 for this and logs two messages.
  index = 4;
  std::vector<CMPARG> v{number(&index),  CMPARG{3, 0, nullptr, 0}, CMPARG{3, 1, low, 8},
                        CMPARG{3, 1, up, 8}, number(&lower),         number(&upper)};
  EXPECT_EQ(call_named("CF_VERTICES", v), 1);
  events = platform::message_events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].number, 3930);
  EXPECT_EQ(events[1].number, 3931);
  EXPECT_TRUE(is_missing(lower));
}

TEST_F(CashFlowBuiltins, PresentValueOfExplicitFlowsAndOfTheBuffer) {
  std::vector<double> d{kDate + kYear, kDate + 3 * kYear}, a{100, 100};
  // The matrices only refer to the vectors' storage, so d and a must outlive every call that uses
  // them.
  CMPMAT dm{1, {2, 0}, 2, d.data(), 'n', nullptr}, am{1, {2, 0}, 2, a.data(), 'n', nullptr};
  double count = 2, pv = 0;
  ASSERT_EQ(call_named("PV_CASHFLOW",
                       {number(&count), CMPARG{2, 1, &dm, 2}, CMPARG{2, 1, &am, 2},
                        CMPARG{2, 1, nullptr, 0}},
                       &pv),
            0);
  EXPECT_NEAR(pv, 100 / 1.02 + 100 / std::pow(1.04, 3), 1e-10);

  // Without explicit flows the buffer's: its third flow is in another currency.
  EXPECT_EQ(call_named("PV_CASHFLOW",
                       {CMPARG{3, 0, nullptr, 0}, CMPARG{3, 0, nullptr, 0},
                        CMPARG{3, 0, nullptr, 0}, CMPARG{2, 1, nullptr, 0}},
                       &pv),
            1);
  // One flow in a foreign currency makes the whole value missing; the two EUR flows are not valued
  // on their own.
  EXPECT_TRUE(is_missing(pv));
  auto events = platform::message_events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].number, 3611);
  std::memcpy(buffer.data() + cash_flow_layout(exec.cf_count).currencies + 6, "EUR", 3);
  ASSERT_EQ(call_named("PV_CASHFLOW",
                       {CMPARG{3, 0, nullptr, 0}, CMPARG{3, 0, nullptr, 0},
                        CMPARG{3, 0, nullptr, 0}, CMPARG{2, 1, nullptr, 0}},
                       &pv),
            0);
  EXPECT_NEAR(pv, 50 / 1.02 + 60 / (1.03 * 1.03) + 70 / std::pow(1.04, 3), 1e-10);

  // Explicit flows in a currency other than the curve's.
  std::memcpy(exec.setup.position.currency, "USD", 3);
  platform::clear_message_events();
  EXPECT_EQ(call_named("PV_CASHFLOW",
                       {number(&count), CMPARG{2, 1, &dm, 2}, CMPARG{2, 1, &am, 2},
                        CMPARG{2, 1, nullptr, 0}},
                       &pv),
            1);
  events = platform::message_events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].number, 3608);
}

}  // namespace
}  // namespace qor

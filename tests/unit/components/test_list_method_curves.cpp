// The curves of the list-method class read the current market data into storage of their
// own: every field of the engine's array and element variables (value slots, column numbers,
// bound marks) is as it was after the call, which reads the values the data set holds.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/rskvar.h"
#include "engine/variables.h"
#include "frontend/listmethods/list_methods.h"
#include "risk_state_fixture.h"

namespace qor {
namespace {

struct ListMethodCurves : RiskStateFixture {};

constexpr const char* kProgram =
    "libname envlib '.';\n"
    "data envlib.mkt; r1 = 0.011; r2 = 0.02; run;\n"
    "proc rada;\n"
    "  environment new=envlib.curves;\n"
    "  setoptions noenvcopy;\n"
    "  declare rfvars=(r1 num ir currency=USD maturity=1 year,\n"
    "                  r2 num ir currency=USD maturity=2 year);\n"
    "  array usd ir elements=r1 r2 currency=USD;\n"
    "  marketdata today file=mkt type=current;\n"
    "  environment save;\n"
    "run;\n";

RSKVAR* variable(RSKCON* con, const char* name) {
  Counted key(name);
  return rskvar(con, &key);
}

TEST_F(ListMethodCurves, LeaveTheEngineVariablesAsTheyFoundThem) {
  start("lmcurves", kProgram, "CURVES");
  RSKCON* con = s->con;
  std::vector<RSKVAR*> vars = {variable(con, "usd"), variable(con, "r1"), variable(con, "r2")};
  for (RSKVAR* v : vars) ASSERT_NE(v, nullptr);
  std::vector<std::vector<unsigned char>> before;
  for (RSKVAR* v : vars) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(v);
    before.emplace_back(bytes, bytes + sizeof(RSKVAR));
  }

  SLPOOL* pool = slpool_new(8);
  SLIST* names = nullptr;
  SLIST* result = nullptr;
  slnewl(pool, 0, &names);
  slnewl(pool, 0, &result);
  CLSCALL transport;
  transport.method = "rsoaryd";
  transport.args = {CLSARG{kClsList, ""}, CLSARG{kClsList, ""}};
  RSOCALL call;
  call.call = &transport;
  call.pool = pool;
  call.lists = {names, result};
  call.list_ids = {slid(names), slid(result)};
  RSOINST block{con, nullptr};
  RSOOBJECT object;
  object.instance = &block;
  object.pool = pool;
  RSOMDESC method{"rsoaryd", 7};
  EXPECT_EQ(rsoaryd(&call, &object, &method, nullptr), 0);
  EXPECT_EQ(call.status, 0) << call.message;

  // The curve holds the data set's values.
  int curve_id = 0, coords_id = 0, point_id = 0;
  ASSERT_EQ(slgnl(result, "usd", -1, &curve_id), 0);
  SLIST* curve = slistp(pool, curve_id);
  ASSERT_EQ(slgnl(curve, "COORDS", -1, &coords_id), 0);
  SLIST* coords = slistp(pool, coords_id);
  ASSERT_EQ(slnitm(coords), 2);
  const double expected[] = {0.011, 0.02};
  for (int i = 1; i <= 2; ++i) {
    ASSERT_EQ(slitml(coords, i, &point_id), 0);
    double yield = 0;
    slgnd(slistp(pool, point_id), "YIELD", -1, &yield, 0);
    EXPECT_DOUBLE_EQ(yield, expected[i - 1]);
  }

  for (std::size_t i = 0; i < vars.size(); ++i)
    EXPECT_EQ(std::memcmp(before[i].data(), vars[i], sizeof(RSKVAR)), 0) << i;
  slpool_free(pool);
}

}  // namespace
}  // namespace qor

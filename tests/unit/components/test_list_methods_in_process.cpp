// List methods called in process on a Risk component state's run context. The curves read the
// current market data into storage of their own: every field of the engine's array and element
// variables (value slots, column numbers, bound marks) is as it was after the call, which reads
// the values the data set holds. A risk factor without a role fails the list by role, and
// define-save-prepare marks the instrument types for rebuilding; storing and deleting an action
// mark the methods for resolving again.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/instrument_types.h"
#include "engine/methods.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "envstore/list_access.h"
#include "engine/variables.h"
#include "frontend/listmethods/action_methods.h"
#include "frontend/listmethods/list_methods.h"
#include "risk_state_fixture.h"

namespace qor {
namespace {

struct ListMethodsInProcess : RiskStateFixture {
  SLPOOL* pool = nullptr;
  RSOINST block{};
  RSOOBJECT object;
  void TearDown() override {
    if (pool) slpool_free(pool);
    RiskStateFixture::TearDown();
  }
  // Runs a list method with the given arguments (a list argument: its list; else a text);
  // the call record after the call.
  RSOCALL run(RsoEntry entry, const char* name, const std::vector<SLIST*>& lists,
              const std::vector<std::string>& texts = {}) {
    if (!pool) pool = slpool_new(8);
    block.con = s->con;
    object.instance = &block;
    object.pool = pool;
    static CLSCALL transport;
    transport = CLSCALL{};
    transport.method = name;
    RSOCALL call;
    call.call = &transport;
    call.pool = pool;
    for (const std::string& t : texts) {
      transport.args.push_back(CLSARG{kClsText, t});
      call.lists.push_back(nullptr);
      call.list_ids.push_back(0);
    }
    for (SLIST* l : lists) {
      transport.args.push_back(CLSARG{kClsList, ""});
      call.lists.push_back(l);
      call.list_ids.push_back(slid(l));
    }
    RSOMDESC method{name, static_cast<int>(std::strlen(name))};
    EXPECT_EQ(entry(&call, &object, &method, nullptr), 0) << name;
    return call;
  }
  SLIST* list() {
    if (!pool) pool = slpool_new(8);
    SLIST* l = nullptr;
    slnewl(pool, 0, &l);
    return l;
  }
};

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
    "  declare instvars=(face num var);\n"
    "  instrument bond variables=(face);\n"
    "  environment save;\n"
    "run;\n";

RSKVAR* variable(RSKCON* con, const char* name) {
  Counted key(name);
  return rskvar(con, &key);
}

TEST_F(ListMethodsInProcess, LeaveTheEngineVariablesAsTheyFoundThem) {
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
    EXPECT_EQ(slgnd(slistp(pool, point_id), "YIELD", -1, &yield, 0), 0);
    EXPECT_DOUBLE_EQ(yield, expected[i - 1]);
  }

  for (std::size_t i = 0; i < vars.size(); ++i)
    EXPECT_EQ(std::memcmp(before[i].data(), vars[i], sizeof(RSKVAR)), 0) << i;
  slpool_free(pool);
}

TEST_F(ListMethodsInProcess, ARiskFactorWithoutARoleFailsTheListByRole) {
  start("lmroles", kProgram, "CURVES");
  RSOCALL ok = run(&rsovrol, "rsovrol", {list()});
  EXPECT_EQ(ok.status, 0) << ok.message;
  variable(s->con, "r2")->role = 999;
  RSOCALL failed = run(&rsovrol, "rsovrol", {list()});
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.message, "Error: in creating list.");
}

TEST_F(ListMethodsInProcess, DefineSavePrepareMarksTheTypesForRebuilding) {
  start("lmtypes", kProgram, "CURVES");
  SLIST* bond = list();
  RSOCALL got = run(&rsoclsg, "rsoclsg", {bond}, {"bond"});
  ASSERT_EQ(got.status, 0) << got.message;
  ListText name{};
  name.text = "note";
  name.length = 4;
  name.capacity = 5;
  ASSERT_EQ(rsosetc(bond, &name, "NAME", -1, "test"), 0);
  s->con->type_rebuild_pending = 0;
  s->con->type_rebuild_failed = 0;
  RSOCALL defined = run(&rsoclsd, "rsoclsd", {bond});
  EXPECT_EQ(defined.status, 0) << defined.message;
  EXPECT_EQ(s->con->type_rebuild_pending, 1);
  EXPECT_EQ(s->con->type_rebuild_failed, 0);
  Counted note("note");
  EXPECT_NE(rskcls(s->con, &note), nullptr);
}

constexpr const char* kActionsProgram =
    "libname envlib '.';\n"
    "proc rada;\n"
    "  environment new=envlib.acts;\n"
    "  setoptions noenvcopy;\n"
    "  declare rfvars=(spot num var);\n"
    "  environment save;\n"
    "run;\n"
    "proc compile outlib=envlib.acts;\n"
    "  method keep kind=price;\n"
    "    _value_ = spot;\n"
    "  endmethod;\n"
    "  method gone kind=input;\n"
    "    x = 1;\n"
    "  endmethod;\n"
    "run;\n";

// The methods-changed flag: set by a store that read a NAME (also when the definition fails) and
// by the deletion of an action that exists; an unnamed list or an unknown name leave it.
TEST_F(ListMethodsInProcess, StoringAndDeletingActionsMarkTheMethodsChanged) {
  start("lmactions", kActionsProgram, "ACTS");
  unsigned char& pending = s->con->method_rebuild_pending;
  SLIST* keep = list();
  RSOCALL got = run(&rsotrng, "rsotrng", {keep}, {"keep"});
  ASSERT_EQ(got.status, 0) << got.message;
  ASSERT_EQ(rsoinsc(keep, "GENTRANS", -1, "OBJTYPE", -1, "test"), 0);
  SLIST* unnamed = list();
  ASSERT_EQ(rsoinsc(unnamed, "GENTRANS", -1, "OBJTYPE", -1, "test"), 0);
  struct Case {
    RsoEntry entry;
    const char* name;
    SLIST* list;
    const char* text;
    int status;
    int marked;
  };
  const Case cases[] = {
      {&rsotrns, "rsotrns", keep, nullptr, 0, 1},
      {&rsotrns, "rsotrns", unnamed, nullptr, 1, 0},
      {&rsotrnf, "rsotrnf", nullptr, "gone", 0, 1},
      {&rsotrnf, "rsotrnf", nullptr, "nope", 1, 0},
  };
  for (const Case& c : cases) {
    pending = 0;
    RSOCALL r = c.list ? run(c.entry, c.name, {c.list}) : run(c.entry, c.name, {}, {c.text});
    EXPECT_EQ(r.status, c.status) << c.name << " " << r.message;
    EXPECT_EQ(pending, c.marked) << c.name << " " << (c.text ? c.text : "list");
  }
  Counted gone("gone"), kept("keep");
  EXPECT_EQ(rsktrn(s->con, &gone), nullptr);
  EXPECT_NE(rsktrn(s->con, &kept), nullptr);
}

}  // namespace
}  // namespace qor

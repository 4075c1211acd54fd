// The Risk bodies of models, properties and instrument types whose cases a client cannot make:
// a fitted model whose stored list has no interval, a variable of no environment, and the
// resolution-failed mark that a saved but unresolved instrument type leaves in the run context.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "components/model_lists.h"
#include "components/property_lists.h"
#include "components/risk_bodies.h"
#include "components/risk_component.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "engine/symbol_table.h"
#include "engine/variables.h"
#include "host/lists.h"
#include "host/slist_documents.h"
#include "host/submit.h"
#include "records/env_record.h"
#include "records/object_record.h"
#include "tests/unit/components/risk_state_fixture.h"

namespace qor {
namespace {

// The 24 monthly rows lie near the line y = 2 + 0.5x: for t = 1 the mod term is 7 mod 5 = 2, so y
// = 2 + 0.5 + 0.2 = 2.7. The model is fitted with interval=qtr, which is why the first call of
// method 75 below finds it under QUARTER.
constexpr const char* kSetup = R"(libname envlib '.';
data envlib.mdata;
  do t = 1 to 24;
    date = intnx('month', '01JAN2020'd, t - 1);
    x = t;
    y = 2 + 0.5 * x + mod(7 * t, 5) / 10;
    output;
  end;
run;
proc rada;
  environment new=envlib.mods;
  setoptions noenvcopy;
  declare instvars=(coupon num var label='Coupon');
  instrument note variables=(coupon);
  environment save;
run;
proc qmodel outmodel=envlib.mods.mymodel data=envlib.mdata;
  endogenous y;
  exogenous x;
  parms a b;
  y = a + b * x;
  id date / interval=qtr;
  fit;
run;
)";

// Drops trailing blanks and NULs from a field of known length. The text needs no terminator,
// because the length bounds the copy; a field of blanks alone gives an empty string.
std::string trimmed(const char* text, int length) {
  std::string s(text, static_cast<std::size_t>(length));
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

// The names and texts of a list's items (sublists as "(list)").
std::vector<std::pair<std::string, std::string>> items_of(const SLIST* list) {
  std::vector<std::pair<std::string, std::string>> out;
  for (int i = 1; i <= slnitm(list); ++i) {
    SLITEM item{};
    slitem(list, i, &item);
    std::string name(item.name ? item.name : "", static_cast<std::size_t>(item.name_len));
    std::string text = item.type == kSlChar   ? std::string(item.text, item.text_len)
                       : item.type == kSlList ? "(list)"
                                              : "(number)";
    out.emplace_back(name, text);
  }
  return out;
}

// Finds a sublist in two steps: slgnl gives its id by name and slistp turns the id into a pointer.
// A failed lookup or an id that is not positive gives null. The result stays part of the outer
// list, so the tests do not free it on its own.
SLIST* sublist(const SLIST* list, const char* name) {
  int id = 0;
  return slgnl(list, name, -1, &id) == 0 && id > 0 ? slistp(nullptr, id) : nullptr;
}

struct RiskCatalogBodies : RiskStateFixture {
  void SetUp() override { start("qor_riskcatalog", kSetup, "MODS"); }

  // The cast is unchecked and rests on asking the model table and no other. The result can be
  // null, so the tests assert it before they follow its env.
  RSKOBJF* model(const char* name) {
    Counted n(name);
    return static_cast<RSKOBJF*>(rsksym(s->con, catalogue_table(s->con, kCatModels), &n));
  }
  // Builds the two-level catalog name that slofile takes. The libref is read as a field of 8
  // characters and the catalog by its own length; without the trimming, blanks would stand before
  // the dot.
  std::string catalog_of(const RSKENV* env) {
    return trimmed(env->libref, 8) + "." + trimmed(env->catalog, env->catalog_length);
  }
};

// Codes between named ones can still be unnamed: 44 gives NONE although 43 and 45 are both MONTH,
// so a lookup by range would fail here. 0, 20 and 61 lie outside the named span of 25 to 60.
TEST(ModelLists, IntervalNamesByBaseCode) {
  const std::pair<int, const char*> cases[] = {
      {25, "DAY"},     {27, "WEEKDAY"},   {28, "WEEKDAY"},   {29, "WEEK"},     {30, "WEEK"},
      {35, "TENDAY"},  {38, "SEMIMONTH"}, {40, "SEMIMONTH"}, {43, "MONTH"},    {45, "MONTH"},
      {48, "QUARTER"}, {50, "QUARTER"},   {53, "SEMIYEAR"},  {55, "SEMIYEAR"}, {58, "YEAR"},
      {60, "YEAR"},    {0, "NONE"},       {20, "NONE"},      {44, "NONE"},     {61, "NONE"}};
  for (const auto& [code, name] : cases) EXPECT_STREQ(getIntervalName(code), name) << code;
}

TEST_F(RiskCatalogBodies, AModelWhoseEstimatesHaveNoIntervalIsFiledUnderWeekday) {
  ASSERT_EQ(call(75, {}).status, 0) << message();
  EXPECT_EQ(items_of(sublist(s->request, "QUARTER")),
            (std::vector<std::pair<std::string, std::string>>{{"", "Mymodel"}}));

  // The stored list loses its INTERVAL.
  RSKOBJF* fitted = model("MYMODEL");
  ASSERT_NE(fitted, nullptr);
  ASSERT_NE(fitted->env, nullptr);
  std::string catalog = catalog_of(fitted->env);
  SLIST* stored = nullptr;
  // This list is a container for the entry: slofile reads the stored MODPARMS list into it by id,
  // and the edited list is written back under the same name before it is freed.
  int id = slnewl(rsk_list_pool(s), 0, &stored);
  ASSERT_EQ(slofile('R', catalog.c_str(), "MYMODEL", "MODPARMS", id, nullptr), 0);
  int first = 0;
  ASSERT_EQ(slitml(stored, 1, &first), 0);
  SLIST* estimates = sublist(slistp(nullptr, first), "ESTIMATES");
  ASSERT_NE(estimates, nullptr);
  int at = slsrchn(estimates, "INTERVAL", -1);
  ASSERT_GT(at, 0);
  ASSERT_EQ(slditm(estimates, at), 0);
  ASSERT_EQ(slofile('W', catalog.c_str(), "MYMODEL", "MODPARMS", id, nullptr), 0);
  slfree(rsk_list_pool(s), id, kSlWithSublists);

  // The session's model object was not touched, only its catalog entry, so the changed answer
  // shows that the method reads the entry again.
  ASSERT_EQ(call(75, {}).status, 0) << message();
  // WEEKDAY has to be the sole item: the QUARTER list of the first call must be gone, not merely
  // joined by a second one.
  EXPECT_EQ(items_of(s->request),
            (std::vector<std::pair<std::string, std::string>>{{"WEEKDAY", "(list)"}}));
  EXPECT_EQ(items_of(sublist(s->request, "WEEKDAY")),
            (std::vector<std::pair<std::string, std::string>>{{"", "Mymodel"}}));
}

TEST_F(RiskCatalogBodies, AModelWhoseEntryCannotBeReadFailsTheCallAfterTheWalk) {
  RSKOBJF* fitted = model("MYMODEL");
  ASSERT_NE(fitted, nullptr);
  std::string catalog = catalog_of(fitted->env);
  SLIST* empty = nullptr;
  int id = slnewl(rsk_list_pool(s), 0, &empty);
  // An entry whose first item is no list has no ESTIMATES to read.
  EXPECT_EQ(slinsc(empty, "x", 1, "NOTALIST", -1, kSlAppend), 0);
  // Replaces the whole MODPARMS entry, so the session still knows the model while its stored
  // estimates cannot be found.
  ASSERT_EQ(slofile('W', catalog.c_str(), "MYMODEL", "MODPARMS", id, nullptr), 0);
  slfree(rsk_list_pool(s), id, kSlWithSublists);
  Result r = call(75, {});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(message(), "Error: in creating list.");
}

TEST_F(RiskCatalogBodies, AVariableOfNoEnvironmentIsSpecial) {
  Counted name("Holding");
  RSKVAR* variable = rskvar(s->con, &name);
  ASSERT_NE(variable, nullptr);
  RSKENV* env = variable->env;
  // Taking the pointer away by hand makes the case. It is put back right after the call and before
  // the ASSERT, because a failed ASSERT leaves the test at once and the session's variable would
  // stay without its environment.
  variable->env = nullptr;
  SLIST* list = nullptr;
  int id = slnewl(rsk_list_pool(s), 0, &list);
  int rc = get_var_property(s->con, variable, list);
  variable->env = env;
  ASSERT_EQ(rc, 0);
  auto items = items_of(list);
  // Asserted and not just expected, because the loop below reads items 3 to 7.
  ASSERT_EQ(items.size(), 8u);
  EXPECT_EQ(items[0], (std::pair<std::string, std::string>{"NAME", "Holding"}));
  EXPECT_EQ(items[1].first, "DESC");
  EXPECT_EQ(items[2].first, "MODIFIED");
  const std::pair<std::string, std::string> special[] = {
      {"ENVNAME", ""}, {"ENVDESC", ""}, {"ENVPATH", ""}, {"ENVLIB", ""}, {"INHTYPE", "Special"}};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(items[3 + i], special[i]);
  slfree(rsk_list_pool(s), id, kSlWithSublists);

  EXPECT_STREQ(inheritance_type_text(1), "New");
  EXPECT_STREQ(inheritance_type_text(2), "Inherit");
  EXPECT_STREQ(inheritance_type_text(3), "Overwrite");
  EXPECT_STREQ(inheritance_type_text(0), "*unknown*");
  EXPECT_STREQ(inheritance_type_text(7), "*unknown*");
}

// The request is built as a list and sent as a document. Its VARIABLES list names coupon, which
// the setup declares, but its DEFAULTS list names nosuch, which the setup does not declare; that
// is the part that cannot be resolved.
TEST_F(RiskCatalogBodies, ATypeThatCannotBeResolvedIsNeitherKeptNorSaved) {
  SLIST* list = nullptr;
  int id = slnewl(rsk_list_pool(s), 0, &list);
  EXPECT_EQ(slinsc(list, "TRANSACTION_TYPE", -1, "OBJTYPE", -1, kSlAppend), 0);
  EXPECT_EQ(slinsc(list, "broken", -1, "NAME", -1, kSlAppend), 0);
  EXPECT_EQ(slinsc(list, "", 0, "SUPER", -1, kSlAppend), 0);
  EXPECT_EQ(slinsc(list, "NONE", -1, "VALRECORD", -1, kSlAppend), 0);
  SLIST *variables = nullptr, *one = nullptr, *defaults = nullptr, *rate = nullptr,
        *actions = nullptr;
  // Each sublist is made with an id of its own and hung into its parent by that id, so the one
  // slfree with kSlWithSublists on the outermost list releases the whole tree.
  int variables_id = slnewl(rsk_list_pool(s), 0, &variables);
  int one_id = slnewl(rsk_list_pool(s), 0, &one);
  EXPECT_EQ(slinsc(one, "coupon", -1, "NAME", -1, kSlAppend), 0);
  EXPECT_EQ(slinsl(variables, one_id, "COUPON", -1, kSlAppend), 0);
  EXPECT_EQ(slinsl(list, variables_id, "VARIABLES", -1, kSlAppend), 0);
  int defaults_id = slnewl(rsk_list_pool(s), 0, &defaults);
  int rate_id = slnewl(rsk_list_pool(s), 0, &rate);
  EXPECT_EQ(slinsc(rate, "nosuch", -1, "NAME", -1, kSlAppend), 0);
  EXPECT_EQ(slinsd(rate, 1.0, "DEFAULT_N", -1, kSlAppend), 0);
  EXPECT_EQ(slinsl(defaults, rate_id, "NOSUCH", -1, kSlAppend), 0);
  EXPECT_EQ(slinsl(list, defaults_id, "DEFAULTS", -1, kSlAppend), 0);
  EXPECT_EQ(slinsl(list, slnewl(rsk_list_pool(s), 0, &actions), "ACTIONS", -1, kSlAppend), 0);
  SLXMLDOC doc;
  ASSERT_EQ(createXMLrequest(doc, id), 0);
  slfree(rsk_list_pool(s), id, kSlWithSublists);

  s->con->type_rebuild_failed = 0;
  int length = 0;
  rskdox_SetTransactionType(s, CLSARG{kClsText, doc.text}, &length);
  EXPECT_EQ(s->status, 1);
  EXPECT_EQ(message(), "ERROR: cannot resolve variables and defaults for broken.");
  // The session is as it was: no resolution-failed mark, no type, no catalog entry.
  EXPECT_EQ(s->con->type_rebuild_failed, 0);
  // Two places are checked: the session must not find the type by name, and reading its RISK1
  // entry from the environment's catalog must fail.
  EXPECT_EQ(call(51, {"broken"}).status, 1);
  SLIST* saved = nullptr;
  int saved_id = slnewl(rsk_list_pool(s), 0, &saved);
  EXPECT_NE(
      slofile('R', catalog_of(s->con->environment).c_str(), "BROKEN", "RISK1", saved_id, nullptr),
      0);
  slfree(rsk_list_pool(s), saved_id, kSlWithSublists);
}

}  // namespace
}  // namespace qor

namespace qor {
namespace {

// A priced book with a project run into the output RES (totals by desk and by region) and a
// batch report whose sample output is RES.
constexpr const char* kRunSetup = R"(libname envlib '.';
data envlib.bonds;
  length instid $8 desk $1 region $1;
  input instid $ desk $ region $ holding facevalue;
  datalines;
BOND1 A E 10 100
BOND2 B U 5 1000
;
data envlib.market;
  rate = 0.03;
run;
proc rada;
  environment new=envlib.runs;
  setoptions noenvcopy;
  environment save;
run;
proc compile outlib=envlib.runs;
  method zero kind=price desc='A zero-coupon bond';
    beginblock main;
      _value_ = facevalue * exp(-rate);
    endblock;
  endmethod;
run;
proc rada;
  environment open=envlib.runs;
  declare rfvars=(rate num var label='Zero rate')
          instvars=(facevalue num var label='Face value', desk char 1 var label='Desk',
                    region char 1 var label='Region');
  instrument bond variables=(holding desk region facevalue) methods=(price zero);
  instdata bonds file=envlib.bonds format=simple type=bond;
  sources book bonds;
  read sources=book out=book;
  marketdata today file=market type=current;
  crossclass deskregion (desk) (region);
  curexposure exposure;
  report deskrep file='deskrep.qor' sampout=res;
  project risk portfolio=book analysis=(exposure) crossclass=deskregion data=(today)
          rundate='15MAR2024'd;
  runproject risk out=res outpath='.';
  environment save;
run;
)";

// The report declares its file by the bare name deskrep.qor, so the file is written into the
// current directory once start has run. The stream is a temporary that closes at the end of its
// statement, so the text is written out before the test body begins.
struct RiskReportOpen : RiskStateFixture {
  void SetUp() override {
    start("qor_riskreportopen", kRunSetup, "RUNS");
    std::ofstream("deskrep.qor") << "data _null_; run;\n";
  }
};

// What a program submitted after GetRiskreportOpenInfo sees of the output it names.
TEST_F(RiskReportOpen, ASubmittedProgramSeesTheOutputsSymbols) {
  Result r = call(105, {"", "deskrep", ""});
  ASSERT_EQ(r.status, 0) << message();
  std::string file = rsk_text_item(s->request, "FILE");
  EXPECT_EQ(file, (std::filesystem::current_path() / "deskrep.qor").string());

  QORSUBMIT* area = nullptr;
  ASSERT_EQ(xalinit(&area), 0);
  const char* program =
      "data _null_;\n  file 'symbols.txt';\n"
      "  put \"&RESLIB1|&CCNVAR|&CCVARS|&CCVAR1|&CCVAR2\";\nrun;\n";
  ASSERT_EQ(xalbufs(area, program, -1), 0);
  ASSERT_EQ(xalstup(area, kXalEchoNone, 0, nullptr), 0);
  ASSERT_EQ(xalproc(area), 0);
  // Starting from 1 keeps a status that xalstat did not fill in from passing as success.
  int status = 1;
  xalstat(area, &status);
  // Ended before the status is asserted, so that a failed program does not leave the area behind.
  xalterm(area);
  ASSERT_EQ(status, 0);
  std::ifstream in("symbols.txt");
  std::string line;
  std::getline(in, line);
  while (!line.empty() && line.back() == ' ') line.pop_back();
  // The output's library (its libref, as the run's output directory has it), its BY variables.
  std::size_t bar = line.find('|');
  // The line is split at its first bar, since the libref before it only has to be present. The
  // rest is exact: crossclass deskregion (desk) (region) gives the count 2, the joined text "desk
  // region", then desk and region one by one.
  ASSERT_NE(bar, std::string::npos) << line;
  EXPECT_FALSE(line.substr(0, bar).empty()) << line;
  EXPECT_EQ(line.substr(bar), "|2|desk region|desk|region") << line;
}

}  // namespace
}  // namespace qor

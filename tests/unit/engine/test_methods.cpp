// Methods: definition, stored source and line table, the parse through the compile session,
// the end-of-method analysis (price methods assign _Value_, price-only built-ins, cast
// suffixes, instrument references), the access rights by method kind, listing and deletion.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/rskcmp.h"
#include "engine/context_blocks.h"
#include "engine/methods.h"
#include "tests/unit/engine/engine_context.h"
#include "tests/unit/engine/variable_builder.h"

namespace qor {
namespace {

using testing::capture_listing;
using testing::count_message;
using testing::define;
using testing::text;

// Methods are defined, stored, parsed and checked here inside an engine environment. Most tests go
// through store, which defines the named record with rsktrnd and hands the joined source to
// rsktrni; it returns 0 on success and 1 for a failed parse. The tests then read the record: its
// line table, its flags and the reference list under parse, which ref searches by name. The
// MethodAccess tests bypass the parser and build a variable, a reference and a parse record by
// hand for check_varaccess. Failures are told apart by message number, so the table loops clear
// the recorded messages before each case.
class MethodTest : public testing::EnvironmentTest {
 protected:
  // Runs after the test body while the fixture is still alive, so rskecmp gets a valid run
  // context.
  void TearDown() override { rskecmp(con); }

  // Defines a method and stores its lines (each followed by a NUL byte); the store's result.
  int store(const char* name, char kind, const std::vector<std::string>& lines,
            RSKTRN** out = nullptr, int mode = 2) {
    // The description is the same for every stored method; the listing test looks for this text
    // after the kind.
    NameHead n = text(name), d = text("a method");
    RSKOBJF* entry = nullptr;
    // An EXPECT is used because the ASSERT macros return without a value, which a function
    // returning int cannot do.
    EXPECT_EQ(rsktrnd(con, &entry, &n, &d, kind, nullptr), 0);
    auto* m = static_cast<RSKTRN*>(entry->record);
    // The record is handed out before the source is stored, so a caller can inspect it after a
    // failed parse as well.
    if (out) *out = m;
    std::string source;
    // The char literal adds a real NUL, while the string literal "\0" would add nothing because it
    // reads as empty. Lines of 6 and 16 characters give 7 + 17 = 24 bytes, the source_length that
    // a test below expects.
    for (const auto& l : lines) source += l + '\0';
    return rsktrni(con, m, source.data(), static_cast<int>(source.size()),
                   static_cast<int>(lines.size()), 0, nullptr, 0, mode);
  }

  // The reference node of a name of the method's last parse, or null.
  static const RSKREF* ref(const RSKTRN* m, const std::string& full) {
    // The comparison is exact and the parse keeps names in upper case, so x and Rate.VOL in a
    // source are looked up as "X" and "RATE.VOL".
    for (const RSKREF* r = m->parse.head; r; r = r->next)
      if (std::string(r->full.text, r->full.length) == full) return r;
    return nullptr;
  }
};

// The market chains its methods through a head and a tail and counts them, and these have to stay
// in step when a method is added, redefined or removed.
TEST_F(MethodTest, DefiningKeepsKindDescriptionAndDefinitionOrder) {
  NameHead a = text("Alpha"), b = text("Beta");
  NameHead long_description = text("a description that is longer than forty characters in all");
  RSKOBJF *ea = nullptr, *eb = nullptr;
  // The text has 57 characters and is cut to kMethodDescriptionMax; the definition still succeeds.
  ASSERT_EQ(rsktrnd(con, &ea, &a, &long_description, kMethodPrice, nullptr), 0);
  // The description is optional, so null is accepted.
  ASSERT_EQ(rsktrnd(con, &eb, &b, nullptr, kMethodInput, nullptr), 0);
  auto* ma = static_cast<RSKTRN*>(ea->record);
  EXPECT_EQ(ma->kind, kMethodPrice);
  EXPECT_EQ(ma->description.length, kMethodDescriptionMax);
  EXPECT_EQ(rsktrn(con, &a), ea);
  EXPECT_EQ(con->market->methods_count, 2);
  EXPECT_EQ(con->market->methods_head, ma);
  // Redefining reuses the record in its place.
  RSKOBJF* again = nullptr;
  // The same name with another kind gives an entry with the same record, so pointers to the method
  // stay valid and the count stays at 2.
  ASSERT_EQ(rsktrnd(con, &again, &a, nullptr, kMethodTrans, nullptr), 0);
  EXPECT_EQ(again->record, ma);
  EXPECT_EQ(ma->kind, kMethodTrans);
  EXPECT_EQ(con->market->methods_count, 2);
  // Alpha is the head of the list, so removing it has to move the head on to Beta, which is then
  // head and tail at once. ma is not read after this call.
  rsktrnf(con, ma);
  EXPECT_EQ(con->market->methods_count, 1);
  EXPECT_EQ(con->market->methods_head, eb->record);
  EXPECT_EQ(con->market->methods_tail, eb->record);
}

TEST_F(MethodTest, TheSourceIsStoredWithALineTableAndParsed) {
  RSKTRN* m = nullptr;
  ASSERT_EQ(store("Px", kMethodPrice, {"x = 2;", "_Value_ = x * 3;"}, &m), 0);
  ASSERT_EQ(m->line_count, 2);
  // The length leaves out the closing NUL and the capacity includes it, which makes 16 and 17 for
  // this line.
  EXPECT_EQ(std::string(m->lines[1].text, m->lines[1].length), "_Value_ = x * 3;");
  EXPECT_EQ(m->lines[1].capacity, m->lines[1].length + 1);
  EXPECT_EQ(m->source_length, 24);
  EXPECT_EQ(m->parsed, 1);
  EXPECT_EQ(m->parse.value_assigned, 1);
  ASSERT_NE(ref(m, "X"), nullptr);
  // The method assigns x and no variable of that name is defined, so the reference is local and
  // has no variable behind it.
  EXPECT_EQ(ref(m, "X")->local, 1);
  EXPECT_EQ(ref(m, "X")->var, nullptr);
  // Clearing empties the line table and the parse but keeps the record, so m can still be read.
  // Nodes found with ref have to be read before this.
  rsktrnc(con, m);
  EXPECT_EQ(m->line_count, 0);
  EXPECT_EQ(m->parsed, 0);
  EXPECT_EQ(m->parse.head, nullptr);
}

TEST_F(MethodTest, MethodsWithoutCodeCountAsParsed) {
  RSKTRN* m = nullptr;
  ASSERT_EQ(store("Empty", kMethodPrice, {}, &m), 0);
  EXPECT_EQ(m->parsed, 0);  // warned that it has no code; nothing stored
  // An explicit parse accepts the empty price method, although a price method with code has to
  // assign _Value_ to pass.
  EXPECT_EQ(rsktrns(con, m, 2), 0);
  EXPECT_EQ(m->parsed, 1);
}

TEST_F(MethodTest, EndOfMethodChecksFailTheParse) {
  struct Case {
    const char* what;
    char kind;
    std::vector<std::string> lines;
    int message;  // the message of set 598 that fails the parse
  } cases[] = {
      {"price without _Value_", kMethodPrice, {"x = 1;"}, 1209},
      {"CASHFLOW in an input method", kMethodInput, {"call CASHFLOW(1, d, k, a);"}, 1208},
      {"CASHFLOW named before SET_DER",
       kMethodTrans,
       {"call SET_DER(1, 2, 'a', 'b', 3);", "call CASHFLOW(1, d, k, a);"},
       1208},
      {"N_CASH_FLOWS in a project method", kMethodProject, {"n = N_CASH_FLOWS();"}, 1208},
      {"statement left open", kMethodPrice, {"_Value_ = 1"}, 3132},
  };
  for (const auto& c : cases) {
    // The counts below are for one case; without the clearing, the second case would already find
    // 3133 twice.
    platform::clear_message_events();
    RSKTRN* m = nullptr;
    // The label is also the method's name. The labels differ, so each case defines a new method in
    // the shared environment.
    EXPECT_EQ(store(c.what, c.kind, c.lines, &m), 1) << c.what;
    // The message with the cause comes first in these checks; 3133 accompanies it once for the
    // failed parse as a whole.
    EXPECT_EQ(count_message(598, c.message), 1) << c.what;
    EXPECT_EQ(count_message(598, 3133), 1) << c.what;
    EXPECT_EQ(count_message(598, 3433), 0) << c.what;  // every statement is taken
    EXPECT_EQ(m->parsed, 0) << c.what;
  }
  // The message names the first built-in of the fixed order, whatever the method calls first.
  platform::clear_message_events();
  store("Both", kMethodInput, {"call SET_DER(1, 2, 'a', 'b', 3);", "call CASHFLOW(1, d, k, a);"});
  // The method uses two price-only built-ins, yet 1208 is written once.
  ASSERT_EQ(count_message(598, 1208), 1);
  for (const auto& e : platform::message_events())
    if (e.number == 1208) {
      EXPECT_EQ(e.args.front(), "CASHFLOW");
    }
}

TEST_F(MethodTest, PriceMethodsMayUseThePriceBuiltIns) {
  RSKTRN* m = nullptr;
  ASSERT_EQ(store("Px", kMethodPrice,
                  {"call CASHFLOW(1, dates, kind, amounts);", "call SET_DER(1, 2, 'a', 'b', 3);",
                   "_Value_ = 1;"},
                  &m),
            0);
  // The whole value is compared, not single bits, so a flag for a built-in that is not called
  // would fail the test too.
  EXPECT_EQ(m->builtin_flags, kUsesCashflow | kUsesSetDer);
}

// RLAG marks its risk factor for a lag history; the names a built-in takes set the parse's
// built-in-argument flag.
TEST_F(MethodTest, BuiltInsMarkTheNamesTheyTake) {
  RSKVAR *rate = nullptr, *spread = nullptr;
  ASSERT_EQ(define(con, {.name = "Rate"}, &rate), 0);
  ASSERT_EQ(define(con, {.name = "Spread"}, &spread), 0);
  RSKTRN* m = nullptr;
  ASSERT_EQ(store("Px", kMethodPrice, {"_Value_ = RLAG(Rate, 1) + Spread;"}, &m), 0);
  // One expression reads both variables, but the attribute goes only to the one inside RLAG.
  EXPECT_TRUE(has_attr(rate, kAttrUsed));
  EXPECT_FALSE(has_attr(spread, kAttrUsed));
  EXPECT_EQ(m->parse.builtin_argument, 1);
  // m now points to the second method, whose parse has its own flag. Reading Spread outside a
  // built-in leaves that flag at 0.
  ASSERT_EQ(store("Plain", kMethodPrice, {"_Value_ = Spread;"}, &m), 0);
  EXPECT_EQ(m->parse.builtin_argument, 0);
}

TEST_F(MethodTest, ARefusedLineFailsTheParse) {
  // The parenthesis is still open at the semicolon, so the line is refused even though it assigns
  // _Value_.
  EXPECT_EQ(store("Bad", kMethodPrice, {"_Value_ = (1;"}), 1);
  EXPECT_EQ(count_message(598, 3133), 1);
}

TEST_F(MethodTest, NamesResolveThroughCastSuffixesAndInstrumentReferences) {
  RSKVAR *rate = nullptr, *vol = nullptr;
  ASSERT_EQ(define(con, {.name = "Rate"}, &rate), 0);
  ASSERT_EQ(define(con, {.name = "RateVol"}, &vol), 0);
  // This has to be set before the store, because the parse follows the pointer to resolve
  // Rate.VOL. The next test shows the parse failing without it.
  rate->ref_var1 = vol;  // the run's lists point a risk factor at its volatility
  RSKTRN* m = nullptr;
  // Other.Thing is read in the first line and assigned only in the second, and still counts as
  // local.
  ASSERT_EQ(store("Px", kMethodPrice,
                  {"_Value_ = Rate.VOL + Rate.MEAN + Rate + Other.Thing;", "Other.Thing = 1;"}, &m),
            0);
  const RSKREF* r = ref(m, "RATE.VOL");
  ASSERT_NE(r, nullptr);
  // The suffix redirects the reference: the base remains RATE, but the variable is the volatility,
  // not rate itself.
  EXPECT_EQ(r->var, vol);
  EXPECT_EQ(std::string(r->cast.text, r->cast.length), "VOL");
  EXPECT_EQ(std::string(r->base.text, r->base.length), "RATE");
  EXPECT_EQ(r->access_code, kAccessVol);
  r = ref(m, "RATE.MEAN");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->var, nullptr);  // statistics read no variable
  EXPECT_EQ(r->access_class, kClassStatistic);
  r = ref(m, "RATE");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->var, rate);
  // Without a suffix the access code is the variable's data type and the access class is its kind.
  EXPECT_EQ(r->access_code, kTypeNum);
  EXPECT_EQ(r->access_class, kKindFactor);
  // A dotted name without a cast suffix keeps its whole name when it is no instrument reference.
  r = ref(m, "OTHER.THING");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->cast.length, 0);
  // The dot is part of the base here, so both lengths are 11 for OTHER.THING.
  EXPECT_EQ(r->base.length, r->full.length);
  EXPECT_EQ(r->local, 1);
}

TEST_F(MethodTest, VolOnAVariableWithoutVolatilityFails) {
  ASSERT_EQ(define(con, {.name = "Rate"}), 0);
  // Rate is defined, but no volatility was attached through ref_var1, so the suffix has nothing to
  // resolve to.
  EXPECT_EQ(store("Px", kMethodPrice, {"_Value_ = Rate.VOL;"}), 1);
  EXPECT_EQ(count_message(598, 3151), 1);
}

TEST_F(MethodTest, TypeMismatchesWithTheVariableAreReported) {
  ASSERT_EQ(define(con, {.name = "Amount", .kind = kKindInstrument, .role = 201}), 0);
  // A character constant is assigned to a numeric variable, which the parse reports as a failure.
  EXPECT_EQ(store("In", kMethodInput, {"Amount = 'text';"}), 1);
  EXPECT_EQ(count_message(598, 3160), 1);
}

// What each method kind may assign and read, by the variable's attribute bits and kind.
TEST(MethodAccess, TheAccessMatrixByMethodKind) {
  testing::EngineContext ctx;
  RSKCON* con = ctx.con;
  // Bits can go with a right or with a refusal. A factor with bit {1, 5} may be assigned in a
  // trans method, while one without bits gives 3118. An input method may read an instrument that
  // has {1, 6}, but gets 3108 for one that has {2, 4}.
  struct Case {
    char kind;
    int var_kind;
    std::vector<VarBit> bits;
    bool assigned, read;
    int result;
    int message;  // 0: none
  } cases[] = {
      {kMethodTrans, kKindFactor, {{1, 5}}, true, true, 0, 0},
      {kMethodTrans, kKindFactor, {}, true, false, 1, 3118},
      {kMethodTrans, kKindInstrument, {}, false, true, 1, 3108},
      {kMethodTrans, kKindState, {{2, 3}}, false, true, 1, 3108},
      {kMethodInput, kKindInstrument, {{1, 6}}, true, true, 0, 0},
      {kMethodInput, kKindInstrument, {}, true, false, 1, 3156},
      {kMethodInput, kKindFactor, {}, false, true, 1, 3108},
      {kMethodInput, kKindInstrument, {{2, 4}}, false, true, 1, 3108},
      {kMethodPrice, kKindInstrument, {{1, 4}}, true, true, 0, 0},
      {kMethodPrice, kKindOutput, {}, true, false, 1, 3158},
      {kMethodPrice, kKindFactor, {{2, 2}}, false, true, 1, 3108},
      {kMethodProject, kKindProject, {}, true, false, 1, 3446},
      {kMethodPostVar, kKindOutput, {}, true, false, 1, 3448},
      {kMethodPostPrice, kKindOutput, {}, true, false, 1, 3450},
      {kMethodPostPrice, kKindOutput, {{1, 4}}, true, true, 0, 0},
      {kMethodScore, kKindCounterparty, {{3, 7}}, true, true, 0, 0},
      {kMethodScore, kKindCounterparty, {}, true, false, 1, 3452},
      {kMethodScore, kKindCounterparty, {{3, 6}}, false, true, 1, 3108},
      {kMethodMitigation, kKindMitigation, {{3, 4}}, true, true, 0, 0},
      {kMethodMitigation, kKindMitigation, {}, true, false, 1, 3454},
      {kMethodMitigation, kKindMitigation, {{3, 3}}, false, true, 1, 3108},
      {kMethodUndefined, kKindFactor, {}, false, true, 1, 0},
  };
  char name[] = "V";
  for (const auto& c : cases) {
    platform::clear_message_events();
    // A new variable for each row keeps the bits of earlier rows out.
    RSKVAR v{};
    v.kind = c.var_kind;
    v.data_type = kTypeNum;
    for (VarBit b : c.bits) set_attr(&v, b);
    RSKREF r{};
    // Full name and base share the one-character text, and the zeroed cast means that there is no
    // suffix.
    r.full = r.base = NameHead{0, 1, name};
    r.var = &v;
    r.access_code = kTypeNum;
    r.access_class = c.var_kind;
    r.assigned = c.assigned;
    r.referenced = c.read;
    RSKPARSE p{};
    p.con = con;
    std::string what = std::string(1, c.kind) + " kind " + std::to_string(c.var_kind);
    EXPECT_EQ(check_varaccess(&p, &r, c.kind, 2), c.result) << what;
    // The undefined method kind is refused without a message, so the result and the number of
    // messages are checked separately.
    EXPECT_EQ(platform::message_events().size(), c.message ? 1u : 0u) << what;
    if (c.message) {
      EXPECT_EQ(count_message(598, c.message), 1) << what;
    }
  }
}

TEST(MethodAccess, SuffixesAndValueTypesComeBeforeTheMethodKind) {
  testing::EngineContext ctx;
  RSKCON* con = ctx.con;
  struct Case {
    const char* what;
    char kind;
    int var_kind, data_type;
    const char* cast;
    int code, cls;
    bool assigned, read_only, with_var;
    // The result and the message are independent: MAT on an unknown name writes 3149 and still
    // returns 0, while VOL without a variable writes 3150 and returns 1.
    int result, message;
  } cases[] = {
      {"statistic", kMethodTrans, kKindFactor, kTypeNum, "MEAN", 999, kClassStatistic, false, false,
       false, 0, 0},
      {"VOL without a variable", kMethodPrice, 0, 0, "VOL", kAccessVol, 999, false, false, false, 1,
       3150},
      {"suffix on an unknown name", kMethodPrice, 0, 0, "MAT", kAccessMat, 999, false, false, false,
       0, 3149},
      {"DER in a price method", kMethodPrice, kKindFactor, kTypeNum, "DER", kAccessDer, 999, false,
       false, true, 0, 0},
      {"DER in an input method", kMethodInput, kKindFactor, kTypeNum, "DER", kAccessDer, 999, false,
       false, true, 1, 3116},
      {"suffix on an instrument scalar", kMethodPrice, kKindInstrument, kTypeNum, "MAT", kAccessMat,
       999, false, false, true, 1, 3167},
      {"DIM of an instrument array", kMethodPrice, kKindInstrument, kTypeArray, "DIM", kAccessDim,
       999, false, false, true, 0, 0},
      {"MAT of an instrument array", kMethodPrice, kKindInstrument, kTypeArray, "MAT", kAccessMat,
       999, false, false, true, 1, 3165},
      {"quadratic value", kMethodPrice, kKindSystem, kTypeQuadratic, "", kTypeQuadratic, 1, false,
       false, true, 1, 3117},
      {"assigned read-only variable", kMethodPrice, kKindParameterMatrix, kTypeNum, "", kTypeNum, 5,
       true, true, true, 1, 3112},
  };
  char name[] = "V";
  for (const auto& c : cases) {
    platform::clear_message_events();
    RSKVAR v{};
    v.kind = c.var_kind;
    v.data_type = c.data_type;
    v.read_only = c.read_only;
    // In the matrix test this bit lets a price method assign an instrument. The read-only row
    // still ends in 3112 with the bit set.
    set_attr(&v, {1, 4});
    RSKREF r{};
    r.full = r.base = NameHead{0, 1, name};
    // The suffix text is wrapped, not copied, and an empty one gives length 0, which stands for no
    // suffix.
    r.cast =
        NameHead{0, static_cast<std::uint16_t>(std::strlen(c.cast)), const_cast<char*>(c.cast)};
    // The rows without a variable pass null; v is filled for them but not attached.
    r.var = c.with_var ? &v : nullptr;
    r.access_code = c.code;
    r.access_class = c.cls;
    r.assigned = c.assigned;
    // A row checks either an assignment or a read, never both.
    r.referenced = !c.assigned;
    RSKPARSE p{};
    p.con = con;
    EXPECT_EQ(check_varaccess(&p, &r, c.kind, 2), c.result) << c.what;
    EXPECT_EQ(platform::message_events().size(), c.message ? 1u : 0u) << c.what;
    if (c.message) {
      EXPECT_EQ(count_message(598, c.message), 1) << c.what;
    }
  }
}

TEST(MethodNames, CastSuffixesAndLastPositions) {
  struct Case {
    const char* text;
    bool cast;
  } cases[] = {{"VOL", true},    {"vol", true},   {"VOLS", false}, {"VO", false},
               {"MEDIAN", true}, {"var_l", true}, {"", false},     {"VALUE", true}};
  // Case is ignored and the whole word has to match: VOL and vol are suffixes, while VOLS, VO and
  // the empty text are not.
  for (const auto& c : cases)
    EXPECT_EQ(verify_castsuffix(c.text, static_cast<int>(std::strlen(c.text))), c.cast) << c.text;
  // Positions count from 0, and a length of -1 means up to the NUL. The dots are at 1 and 3, so
  // length 2 covers just "a." and gives 1. A character that is not found gives -1.
  EXPECT_EQ(lastpos("a.b.c", 5, '.'), 3);
  EXPECT_EQ(lastpos("a.b.c", -1, '.'), 3);
  EXPECT_EQ(lastpos("abc", 3, '.'), -1);
  EXPECT_EQ(lastpos("a.b.c", 2, '.'), 1);
}

TEST_F(MethodTest, ListingWithANameListsTheMethodsThatStartWithIt) {
  store("PriceBond", kMethodPrice, {"_Value_ = 1;"});
  store("PriceSwap", kMethodPrice, {"_Value_ = 2;"});
  store("InputBond", kMethodInput, {"x = 1;"});
  // The prefix is in lower case and the stored names are not, so the match has to ignore case.
  NameHead prefix = text("price");
  std::string some = capture_listing([&] { rsktrnl(con, &prefix); });
  EXPECT_NE(some.find("PriceBond (price)"), std::string::npos) << some;
  EXPECT_NE(some.find("PriceSwap (price)"), std::string::npos) << some;
  EXPECT_EQ(some.find("InputBond"), std::string::npos) << some;
  // Null in place of a prefix lists all three methods, with their number in the heading.
  std::string all = capture_listing([&] { rsktrnl(con, nullptr); });
  EXPECT_NE(all.find("Methods (3):"), std::string::npos) << all;
  EXPECT_NE(all.find("InputBond (input): a method"), std::string::npos) << all;
  NameHead px = text("PriceBond");
  auto* m = static_cast<RSKTRN*>(rsktrn(con, &px)->record);
  std::string full = capture_listing([&] { rsktrnp(con, m, 1); });
  EXPECT_NE(full.find("PriceBond (price): a method"), std::string::npos) << full;
}

TEST_F(MethodTest, ReparsingEveryMethodGivesTheLargestResult) {
  store("Good", kMethodPrice, {"_Value_ = 1;"});
  con->loading = 1;  // stored without a parse, as the environment store loads them
  // While loading is set, the missing _Value_ goes unnoticed; it shows up only in the reparse
  // below.
  store("Bad", kMethodPrice, {"x = 1;"});
  con->loading = 0;
  platform::clear_message_events();
  // Good gives 0 and Bad gives 1, so the whole run returns 1. The single 3133 shows that one
  // method failed.
  EXPECT_EQ(rsktrn0(con), 1);
  EXPECT_EQ(count_message(598, 3133), 1);
  EXPECT_EQ(count_message(598, 1209), 1);
}

}  // namespace
}  // namespace qor

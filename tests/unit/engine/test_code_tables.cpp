// Code tables: keyword and label lookups of every table with their not-found values, texts
// of codes, storage types, validity checks and the tables' counts.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/code_tables.h"
#include "tests/unit/engine/engine_context.h"

namespace qor {
namespace {

using testing::EngineContext;

using Lookup = std::function<int(RSKCON*, const char*, int)>;

// The name only labels a failing row. The text is passed with length -1, so each row must hold a
// NUL-terminated string.
struct LookupCase {
  const char* name;
  Lookup lookup;
  const char* text;
  int expected;
};

// Fixes the class number so that functions with an extra class argument fit the Lookup signature:
// by_class(rskcddt, 2) called with "num" and -1 runs rskcddt(con, 2, "num", -1). Both the function
// pointer and the number are captured by value, so the closure stays valid after this call
// returns.
Lookup by_class(int (*f)(RSKCON*, int, const char*, int), int cls) {
  return [f, cls](RSKCON* c, const char* t, int n) { return f(c, cls, t, n); };
}

// The not-found value differs between functions, so a caller cannot test for one common value: 999
// for kinds, types and roles, 0 for actions and statistics, 1 for entry kinds, 9 for options and
// -1 for rskcdem. Case is ignored ("num", "postprice"), but the whole word must match: "FACTORS"
// does not find FACTOR and "POST" does not find POSTPRICE.
TEST(CodeTableLookups, KeywordsAndLabelsFindTheirCodesOrTheNotFoundValue) {
  EngineContext ctx;
  // Class 1234 searches across the classes, while a class out of range, such as 10, finds nothing
  // even for a valid keyword like NUM. The same keyword can carry a different code in each kind:
  // VAR is 221 in kind 8, 241 in kind 9 and 910 in kind 12, so a role keyword means nothing
  // without its kind.
  const LookupCase cases[] = {
      // variable kinds: keyword, label; 999 when not found
      {"rskcdvk", rskcdvk, "FACTOR", 2},
      {"rskcdvk", rskcdvk, "counterparty", 11},
      {"rskcdvk", rskcdvk, "FACTORS", 999},
      {"rskcddk", rskcddk, "Output Variable", 7},
      {"rskcddk", rskcddk, "output", 7},
      {"rskcddk", rskcddk, "Lagged Risk Factor", 4},
      {"rskcddk", rskcddk, "Nothing", 999},
      // data types by class
      {"rskcddt 1", by_class(rskcddt, 1), "QUADRATIC", 61},
      {"rskcddt 2", by_class(rskcddt, 2), "num", 1},
      {"rskcddt 2", by_class(rskcddt, 2), "NUMB", 999},
      {"rskcddt 2 accepts BASIS", by_class(rskcddt, 2), "BASIS", 7},
      {"rskcddt 3", by_class(rskcddt, 3), "CHAR", 999},
      {"rskcddt 4 accepted", by_class(rskcddt, 4), "FX_REF", 105},
      {"rskcddt all", by_class(rskcddt, 1234), "IR_REF", 104},
      {"rskcddt all", by_class(rskcddt, 1234), "ARRAY", 60},
      {"rskcddt bad class", by_class(rskcddt, 10), "NUM", 999},
      {"rskcddd 1", by_class(rskcddd, 1), "Currency Code", 10},
      {"rskcddd 5", by_class(rskcddd, 5), "Array", 60},
      {"rskcddd all", by_class(rskcddd, 1234), "Parameter", 70},
      {"rskcddd 6", by_class(rskcddd, 6), "Character", 999},
      // roles by kind
      {"rskcdva 1", by_class(rskcdva, 1), "RET_VALUE", 50},
      {"rskcdva 2", by_class(rskcdva, 2), "vol_fx_forward", 551},
      {"rskcdva 3", by_class(rskcdva, 3), "NAME", 203},
      {"rskcdva 6", by_class(rskcdva, 6), "RF_ARRAY", 702},
      {"rskcdva 7", by_class(rskcdva, 7), "COMPUTED", 204},
      {"rskcdva 8", by_class(rskcdva, 8), "VAR", 221},
      {"rskcdva 9", by_class(rskcdva, 9), "VAR", 241},
      {"rskcdva 11", by_class(rskcdva, 11), "COMPUTED", 902},
      {"rskcdva 12", by_class(rskcdva, 12), "VAR", 910},
      {"rskcdva 4", by_class(rskcdva, 4), "VAR", 999},
      {"rskcdva 5", by_class(rskcdva, 5), "VAR", 999},
      {"rskcdva 3 unknown", by_class(rskcdva, 3), "IR", 999},
      {"rskcdda 2", by_class(rskcdda, 2), "Spot Exchange Rate", 441},
      {"rskcdda 6", by_class(rskcdda, 6), "Risk Factor Reference", 701},
      {"rskcdda 1", by_class(rskcdda, 1), "Nothing", 999},
      // actions: 0 when not found
      {"rskcdac", rskcdac, "postprice", 10},
      {"rskcdac", rskcdac, "POST", 0},
      {"rskcdad", rskcdad, "Mitigate", 12},
      {"rskcdad", rskcdad, "Nothing", 0},
      // entry kinds: 1
      {"rskcdek", rskcdek, "QOR", 5},
      {"rskcdek", rskcdek, "PASCAL", 1},
      {"rskcded", rskcded, "Autoregressive", 8},
      {"rskcded", rskcded, "Nothing", 1},
      // options: 9
      {"rskcdoc", rskcdoc, "ndensity", 105},
      {"rskcdoc", rskcdoc, "CUBE_PATH", 284},
      {"rskcdoc", rskcdoc, "MAXTHREADS", 350},
      {"rskcdoc", rskcdoc, "NOSUCH", 9},
      {"rskcdoc", rskcdoc, "*unknown*", 9},
      // statistics: 0
      {"rskcdts", rskcdts, "WGTMEAN", 3},
      {"rskcdts", rskcdts, "MEDIAN", 0},
      {"rskcdds", rskcdds, "Standard Deviation", 7},
      {"rskcdds", rskcdds, "Nothing", 0},
      // label lookups of the other tables
      {"rskcdsu", rskcdsu, "Run Project", 4},
      {"rskcdsu", rskcdsu, "REPORTS", 0},
      {"rskcdtu", rskcdtu, "month", 3},
      {"rskcdtu", rskcdtu, "Months", 0},
      {"rskcdpd", rskcdpd, "Cash Flow", 3},
      {"rskcdpd", rskcdpd, "Dense", 0},
      {"rskcdmd", rskcdmd, "Correlation", 10},
      {"rskcdmd", rskcdmd, "Prices", 0},
      {"rskcdat", rskcdat, "Monte Carlo Simulation", 7},
      {"rskcdat", rskcdat, "Optimization", 17},
      {"rskcdat", rskcdat, "mcs", 0},
      {"rskcdtp", rskcdtp, "Relative", 3},
      {"rskcdtp", rskcdtp, "rel", 0},
      {"rskcdrg", rskcdrg, "Sobol", 2},
      {"rskcdrg", rskcdrg, "L'Ecuyer", 3},
      {"rskcdrg", rskcdrg, "Lecuyer", 3},
      {"rskcdrg", rskcdrg, "Mersenne Twister", 5},
      {"rskcdrg", rskcdrg, "Halton", 0},
      {"rskcdem", rskcdem, "Empirical", 2},
      {"rskcdem", rskcdem, "As Fitted", 0},
      {"rskcdem", rskcdem, "Gamma", -1},
  };
  // A length of -1 makes the lookup take the text up to its terminating NUL.
  for (const auto& c : cases)
    EXPECT_EQ(c.lookup(ctx.con, c.text, -1), c.expected) << c.name << " \"" << c.text << "\"";
}

// With an explicit length, exactly that many characters are compared, and a NUL or further text
// behind them plays no part. Callers can therefore pass a piece of a longer buffer, but must trim
// blanks themselves.
TEST(CodeTableLookups, ComparisonIsLengthExact) {
  EngineContext ctx;
  EXPECT_EQ(rskcddt(ctx.con, 2, "NUMBER", 3), 1);  // the first three characters only
  EXPECT_EQ(rskcddt(ctx.con, 2, "NUM ", 4), 999);  // a trailing blank counts
  // Empty text must not count as a prefix of the first keyword; it gives the ordinary not-found
  // value.
  EXPECT_EQ(rskcddt(ctx.con, 2, "", 0), 999);
  // A null text with length -1 must be caught before its length is measured. The result is the
  // not-found value of actions, 0.
  EXPECT_EQ(rskcdac(ctx.con, nullptr, -1), 0);
}

using TextOf = std::function<int(RSKCON*, int, const char**)>;
// The reverse direction: a code goes in, and the function hands back a pointer to the text and
// returns its length.
struct TextCase {
  const char* name;
  TextOf text_of;
  int code;
  const char* expected;
};

// The rskcs functions give the label and the rskcn functions the keyword, so the role code 221 has
// no text through rskcnva even though the lookup by kind finds it. Codes without a text give
// "*unknown*" with its proper length, not a null pointer; rskcsem has its own text, "*Undef*", for
// -1.
TEST(CodeTableTexts, CodesGiveTheirTextOrUnknown) {
  EngineContext ctx;
  const TextCase cases[] = {
      {"rskcsdt", rskcsdt, 61, "Quadratic Approximation"},
      {"rskcsdt", rskcsdt, 105, "Exchange Rate Reference"},
      {"rskcsdt", rskcsdt, 7, "Day-count Basis"},
      {"rskcsdt", rskcsdt, 77, "*unknown*"},
      {"rskcndt", rskcndt, 102, "NAME_REF"},
      {"rskcndt", rskcndt, 11, "*unknown*"},  // PTR is only in classes 6 and 7
      {"rskcsvk", rskcsvk, 7, "Output"},
      {"rskcsvk", rskcsvk, 10, "*unknown*"},
      {"rskcnvk", rskcnvk, 12, "MITIGATION"},
      {"rskcsva", rskcsva, 902, "Computed Variable"},
      {"rskcsva", rskcsva, 241, "State Attribute"},
      {"rskcsva", rskcsva, 1, "*unknown*"},
      {"rskcnva", rskcnva, 780, "RF_LAG"},
      {"rskcnva", rskcnva, 221, "*unknown*"},  // project roles are not searched by keyword
      {"rskcsac", rskcsac, 9, "Post-pricing Variable"},
      {"rskcnac", rskcnac, 11, "SCORE"},
      {"rskcnac", rskcnac, 4, "*unknown*"},
      {"rskcsek", rskcsek, 6, "Compiled"},
      {"rskcssu", rskcssu, 2, "Transaction Pieces"},
      {"rskcstu", rskcstu, 5, "Hour"},
      {"rskcspd", rskcspd, 4, "Quadratic"},
      {"rskcspd", rskcspd, 0, "*unknown*"},
      {"rskcsmd", rskcsmd, 8, "Linear Transformation"},
      {"rskcsmd", rskcsmd, 2, "*unknown*"},
      {"rskcsat", rskcsat, 15, "Potential Exposure"},
      {"rskcspt", rskcspt, 4, "Standard Deviations"},
      {"rskcsts", rskcsts, 4, "Count"},
      {"rskcnts", rskcnts, 9, "WGT"},
      {"rskcnts", rskcnts, 8, "*unknown*"},
      {"rskcsrg", rskcsrg, 4, "Antithetic Lecuyer"},
      {"rskcsem", rskcsem, -1, "*Undef*"},
      {"rskcsoc", rskcsoc, 350, "Maximum number of threads"},
      {"rskcsoc", rskcsoc, 7811, "*unknown*"},
  };
  for (const auto& c : cases) {
    // Cleared for each row, so that a function which fails to set the pointer cannot pass with the
    // text of the row before.
    const char* text = nullptr;
    int n = c.text_of(ctx.con, c.code, &text);
    // The string is built from pointer and length, so the check also proves the returned length
    // and does not rely on a terminating NUL.
    EXPECT_EQ(std::string(text, n), c.expected) << c.name << " " << c.code;
  }
  // The text of a storage type depends on the flags as well as the code: code 2 with the pointer
  // flag has a text of its own, while code 3 with the same flag has none and falls back to
  // "*unknown*".
  const char* text;
  int n = rskcsst(ctx.con, 2, kPointerFlag, &text);
  EXPECT_EQ(std::string(text, n), "Pointer to Double");
  n = rskcsst(ctx.con, 3, kPointerFlag, &text);
  EXPECT_EQ(std::string(text, n), "*unknown*");
}

// The listed count covers the entries offered to the user, the accepted count those a lookup will
// find. Accepted is never below listed in these rows, and the gap can be wide: roles of kind 2
// list 6 entries but accept 27. A loop that must reach each valid entry has to run to the accepted
// count.
TEST(CodeTableCounts, ListedAndAcceptedCountsAreThoseOfferedAndFound) {
  EngineContext ctx;
  // The two arrays are indexed differently: data types start at 0 for class 1, while roles are
  // indexed by the kind number itself.
  const CodeTables& t = ctx.con->codes;
  struct Case {
    const char* name;
    int listed, accepted, expected_listed, expected_accepted;
  } cases[] = {
      {"storage types", t.storage_types.listed, t.storage_types.accepted, 15, 15},
      {"variable kinds", t.variable_kinds.listed, t.variable_kinds.accepted, 13, 13},
      {"class 1", t.data_types[0].listed, t.data_types[0].accepted, 11, 11},
      {"class 2", t.data_types[1].listed, t.data_types[1].accepted, 7, 8},
      {"class 3", t.data_types[2].listed, t.data_types[2].accepted, 4, 4},
      {"class 4", t.data_types[3].listed, t.data_types[3].accepted, 4, 7},
      {"class 5", t.data_types[4].listed, t.data_types[4].accepted, 3, 3},
      {"class 6", t.data_types[5].listed, t.data_types[5].accepted, 4, 4},
      {"class 7", t.data_types[6].listed, t.data_types[6].accepted, 4, 4},
      {"class 8", t.data_types[7].listed, t.data_types[7].accepted, 7, 8},
      {"class 9", t.data_types[8].listed, t.data_types[8].accepted, 7, 8},
      {"roles 1", t.roles[1].listed, t.roles[1].accepted, 7, 7},
      {"roles 2", t.roles[2].listed, t.roles[2].accepted, 6, 27},
      {"roles 3", t.roles[3].listed, t.roles[3].accepted, 3, 5},
      {"roles 6", t.roles[6].listed, t.roles[6].accepted, 5, 31},
      {"roles 11", t.roles[11].listed, t.roles[11].accepted, 2, 3},
      {"roles 12", t.roles[12].listed, t.roles[12].accepted, 2, 3},
      {"analysis types", t.analysis_types.listed, t.analysis_types.accepted, 17, 17},
      {"analysis options", t.analysis_options.listed, t.analysis_options.accepted, 16, 16},
      {"output options", t.output_options.listed, t.output_options.accepted, 57, 57},
      {"system options", t.system_options.listed, t.system_options.accepted, 11, 11},
      {"generators", t.generators.listed, t.generators.accepted, 7, 10},
      {"market data types", t.market_data_types.listed, t.market_data_types.accepted, 9, 9},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.listed, c.expected_listed) << c.name;
    EXPECT_EQ(c.accepted, c.expected_accepted) << c.name;
  }
  // Every label was read from the catalogue.
  for (int i = 0; i < t.output_options.accepted; ++i)
    EXPECT_GT(t.output_options.entries[i].label_length, 0) << t.output_options.entries[i].code;
}

// The limits stored with an option have to agree with the range its value is clamped to. Code 105,
// for example, is NDENSITY with the range 8 to 1024.
TEST(CodeTableOptions, LimitsShownAreTheClampRanges) {
  EngineContext ctx;
  struct Case {
    int code;
    double lower, upper;
  } cases[] = {{350, 0, 256},   {105, 8, 1024}, {110, 0, 35565}, {101, 0.0001, 0.9999},
               {104, 0.01, 10}, {202, 0, 1},    {289, 0, 0},
               {326, 0, 100000}};  // PRGSNOTE: stored as given, its documented range shown
  for (const auto& c : cases) {
    // A row names only the code, so all three option tables are searched. Without this flag, a
    // code absent from each of them would make no comparison at all and the row would pass.
    bool found = false;
    for (const auto* t : {&ctx.con->codes.analysis_options, &ctx.con->codes.output_options,
                          &ctx.con->codes.system_options})
      for (int i = 0; i < t->accepted; ++i)
        if (t->entries[i].code == c.code) {
          found = true;
          // The comparison is exact, without a tolerance, so a fractional limit such as 0.0001
          // must be stored as the same double as the literal here.
          EXPECT_EQ(t->entries[i].lower, c.lower) << c.code;
          EXPECT_EQ(t->entries[i].upper, c.upper) << c.code;
        }
    EXPECT_TRUE(found) << c.code;
  }
}

// Several data types share one storage type: 1, 3 and 245 are all stored as code 2 with 8 bytes.
// Types without a storage type of their own, such as 12 and 999, map to code 0 with size 0 instead
// of failing. The last column is offset 7 rounded up to the alignment of the type.
TEST(StorageTypes, DataTypesMapToStorageWithSizesAndAlignment) {
  struct Case {
    int data_type, storage, size, aligned_7;
  } cases[] = {{1, 2, 8, 8},   {3, 2, 8, 8},   {245, 2, 8, 8}, {2, 3, 1, 8},   {9, 3, 1, 8},
               {10, 42, 8, 8}, {11, 7, 4, 8},  {61, 51, 0, 8}, {62, 52, 0, 8}, {104, 41, 0, 8},
               {221, 4, 2, 8}, {234, 4, 2, 8}, {12, 0, 0, 8},  {999, 0, 0, 8}};
  for (const auto& c : cases) {
    // Both fields start at -1, a value no row expects, so the checks fail if rskcdst leaves either
    // of them unset.
    RSKSTYPE st{-1, -1};
    rskcdst(c.data_type, &st);
    EXPECT_EQ(st.code, c.storage) << c.data_type;
    EXPECT_EQ(st.flags, 0) << c.data_type;
    EXPECT_EQ(rsksize(&st), c.size) << c.data_type;
    EXPECT_EQ(rskalgn(7, &st), c.aligned_7) << c.data_type;
  }
  // Pointers are sized by the code and flag together. A double pointer takes 4 bytes; a character
  // pointer gives -1, and it is the same pair for which rskcsst has no text.
  RSKSTYPE dblptr{2, kPointerFlag}, charptr{3, kPointerFlag}, shortptr{4, kPointerFlag};
  EXPECT_EQ(rsksize(&dblptr), 4);
  EXPECT_EQ(rsksize(&charptr), -1);
  EXPECT_EQ(rskalgn(5, &shortptr), 8);  // every pointer aligns to 4
  // Offset 7 becomes 8 under an alignment of 2, 4 or 8 alike, so offset 5 is used to tell them
  // apart: shorts move it to 6, which shows an alignment of 2, where a pointer moves it to 8. An
  // offset already aligned, such as 8, stays as it is.
  RSKSTYPE shorts{4, 0};
  EXPECT_EQ(rskalgn(5, &shorts), 6);
  EXPECT_EQ(rskalgn(8, &shorts), 8);
}

// The checks return 0 for valid and 1 for invalid. rskckt tests a type for a kind, rskckr a role
// for a kind, and rskckrt all three together. The triple is stricter than its parts: ARRAY is
// allowed for the factor role 321 but refused for the factor role 501.
TEST(Validity, TriplesTypesAndRolesOfEachKind) {
  EngineContext ctx;
  // The results are computed while the array is being built, so all the calls have run before the
  // first comparison.
  struct Case {
    const char* name;
    int result, expected;
  } cases[] = {
      {"instrument BASIS not offered", rskckt(ctx.con, 3, 7), 1},
      {"instrument CHAR", rskckt(ctx.con, 3, 2), 0},
      {"reference FX_REF accepted", rskckt(ctx.con, 6, 105), 0},
      {"factor CHAR", rskckt(ctx.con, 2, 2), 1},
      {"kind 4 has no types", rskckt(ctx.con, 4, 1), 1},
      {"factor role IR_FOR_4", rskckr(ctx.con, 2, 434), 0},
      {"instrument role NAME", rskckr(ctx.con, 3, 203), 0},
      {"instrument role IR", rskckr(ctx.con, 3, 321), 1},
      {"mitigation COMPUTED", rskckr(ctx.con, 12, 911), 0},
      {"system INSTVALUE QUADRATIC", rskckrt(ctx.con, 1, 40, 61), 0},
      {"system INSTVALUE NUM", rskckrt(ctx.con, 1, 40, 1), 1},
      {"instrument NAME CHAR", rskckrt(ctx.con, 3, 203, 2), 0},
      {"instrument NAME NUM", rskckrt(ctx.con, 3, 203, 1), 1},
      {"factor VOLATILITY ARRAY", rskckrt(ctx.con, 2, 501, 60), 1},
      {"factor IR ARRAY", rskckrt(ctx.con, 2, 321, 60), 0},
      {"reference VOL_FOR_4 IR_REF", rskckrt(ctx.con, 6, 834, 104), 0},
      {"reference FX_SPOT FX_REF", rskckrt(ctx.con, 6, 441, 105), 0},
      {"project unknown role PTR", rskckrt(ctx.con, 8, 999, 11), 0},
      {"negative codes", rskckrt(ctx.con, -1, -5, -7), 1},
  };
  for (const auto& c : cases) EXPECT_EQ(c.result, c.expected) << c.name;
}

// The index is the position inside the table where the role was found, counted from 0. Kind 3
// lists only 3 roles but accepts 5, so finding code 204 at index 3 needs a search that goes on
// past the listed count.
TEST(Roles, RoleByCodeSearchesTheKindsInOrder) {
  EngineContext ctx;
  int index = -1;
  const RoleEntry* e = rskrole(ctx.con, 204, &index);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(std::string(e->keyword, e->keyword_length), "COMPUTED");
  EXPECT_EQ(index, 3);  // in the instrument table, found before the output table
  e = rskrole(ctx.con, 301, &index);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(e->flags[kRoleMaturity], 1);
  // Code 221 does exist, as VAR of kind 8, so the null result comes from which kinds are searched
  // and not from an undefined code.
  EXPECT_EQ(rskrole(ctx.con, 221, &index), nullptr);  // project roles are not searched
}

}  // namespace
}  // namespace qor

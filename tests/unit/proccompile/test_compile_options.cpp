// The PROC COMPILE statement: listing flags applied in their fixed order whatever the order
// written, the output catalog of OUTLIB= and PACKAGE=, names cut to their fields, and options
// that are not known.
#include <gtest/gtest.h>

#include <string>

#include "proccompile/compile_options.h"

namespace qor {
namespace {

struct ListingCase {
  const char* text;
  CompileListing expected;
};

bool same(const CompileListing& a, const CompileListing& b) {
  return a.source == b.source && a.program == b.program && a.dependencies == b.dependencies &&
         a.code == b.code && a.methods == b.methods && a.xref == b.xref &&
         a.details == b.details;
}

TEST(CompileOptions, ListingFlagsApplyInTheirFixedOrder) {
  const ListingCase cases[] = {
      {"", {}},
      {"list", {true, true, false, false, false, false, false}},
      // LISTALL is applied last: NOLIST after it leaves every listing on, but not LISTMETH.
      {"listall nolist", {true, true, true, true, false, true, true}},
      {"nolist listall", {true, true, true, true, false, true, true}},
      // LISTSOURCE is applied after LIST/NOLIST.
      {"nolistsource list", {false, true, false, false, false, false, false}},
      {"lists listmeth xref", {true, false, false, false, true, true, false}},
      {"listall nolistall listcode", {false, false, false, false, false, false, false}},
      {"FLOW notrace details nodetails", {}},
  };
  for (const ListingCase& c : cases) {
    CompileOptions o;
    ASSERT_EQ(read_compile_options(c.text, &o), 0) << c.text;
    EXPECT_TRUE(same(o.listing, c.expected)) << c.text;
  }
}

// DEBUG gives the debug value (the low byte of its number, 1 without one) and turns DETAILS
// on before the flags are applied, so that NODETAILS still turns it off.
TEST(CompileOptions, DebugValueAndDetails) {
  struct Case {
    const char* text;
    int debug;
    bool details;
  } cases[] = {{"debug", 1, true},           {"debug=258", 2, true},
               {"debug nodetails", 1, false}, {"debug nodebug", 0, false},
               {"debug=0", 0, false},         {"", 0, false}};
  for (const Case& c : cases) {
    CompileOptions o;
    ASSERT_EQ(read_compile_options(c.text, &o), 0) << c.text;
    EXPECT_EQ(o.debug, c.debug) << c.text;
    EXPECT_EQ(o.listing.details, c.details) << c.text;
  }
}

TEST(CompileOptions, OutputCatalogFromOutlibAndPackage) {
  struct Case {
    const char* text;
    const char* libref;
    const char* member;
    const char* package;
  } cases[] = {
      {"outlib=envlib.prices", "ENVLIB", "PRICES", ""},
      {"outcat=single", "WORK", "SINGLE", ""},
      {"outlib='lib.cat'", "LIB", "CAT", ""},
      // PACKAGE= alone stores into WORK.CMPSUBS; OUTLIB= given after it replaces that catalog.
      {"package=pk", "WORK", "CMPSUBS", "pk"},
      {"pkg=pk outlib=a.b", "A", "B", "pk"},
      {"outlib=a.b package=pk", "A", "B", "pk"},
  };
  for (const Case& c : cases) {
    CompileOptions o;
    ASSERT_EQ(read_compile_options(c.text, &o), 0) << c.text;
    EXPECT_TRUE(o.catalog_output) << c.text;
    EXPECT_EQ(o.out_libref, c.libref) << c.text;
    EXPECT_EQ(o.out_member, c.member) << c.text;
    EXPECT_EQ(o.package, c.package) << c.text;
  }
}

TEST(CompileOptions, DataSetsLibrariesAndEnvironment) {
  CompileOptions o;
  ASSERT_EQ(read_compile_options("data=work.trades out=totals library=(a b) env='envlib.x' "
                                 "label='Some label' purge hide model=lib.models.Score",
                                 &o),
            0);
  EXPECT_EQ(o.data.libref, "WORK");
  EXPECT_EQ(o.data.member, "TRADES");
  EXPECT_EQ(o.out.libref, "WORK");
  EXPECT_EQ(o.out.member, "TOTALS");
  EXPECT_EQ(o.libraries, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(o.environment, "envlib.x");
  EXPECT_EQ(o.model, "LIB.MODELS.SCORE");
  EXPECT_EQ(o.label, "Some label");
  EXPECT_TRUE(o.purge && o.hide);
  EXPECT_FALSE(o.catalog_output);
}

TEST(CompileOptions, LongNamesAreCutAndUnknownOptionsRefused) {
  CompileOptions o;
  std::string name(40, 'p');
  ASSERT_EQ(read_compile_options("package=" + name, &o), 0);
  EXPECT_EQ(o.package, std::string(32, 'p'));
  for (const char* text : {"nosuch=1", "data", "out=", "listall bogus"}) {
    CompileOptions bad;
    EXPECT_EQ(read_compile_options(text, &bad), 1) << text;
  }
}

TEST(CompileOptions, WordsOfAStatement) {
  EXPECT_EQ(split_words("output out=lib.x a=b 'q t' (1,2)"),
            (std::vector<std::string>{"output", "out", "=", "lib.x", "a", "=", "b", "'q t'",
                                      "(", "1", ",", "2", ")"}));
}

}  // namespace
}  // namespace qor

// Instrument data sources as TDATA lists: a source written by one context is defined by a
// fresh one and written again the same; a mapping the reader's engine refuses is reported
// and the others are kept; format names and the items the reader needs.
#include <gtest/gtest.h>

#include <string>

#include "engine/data_sources.h"
#include "engine/variables.h"
#include "envstore/instrument_data_lists.h"
#include "envstore/object_catalog.h"
#include "tests/unit/engine/variable_builder.h"
#include "tests/unit/envstore/list_dump.h"
#include "tests/unit/envstore/store_fixture.h"

namespace qor {
namespace {

using namespace testing;

// The return type must stay void, because ASSERT_EQ leaves its function with a plain return. A
// failed definition therefore ends this helper only, and the calling test runs on with the failure
// recorded.
void define_instrument_variables(RSKCON* con, std::initializer_list<const char*> names) {
  for (const char* n : names)
    ASSERT_EQ(define(con, {.name = n, .kind = kKindInstrument, .role = 201}), 0) << n;
}

// Passes a null object through as null, so a test can check the result with one ASSERT_NE instead
// of crashing on object->record.
RSKDAT* source_of(RSKOBJF* object) {
  return object ? static_cast<RSKDAT*>(object->record) : nullptr;
}

TEST(InstrumentDataLists, ASourceIsDefinedByAFreshContextAndWrittenAgainTheSame) {
  // The library, the lists and the first text are declared outside the inner block because they
  // have to outlive the context that fills them.
  TempLibrary lib("DATLIB");
  Lists lists;
  SLIST* list = lists.make();
  std::string first;
  {
    StoreContext s;
    RSKCON* con = s.con;
    ASSERT_EQ(open_env(con, "DATLIB.A", 1), 0);
    define_instrument_variables(con, {"Notional", "Coupon"});
    // The empty name is passed as the class and shows up below as CLASSNAME="", while the dataset
    // name becomes MEMNAME.
    NameHead name = text("Bonds"), none = text(""), dataset = text("WORK.BONDS");
    RSKOBJF* object = nullptr;
    ASSERT_EQ(rskdatd(con, &object, &name, nullptr, kFormatCashFlow, &none, &dataset, nullptr), 0);
    RSKDAT* source = source_of(object);
    NameHead notional = text("Notional"), n_col = text("NOTL"), coupon = text("Coupon"),
             c_col = text("CPN");
    ASSERT_EQ(rskdata(con, source, &notional, &n_col), 0);
    ASSERT_EQ(rskdata(con, source, &coupon, &c_col), 0);
    // The source is written twice: once as text to compare with later, and once into the list that
    // the fresh context reads.
    first = written<RSKDAT, rssdatg>(con, source);
    ASSERT_EQ(rssdatg(con, source, list, lists.pool, "TEST"), 0);
  }
  // NAME and VARNAME are searched for as one string, so the check also fixes their order and that
  // they stand next to each other in each mapping.
  for (const char* item :
       {"OBJTYPE=\"TDATA\"", "FORMAT=\"Cash Flow\"", "CLASSNAME=\"\"", "MEMNAME=\"WORK.BONDS\"",
        "NAME=\"Notional\" VARNAME=\"NOTL\"", "NAME=\"Coupon\" VARNAME=\"CPN\""})
    EXPECT_NE(first.find(item), std::string::npos) << item << " in " << first;

  // This context opens DATLIB.B, not DATLIB.A, so the source can reach it only through the list.
  StoreContext fresh;
  ASSERT_EQ(open_env(fresh.con, "DATLIB.B", 1), 0);
  // The variables have to exist before the read, since a mapping to a variable this context
  // doesn't know is refused and the two texts would then differ.
  define_instrument_variables(fresh.con, {"Notional", "Coupon"});
  RSKOBJF* object = nullptr;
  ASSERT_EQ(rssdats(fresh.con, list, lists.pool, "TEST", &object, nullptr), 0);
  ASSERT_NE(source_of(object), nullptr);
  EXPECT_EQ(source_of(object)->format, kFormatCashFlow);
  EXPECT_EQ((written<RSKDAT, rssdatg>(fresh.con, source_of(object))), first);
}

TEST(InstrumentDataLists, ASourceStoredInAnEnvironmentIsLoadedWhenAFreshContextOpensIt) {
  TempLibrary lib("DATLIB");
  std::string first;
  {
    StoreContext s;
    RSKCON* con = s.con;
    ASSERT_EQ(open_env(con, "DATLIB.E", 1), 0);
    define_instrument_variables(con, {"Notional"});
    NameHead name = text("Loans"), none = text(""), dataset = text("WORK.LOANS");
    RSKOBJF* object = nullptr;
    ASSERT_EQ(rskdatd(con, &object, &name, nullptr, kFormatSimple, &none, &dataset, nullptr), 0);
    NameHead notional = text("Notional"), column = text("AMOUNT");
    ASSERT_EQ(rskdata(con, source_of(object), &notional, &column), 0);
    first = written<RSKDAT, rssdatg>(con, source_of(object));
    // Storing must happen while the first context is still alive; after the block, only what went
    // into the library is left to load.
    ASSERT_EQ(rssofis(con, object, nullptr), 0);
  }
  // The source named "Loans" is stored under the upper-case entry name LOANS.
  EXPECT_EQ(entries_of("DATLIB", "E"),
            (std::vector<std::string>{"INHERIT.RISK12", "LOANS.RISK14"}));
  StoreContext fresh;
  RSKCON* con = fresh.con;
  ASSERT_EQ(open_env(con, "DATLIB.E", 0), 0);
  define_instrument_variables(con, {"Notional"});
  NameHead name = text("Loans");
  RSKOBJF* object = rskdat(con, &name);
  ASSERT_NE(object, nullptr);
  // The record is fetched through rssofiq here, not read straight from the object as source_of
  // does.
  auto* source = static_cast<RSKDAT*>(rssofiq(con, object, 0));
  ASSERT_NE(source, nullptr);
  EXPECT_EQ((written<RSKDAT, rssdatg>(con, source)), first);
}

TEST(InstrumentDataLists, ARefusedMappingIsReportedAndTheOthersAreKept) {
  TempLibrary lib("DATLIB");
  StoreContext s;
  RSKCON* con = s.con;
  ASSERT_EQ(open_env(con, "DATLIB.C", 1), 0);
  // Only Coupon is known to this context: Notional is refused, Coupon after it still mapped.
  define_instrument_variables(con, {"Coupon"});
  Lists lists;
  SLIST* list = lists.make();
  SLIST* variables = lists.make();
  // Each pass builds one sublist, such as NAME=Notional with VARNAME=NOTL, and appends it unnamed
  // to the variables list. The refused pair goes first, so a reader that stopped at the first
  // refusal would leave no mapping at all.
  for (auto [variable, column] : {std::pair{"Notional", "NOTL"}, std::pair{"Coupon", "CPN"}}) {
    SLIST* one = lists.make();
    EXPECT_EQ(slinsc(one, variable, -1, "NAME", -1, kSlAppend), 0);
    EXPECT_EQ(slinsc(one, column, -1, "VARNAME", -1, kSlAppend), 0);
    EXPECT_EQ(slinsl(variables, slid(one), "", 0, kSlAppend), 0);
  }
  EXPECT_EQ(slinsc(list, "Rows", -1, "NAME", -1, kSlAppend), 0);
  EXPECT_EQ(slinsc(list, "Simple", -1, "FORMAT", -1, kSlAppend), 0);
  EXPECT_EQ(slinsc(list, "", 0, "CLASSNAME", -1, kSlAppend), 0);
  EXPECT_EQ(slinsc(list, "WORK.ROWS", -1, "MEMNAME", -1, kSlAppend), 0);
  EXPECT_EQ(slinsl(list, slid(variables), "VARIABLES", -1, kSlAppend), 0);
  // Clears earlier messages so that the count below covers this read alone.
  platform::clear_message_events();
  RSKOBJF* object = nullptr;
  // A refused mapping doesn't fail the read: the result is still 0, and the refusal shows only in
  // the message.
  EXPECT_EQ(rssdats(con, list, lists.pool, "TEST", &object, nullptr), 0);
  EXPECT_EQ(count_message(598, 3191), 1);
  RSKDAT* source = source_of(object);
  ASSERT_NE(source, nullptr);
  // This has to be an ASSERT, because the next line dereferences the head of the mappings.
  ASSERT_EQ(source->mapping_count, 1);
  EXPECT_EQ(str(source->mappings_head->variable), "Coupon");
}

TEST(InstrumentDataLists, FormatNamesAndRequiredItems) {
  StoreContext s;
  RSKCON* con = s.con;
  const char* name = nullptr;
  EXPECT_EQ(std::string(name, rssdtgs(con, kFormatCashFlow, &name)), "Cash Flow");
  EXPECT_EQ(std::string(name, rssdtgs(con, 77, &name)), "*unknown*");
  // Matching is exact: a change of case, an underscore for the space or a missing last letter all
  // give 1. So does "*unknown*", which means the placeholder for an unknown code can't be read
  // back as a format.
  struct Case {
    std::string text;
    int code;
  } formats[] = {{"Quadratic", kFormatQuadratic},
                 {"Cash Flow", kFormatCashFlow},
                 {"Sparse", kFormatSparse},
                 {"sparse", 1},
                 {"Cash_Flow", 1},
                 {"Spars", 1},
                 {"*unknown*", 1}};
  for (const Case& c : formats)
    EXPECT_EQ(rssdtgt(con, c.text.data(), static_cast<int>(c.text.size())), c.code) << c.text;

  // Each of the items the reader needs, left out in turn, fails the read.
  TempLibrary lib("DATLIB");
  ASSERT_EQ(open_env(con, "DATLIB.D", 1), 0);
  for (const char* missing : {"NAME", "FORMAT", "CLASSNAME", "MEMNAME", "VARIABLES"}) {
    // New lists on each pass keep items from an earlier pass from filling the gap being tested.
    Lists lists;
    SLIST* list = lists.make();
    for (const char* item : {"NAME", "FORMAT", "CLASSNAME", "MEMNAME"})
      if (std::string(item) != missing) {
        // One value serves all four items because "Simple" is also a valid format name, so FORMAT
        // isn't what fails when another item is left out.
        EXPECT_EQ(slinsc(list, "Simple", -1, item, -1, kSlAppend), 0);
      }
    if (std::string(missing) != "VARIABLES") {
      EXPECT_EQ(slinsl(list, slid(lists.make()), "VARIABLES", -1, kSlAppend), 0);
    }
    RSKOBJF* object = nullptr;
    EXPECT_EQ(rssdats(con, list, lists.pool, "TEST", &object, nullptr), 1) << missing;
  }
}

}  // namespace
}  // namespace qor

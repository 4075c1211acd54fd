// Method lists: a method written to its list (KIND first, METHODBLOCK only with blocks, the
// source through the stored-program writer) and read back into a method with the same kind,
// description, source lines, blocks and stored-program flag; lists without DESC or with a
// short METHODBLOCK; the variable list for the editors and the type-code display texts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/methods.h"
#include "engine/rskvar.h"
#include "envstore/list_access.h"
#include "envstore/method_lists.h"
#include "envstore/object_catalog.h"
#include "host/log.h"
#include "tests/unit/envstore/store_fixture.h"

namespace qor {
namespace {

using namespace testing;

// A context with an open environment of a temporary library.
class MethodLists : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(open_env(con, "MTHLIB.METHODS", 1), 0); }

  // A method of the environment with its source lines (not parsed) and blocks.
  RSKTRN* define(const std::string& name, char kind, const std::string& description,
                 const std::vector<std::string>& lines, std::vector<RSKTRNBLK> blocks = {}) {
    NameHead n = head(name), d = head(description);
    RSKOBJF* object = nullptr;
    EXPECT_EQ(rsktrnd(con, &object, &n, &d, kind, nullptr), 0);
    auto* m = static_cast<RSKTRN*>(object->record);
    std::string text;
    // Each line goes in with its own terminating NUL, and text.size() counts those bytes: the
    // single line "x = 1;" makes 7 bytes and a line count of 1.
    for (const auto& l : lines) text += l + '\0';
    // The blocks are copied into the fixture so that the array handed to rsktrni outlasts this
    // call. When the outer vector grows, the inner vectors are moved and their elements stay at
    // the same address; the reference b is good just until the next push_back.
    kept_blocks.push_back(blocks);
    std::vector<RSKTRNBLK>& b = kept_blocks.back();
    con->loading = 1;
    EXPECT_EQ(
        rsktrni(con, m, text.data(), static_cast<int>(text.size()), static_cast<int>(lines.size()),
                0, b.empty() ? nullptr : b.data(), static_cast<int>(b.size()), 0),
        0);
    con->loading = 0;
    return m;
  }

  static std::vector<std::string> lines_of(const RSKTRN* m) {
    std::vector<std::string> out;
    for (int i = 0; i < m->line_count; ++i) out.emplace_back(m->lines[i].text, m->lines[i].length);
    return out;
  }

  // Gives type, start, end per block, the order of the braces passed to define, so {3, 2, 2} is a
  // block of type 3 over statement 2 alone.
  static std::vector<std::vector<int>> blocks_of(const RSKTRN* m) {
    std::vector<std::vector<int>> out;
    const auto* b = static_cast<const RSKTRNBLK*>(m->blocks);
    for (int i = 0; i < m->block_count; ++i) out.push_back({b[i].type, b[i].start, b[i].end});
    return out;
  }

  // A method list as a reader gets it: NAME, KIND, DESC when given, SOURCE lines.
  SLIST* stored(const char* name, const char* kind, const char* description,
                const std::vector<std::string>& source) {
    // A source of two lines gives two items that are both named SOURCE, in order. A null
    // description leaves DESC out altogether, which the reader treats as its own case.
    SLIST* list = lists.make();
    EXPECT_EQ(slinsc(list, kind, -1, "KIND", -1, kSlAppend), 0);
    EXPECT_EQ(slinsc(list, name, -1, "NAME", -1, kSlAppend), 0);
    if (description) {
      EXPECT_EQ(slinsc(list, description, -1, "DESC", -1, kSlAppend), 0);
    }
    EXPECT_EQ(slinsi(list, 0, "PGMFLAG", -1, kSlAppend), 0);
    for (const auto& l : source) EXPECT_EQ(slinsc(list, l.data(), -1, "SOURCE", -1, kSlAppend), 0);
    return list;
  }

  // Members are built in this order and destroyed in reverse, so the library is there before the
  // context and outlives it.
  TempLibrary lib{"MTHLIB"};
  StoreContext s;
  RSKCON* con = s.con;
  Lists lists;
  std::vector<std::vector<RSKTRNBLK>> kept_blocks;
};

TEST_F(MethodLists, AMethodIsWrittenAndReadBackWhole) {
  RSKTRN* m =
      define("Bond", 'P', "Prices a bond", {"price = 100;", "delta = 1;"}, {{0, 1, 2}, {3, 2, 2}});
  // Set by hand because define leaves the flag alone; a value other than 0 shows that it really
  // travels through the list.
  m->program_flag = 1;
  SLIST* list = lists.make();
  ASSERT_EQ(rsstrng(con, m, list, lists.pool), 0);
  SLITEM first{};
  slitem(list, 1, &first);
  EXPECT_EQ(std::string(first.name, first.name_len), "KIND");
  std::string line = list_line(list);
  // The block fields change order in the list: {0, 1, 2} becomes STMTSTART=1 STMTEND=2
  // BLOCKTYPE=0, with the type last.
  EXPECT_NE(line.find("KIND=\"P\" METHODBLOCK=(STMTSTART=1 STMTEND=2 BLOCKTYPE=0 STMTSTART=2 "
                      "STMTEND=2 BLOCKTYPE=3 )"),
            std::string::npos)
      << line;
  EXPECT_NE(line.find("NAME=\"Bond\""), std::string::npos) << line;
  EXPECT_NE(line.find("DESC=\"Prices a bond\""), std::string::npos) << line;
  // The lines in the layout of a method's list, between a METHOD statement made from the
  // method's name, description and kind and the ENDMETHOD statement.
  EXPECT_NE(line.find("CODESEGMENT=(STMTTEXT=(=\"method Bond desc=\"Prices a bond\" kind=PRICE;\" "
                      "1=\"price = 100;\" 2=\"delta = 1;\" =\"endmethod;\" ) BUFLEN=80 )"),
            std::string::npos)
      << line;
  // The writer puts the source under CODESEGMENT, while the lists made by stored carry SOURCE
  // items; rsstrns has to take both forms.
  EXPECT_EQ(line.find("SOURCE="), std::string::npos) << line;

  // Read into a fresh method of another name: the same kind, text, blocks and flag.
  slditm(list, slsrchn(list, "NAME", -1));
  EXPECT_EQ(slinsc(list, "Copy", -1, "NAME", -1, kSlAppend), 0);
  void* result = nullptr;
  ASSERT_EQ(rsstrns(con, list, lists.pool, "", &result, nullptr), 0);
  auto* copy = static_cast<RSKTRN*>(result);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(str(copy->name), "Copy");
  EXPECT_EQ(copy->kind, 'P');
  EXPECT_EQ(str(copy->description), "Prices a bond");
  // Read back, the method holds its own METHOD and ENDMETHOD statements around its lines.
  EXPECT_EQ(lines_of(copy), (std::vector<std::string>{"method Bond desc=\"Prices a bond\" kind=PRICE;",
                                                      "price = 100;", "delta = 1;", "endmethod;"}));
  // The statement numbers are not shifted, although the copy has four lines where the written
  // method had two: the METHOD statement takes index 0, so start 1 is still "price = 100;".
  EXPECT_EQ(blocks_of(copy), (std::vector<std::vector<int>>{{0, 1, 2}, {3, 2, 2}}));
  EXPECT_EQ(copy->program_flag, 1);
}

TEST_F(MethodLists, TheObjectStoreSavesAndLoadsMethodsThroughTheirLists) {
  RSKTRN* m = define("Stored", 'T', "kept", {"y = 2 * x;"}, {{1, 1, 1}});
  NameHead name = head("Stored");
  RSKOBJF* object = rsktrn(con, &name);
  ASSERT_NE(object, nullptr);
  ASSERT_EQ(rssofis(con, object, nullptr), 0);
  object->record = nullptr;  // as an environment opened later finds it: registered, not loaded
  auto* loaded = static_cast<RSKTRN*>(rssofiq(con, object, 0));
  ASSERT_NE(loaded, nullptr);
  // Clearing object->record did not free m, so a different address shows that the method was
  // rebuilt from its stored entry.
  EXPECT_NE(loaded, m);
  EXPECT_EQ(loaded->kind, 'T');
  EXPECT_EQ(str(loaded->description), "kept");
  EXPECT_EQ(lines_of(loaded), (std::vector<std::string>{"method Stored desc=\"kept\" kind=TRANS;",
                                                        "y = 2 * x;", "endmethod;"}));
  EXPECT_EQ(blocks_of(loaded), (std::vector<std::vector<int>>{{1, 1, 1}}));
}

TEST_F(MethodLists, AMethodWithoutBlocksHasNoMethodBlock) {
  RSKTRN* m = define("Plain", 'T', "", {"x = 1;"});
  SLIST* list = lists.make();
  ASSERT_EQ(rsstrng(con, m, list, lists.pool), 0);
  // Positions in a list count from 1, so 0 means that there is no such item.
  EXPECT_EQ(slsrchn(list, "METHODBLOCK", -1), 0);
  void* result = nullptr;
  ASSERT_EQ(rsstrns(con, stored("Plain2", "T", "d", {"x = 1;"}), lists.pool, "", &result, nullptr),
            0);
  auto* read = static_cast<RSKTRN*>(result);
  EXPECT_EQ(read->block_count, 0);
  EXPECT_EQ(read->program_flag, 0);
}

TEST_F(MethodLists, ShortMethodBlockAndMissingDescription) {
  SLIST* list = stored("Seven", "I", nullptr, {"a = 1;", "b = 2;"});
  SLIST* blocks = lists.make();
  // Seven numbers make two whole triples of start, end and type, (1, 1, 0) and (2, 2, 4); the
  // left-over 9 starts a third block that is incomplete and gets dropped. The items are all named
  // X, so the reader must go by position and not by item name.
  for (long v : {1L, 1L, 0L, 2L, 2L, 4L, 9L}) EXPECT_EQ(slinsi(blocks, v, "X", -1, kSlAppend), 0);
  EXPECT_EQ(slinsl(list, slid(blocks), "METHODBLOCK", -1, kSlAppend), 0);
  void* result = nullptr;
  ASSERT_EQ(rsstrns(con, list, lists.pool, "", &result, nullptr), 0);
  auto* m = static_cast<RSKTRN*>(result);
  EXPECT_EQ(blocks_of(m), (std::vector<std::vector<int>>{{0, 1, 1}, {4, 2, 2}}));
  EXPECT_EQ(str(m->description), " ");
  EXPECT_EQ(m->kind, 'I');
}

TEST_F(MethodLists, ListsWithoutNameOrKindDefineNothing) {
  struct Case {
    const char* what;
    const char* drop;
  };
  // Each round starts from a full list and takes out one item, so the refusal comes from that item
  // alone.
  for (const Case& c : {Case{"no NAME", "NAME"}, Case{"no KIND", "KIND"}}) {
    SCOPED_TRACE(c.what);
    SLIST* list = stored("Broken", "P", "d", {"a = 1;"});
    slditm(list, slsrchn(list, c.drop, -1));
    void* result = nullptr;
    EXPECT_EQ(rsstrns(con, list, lists.pool, "", &result, nullptr), 1);
    EXPECT_EQ(result, nullptr);
  }
}

TEST_F(MethodLists, VariablesOfAMethodForTheEditors) {
  RSKTRN* m = define("Vars", 'P', "", {"price = spot;"});
  RSKVAR spot{}, price{};
  std::string label = "Spot rate", spot_name = "SPOT", price_name = "PRICE", temp_name = "T";
  spot.properties.description = head(label);
  RSKREF refs[3] = {};
  refs[0].full = head(spot_name);
  refs[0].var = &spot;
  // Three flags feed three columns: referenced gives INPUT, assigned gives OUTPUT and local gives
  // INTER. The access code picks the TYPE text, here 1 for Numeric, 2 for Character and 999 for a
  // code without a text of its own.
  refs[0].referenced = 1;
  refs[0].access_code = 1;
  refs[1].full = head(price_name);
  refs[1].var = &price;
  refs[1].assigned = 1;
  refs[1].access_code = 2;
  refs[2].full = head(temp_name);
  refs[2].local = 1;
  refs[2].access_code = 999;
  refs[0].next = &refs[1];
  refs[1].next = &refs[2];
  // The method borrows a chain of records from this stack frame. Its own head is put back straight
  // after the call, or the teardown of the context could walk records that no longer exist.
  RSKREF* kept = m->parse.head;
  m->parse.head = &refs[0];
  SLIST* list = lists.make();
  // An item left from earlier use must be gone afterwards, since the list is refilled and not
  // appended to.
  EXPECT_EQ(slinsc(list, "old", -1, "JUNK", -1, kSlAppend), 0);
  EXPECT_EQ(rsstrna(m, lists.pool, "", list), 3);
  m->parse.head = kept;
  EXPECT_EQ(list_line(list),
            "(1=(NAME=\"SPOT\" TYPE=\"Numeric\" LABEL=\"Spot rate\" INPUT=\"Y\" OUTPUT=\"N\" "
            "INTER=\"N\" ) 2=(NAME=\"PRICE\" TYPE=\"Character\" LABEL=\" \" INPUT=\"N\" "
            "OUTPUT=\"Y\" INTER=\"N\" ) 3=(NAME=\"T\" TYPE=\"*unknown*\" LABEL=\" \" "
            "INPUT=\"N\" OUTPUT=\"N\" INTER=\"Y\" ) )");
}

TEST(MethodTypeTexts, CodesShowTheirMessageTexts) {
  struct Case {
    int code;
    int message;
  };
  // Different codes may share a text, as 70 and 241 do, and codes without one fall back to message
  // 6801, among them 0 and the 224 that lies near known codes.
  const Case cases[] = {{1, 6802},   {11, 6814},  {70, 6841},  {241, 6841}, {226, 6846},
                        {243, 6843}, {245, 6845}, {999, 6801}, {224, 6801}, {0, 6801}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    char text[64], expected[64];
    int n = rsstrnt(c.code, text, sizeof text);
    int e = wkread(598, c.message, expected, sizeof expected);
    ASSERT_GT(e, 0);
    EXPECT_EQ(std::string(text, n), std::string(expected, e));
  }
  char small[4];
  EXPECT_EQ(rsstrnt(1, small, sizeof small), 3);  // "Numeric" cut to the buffer
  EXPECT_STREQ(small, "Num");
}

}  // namespace
}  // namespace qor

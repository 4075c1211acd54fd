// Named-list operations, and the saved form through catalog entries: every item type, nested
// sublists and coded missing values come back with identical bits.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "host/library.h"
#include "host/lists.h"
#include "host/missing.h"
#include "platform/library/librefs.h"

namespace qor {
namespace {

// The pool is made afresh for each test and released in TearDown, so the tests can leave their
// lists behind without deleting them one by one.
struct ListFixture : ::testing::Test {
  SLPOOL* pool = slpool_new(16);
  void TearDown() override { slpool_free(pool); }
  // slnewl returns the id of the new list, with 0 meaning failure, and hands back the pointer
  // through its last argument.
  SLIST* make() {
    SLIST* l = nullptr;
    EXPECT_NE(slnewl(pool, 84, &l), 0);
    return l;
  }
  // Items as "name=value" in order, for comparing whole lists.
  static std::string shape(const SLIST* l) {
    std::string out;
    for (int i = 1; i <= slnitm(l); ++i) {
      char name[64], val[64];
      slitmn(l, i, name, sizeof name);
      slstrng(l, i, val, sizeof val);
      out += std::string(name) + "=" + (slityp(l, i) == kSlList ? "()" : val) + ";";
    }
    return out;
  }
};

TEST_F(ListFixture, OperationsTable) {
  // Each case starts from the list A=1 B='x' A=2 'my-item name'='y' and applies one operation.
  struct Case {
    const char* what;
    // The operations are lambdas without captures, which lets them convert to plain function
    // pointers and sit in the table.
    int (*op)(SLIST*);
    int result;
    const char* after;
  };
  // With four items the valid insert positions are 1 to 5, where 5 appends; 7 is refused and the
  // list stays as it was. Setting by name ignores case and changes the first match, so "a" turns
  // A=1 into A=5 and leaves A=2 alone.
  const Case cases[] = {
      {"append", [](SLIST* l) { return slinsc(l, "z", 1, "C", 1, kSlAppend); }, 0,
       "A=1;B=x;A=2;my-item name=y;C=z;"},
      {"insert at front", [](SLIST* l) { return slinsd(l, 7, "F", 1, 1); }, 0,
       "F=7;A=1;B=x;A=2;my-item name=y;"},
      {"insert in the middle", [](SLIST* l) { return slinsi(l, 9, "M", 1, 3); }, 0,
       "A=1;B=x;M=9;A=2;my-item name=y;"},
      {"insert at count+1 appends", [](SLIST* l) { return slinss(l, 3, "S", 1, 5); }, 0,
       "A=1;B=x;A=2;my-item name=y;S=3;"},
      {"insert past the end is refused", [](SLIST* l) { return slinsc(l, "q", 1, "Q", 1, 7); },
       kSlBadArgument, "A=1;B=x;A=2;my-item name=y;"},
      {"set first of duplicate name", [](SLIST* l) { return slsnd(l, "a", 1, 5); }, 0,
       "A=5;B=x;A=2;my-item name=y;"},
      {"set absent name", [](SLIST* l) { return slsnc(l, "NONE", -1, "v", 1); }, kSlNotFound,
       "A=1;B=x;A=2;my-item name=y;"},
      {"set text by position", [](SLIST* l) { return slsitmc(l, 2, "new", 3); }, 0,
       "A=1;B=new;A=2;my-item name=y;"},
      {"set number by position", [](SLIST* l) { return slsetd(l, 4, 0.5); }, 0,
       "A=1;B=x;A=2;my-item name=0.5;"},
      {"delete an item", [](SLIST* l) { return slditm(l, 1); }, 0, "B=x;A=2;my-item name=y;"},
      {"delete past the end", [](SLIST* l) { return slditm(l, 5); }, kSlNotFound,
       "A=1;B=x;A=2;my-item name=y;"},
      {"clear", [](SLIST* l) { return slclear(l, 0); }, 0, ""},
  };
  // The list is built anew for each case, so one operation cannot affect the next. The two forms
  // of length, an explicit count and -1 for text that ends at its zero byte, are mixed on purpose
  // in the calls.
  for (const auto& c : cases) {
    SLIST* l = make();
    EXPECT_EQ(slinsd(l, 1, "A", 1, kSlAppend), 0);
    EXPECT_EQ(slinsc(l, "x", 1, "B", 1, kSlAppend), 0);
    EXPECT_EQ(slinsd(l, 2, "A", -1, kSlAppend), 0);
    EXPECT_EQ(slinsc(l, "y", -1, "my-item name", -1, kSlAppend), 0);
    EXPECT_EQ(c.op(l), c.result) << c.what;
    EXPECT_EQ(shape(l), c.after) << c.what;
  }
}

TEST_F(ListFixture, GetByNameWithDefaults) {
  SLIST* l = make();
  EXPECT_EQ(slinsd(l, 1.5, "RATE", -1, kSlAppend), 0);
  EXPECT_EQ(slinsc(l, "Bond A", -1, "Name", -1, kSlAppend), 0);
  EXPECT_EQ(slinss(l, 12, "count", -1, kSlAppend), 0);
  EXPECT_EQ(slinsd(l, 2.5, "rate", -1, kSlAppend), 0);
  char buf[32];
  int len = -9;
  double d = 0;
  short s = 0;
  int id = -1;
  struct Case {
    const char* what;
    int rc;
    int expect_rc;
  };
  // The calls run while this array is being initialised, and a braced list is evaluated from left
  // to right. The output variables therefore hold what the last call of each kind left in them,
  // which the checks after the loop rely on. Reordering the entries would change those results.
  const Case cases[] = {
      {"number, first of its name, any case", slgnd(l, "rate", -1, &d, -1), 0},
      {"absent number gives the default", slgnd(l, "NONE", -1, &d, missing_value('Z')),
       kSlNotFound},
      {"text", slgnc(l, "NAME", -1, buf, sizeof buf, &len), 0},
      {"absent text gives empty", slgnc(l, "NONE", 4, buf, sizeof buf, &len), kSlNotFound},
      {"short", slgns(l, "COUNT", -1, &s, 32767), 0},
      {"absent short gives the default", slgns(l, "nope", -1, &s, 32767), kSlNotFound},
      {"sublist of a text item", slgnl(l, "NAME", -1, &id), kSlWrongType},
  };
  for (const auto& c : cases) EXPECT_EQ(c.rc, c.expect_rc) << c.what;
  // The values after the last calls of each kind.
  EXPECT_EQ(std::string(buf), "");
  EXPECT_EQ(len, 0);
  EXPECT_EQ(s, 32767);
  EXPECT_EQ(id, 0);
  // The bits are compared, so the letter code of the missing value has to match too.
  EXPECT_EQ(double_bits(d), double_bits(missing_value('Z')));
  EXPECT_EQ(slgnd(l, "RaTe", -1, &d, 0), 0);
  EXPECT_EQ(d, 1.5);
  // Room for 5 characters holds "Bond" and the closing zero byte, while len still reports the 6
  // characters of "Bond A".
  EXPECT_EQ(slgnc(l, "name", -1, buf, 5, &len), 0);
  EXPECT_STREQ(buf, "Bond");  // cut to the room, full length reported
  EXPECT_EQ(len, 6);
}

TEST_F(ListFixture, SearchFromTheEndAndByValue) {
  SLIST* l = make();
  EXPECT_EQ(slinsc(l, "x", -1, "OLD", -1, kSlAppend), 0);
  EXPECT_EQ(slinsc(l, "Y  ", -1, "new", -1, kSlAppend), 0);
  EXPECT_EQ(slinsc(l, "x", -1, "old", -1, kSlAppend), 0);
  EXPECT_EQ(slinsd(l, 1, "X", -1, kSlAppend), 0);
  // The search by name works from the end, so it finds item 3 and not item 1, unlike the slgnd
  // family, which takes the first match.
  EXPECT_EQ(slsrchn(l, "old", -1), 3);
  EXPECT_EQ(slsrchn(l, "none", -1), 0);
  EXPECT_EQ(slsrchc(l, "x", -1, 0, 0, 0), 1);
  // The fourth argument set to 1 starts from the end, so of the two items holding "x" the later
  // one, 3, is found.
  EXPECT_EQ(slsrchc(l, "x", -1, 1, 0, 0), 3);
  // The stored text "Y  " differs from "y" in both case and trailing blanks. It matches with both
  // of the last two options on, and no longer with the last one off.
  EXPECT_EQ(slsrchc(l, "y", -1, 0, 1, 1), 2);
  EXPECT_EQ(slsrchc(l, "y", -1, 0, 1, 0), 0);
  EXPECT_EQ(slsrchc(l, "1", -1, 0, 0, 0), 0);  // numbers are not searched as text
}

TEST_F(ListFixture, DeleteWithAndWithoutSublists) {
  SLIST* outer = make();
  SLIST* sub = nullptr;
  int sub_id = slnewl(pool, 84, &sub);
  SLIST* inner = nullptr;
  int inner_id = slnewl(pool, 84, &inner);
  EXPECT_EQ(slinsl(sub, inner_id, "INNER", -1, kSlAppend), 0);
  EXPECT_EQ(slinsl(outer, sub_id, "SUB", -1, kSlAppend), 0);
  // Deleting without options removes the outer list alone. The sublists keep their ids, so the
  // second half of the test can hang the same chain below a new list.
  ASSERT_EQ(sldel(outer, 0), 0);
  EXPECT_NE(slistp(pool, sub_id), nullptr) << "sublists stay without the option";
  EXPECT_NE(slistp(pool, inner_id), nullptr);

  outer = make();
  // The id is read before the list is freed, because the pointer must not be used afterwards.
  int outer_id = slid(outer);
  EXPECT_EQ(slinsl(outer, sub_id, "SUB", -1, kSlAppend), 0);
  // With this option the release follows the chain from outer to sub to inner, so none of the
  // three ids can be looked up any more.
  ASSERT_EQ(slfree(pool, outer_id, kSlWithSublists), 0);
  EXPECT_EQ(slistp(pool, outer_id), nullptr);
  EXPECT_EQ(slistp(pool, sub_id), nullptr);
  EXPECT_EQ(slistp(pool, inner_id), nullptr);
  EXPECT_EQ(slfree(pool, outer_id, 0), kSlBadArgument) << "an id is freed once";
}

TEST_F(ListFixture, DeepCopyIsIndependent) {
  SLIST* src = make();
  SLIST* sub = nullptr;
  int sub_id = slnewl(pool, 84, &sub);
  EXPECT_EQ(slinsd(sub, 1, "V", -1, kSlAppend), 0);
  EXPECT_EQ(slinsl(src, sub_id, "SUB", -1, kSlAppend), 0);
  EXPECT_EQ(slinsc(src, "t", -1, "T", -1, kSlAppend), 0);
  // A target id of 0 asks for a new list, and a result of 0 means that the copy failed.
  int copy_id = slcopy(pool, src, 0);
  ASSERT_NE(copy_id, 0);
  SLIST* copy = slistp(pool, copy_id);
  int copied_sub = 0;
  ASSERT_EQ(slgnl(copy, "SUB", -1, &copied_sub), 0);
  // The copied sublist needs an id of its own; sharing the old one would let the change below show
  // through in the copy.
  EXPECT_NE(copied_sub, sub_id);
  slsnd(sub, "V", -1, 2);  // changing the original leaves the copy alone
  double v = 0;
  EXPECT_EQ(slgnd(slistp(pool, copied_sub), "V", -1, &v, 0), 0);
  EXPECT_EQ(v, 1);
  // Copy into an existing list appends.
  SLIST* target = make();
  EXPECT_EQ(slinsc(target, "keep", -1, "K", -1, kSlAppend), 0);
  // Given a target, slcopy returns that same id. The one item already there plus the two of src
  // make 3.
  EXPECT_EQ(slcopy(pool, src, slid(target)), slid(target));
  EXPECT_EQ(slnitm(target), 3);
  // A list that holds itself (through a sublist) cannot be copied.
  EXPECT_EQ(slinsl(sub, slid(src), "BACK", -1, kSlAppend), 0);
  // src holds sub and sub now holds src, so a deep copy would never end; the call must detect this
  // and return 0.
  EXPECT_EQ(slcopy(pool, src, 0), 0);
}

TEST_F(ListFixture, ItemsByPositionAndConversions) {
  SLIST* l = make();
  EXPECT_EQ(slinsi(l, 42, "I", -1, kSlAppend), 0);
  EXPECT_EQ(slinsc(l, "text", -1, "C", -1, kSlAppend), 0);
  double d = 0;
  // An integer item can be read as a double, but text is not converted to a number and gives the
  // wrong-type code.
  EXPECT_EQ(slgetnv(l, 1, &d), 0);
  EXPECT_EQ(d, 42);
  EXPECT_EQ(slgetnv(l, 2, &d), kSlWrongType);
  char buf[16];
  int len = 0;
  EXPECT_EQ(slitmc(l, 1, buf, sizeof buf, &len), kSlWrongType);
  // A length of -1 marks the item as not being text, which keeps it apart from empty text with
  // length 0.
  EXPECT_EQ(len, -1);
  EXPECT_EQ(slitmc(l, 2, buf, sizeof buf, &len), 0);
  EXPECT_EQ(len, 4);
  SLITEM it;
  ASSERT_EQ(slitem(l, 2, &it), 0);
  EXPECT_EQ(it.type, kSlChar);
  // The string is built from pointer and length, as the text may contain zero bytes.
  EXPECT_EQ(std::string(it.text, it.text_len), "text");
  EXPECT_EQ(slitem(l, 3, &it), kSlNotFound);
  // slstrng does convert numbers to text, and returns the length, 2 for "42".
  EXPECT_EQ(slstrng(l, 1, buf, sizeof buf), 2);
  EXPECT_STREQ(buf, "42");
}

TEST_F(ListFixture, ManyListsHaveNoFixedCap) {
  for (int i = 0; i < 5000; ++i) ASSERT_NE(slnewl(pool, 84), 0);
}

// A list with every item type, a nested sublist and missing values with codes.
int build_rich_list(SLPOOL* pool) {
  SLIST* l = nullptr;
  int id = slnewl(pool, 84, &l);
  SLIST* sub = nullptr;
  int sub_id = slnewl(pool, 71, &sub);
  SLIST* deeper = nullptr;
  int deeper_id = slnewl(pool, 84, &deeper);
  EXPECT_EQ(slinsd(deeper, missing_value('_'), "UNDERSCORE", -1, kSlAppend), 0);
  EXPECT_EQ(slinsl(sub, deeper_id, "DEEPER", -1, kSlAppend), 0);
  EXPECT_EQ(slinsc(sub, std::string(3000, 'q').c_str(), 3000, "LONG", -1, kSlAppend), 0);
  EXPECT_EQ(slinsc(l, "Bond A", -1, "NAME", -1, kSlAppend), 0);
  // Both the text and the name are empty here, so a saved form has to keep zero lengths.
  EXPECT_EQ(slinsc(l, "", 0, "", 0, kSlAppend), 0);
  EXPECT_EQ(slinsd(l, 0.1, "rate", -1, kSlAppend), 0);
  // Minus zero compares equal to zero, so losing its sign would show up in the bits but not in a
  // plain comparison.
  EXPECT_EQ(slinsd(l, -0.0, "negzero", -1, kSlAppend), 0);
  EXPECT_EQ(slinsd(l, missing_value(), "DOT", -1, kSlAppend), 0);
  EXPECT_EQ(slinsd(l, missing_value('A'), "A", -1, kSlAppend), 0);
  EXPECT_EQ(slinsd(l, missing_value('Z'), "Z", -1, kSlAppend), 0);
  // This value does not fit in 32 bits.
  EXPECT_EQ(slinsi(l, -1234567890123L, "BIG", -1, kSlAppend), 0);
  EXPECT_EQ(slinss(l, -32768, "SHORT", -1, kSlAppend), 0);
  EXPECT_EQ(slinsl(l, sub_id, "SUB list", -1, kSlAppend), 0);
  // The explicit length 3 carries the zero byte in the middle; with -1 the text would end after
  // "a".
  EXPECT_EQ(slinsc(l, std::string("a\0b", 3).c_str(), 3, "binary", -1, kSlAppend), 0);
  return id;
}

// Every item, recursively, with exact number bits.
std::string bits_of(const SLIST* l) {
  std::string out = "(";
  for (int i = 1; i <= slnitm(l); ++i) {
    SLITEM it;
    slitem(l, i, &it);
    // Type and name are part of the string, so an integer that came back as a double would not
    // match.
    out += std::string(1, it.type) + std::string(it.name, it.name_len) + ":";
    switch (it.type) {
      case kSlChar: out += std::string(it.text, it.text_len); break;
      case kSlNumber: out += std::to_string(double_bits(it.number)); break;
      case kSlInteger:
      case kSlShort: out += std::to_string(it.integer); break;
      case kSlList: out += bits_of(slistp(nullptr, it.sublist)); break;
    }
    out += ";";
  }
  return out + ")";
}

struct SavedFormFixture : ListFixture {
  std::filesystem::path dir;
  void SetUp() override {
    // The process id and the test name keep the directories of tests running at the same time
    // apart.
    dir = std::filesystem::temp_directory_path() /
          ("qor_lists_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
    ASSERT_EQ(platform::assign_libref("SAVED", dir.string()), 0);
  }
  // The libref is dropped before its directory is deleted. The base TearDown has to be called by
  // hand, because this override replaces it and the pool would otherwise not be freed.
  void TearDown() override {
    platform::clear_libref("SAVED");
    std::filesystem::remove_all(dir);
    ListFixture::TearDown();
  }
};

TEST_F(SavedFormFixture, RoundTripKeepsEveryBit) {
  int id = build_rich_list(pool);
  char desc[257] = "A saved list";
  // The entry is written under a four-part name in lower case and read back under three parts in
  // upper case, so case is ignored and the type falls back to SLIST.
  ASSERT_EQ(slfile('W', "saved.envs.rich.slist", -1, id, desc), 0);
  SLIST* back = nullptr;
  int back_id = slnewl(pool, 84, &back);
  // The target list starts with an item of its own, so a read that appended would fail the
  // comparison below.
  EXPECT_EQ(slinsc(back, "old", -1, "OLD", -1, kSlAppend), 0);  // replaced by the read
  char got_desc[257] = "";
  ASSERT_EQ(slfile('R', "SAVED.ENVS.RICH", -1, back_id, got_desc), 0);
  EXPECT_STREQ(got_desc, "A saved list");
  EXPECT_EQ(bits_of(back), bits_of(slistp(pool, id)));
  double dot = 0;
  EXPECT_EQ(slgnd(back, "A", -1, &dot, 0), 0);
  EXPECT_EQ(missing_code(dot), 'A');
}

TEST_F(SavedFormFixture, ThroughAnOpenEntryWithLabel) {
  int id = build_rich_list(pool);
  XLHANDLE* cat = nullptr;
  ASSERT_EQ(xlopen("SAVED", "saved", -1, kXlUpdate, &cat), 0);
  XLMEMBER* m = nullptr;
  ASSERT_EQ(xlmopen(cat, "MODSPEC", -1, "RISK24", kXlOutput, "desc", &m), 0);
  ASSERT_EQ(afwrlst(m, slistp(pool, id), "GENTRANS"), 0);
  // The entry is closed and then opened again for input, so what is read comes from the saved
  // form. The second open also uses another case for the name and a type padded with blanks.
  ASSERT_EQ(xlmclos(m, 0), 0);
  ASSERT_EQ(xlmopen(cat, "modspec", -1, "RISK24  ", kXlInput, nullptr, &m), 0);
  SLIST* back = nullptr;
  slnewl(pool, 84, &back);
  char label[200];
  ASSERT_EQ(afrdlst(m, back, label, sizeof label), 0);
  (void)xlmclos(m, 0);
  xlclose(cat);
  EXPECT_STREQ(label, "GENTRANS");
  EXPECT_EQ(bits_of(back), bits_of(slistp(pool, id)));
}

TEST_F(SavedFormFixture, CatalogAndEntryGivenApart) {
  int id = build_rich_list(pool);
  // The type is padded with blanks for the write and bare for the read, and the entry name changes
  // case; both must lead to the same entry. A null description is accepted in both directions.
  ASSERT_EQ(slofile('W', "saved.profile", "RISKPATH", "SLIST   ", id, nullptr), 0);
  SLIST* back = nullptr;
  int back_id = slnewl(pool, 84, &back);
  ASSERT_EQ(slofile('R', "saved.profile", "riskpath", "SLIST", back_id, nullptr), 0);
  EXPECT_EQ(bits_of(back), bits_of(slistp(pool, id)));
  struct Case {
    const char* name;
    char mode;
  };
  // One failure each: an entry that does not exist, a library that is not assigned, a name of two
  // parts, a mode that is neither R nor W, and a catalog that does not exist. Each has to give a
  // negative code.
  const Case bad[] = {{"saved.profile.none", 'R'}, {"nolib.profile.riskpath", 'R'},
                      {"saved.profile", 'R'},      {"saved.profile.riskpath", 'X'},
                      {"saved.nocat.riskpath", 'R'}};
  for (const auto& c : bad) EXPECT_LT(slfile(c.mode, c.name, -1, back_id, nullptr), 0) << c.name;
}

TEST_F(SavedFormFixture, AListHoldingItselfIsNotWritten) {
  SLIST* l = nullptr;
  int id = slnewl(pool, 84, &l);
  SLIST* sub = nullptr;
  int sub_id = slnewl(pool, 84, &sub);
  EXPECT_EQ(slinsl(l, sub_id, "SUB", -1, kSlAppend), 0);
  EXPECT_EQ(slinsl(sub, id, "BACK", -1, kSlAppend), 0);
  // The write has to notice the loop from the list through sub and back, and fail instead of
  // recursing without end.
  EXPECT_LT(slfile('W', "saved.envs.cycle", -1, id, nullptr), 0);
  XLHANDLE* cat = nullptr;
  // The catalog itself can be opened after the failed write, so the next check can tell that the
  // entry is absent from it.
  ASSERT_EQ(xlopen("SAVED", "envs", -1, kXlInput, &cat), 0);
  EXPECT_EQ(xlmfind(cat, "CYCLE", -1, "SLIST"), kHostNotFound) << "nothing half-written";
  xlclose(cat);
}

}  // namespace
}  // namespace qor

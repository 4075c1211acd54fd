// The catalog operations on a compiled subroutine's two members: exists, copy, delete and
// rename, each over entries with both members, only SOURCE, only CMPSUB and neither.
#include "tests/unit/editors/editor_fixture.h"

namespace qor::test {
namespace {

// Exercises the exists, copy, delete and rename routines on catalog entries that hold a CMPSUB
// member, a SOURCE member, both or neither. Each test starts from the entries fill stores, and the
// table of changes calls reset first, so that no case sees what an earlier one left. A case is
// judged twice: by the routine's return code, and by the string members builds from what the
// catalog holds afterwards.
struct CatalogOperations : EditorTest {
  // BOTH has both members, SRC only SOURCE, CMP only CMPSUB; OTHER is another catalog.
  void fill() {
    put_source("SUBS", "BOTH", clean_text(), "both members");
    put_cmpsub("SUBS", "BOTH", clean_text());
    put_source("SUBS", "SRC", {"subroutine s(x);", "x = 1;", "endsub;"});
    put_cmpsub("SUBS", "CMP", clean_text());
  }
  void reset() {
    // NEW and REN are not stored by fill but made by cases; left in place, they would turn a later
    // copy or rename into one onto a taken name. Only SUBS is cleared, so OTHER.BOTH outlives its
    // case.
    for (const char* e : {"BOTH", "SRC", "CMP", "NEW", "REN"}) {
      EditName c = name("SUBS"), n = name(e);
      (void)cmpedel(kLib, &c, &n);  // clears what is there; an absent entry answers -3
    }
    fill();
  }
  // CMPSUB comes first and SOURCE second: BOTH reads "CS", SRC "-S", CMP "C-" and an absent entry
  // "--".
  std::string members(const std::string& catalog, const std::string& entry) {
    return std::string(has(catalog, entry, kCmpSubType) ? "C" : "-") +
           (has(catalog, entry, kSourceType) ? "S" : "-");
  }
};

TEST_F(CatalogOperations, ExistsOnEitherMemberAndChecksNamesFirst) {
  fill();
  struct Case {
    const char* library;
    const char* catalog;
    const char* entry;
    // 1 when either member is there, 0 for neither, -998 for a malformed name and -2 for a
    // well-formed library that is not assigned.
    int rc;
  } cases[] = {
      {kLib, "SUBS", "BOTH", 1},       {kLib, "SUBS", "SRC", 1},
      {kLib, "SUBS", "CMP", 1},        {kLib, "SUBS", "NONE", 0},
      {"EDLIB1239", "SUBS", "BOTH", 1},  // nine characters: the first eight are the library
      {"edlib123", "subs", "both", 1},   {kLib, "1SUBS", "BOTH", -998},
      {kLib, "SUBS", "BO TH", -998},   {"9LIB", "SUBS", "BOTH", -998},
      {"NOLIB", "SUBS", "BOTH", -2},
  };
  for (const Case& c : cases) {
    EditName cat = name(c.catalog), ent = name(c.entry);
    EXPECT_EQ(cmpexst(c.library, &cat, &ent), c.rc) << c.library << "." << c.entry;
  }
}

TEST_F(CatalogOperations, CopyDeleteAndRenameMoveBothMembersTogether) {
  enum Op { Copy, CopyReplace, Delete, Rename };
  struct Case {
    const char* what;
    Op op;
    const char* from_lib;
    const char* from;
    const char* to_lib;
    const char* to_cat;
    const char* to;
    // Refusals differ by cause: -2 source library, -5 target library, -3 nothing to act on, -6
    // copy target present, -4 rename target taken, -998 bad name.
    int rc;
    // Where the target cannot be looked up, this names the source entry instead, which must have
    // kept both members.
    const char* check_entry;  // afterwards: its members in to_cat ("CS", "-S", "--", ...)
    const char* members;
  } cases[] = {
      {"copy to a new entry", Copy, kLib, "BOTH", kLib, "SUBS", "NEW", 0, "NEW", "CS"},
      {"copy onto an entry with only SOURCE", Copy, kLib, "BOTH", kLib, "SUBS", "SRC", -6, "SRC",
       "-S"},
      {"the same with replace", CopyReplace, kLib, "BOTH", kLib, "SUBS", "SRC", 0, "SRC", "CS"},
      {"copy into another catalog", Copy, kLib, "BOTH", kLib, "OTHER", "BOTH", 0, "BOTH", "CS"},
      {"copy of only CMPSUB", Copy, kLib, "CMP", kLib, "SUBS", "NEW", 0, "NEW", "C-"},
      {"copy of neither member", Copy, kLib, "NONE", kLib, "SUBS", "NEW", -3, "NEW", "--"},
      {"copy from a library not assigned", Copy, "NOLIB", "BOTH", kLib, "SUBS", "NEW", -2, "NEW",
       "--"},
      {"copy to a library not assigned", Copy, kLib, "BOTH", "NOLIB", "SUBS", "NEW", -5, "BOTH",
       "CS"},
      {"copy with a bad target name", Copy, kLib, "BOTH", kLib, "SUBS", "1X", -998, "BOTH", "CS"},
      {"delete both", Delete, kLib, "BOTH", kLib, "SUBS", "", 0, "BOTH", "--"},
      {"delete only SOURCE", Delete, kLib, "SRC", kLib, "SUBS", "", 0, "SRC", "--"},
      {"delete neither", Delete, kLib, "NONE", kLib, "SUBS", "", -3, "NONE", "--"},
      {"rename both", Rename, kLib, "BOTH", kLib, "SUBS", "REN", 0, "REN", "CS"},
      {"rename only SOURCE", Rename, kLib, "SRC", kLib, "SUBS", "REN", 0, "REN", "-S"},
      {"rename neither", Rename, kLib, "NONE", kLib, "SUBS", "REN", -3, "REN", "--"},
      {"rename onto a taken name", Rename, kLib, "BOTH", kLib, "SUBS", "CMP", -4, "BOTH", "CS"},
      {"rename to a bad name", Rename, kLib, "BOTH", kLib, "SUBS", "A.B", -998, "BOTH", "CS"},
  };
  for (const Case& c : cases) {
    reset();
    EditName cat = name("SUBS"), from = name(c.from), to_cat = name(c.to_cat), to = name(c.to);
    int rc = 0;
    switch (c.op) {
      case Copy:
      case CopyReplace:
        // The first argument is the replace flag. Copying BOTH onto SRC gives -6 and leaves "-S"
        // with 0, but gives 0 and "CS" with 1.
        rc = cmpedup(c.op == CopyReplace, c.from_lib, &cat, &from, 0, c.to_lib, &to_cat, &to);
        break;
      case Delete: rc = cmpedel(c.from_lib, &cat, &from); break;
      case Rename: rc = cmpernm(c.from_lib, &cat, &from, 0, &to); break;
    }
    EXPECT_EQ(rc, c.rc) << c.what;
    EXPECT_EQ(members(c.to_cat, c.check_entry), c.members) << c.what;
  }
  // A rename leaves nothing under the old name; a copy keeps the source as it was.
  reset();
  EditName cat = name("SUBS"), both = name("BOTH"), ren = name("REN"), fresh = name("NEW");
  // The copy has to come first, because the rename takes BOTH away.
  ASSERT_EQ(cmpedup(0, kLib, &cat, &both, 0, kLib, &cat, &fresh), 0);
  EXPECT_EQ(source_of("SUBS", "NEW"), clean_text());
  EXPECT_EQ(stored_of("SUBS", "NEW"), clean_text());
  ASSERT_EQ(cmpernm(kLib, &cat, &both, 0, &ren), 0);
  EXPECT_EQ(members("SUBS", "BOTH"), "--");
  EXPECT_EQ(source_of("SUBS", "REN"), clean_text());
}

}  // namespace
}  // namespace qor::test

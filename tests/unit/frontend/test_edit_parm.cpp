// The editor parameter block as each launcher fills it: the whole block zeroed first, the
// entry fields cut and (for the model and compiled-subroutine methods) upper-cased, the help
// fields and titles set only by the launcher that owns them.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "frontend/edit_parm.h"

namespace qor {
namespace {

// Runs the four launcher fill routines on an EDITPARM and compares the result field by field. Most
// runs start from the block dirty() returns, so a field a launcher forgets to zero still holds
// garbage and fails its check. field() reads fixed-width, blank-padded texts by an explicit width,
// while name() reads counted texts by their own length. expect_untouched() and expect_no_help()
// gather the fields that must come out zero, the first for every launcher tested and the second
// for those that own no help.
std::string field(const char* text, int n) { return std::string(text, n); }
template <class Counted>
std::string name(const Counted& c) {
  return std::string(c.text, c.length);
}
template <std::size_t N>
bool zero(const char (&f)[N]) {
  // The array reference keeps its size, so the whole field is scanned; garbage behind a leading
  // zero byte is found too, which a string comparison would miss.
  for (char c : f)
    if (c) return false;
  return true;
}

// A block full of garbage, so that a fill that does not zero it shows.
EDITPARM dirty() {
  EDITPARM parm;
  // Every byte must be nonzero here, or a text or length the launcher left alone would pass as
  // zeroed.
  std::memset(&parm, 0x5A, sizeof parm);
  return parm;
}

// Fields no launcher sets stay zero.
void expect_untouched(const EDITPARM& p) {
  EXPECT_EQ(p.catchain, nullptr);
  EXPECT_EQ(p.parentwin, nullptr);
  EXPECT_TRUE(zero(p.wtitle));
  EXPECT_TRUE(p.wsize[0] == 0 && p.wsize[1] == 0 && p.wsize[2] == 0 && p.wsize[3] == 0);
  EXPECT_EQ(p.helpqual.length, 0);
  EXPECT_TRUE(zero(p.envlib));
  EXPECT_EQ(p.envname.length, 0);
}

// The model and subroutine launcher is the one that fills these fields, so its test compares their
// values instead of calling this.
void expect_no_help(const EDITPARM& p) {
  EXPECT_TRUE(zero(p.awstitle));
  EXPECT_TRUE(zero(p.helplib));
  EXPECT_EQ(p.helpcat.length, 0);
  EXPECT_EQ(p.helpent.length, 0);
  EXPECT_TRUE(zero(p.helptype));
}

TEST(EditParm, ModelAndSubroutineLauncherFillsEntryAndHelp) {
  // Longer than the 32 characters a catalog name keeps, so the second case shows the cut.
  const std::string long_name(40, 'c');
  struct Case {
    char mode;
    const char* library;
    std::string catalog;
    const char* entry;
    const char* type;
    const char* library_field;
    std::string catalog_field;
    const char* type_field;
  } cases[] = {
      {'E', "mylib", "Models", "Growth", "modspec", "MYLIB   ", "Models", "MODSPEC "},
      {'B', "averylonglib", long_name, "Sub1", "CMPSUB", "AVERYLON", long_name.substr(0, 32),
       "CMPSUB  "},
      {'C', "L", "C", "E", "modparms", "L       ", "C", "MODPARMS"},
  };
  for (const auto& c : cases) {
    // Library and type are upper-cased and fitted to eight characters: "mylib" becomes "MYLIB   "
    // and "averylonglib" becomes "AVERYLON". Catalog and entry keep their case.
    SCOPED_TRACE(c.library);
    EDITPARM p = dirty();
    // A length of -1 goes with a text that ends in a zero byte; the catalog is passed with its
    // real length, 40 in the second case.
    fill_cmpedit_parm(&p, c.mode, c.library, -1, c.catalog.data(),
                      static_cast<int>(c.catalog.size()), c.entry, -1, c.type, -1);
    EXPECT_EQ(p.marker, 'S');
    EXPECT_EQ(p.mode, c.mode);
    EXPECT_EQ(field(p.libname, 8), c.library_field);
    EXPECT_EQ(name(p.catname), c.catalog_field);
    EXPECT_EQ(name(p.entname), c.entry);
    EXPECT_EQ(field(p.memtype, 8), c.type_field);
    EXPECT_EQ(p.objname.length, 0);
    EXPECT_EQ(field(p.awstitle, 21), "MDLEDIT: awsttl title");
    EXPECT_EQ(field(p.helplib, 8), "QORHELP ");
    // The trailing blanks count in this length, unlike in catname, whose length stops at the last
    // character of the name.
    EXPECT_EQ(p.helpcat.length, 8);
    EXPECT_EQ(name(p.helpcat), "WNV     ");
    EXPECT_EQ(name(p.helpent), "TEXTEDIT");
    EXPECT_EQ(field(p.helptype, 8), "CBT     ");
    expect_untouched(p);
  }
}

TEST(EditParm, ActionMethodNamesTheActionOrTheFirstFreeMethodName) {
  // A null action and an empty one are treated alike: mode 'N' and a generated name. With Method1,
  // Method2 and Method4 taken the answer is Method3, the first gap and not one past the highest
  // number.
  struct Case {
    const char* action;
    std::set<std::string> taken;
    int rc;
    char mode;
    std::string objname;
  } cases[] = {
      {"PrintAll", {}, 0, 'E', "PrintAll"},
      {nullptr, {}, 0, 'N', "Method1"},
      {"", {"Method1", "Method2", "Method4"}, 0, 'N', "Method3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.objname);
    EDITPARM p = dirty();
    // The callback answers whether a name is already taken. It gets a pointer and a length, so the
    // string is built from both.
    int rc = fill_rsotrne_parm(
        &p, c.action, -1, "envlib", -1, "Desk", -1,
        [&](const char* n, int len) { return c.taken.count(std::string(n, len)) > 0; });
    EXPECT_EQ(rc, c.rc);
    EXPECT_EQ(p.marker, 'S');
    EXPECT_EQ(p.mode, c.mode);
    EXPECT_EQ(name(p.objname), c.objname);
    // This launcher pads the library but keeps its case, unlike the model and subroutine launcher.
    EXPECT_EQ(field(p.libname, 8), "envlib  ");
    EXPECT_EQ(name(p.catname), "Desk");
    EXPECT_EQ(p.entname.length, 0);
    EXPECT_TRUE(zero(p.memtype));
    expect_no_help(p);
    expect_untouched(p);
  }
  // With every name reported as taken, the search must still end; it returns 1 and leaves the
  // object name empty.
  EDITPARM p = dirty();
  EXPECT_EQ(
      fill_rsotrne_parm(&p, nullptr, 0, "L", -1, "C", -1, [](const char*, int) { return true; }),
      1);
  EXPECT_EQ(p.objname.length, 0);
}

TEST(EditParm, ActionEditorRoutinesFillNameOrEntryAndRefuseOtherModes) {
  EDITPARM p = dirty();
  ASSERT_EQ(fill_actedit_parm(&p, 'B', "Report", -1), 0);
  EXPECT_EQ(p.mode, 'B');
  EXPECT_EQ(name(p.objname), "Report");
  // The text is blank-filled to its full 256 characters while the length stays 6.
  EXPECT_EQ(field(p.objname.text, 256), "Report" + std::string(250, ' '));
  EXPECT_TRUE(zero(p.libname));
  EXPECT_EQ(p.catname.length, 0);
  EXPECT_EQ(p.entname.length, 0);
  expect_no_help(p);
  expect_untouched(p);
  // The block still holds "Report" from the call before; 300 characters are cut to 256.
  const std::string long_action(300, 'a');
  ASSERT_EQ(fill_actedit_parm(&p, 'N', long_action.data(), 300), 0);
  EXPECT_EQ(p.objname.length, 256);

  // Three parts take the type RISK24 and a fourth part replaces it. Mode 'C', two parts, an empty
  // part and five parts are each refused.
  struct Case {
    char mode;
    const char* entry;
    int rc;
    const char* library;
    const char* catalog;
    const char* member;
    const char* type;
  } cases[] = {
      {'E', "MYLIB.PROFILE.PRINTING", 0, "MYLIB   ", "PROFILE", "PRINTING", "RISK24  "},
      {'N', "L.C.E.ACTION", 0, "L       ", "C", "E", "ACTION  "},
      {'C', "L.C.E", 1, nullptr, nullptr, nullptr, nullptr},
      {'E', "L.C", 1, nullptr, nullptr, nullptr, nullptr},
      {'E', "L..E", 1, nullptr, nullptr, nullptr, nullptr},
      {'E', "L.C.E.T.X", 1, nullptr, nullptr, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    EDITPARM q = dirty();
    EXPECT_EQ(fill_actedvr_parm(&q, c.mode, c.entry, -1), c.rc);
    // The marker is expected even after a refusal; the other fields are checked only when the fill
    // succeeds.
    EXPECT_EQ(q.marker, 'S');
    if (c.rc) continue;
    EXPECT_EQ(q.mode, c.mode);
    EXPECT_EQ(field(q.libname, 8), c.library);
    EXPECT_EQ(name(q.catname), c.catalog);
    EXPECT_EQ(name(q.entname), c.member);
    EXPECT_EQ(field(q.memtype, 8), c.type);
    EXPECT_EQ(q.objname.length, 0);
    expect_no_help(q);
    expect_untouched(q);
  }
  EXPECT_EQ(fill_actedit_parm(&p, 'F', "x", -1), 1);
}

}  // namespace
}  // namespace qor

// The syntax check of a compiled subroutine: one table over texts checked from the editor's
// text (with and without report), the compiler's answers judged, and the member check of mode
// C with its store.
#include "platform/library/fault_hooks.h"
#include "tests/unit/editors/editor_fixture.h"

namespace qor::test {
namespace {

// A compiler that takes every line and answers 0 to the end marker as well.
int takes_everything(CMPSESS*, const char*, int, CMPTEXT*, CMPTEXT*) { return 0; }

// Checks how a subroutine's text is compiled and judged, from single compiler answers up to a
// stored catalog entry. CheckResults keeps a compiler session and a text buffer for one test;
// check refills the buffer, runs cmpeper and leaves the outcome in a return code, a position, and
// a logged or returned message. MemberCheck takes the text from a SOURCE member instead and looks
// at whether the CMPSUB member was written. The last test, on joining name parts, uses neither
// fixture.
struct CheckResults : EditorTest {
  CMPESESS session{};
  XNEBUF* text = nullptr;
  // msg and err point into the arrays of this same object, so a copy of the fixture would still
  // write into the original.
  CMPTEXT msg{kCmpeTextCapacity, 0, msg_chars};
  CMPTEXT err{kCmpeTextCapacity, 0, err_chars};
  char msg_chars[kCmpeTextCapacity];
  char err_chars[kCmpeTextCapacity];
  void SetUp() override {
    EditorTest::SetUp();
    ASSERT_EQ(cmpepi(nullptr, 1, 1, &session, nullptr), 0);
    text = xneinit(0x20ACA1, 1024, 0);
  }
  void TearDown() override {
    xnequit(text);
    EXPECT_EQ(cmpept(&session, nullptr), 0);
    EditorTest::TearDown();
  }
  int check(const std::vector<std::string>& lines, int report, std::int32_t* position) {
    // The buffer is emptied because all cases of a table share it. The message events are cleared
    // last, just before the check, so later counts cover this one call.
    xnerini(text);
    for (const auto& l : lines) EXPECT_EQ(xnewrit(text, l.data(), static_cast<int>(l.size())), 0);
    platform::clear_message_events();
    return cmpeper(nullptr, &session, text, nullptr, report, position, &msg, &err);
  }
  // With report the message is looked for by number among the logged events and expected is
  // ignored; without it, msg must contain expected.
  bool said(int number, int report, const std::string& expected) {
    if (report) return count_message(kCmpeSet, number) > 0;
    return cmpe::text_of(&msg).find(expected) != std::string::npos;
  }
};

TEST_F(CheckResults, OneTableOverTexts) {
  // Each unit is complete by itself, so only their number, 2, makes the check fail.
  const std::vector<std::string> two_units = {"subroutine a(x);", "x = 1;", "endsub;",
                                              "function b(y);", "return(y);", "endsub;"};
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    int report;
    CmpeFeed feed;
    int rc;
    // A text that stops inside a statement packs line and length as line * 256 + length: the third
    // line, "    endsub", has 10 characters, giving 3 * 256 + 10 = 778. Other ends give the plain
    // line number.
    std::int32_t position;  // -99: not checked
    int message;            // 0: none; logged with report, else in the message text
    std::string expected;   // the message text's part that shows its argument
  } cases[] = {
      {"clean", clean_text(), 1, nullptr, 0, 4, 0, ""},
      {"clean without report", clean_text(), 0, nullptr, 0, 4, 0, ""},
      {"last statement without ';'", {"subroutine a(x);", "  x = 1;", "    endsub"}, 1, nullptr,
       1, 3 * 256 + 10, 3161, ""},
      {"the same without report", {"subroutine a(x);", "  x = 1;", "    endsub"}, 0, nullptr, 1,
       778, 3161, text_of(kCmpeSet, 3161)},
      {"ended on a line, with report",
       {"subroutine a(x);", "x = 1;", "endsub;", ";_q_U_i_T_;", "not read"}, 1, nullptr, 1, 4,
       3161, ""},
      {"ended on a line, without report",
       {"subroutine a(x);", "x = 1;", "endsub;", ";_q_U_i_T_;", "not read"}, 0, nullptr, 1, 4,
       3160, text_of(kCmpeSet, 3160, 4)},
      {"the end marker answered 0", clean_text(), 1, &takes_everything, -996, 4, 3011, ""},
      {"the same without report", clean_text(), 0, &takes_everything, -996, 4, 3033,
       text_of(kCmpeSet, 3033)},
      {"two units", two_units, 1, nullptr, -996, -99, 3179, text_of(kCmpeSet, 3179, 2)},
      {"no unit", {"x = 1;", "y = x + 1;"}, 1, nullptr, -996, -99, 3180,
       text_of(kCmpeSet, 3180, 0)},
      {"a syntax error", {"subroutine a(x);", "x = = 1;", "endsub;"}, 1, nullptr, -996, -99, 0,
       ""},
      {"empty", {}, 1, nullptr, -982, -99, 0, ""},
  };
  for (const Case& c : cases) {
    // The session outlives the case, so the feed is set every time; a null one also removes the
    // function an earlier case put in.
    session.feed = c.feed;
    std::int32_t position = -99;
    EXPECT_EQ(check(c.lines, c.report, &position), c.rc) << c.what;
    if (c.position != -99) {
      EXPECT_EQ(position, c.position) << c.what;
    }
    // These two rows run with report on, yet said would then search only the log, so the text is
    // compared here. The expected part carries the unit count, 2 or 0.
    if (c.message == 3179 || c.message == 3180) {  // always in the message text
      EXPECT_NE(cmpe::text_of(&msg).find(c.expected), std::string::npos) << c.what;
    } else if (c.message) {
      EXPECT_TRUE(said(c.message, c.report, c.expected)) << c.what << ": " << cmpe::text_of(&msg);
    }
    // An end marker answered with 0 logs two messages under report; the table has room for 3011
    // only.
    if (c.message == 3011) {
      EXPECT_EQ(count_message(kCmpeSet, 3033), 1) << c.what;
    }
    // The exact place is left open, but it must have been set: the starting value -99 would fail
    // this.
    if (std::string(c.what) == "a syntax error") {
      EXPECT_GT(position, 0);
    }
    // A warning is given once, however the text ended.
    if (c.message == 3161 && c.report) {
      EXPECT_EQ(count_message(kCmpeSet, 3161), 1) << c.what;
    }
  }
}

// The same answer means different things by place. Inside the text, 0 and kCmpIncomplete let the
// check go on and kCmpEnded is an early end, 1; at the end marker kCmpEnded is the good answer,
// kCmpIncomplete gives 1 and 0 is an error. Other positive answers become the position, as 17 and
// 300 do, while -7 on a line gives -1.
TEST_F(CheckResults, AnswersAreJudgedByLineAndAtTheEnd) {
  struct Case {
    bool at_end;
    int answer;
    int rc;
    std::int32_t position;
  } cases[] = {
      {false, 0, 0, 0},         {false, kCmpIncomplete, 0, 0}, {false, kCmpEnded, 1, 0},
      {false, 17, -996, 17},    {false, -7, -996, -1},         {true, kCmpEnded, 0, 5},
      {true, kCmpIncomplete, 1, 5 * 256 + 9}, {true, 0, -996, 5}, {true, 300, -996, 300},
  };
  for (const Case& c : cases) {
    std::int32_t position = 0;
    // The 9 is the last line's length and shows up only for kCmpIncomplete, as 5 * 256 + 9 = 1289.
    int rc = c.at_end ? quit_error(0, c.answer, 5, 9, &position, &msg)
                      : line_error(0, c.answer, 5, &position, &msg);
    EXPECT_EQ(rc, c.rc) << c.at_end << " " << c.answer;
    EXPECT_EQ(position, c.position) << c.at_end << " " << c.answer;
  }
}

struct MemberCheck : EditorTest {
  // Returns the answer of cmpepcl for an entry of SUBS. The catalog is opened for update because a
  // check with save set writes the compiled member through the same handle.
  int check_member(const char* entry, int save) {
    EDITPARM b = block('C', "SUBS", entry);
    XLHANDLE* h = nullptr;
    EXPECT_EQ(xlopen(kLib, "SUBS", -1, kXlUpdate, &h), 0);
    // The link lives on this stack frame and the block only points to it, so the block must not be
    // used after the return.
    EditCatalogLink link{nullptr, h};
    b.catchain = &link;
    CMPESTATE state{};
    cmperst(nullptr, &state);
    EXPECT_EQ(cmpeint(nullptr, &b, nullptr, &state), 0);
    int rc = cmpepcl(nullptr, h, &state, nullptr, 1, save);
    cmperst(nullptr, &state);
    xlclose(h);
    return rc;
  }
};

TEST_F(MemberCheck, StoresTheCompiledSubroutineOrLeavesItAsItWas) {
  put_source("SUBS", "DISC", clean_text());
  EXPECT_EQ(check_member("DISC", 0), 0);
  EXPECT_FALSE(has("SUBS", "DISC", kCmpSubType));  // without the save flag nothing is stored
  EXPECT_EQ(check_member("DISC", 1), 0);
  EXPECT_EQ(stored_of("SUBS", "DISC"), clean_text());

  // A store that fails: -990, and the compiled subroutine stays as it was.
  put_source("SUBS", "DISC", {"subroutine disc(cf, r, t, pv);", "  outargs pv;", "  pv = 1;",
                              "endsub;"});
  // The fault is armed only after put_source, whose own write would otherwise use it up. The new
  // text differs from the stored one, so a replaced member would be noticed.
  platform::library::fail_next(platform::library::Fault::Write);
  EXPECT_EQ(check_member("DISC", 1), kCheckNotStored);
  platform::library::clear_faults();
  EXPECT_EQ(stored_of("SUBS", "DISC"), clean_text());

  // An entry without a readable SOURCE member.
  put_cmpsub("SUBS", "ONLYCMP", clean_text());
  EXPECT_EQ(check_member("ONLYCMP", 1), kCheckUnreadable);
}

TEST_F(MemberCheck, TheCheckByNameStoresOnlyWithTheSaveFlag) {
  put_source("SUBS", "DISC", clean_text());
  FMCOM fm{};
  EDITPARM b = block('E', "SUBS", "DISC");
  // The message line names the checked SOURCE member even though nothing is stored.
  EXPECT_EQ(cmpesyn(&b, &fm, 0), 0);
  EXPECT_FALSE(has("SUBS", "DISC", kCmpSubType));
  EXPECT_EQ(trimmed_line(fm), text_of(kCmpeSet, 3149, 4, "DISC", kSourceType));
  EXPECT_EQ(cmpesyn(&b, &fm, 1), 0);
  EXPECT_EQ(stored_of("SUBS", "DISC"), clean_text());
  put_source("SUBS", "BAD", {"subroutine bad(x);", "x = = 1;", "endsub;"});
  EDITPARM bad = block('E', "SUBS", "BAD");
  // With the save flag set, a text with errors still leaves no CMPSUB member.
  EXPECT_EQ(cmpesyn(&bad, &fm, 1), kCheckErrors);
  EXPECT_FALSE(has("SUBS", "BAD", kCmpSubType));
  EDITPARM none = block('E', "SUBS", "NONE");
  EXPECT_EQ(cmpesyn(&none, &fm, 1), kCheckUnreadable);
}

// Blanks around a part are dropped, and a blank library also loses its dot. The answer is the
// length: 4 + 4 + 4 + 6 characters and three dots make 21, which fits a size of 21 exactly, while
// 20 gives -1.
TEST(FullNames, JoinTheTrimmedPartsThatAreGiven) {
  struct Case {
    const char* library;
    const char* catalog;
    const char* entry;
    const char* type;
    int size;
    int rc;
    const char* full;
  } cases[] = {
      {"WORK    ", " SUBS ", "DISC", "CMPSUB  ", 84, 21, "WORK.SUBS.DISC.CMPSUB"},
      {"        ", "SUBS", "DISC", "SOURCE  ", 84, 16, "SUBS.DISC.SOURCE"},
      {"WORK    ", "SUBS", "DISC", "CMPSUB  ", 20, -1, ""},
      {"WORK    ", "SUBS", "DISC", "CMPSUB  ", 21, 21, "WORK.SUBS.DISC.CMPSUB"},
  };
  for (const Case& c : cases) {
    char out[100];
    std::memset(out, 'x', sizeof out);
    int rc = znamcre(c.library, c.catalog, static_cast<int>(std::strlen(c.catalog)), c.entry,
                     static_cast<int>(std::strlen(c.entry)), c.type, c.size, out);
    EXPECT_EQ(rc, c.rc) << c.full;
    // The answer serves as the string's length, so -1 must not reach the constructor.
    if (rc > 0) {
      EXPECT_EQ(std::string(out, rc), c.full);
    }
  }
}

}  // namespace
}  // namespace qor::test

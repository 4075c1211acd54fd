// Text-editor buffers and their command set, SOURCE members read and written line by line,
// the catalog services of the editors and the print files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/module.h"
#include "host/options.h"
#include "host/screen.h"
#include "platform/kernel/log_sink.h"
#include "platform/library/fault_hooks.h"
#include "platform/library/librefs.h"
#include "platform/screen/screen.h"

namespace qor {
namespace {

// Checks text buffers, the SOURCE members they are saved to and the print files made from both, by
// comparing what comes back with what went in. Buffers are filled with xnewrit, edited with
// xnepcmd and read back whole by lines_of, which moves the cursor from the top to the end. The
// SourceMembers fixture gives each of its tests a directory of its own under the library name SLIB
// and a cleared message log. Cursor, modified flag, print pages and log carry over from step to
// step, so the order of the calls inside a test matters.
std::vector<std::string> lines_of(XNEBUF* b) {
  std::vector<std::string> out;
  xneseek(b, kXneTop);
  char line[2048];
  int len = 0;
  while (xneread(b, line, sizeof line, &len) == 0) out.emplace_back(line, len);
  return out;
}

// The capacity is the longest line the buffer takes. With 20, the 27 characters of the long R
// command are refused, and so is the long C replacement, which would make "alpha one" 24
// characters.
XNEBUF* small_buffer(int capacity = 20) {
  XNEBUF* b = xneinit(0x20ACA1, capacity, 0);
  for (const char* l : {"alpha one", "beta two", "gamma one"}) {
    xneseek(b, kXneEnd);
    EXPECT_NE(xnewrit(b, l, static_cast<int>(std::strlen(l))), -1);
  }
  // Filling the buffer marks it modified; the reset leaves any later mark to the command under
  // test.
  xnemodf(b, kXneReset);
  return b;
}

TEST(TextBuffer, EditorCommandsOnASmallText) {
  using V = std::vector<std::string>;
  struct Case {
    const char* command;
    int rc;
    V lines;
    bool modified;
    const char* says = nullptr;  // a text the message line holds
  } cases[] = {
      {"I 0 first", 0, {"first", "alpha one", "beta two", "gamma one"}, true},
      {"I 3 last one", 0, {"alpha one", "beta two", "gamma one", "last one"}, true},
      {"i 1", 0, {"alpha one", "", "beta two", "gamma one"}, true},
      {"R 2 BETA", 0, {"alpha one", "BETA", "gamma one"}, true},
      {"D 2", 0, {"alpha one", "gamma one"}, true, "1 line deleted."},
      {"D 1 2", 0, {"gamma one"}, true, "2 lines deleted."},
      {"C /one/1/", 0, {"alpha 1", "beta two", "gamma one"}, true},
      {"C /one/1/ ALL", 0, {"alpha 1", "beta two", "gamma 1"}, true},
      {"C /one/a much longer text/ all", 1, {"alpha one", "beta two", "gamma one"}, false},
      {"C /zzz/y/", 1, {"alpha one", "beta two", "gamma one"}, false},
      {"F gamma", 0, {"alpha one", "beta two", "gamma one"}, false},
      {"F nowhere", 1, {"alpha one", "beta two", "gamma one"}, false},
      {"TOP", 0, {"alpha one", "beta two", "gamma one"}, false},
      {"BOT", 0, {"alpha one", "beta two", "gamma one"}, false},
      {"I 4 beyond", 1, {"alpha one", "beta two", "gamma one"}, false},
      {"R 0 x", 1, {"alpha one", "beta two", "gamma one"}, false},
      {"D 3 2", 1, {"alpha one", "beta two", "gamma one"}, false},
      {"R 1 a line that is far too long", 1, {"alpha one", "beta two", "gamma one"}, false},
      {"C one", 1, {"alpha one", "beta two", "gamma one"}, false},
      {"SORT", 1, {"alpha one", "beta two", "gamma one"}, false},
  };
  for (const Case& c : cases) {
    // Every case gets a fresh buffer, so no row depends on the one before it.
    XNEBUF* b = small_buffer();
    FMCOM fm{};
    EXPECT_EQ(xnepcmd(b, &fm, c.command), c.rc) << c.command;
    EXPECT_EQ(lines_of(b), c.lines) << c.command;
    EXPECT_EQ(xnemodf(b, kXneQuery), c.modified ? 1 : 0) << c.command;
    if (c.rc != 0) {
      // A refusal must leave its reason on the message line.
      EXPECT_NE(fm.message[0], 0) << c.command;
    }
    if (c.says) {
      EXPECT_NE(std::string(fm.message).find(c.says), std::string::npos) << fm.message;
    }
    xnequit(b);
  }
}

TEST(TextBuffer, BrowseModeRefusesChangesButFinds) {
  XNEBUF* b = small_buffer();
  // Browse mode holds back just the commands that would change text: each gives 1 and says why,
  // while F still works and the flag stays clear.
  xnebrws(b, 1);
  FMCOM fm{};
  for (const char* cmd : {"I 0 x", "R 1 x", "D 1", "C /a/b/"}) {
    EXPECT_EQ(xnepcmd(b, &fm, cmd), 1) << cmd;
    EXPECT_NE(std::string(fm.message).find("browsing"), std::string::npos) << cmd;
  }
  EXPECT_EQ(xnepcmd(b, &fm, "F beta"), 0);
  EXPECT_EQ(lines_of(b).size(), 3u);
  EXPECT_EQ(xnemodf(b, kXneQuery), 0);
  xnequit(b);
}

TEST(TextBuffer, ModifiedFlagStates) {
  XNEBUF* b = xneinit(0, 10, 0);
  struct Step {
    int op;
    int result;
  } steps[] = {{kXneQuery, 0}, {kXneSet, 1}, {kXneQuery, 1}, {kXneReset, 0}, {kXneQuery, 0}};
  // The call returns the state after the operation, so setting gives 1 and resetting gives 0, and
  // a query leaves the flag as it was.
  for (const Step& s : steps) EXPECT_EQ(xnemodf(b, s.op), s.result) << s.op;
  // A write sets the flag without any call to xnemodf.
  EXPECT_NE(xnewrit(b, "x", 1), -1);
  EXPECT_EQ(xnemodf(b, kXneQuery), 1);
  xnequit(b);
}

TEST(TextBuffer, ReadCursorTopEndAndInsertion) {
  XNEBUF* b = small_buffer();
  xneseek(b, 2);
  EXPECT_NE(xnewrit(b, "between", 7), -1);
  EXPECT_EQ(lines_of(b),
            (std::vector<std::string>{"alpha one", "between", "beta two", "gamma one"}));
  xneseek(b, kXneEnd);
  char line[8];
  int len = -1;
  // Past the last line a read gives kHostEnd, the status that ends the loop in lines_of.
  EXPECT_EQ(xneread(b, line, sizeof line, &len), kHostEnd);
  EXPECT_EQ(xnelnbk(b), 4);
  // xnerini empties the buffer but keeps it usable, so the count falls from 4 to 0.
  EXPECT_EQ(xnerini(b), 0);
  EXPECT_EQ(xnelnbk(b), 0);
  xnequit(b);
}

struct SourceMembers : ::testing::Test {
  std::filesystem::path dir;
  void SetUp() override {
    // Process id and test name together keep parallel runs and the tests of one run apart.
    dir = std::filesystem::temp_directory_path() /
          ("qor_screen_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that broke off may have left files under the same name, and old members would change
    // the results.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    ASSERT_EQ(platform::assign_libref("SLIB", dir.string()), 0);
    platform::clear_message_events();
  }
  void TearDown() override {
    // The library name is released before the directory behind it is deleted.
    platform::clear_libref("SLIB");
    std::filesystem::remove_all(dir);
  }
};

TEST_F(SourceMembers, LinesOfZeroTwoHundredAndThousandCharactersRoundTrip) {
  // The lengths are 0, 199 + 1 = 200 and 1020 + 4 = 1024. Three of the lines end in blanks, which
  // must come back as written, not trimmed.
  const std::vector<std::string> lines = {"", std::string(199, 'a') + " ",
                                          std::string(1020, 'b') + "    ", "trailing   ", "ünï"};
  // A capacity of 1024 just holds the longest line.
  XNEBUF* out = xneinit(0x20ACA1, 1024, 0);
  for (const std::string& l : lines)
    EXPECT_NE(xnewrit(out, l.data(), static_cast<int>(l.size())), -1);
  ASSERT_EQ(xnesave(out, "SLIB", "PROGS", "P1", "SOURCE", "first program"), 0);
  xnequit(out);

  XNEBUF* in = xneinit(0x20ACA1, 1024, 0);
  char description[257];
  ASSERT_EQ(xnecopy(in, "SLIB", "PROGS", "P1", "SOURCE", description), 0);
  EXPECT_EQ(lines_of(in), lines);
  EXPECT_STREQ(description, "first program");
  xnequit(in);

  // The same member is read a second time without a buffer, to show that the lines are whole in
  // the catalog itself.
  XLHANDLE* h = nullptr;
  ASSERT_EQ(xlopen("SLIB", "PROGS", -1, kXlInput, &h), 0);
  XLMEMBER* m = nullptr;
  ASSERT_EQ(xlmopen(h, "P1", -1, "SOURCE", kXlInput, nullptr, &m), 0);
  long longest = 0;
  EXPECT_EQ(xlminfo(m, kXlmRecordLength, &longest, nullptr, 0), 0);
  // The blanks at the end count towards the record length: 1020 + 4 = 1024.
  EXPECT_EQ(longest, 1024);
  std::vector<std::string> read;
  char buf[2048];
  int len = 0;
  while (xlmgetl(m, buf, sizeof buf, &len) == 0) read.emplace_back(buf, len);
  EXPECT_EQ(read, lines);
  (void)xlmclos(m, 0);
  xlclose(h);
}

TEST_F(SourceMembers, ALineLongerThanTheCapacityIsRefusedWhole) {
  XNEBUF* out = xneinit(0, 1024, 0);
  std::string longer(300, 'z');
  EXPECT_NE(xnewrit(out, "short", 5), -1);
  EXPECT_NE(xnewrit(out, longer.data(), 300), -1);
  ASSERT_EQ(xnesave(out, "SLIB", "PROGS", "WIDE", "SOURCE", nullptr), 0);
  xnequit(out);
  // The member holds a line of 300 characters, which a capacity of 200 cannot take.
  XNEBUF* narrow = xneinit(0, 200, 0);
  EXPECT_NE(xnewrit(narrow, "kept", 4), -1);
  xnemodf(narrow, kXneReset);
  // The first line, "short", would fit, but nothing is copied once one line is too long; the old
  // text and the clear flag both stay.
  EXPECT_NE(xnecopy(narrow, "SLIB", "PROGS", "WIDE", "SOURCE", nullptr), 0);
  EXPECT_EQ(lines_of(narrow), std::vector<std::string>{"kept"});
  EXPECT_EQ(xnemodf(narrow, kXneQuery), 0);
  std::string file = (dir / "wide.txt").string();
  std::ofstream(file) << "ok\n" << longer << "\n";
  // Reading a plain file follows the same rule: "ok" is not added either.
  EXPECT_NE(xnerwio(narrow, file.c_str()), 0);
  EXPECT_EQ(lines_of(narrow), std::vector<std::string>{"kept"});
  int refused = 0;
  // Each of the two refusals logs one message, 139 or 140, with the length of the line, 300, as
  // its second argument.
  for (const auto& e : platform::message_events())
    refused += e.set == 231 && (e.number == 139 || e.number == 140) && e.args[1] == "300";
  EXPECT_EQ(refused, 2);
  std::ofstream(file) << "one\r\ntwo\n";
  // The carriage return of a CR LF ending is not part of the line, and the new lines are added
  // after the text already there.
  EXPECT_EQ(xnerwio(narrow, file.c_str()), 0);
  EXPECT_EQ(lines_of(narrow), (std::vector<std::string>{"kept", "one", "two"}));
  xnequit(narrow);
}

TEST_F(SourceMembers, RenameAndReadOnlyFallBack) {
  XLHANDLE* h = nullptr;
  FMCOM fm{};
  ASSERT_EQ(afzopen("SLIB", "PROGS", -1, kXlUpdate, &fm, &h), 0);
  EXPECT_EQ(fm.flags & kFmReadOnly, 0u);
  XLMEMBER* m = nullptr;
  ASSERT_EQ(xlmopen(h, "OLD", -1, "SOURCE", kXlOutput, nullptr, &m), 0);
  EXPECT_EQ(xlmputl(m, "x = 1;", 6, 146), 0);
  // A line may not contain a line break, since it would come back as two.
  EXPECT_EQ(xlmputl(m, "a\nb", 3, 0), kHostBadName);
  ASSERT_EQ(xlmclos(m, 0), 0);
  // An empty member is enough to occupy the name for the rename below.
  ASSERT_EQ(xlmopen(h, "TAKEN", -1, "SOURCE", kXlOutput, nullptr, &m), 0);
  ASSERT_EQ(xlmclos(m, 0), 0);
  // A rename never replaces an existing member, and OLD is left in place, as the successful rename
  // two lines on needs.
  EXPECT_EQ(xlmrenm(h, "OLD", -1, "SOURCE", "TAKEN", -1), kHostExists);
  EXPECT_EQ(xlmrenm(h, "NONE", -1, "SOURCE", "OTHER", -1), kHostNotFound);
  EXPECT_EQ(xlmrenm(h, "OLD", -1, "SOURCE", "NEWNAME", -1), 0);
  EXPECT_EQ(xlmfind(h, "OLD", -1, "SOURCE"), kHostNotFound);
  EXPECT_EQ(xlmfind(h, "NEWNAME", -1, "SOURCE"), 0);
  xlclose(h);
  // An open for update that the host refuses falls back to reading and says so.
  platform::library::fail_next(platform::library::Fault::Open);
  FMCOM ro{};
  ASSERT_EQ(afzopen("SLIB", "PROGS", -1, kXlUpdate, &ro, &h), 0);
  EXPECT_NE(ro.flags & kFmReadOnly, 0u);
  EXPECT_EQ(xlmfind(h, "NEWNAME", -1, "SOURCE"), 0);
  // A catalog opened by the fallback still finds members but refuses to delete them.
  EXPECT_NE(xlmdel(h, "NEWNAME", -1, "SOURCE"), 0);
  xlclose(h);
  // Two failures use up both the open for update and the second try for reading, so the call fails
  // and leaves h null.
  platform::library::fail_next(platform::library::Fault::Open, 2);
  EXPECT_NE(afzopen("SLIB", "PROGS", -1, kXlUpdate, &ro, &h), 0);
  EXPECT_EQ(h, nullptr);
  // Injected faults live outside the test and must not reach the next one.
  platform::library::clear_faults();
}

TEST_F(SourceMembers, PrintFileGoldenText) {
  ASSERT_EQ(xoptist("LINESIZE", 64), 0);
  ASSERT_EQ(xoptist("PAGESIZE", 15), 0);  // 13 lines a page under the header and blank line
  std::vector<std::string> lines;
  // Fifteen lines at 13 a page fill one page and put two lines on a second.
  for (int i = 1; i <= 15; ++i) lines.push_back("  line " + std::to_string(i) + ";");
  XNEBUF* text = xneinit(0, 80, 0);
  for (const std::string& l : lines)
    EXPECT_NE(xnewrit(text, l.data(), static_cast<int>(l.size())), -1);
  xnesave(text, "SLIB", "PROGS", "P2", "SOURCE", nullptr);
  std::string path = (dir / "print.txt").string();
  XLHANDLE* h = nullptr;
  ASSERT_EQ(xlopen("SLIB", "PROGS", -1, kXlInput, &h), 0);

  FYPFILE* f = fypopen(h, path.c_str(), 'O');
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(fypinfo(f), 0);
  // fypputi and fyppute bracket one output; fypskip works on what was printed since the opening
  // call.
  fypputi(f);
  EXPECT_EQ(abptobj(f, h, "P2", "SOURCE  ", nullptr, 4), kPrintDone);
  fyppute(f);
  fypputi(f);
  EXPECT_EQ(abptobj(f, h, "NOSUCH", "SOURCE", nullptr, 4), kPrintNoEntry);
  EXPECT_EQ(abptobj(f, h, "P2", "FORMULA", nullptr, 4), kPrintBadType);
  fypskip(f, -1);  // a failed print drops nothing already printed
  // The text comes from the buffer, so no member MINE has to exist, and the empty type is printed
  // as SOURCE in the title.
  EXPECT_EQ(abptobj(f, h, "MINE", "", text, 0), kPrintDone);
  fypskip(f, -1);  // this output's pages are dropped, numbers too
  fyppute(f);
  fypputi(f);
  EXPECT_EQ(abptobj(f, h, "MINE", "", text, 0), kPrintDone);
  fyppute(f);
  EXPECT_EQ(fypfree(f), 0);
  EXPECT_EQ(fypclos(f), 0);
  xlclose(h);
  xnequit(text);

  // Binary mode keeps form feeds and line ends exactly as they were written.
  std::ifstream in(path, std::ios::binary);
  std::stringstream got;
  got << in.rdbuf();
  auto page = [&](const std::string& title, int number, int from, int to) {
    // The page number ends at column 64. "Page " and one digit take 6 columns, so the nine
    // characters of P2.SOURCE are followed by 64 - 9 - 6 = 49 blanks; the sum holds for page
    // numbers below 10.
    std::string p =
        title + std::string(64 - title.size() - 6, ' ') + "Page " + std::to_string(number) + "\n\n";
    for (int i = from; i <= to; ++i) p += "  line " + std::to_string(i) + ";\n";
    return p;
  };
  // The dropped printing of MINE had used pages 3 and 4, and the second printing gets the same
  // numbers. A form feed stands between pages, with none after the last.
  const std::string golden = page("P2.SOURCE", 1, 1, 13) + "\f" + page("P2.SOURCE", 2, 14, 15) +
                             "\f" + page("MINE.SOURCE", 3, 1, 13) + "\f" +
                             page("MINE.SOURCE", 4, 14, 15);
  // The first lines are also written out in full, so the layout is checked without relying on the
  // page helper.
  const std::string first_page_head =
      "P2.SOURCE                                                 Page 1\n"
      "\n"
      "  line 1;\n";
  EXPECT_EQ(got.str().substr(0, first_page_head.size()), first_page_head);
  EXPECT_EQ(got.str(), golden);
  // The options outlast the test, so it leaves a wide line and a long page for those that follow.
  EXPECT_EQ(xoptist("LINESIZE", 132), 0);
  EXPECT_EQ(xoptist("PAGESIZE", 60), 0);
}

}  // namespace
}  // namespace qor

namespace qor {
namespace {

TEST(PrintAppendage, QorbldIsBuiltIn) {
  ASSERT_EQ(wiinstl(0x3006C, "QORBLD  ", 1), 0u);
  auto** table = static_cast<void**>(hivector(0x6C));
  ASSERT_NE(table, nullptr);
  // The functions start after the first three slots, so numbers 1 and 2 sit at indexes 4 and 5.
  EXPECT_EQ(table[3 + 1], reinterpret_cast<void*>(&abptobj));
  EXPECT_EQ(table[3 + 2], reinterpret_cast<void*>(&abprtop));
}

TEST_F(SourceMembers, CatalogEntryCommandsShowThroughTheScreen) {
  std::vector<platform::screen::ScriptFault> faults;
  platform::screen::install(std::make_unique<platform::screen::ScriptedScreen>(
      platform::screen::parse_script("code 6014 p1\ncode 6014\ncode 6014 nosuch\n", &faults)));
  XNEBUF* text = xneinit(0, 80, 0);
  EXPECT_NE(xnewrit(text, "x = 1;", 6), -1);
  ASSERT_EQ(xnesave(text, "SLIB", "PROGS", "P1", "SOURCE", "one"), 0);
  xnequit(text);
  FMCOM fm{};
  char message[kFmMessageLength + 1];
  struct Case {
    int code;
    int rc;
    // The log is not cleared between cases, so this is a running total: the directory makes it 1,
    // showing P1 makes it 2, and the two refusals leave it there.
    int shown;        // 231/111 notes after the command
    int set, number;  // the message line's message (0: blank)
  } cases[] = {
      {6037, 0, 1, 0, 0}, {6014, 0, 2, 0, 0}, {6014, 1, 2, 150, 88}, {6014, 1, 2, 146, 324}};
  for (const Case& c : cases) {
    // Just the browse rows take a line from the script, whose operand names the entry; the
    // directory code is passed straight in.
    if (c.code == kCmdBrowse) fmio(&fm, 2);
    EXPECT_EQ(fmabedt("SLIB", "PROGS", c.code, nullptr, &fm, message), c.rc) << c.code;
    int shown = 0;
    for (const auto& e : platform::message_events()) shown += e.set == 231 && e.number == 111;
    EXPECT_EQ(shown, c.shown);
    char want[kFmMessageLength + 1] = "";
    // The script says nosuch in lower case, but the message must show the name in upper case, with
    // SOURCE as the type when none is given.
    if (c.set)
      platform::screen::format_message(want, sizeof want, c.set, c.number, "NOSUCH", "SOURCE");
    EXPECT_STREQ(message, want) << c.code;
  }
  // A catalog that does not exist is refused with 1 and a message, not shown as an empty
  // directory.
  EXPECT_EQ(fmabedt("SLIB", "NOCAT", kCmdDir, nullptr, &fm, message), 1);
  EXPECT_NE(message[0], 0);
  platform::screen::install(nullptr);
}

}  // namespace
}  // namespace qor

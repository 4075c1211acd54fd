// The action list GENTRANS: the lines between the text and STMTTEXT (item names, cut lines,
// blanks), the header and trailer lines, and a RISK24 member written and read back in another
// process.
#include <cstdlib>
#include <filesystem>

#include "compiler/method_session.h"
#include "records/rskcmp.h"
#include "tests/unit/editors/action_fixture.h"
#include "tests/unit/engine/engine_context.h"

namespace qor::test {
namespace {

// Text is turned into list items and back, first with ed2list and list2ed alone, then with
// write_list and read_list, which add the header and trailer and carry name, description and kind.
// Header and trailer are also fed to the engine's compiler, which must accept them as statements.
// The last part stores the list as a member: one test writes it and starts this executable again,
// and the child reads it and leaves a file behind as proof that its checks ran.
std::vector<std::string> numbered(int n) {
  std::vector<std::string> out;
  for (int i = 1; i <= n; ++i) out.push_back("x" + std::to_string(i) + " = " + std::to_string(i) + ";");
  return out;
}

using ActionLines = ActionTest;

TEST_F(ActionLines, LinesBecomeItemsNamedByRightAlignedNumbers) {
  struct Case {
    std::vector<std::string> text;
    std::vector<std::string> names;
    std::vector<std::string> items;
  } cases[] = {
      {numbered(9), {"1", "2", "3", "4", "5", "6", "7", "8", "9"}, numbered(9)},
      {numbered(10), {" 1", " 2", " 3", " 4", " 5", " 6", " 7", " 8", " 9", "10"}, numbered(10)},
      {{"a = 1;  ", "", "   ", "  b = 2;"}, {"1", "2", "3", "4"}, {"a = 1;", "", "", "  b = 2;"}},
      {{}, {}, {}},
  };
  for (const Case& c : cases) {
    fill(c.text);
    SLIST* st = nullptr;
    ASSERT_NE(slnewl(state.pool, 0, &st), 0);
    int expected = 0;
    // Each stored line counts its length plus one, after trailing blanks are cut. The third case
    // gives 7 + 1 + 1 + 9 = 18.
    for (const auto& l : c.items) expected += static_cast<int>(l.size()) + 1;
    EXPECT_EQ(ed2list(&fm, text, st), expected);
    // The width of the names follows the number of lines: nine lines need one digit, while ten
    // give " 1" to "10".
    EXPECT_EQ(item_names(st), c.names);
    EXPECT_EQ(item_texts(st), c.items);
    // Back into an empty text between a header and a trailer: the same lines.
    EXPECT_EQ(slinsc(st, "head", 4, "", 0, 1), 0);
    // list2ed leaves out the first and the last item whatever they hold, so without these two it
    // would lose real lines.
    EXPECT_EQ(slinsc(st, "tail", 4, "", 0, kSlAppend), 0);
    xnerini(text);
    EXPECT_EQ(list2ed(st, text), static_cast<int>(c.items.size()));
    EXPECT_EQ(lines(), c.items);
    sldel(st, 0);
  }
}

TEST_F(ActionLines, LongLinesAreCutWithOneMessageEachAndOneInTheLine) {
  std::string long1(250, 'a'), long2(230, 'b');
  fill({"x = 1;", long1, "y = 2;", long2});
  SLIST* st = nullptr;
  ASSERT_NE(slnewl(state.pool, 0, &st), 0);
  // The short lines count 6 + 1 each and the cut ones 200 + 1 each, so the total is measured after
  // cutting.
  EXPECT_EQ(ed2list(&fm, text, st), 7 + 201 + 7 + 201);
  EXPECT_EQ(item_texts(st)[1], std::string(200, 'a'));
  EXPECT_EQ(item_texts(st)[3], std::string(200, 'b'));
  EXPECT_EQ(count_message(598, 7912), 2);
  EXPECT_EQ(count_message(598, 7915), 1);
  EXPECT_EQ(trimmed_line(fm), text_of(598, 7915));
  std::vector<std::string> before;
  for (const auto& e : platform::message_events())
    if (e.set == 598 && e.number == 7912) before.push_back(e.args.at(0));
  EXPECT_EQ(before, (std::vector<std::string>{"1", "3"}));
}

TEST_F(ActionLines, ShortStatementTextsReadAsEmptyAndOtherItemsAreSkipped) {
  SLIST* st = nullptr;
  ASSERT_NE(slnewl(state.pool, 0, &st), 0);
  // Two items are just a header and a trailer, so the text between them is empty.
  EXPECT_EQ(slinsc(st, "method a;", 9, "", 0, kSlAppend), 0);
  EXPECT_EQ(slinsc(st, "endmethod;", 10, "", 0, kSlAppend), 0);
  EXPECT_EQ(list2ed(st, text), 0);
  EXPECT_TRUE(lines().empty());
  EXPECT_EQ(slinsc(st, "x = 1;  ", 8, "1", 1, 2), 0);
  // A numeric item among the lines is passed over and not counted: four items now give one line,
  // whose trailing blanks are cut on this way back too.
  EXPECT_EQ(slinsd(st, 5, "2", 1, 3), 0);
  EXPECT_EQ(list2ed(st, text), 1);
  EXPECT_EQ(lines(), std::vector<std::string>{"x = 1;"});
}

// The first letter decides, in either case, so "price" and "Post" both give PRICE; an unknown
// letter or an empty kind gives NONE.
TEST_F(ActionLines, KindWordsOfTheHeader) {
  struct Case {
    const char* kind;
    const char* word;
  } cases[] = {{"I", "INPUT"}, {"price", "PRICE"}, {"T", "TRANS"},  {"j", "PROJECT"},
               {"X", "NONE"},  {"", "NONE"},       {"Post", "PRICE"}};
  for (const Case& c : cases)
    EXPECT_STREQ(acte::kind_word(c.kind, static_cast<int>(std::strlen(c.kind))), c.word) << c.kind;
}

// The header is a METHOD statement of the method grammar for every kind word, with the
// description's quotes doubled, and the trailer ends the method.
TEST_F(ActionLines, HeaderAndTrailerAreMethodStatements) {
  struct Case {
    const char* kind;
    char letter;
  } cases[] = {{"I", 'I'}, {"Price", 'P'}, {"T", 'T'}, {"J", 'J'}, {"X", 'N'}};
  set_name("Discount");
  set_desc("the \"quoted\" rate");
  EXPECT_EQ(acte::trailer_line(), "endmethod;");
  for (const Case& c : cases) {
    set_kind(c.kind);
    std::string header = acte::header_line(&state);
    // A length of 1 passes just the first letter of the kind, which is enough to choose the word.
    EXPECT_EQ(header, std::string("method Discount desc=\"the \"\"quoted\"\" rate\" kind=") +
                          acte::kind_word(c.kind, 1) + ";");
    // Each kind gets a fresh context, so the method Discount of one case is not there in the next.
    testing::EngineContext ctx;
    ASSERT_EQ(rskicmp(0, 0, ctx.con, 1), 0);
    RSKCMP* block = ctx.con->compiler;
    ASSERT_EQ(rskpush(block, header.c_str(), 0, kCaptureMessages), 0)
        << header << std::string(block->messages.text, block->messages.length);
    ASSERT_NE(block->methods->current, nullptr);
    EXPECT_EQ(block->methods->current->kind, c.letter) << header;
    // The compiler undoes the doubling, so the description comes back with single quotes around
    // the word.
    EXPECT_STREQ(block->methods->current->description, "the \"quoted\" rate");
    EXPECT_EQ(rskpush(block, "x = 1;", 0, kCaptureNone), 0);
    // The trailer ends a method of a kind; a method of kind NONE is refused at its end.
    bool none = c.letter == kKindNone;
    // Two truth values are compared: the push must succeed for every kind but NONE and must fail
    // for NONE. The method is closed either way, as the next check shows.
    EXPECT_EQ(rskpush(block, acte::trailer_line().c_str(), 0, kCaptureNone) == 0, !none);
    EXPECT_EQ(block->methods->current, nullptr) << "the trailer ends the method";
    EXPECT_EQ(count_message(672, 1005), none ? 1 : 0);
    platform::clear_message_events();
  }
  // A description longer than a method's carries its first 40 characters.
  set_desc(std::string(60, 'd'));
  set_kind("P");
  testing::EngineContext ctx;
  ASSERT_EQ(rskicmp(0, 0, ctx.con, 1), 0);
  std::string header = acte::header_line(&state);
  // The search text includes the closing quote and a blank, so a header that kept 41 characters
  // would not match.
  EXPECT_NE(header.find("desc=\"" + std::string(40, 'd') + "\" "), std::string::npos) << header;
  EXPECT_EQ(rskpush(ctx.con->compiler, header.c_str(), 0, kCaptureNone), 0) << header;
}

TEST_F(ActionLines, WriteListBuildsTheListAndReadListTakesItBack) {
  set_name("Fwd");
  set_desc("forward");
  set_kind("P");
  fill(numbered(3));
  // Three lines plus header and trailer make five; read_list below returns 3, because it counts
  // only the text's lines.
  EXPECT_EQ(write_list(&fm, &state, text), 5);
  EXPECT_EQ(item_names(state.stmttext), (std::vector<std::string>{"", "1", "2", "3", ""}));
  std::string header = acte::header_line(&state), trailer = acte::trailer_line();
  double buflen = 0;
  EXPECT_EQ(slgnd(state.codeseg, "BUFLEN", -1, &buflen, 0), 0);
  // Every item counts its length plus one, header and trailer included; "x1 = 1;" is seven
  // characters and so adds 8.
  EXPECT_EQ(buflen, header.size() + 1 + 8 + 8 + 8 + trailer.size() + 1);
  char v[64] = {};
  int n = 0;
  EXPECT_EQ(slgnc(state.actlist, "VERSION", -1, v, sizeof v, &n), 0);
  EXPECT_EQ(std::string(v, n), "V9      ");
  // Read into a fresh state: name, description and kind, the lines, and the share list.
  ACTESTATE other{};
  ASSERT_EQ(acteint(&fm, &parm, &other), 0);
  // The list is copied into the other state's pool, so each state ends with lists of its own.
  ASSERT_NE(slcopy(other.pool, state.actlist, slid(other.actlist)), 0);
  XNEBUF* t2 = xneinit(0x0020ACA1, 1024, 0);
  EXPECT_EQ(read_list(&fm, &other, t2), 3);
  EXPECT_EQ(std::string(other.actname.text, other.actname.length), "Fwd");
  EXPECT_EQ(std::string(other.actdesc.text, other.actdesc.length), "forward");
  EXPECT_EQ(std::string(other.kind.text, other.kind.length), "P");
  EXPECT_EQ(other.buflen, buflen);
  EXPECT_EQ(slgnc(other.share, "KIND", -1, v, sizeof v, &n), 0);
  EXPECT_EQ(std::string(v, n), "P");
  xnequit(t2);
  actetrm(&other);
}

TEST_F(ActionLines, ReadListDefaultsKindAndName) {
  struct Case {
    const char* kind;  // null: no KIND item
    const char* expected;
  } cases[] = {{nullptr, "I"}, {"  ", "T"}, {"price", "price"}};
  // A missing KIND gives I, a blank one gives T, and any other text is kept as it stands, here
  // "price" and not P.
  for (const Case& c : cases) {
    ACTESTATE s{};
    ASSERT_EQ(acteint(&fm, &parm, &s), 0);
    // Three names are held, yet the default is Method3: the number is the first free one, not the
    // count of names plus one.
    for (const char* m : {"Method1", "Method2", "other"})
      EXPECT_EQ(slinsc(s.namelist, m, -1, "", 0, kSlAppend), 0);
    if (c.kind) {
      EXPECT_EQ(slinsc(s.actlist, c.kind, -1, "KIND", -1, kSlAppend), 0);
    }
    EXPECT_EQ(read_list(&fm, &s, text), 0);
    EXPECT_EQ(std::string(s.kind.text, s.kind.length), c.expected);
    EXPECT_EQ(std::string(s.actname.text, s.actname.length), "Method3");
    actetrm(&s);
  }
}

// Every default name held: the next number is free, so a new action never takes the name of
// an existing method.
TEST_F(ActionLines, DefaultNameIsNeverAnExistingMethod) {
  for (const char* m : {"Method1", "Method2"})
    EXPECT_EQ(slinsc(state.namelist, m, -1, "", 0, kSlAppend), 0);
  EXPECT_EQ(read_list(&fm, &state, text), 0);
  EXPECT_EQ(std::string(state.actname.text, state.actname.length), "Method3");
}

// The parent sets this variable to its directory for the child. In an ordinary run it is not set,
// and the child test skips itself.
const char* kChildDir = "QOR_ACTION_MEMBER_DIR";
const std::vector<std::string> kTwelve = [] {
  std::vector<std::string> v = numbered(12);
  v[4] = "";
  v[6] = "  if x1 > 0 then y = 2;";
  return v;
}();

TEST_F(ActionLines, MemberRoundTripInAnotherProcess) {
  set_name("Twelve");
  set_desc("twelve lines");
  set_kind("T");
  fill(kTwelve);
  ASSERT_EQ(write_list(&fm, &state, text), 14);
  XLHANDLE* h = nullptr;
  ASSERT_EQ(xlopen(kLib, "ACTS", -1, kXlUpdate, &h), 0);
  EditName entry = name("TWELVE");
  EXPECT_EQ(actewr(&fm, h, &entry, state.actlist, ""), 0);
  EXPECT_EQ(count_message(598, 7988), 1);
  // The catalog is closed before the child starts, because the child opens it through a handle of
  // its own.
  xlclose(h);
  // The link is resolved here, since inside the command /proc/self would mean the process that
  // reads it there and not this test.
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string cmd = std::string(kChildDir) + "=" + dir.string() + " " + self +
                    " --gtest_filter=ActionMemberChild.ReadsTheMember"
                    " > " + (dir / "child.txt").string() + " 2>&1";
  int rc = std::system(cmd.c_str());
  EXPECT_EQ(rc, 0) << cmd;
  if (rc != 0) {
    std::ifstream in(dir / "child.txt");
    std::cerr << in.rdbuf();
  }
  // An exit code of 0 is not enough: a child that skipped itself, or a filter that matched no
  // test, also ends with 0. The file exists only if the child got through its checks.
  EXPECT_TRUE(std::filesystem::exists(dir / "child.ok")) << "the child ran and checked";
}

// Run by the test above in a process of its own: the member read with acterd and read_list.
TEST(ActionMemberChild, ReadsTheMember) {
  const char* where = std::getenv(kChildDir);
  if (!where) GTEST_SKIP() << "run by MemberRoundTripInAnotherProcess";
  // The child assigns the parent's directory to the library, so it reads the member the parent has
  // just written.
  ASSERT_EQ(platform::assign_libref(EditorTest::kLib, where), 0);
  use_script("");
  FMCOM fm{};
  EDITPARM parm{};
  parm.mode = kActeEdit;
  ACTESTATE state{};
  ASSERT_EQ(acteint(&fm, &parm, &state), 0);
  XLHANDLE* h = nullptr;
  ASSERT_EQ(xlopen(EditorTest::kLib, "ACTS", -1, kXlInput, &h), 0);
  EditName entry = name("TWELVE");
  ASSERT_EQ(acterd(&fm, h, &entry, &state), 0);
  EXPECT_STREQ(state.label, "GENTRANS");
  XNEBUF* t = xneinit(0x0020ACA1, 200, 0);
  ASSERT_EQ(read_list(&fm, &state, t), 12);
  std::vector<std::string> got;
  xneseek(t, kXneTop);
  char buf[256];
  int len = 0;
  while (xneread(t, buf, sizeof buf, &len) == 0) got.emplace_back(buf, len);
  EXPECT_EQ(got, kTwelve);
  std::vector<std::string> names = item_names(state.stmttext);
  ASSERT_EQ(names.size(), 14u);
  // Twelve lines need names two characters wide. The items at both ends are the unnamed header and
  // trailer, which makes 14 items for 12 lines.
  EXPECT_EQ(names[1], " 1");
  EXPECT_EQ(names[12], "12");
  EXPECT_EQ(names.front(), "");
  EXPECT_EQ(names.back(), "");
  std::vector<std::string> items = item_texts(state.stmttext);
  EXPECT_EQ(items.front(), "method Twelve desc=\"twelve lines\" kind=TRANS;");
  EXPECT_EQ(items.back(), "endmethod;");
  double buflen = 0;
  EXPECT_EQ(slgnd(state.codeseg, "BUFLEN", -1, &buflen, 0), 0);
  double expected = 0;
  // The expected BUFLEN is worked out from the items as read, so it must match the stored list
  // without any number passed from the parent.
  for (const auto& i : items) expected += static_cast<double>(i.size()) + 1;
  EXPECT_EQ(buflen, expected);
  EXPECT_EQ(std::string(state.kind.text, state.kind.length), "T");
  xnequit(t);
  xlclose(h);
  actetrm(&state);
  // Written only if no check has failed so far; a failed ASSERT returns earlier and never gets
  // here.
  if (!::testing::Test::HasFailure())
    std::ofstream(std::filesystem::path(where) / "child.ok") << "ok\n";
  platform::clear_libref(EditorTest::kLib);
}

// acterd reports the missing member whatever the state; read then judges it by mode. A new action
// turns it into an empty text and 0, while edit returns kActeMissing and names the entry and its
// type on the message line.
TEST_F(ActionLines, MissingMemberAndEmptyCatalog) {
  XLHANDLE* h = nullptr;
  ASSERT_EQ(xlopen(kLib, "ACTS", -1, kXlUpdate, &h), 0);
  EditName entry = name("NOSUCH");
  EXPECT_EQ(acterd(&fm, h, &entry, &state), kActeMissing);
  state.entname = entry;
  state.hasrun = 'N';
  state.mode = kActeNew;
  ACTEPARSE parse{};
  EXPECT_EQ(read(&fm, nullptr, &parse, h, &state, text), 0) << "a new action starts empty";
  state.mode = kActeEdit;
  EXPECT_EQ(read(&fm, nullptr, &parse, h, &state, text), kActeMissing);
  EXPECT_EQ(trimmed_line(fm), text_of(598, 7981, 6, "NOSUCH", "RISK24"));
  xlclose(h);
}

}  // namespace
}  // namespace qor::test

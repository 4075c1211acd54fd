// The check of an action's text: the parser's answers line by line and at the end judged into
// the check result, the position and the messages; the engine's own parser on real texts; and
// the check as the editor runs it, with its dialog and message line.
#include <map>

#include "tests/unit/editors/action_fixture.h"
#include "tests/unit/engine/engine_context.h"

namespace qor::test {
namespace {

// The parser's answers as a test plays them: by line text (0 when not named), and the
// information values; every line given is recorded.
struct Played {
  std::map<std::string, int> answers;
  int statements = 5;
  int units = 0;
  std::vector<std::string> fed;
};
Played* g_played = nullptr;

int played_feed(RSKPARSE*, const char* line, char, int) {
  g_played->fed.emplace_back(line);
  auto it = g_played->answers.find(line);
  if (it != g_played->answers.end()) return it->second;
  return std::string(line) == kMethodEndMarker ? kParseEnded : 0;
}
int played_info(RSKPARSE*, int which) {
  return which == 115 ? g_played->statements : which == 102 ? g_played->units : 0;
}

struct ActionCheck : ActionTest {
  testing::EngineContext engine;
  ACTEPARSE parse{};
  Played played;
  void SetUp() override {
    ActionTest::SetUp();
    set_name("Act");
    set_kind("T");
    parse.pool = state.pool;
    ASSERT_EQ(actepi(1, &parse, engine.con, nullptr), 0);
    g_played = &played;
  }
  void TearDown() override {
    actept(&parse);
    g_played = nullptr;
    ActionTest::TearDown();
  }
  void play() {
    parse.feed = &played_feed;
    parse.info = &played_info;
  }
  std::string messages() { return std::string(state.msgbuf->text, state.msgbuf->length); }
};

std::vector<std::string> lines_named(int n) {
  std::vector<std::string> v;
  for (int i = 1; i <= n; ++i) v.push_back("l" + std::to_string(i) + ";");
  return v;
}

TEST_F(ActionCheck, ParserAnswersGiveResultPositionAndMessages) {
  struct Case {
    const char* what;
    std::vector<std::string> text;
    std::map<std::string, int> answers;
    int units;
    int result;
    std::int32_t errpos;           // after the check (the check starts with errpos 77)
    std::vector<int> messages;     // of set 598 in the buffer, in order
    std::vector<std::string> fed;  // besides the header
  } cases[] = {
      {"clean", lines_named(3), {}, 0, 0, 77, {}, {"l1;", "l2;", "l3;", "endmethod;", kMethodEndMarker}},
      {"method ends on line 3 of 5", lines_named(5), {{"l3;", kParseEnded}}, 0, 1, 77, {7943},
       {"l1;", "l2;", "l3;", "endmethod;", kMethodEndMarker}},
      {"last statement open", {"l1;", "y = (2"}, {{"y = (2", kCmpIncomplete}}, 0, kActeEndsInside,
       2 * 256 + 6, {7944}, {"l1;", "y = (2"}},
      {"positive answer on line 7", lines_named(9), {{"l7;", 1795}}, 0, kActeParseError, 1795, {},
       {"l1;", "l2;", "l3;", "l4;", "l5;", "l6;", "l7;"}},
      {"a check failed at a line", lines_named(2), {{"l1;", kParseCheckFailed}}, 0,
       kActeParseError, 77, {}, {"l1;"}},
      {"another negative answer", lines_named(2), {{"l2;", -7}}, 0, kActeParseError, -1, {},
       {"l1;", "l2;"}},
      {"endmethod inside a statement", lines_named(2), {{"endmethod;", kCmpIncomplete}}, 0, 1,
       2 * 256 + 10, {7944}, {"l1;", "l2;", "endmethod;"}},
      {"the end is not taken", lines_named(2), {{kMethodEndMarker, 0}}, 0, kActeParseError, 2,
       {7945, 7946}, {"l1;", "l2;", "endmethod;", kMethodEndMarker}},
      {"the end refused", lines_named(2), {{kMethodEndMarker, 340}}, 0, kActeParseError, 340, {},
       {"l1;", "l2;", "endmethod;", kMethodEndMarker}},
      {"a unit defined", lines_named(2), {}, 1, kActeParseError, 77, {7949},
       {"l1;", "l2;", "endmethod;", kMethodEndMarker}},
      {"empty", {}, {}, 0, kActeEmpty, 77, {}, {}},
  };
  play();
  for (const Case& c : cases) {
    played = Played{};
    played.answers = c.answers;
    played.units = c.units;
    state.errpos = 77;
    fill(c.text);
    EXPECT_EQ(acteper(&parse, text, &state, 0), c.result) << c.what;
    EXPECT_EQ(state.errpos, c.errpos) << c.what;
    std::string expected;
    for (int m : c.messages) {
      std::string t = m == 7943 ? text_of(598, m, 3) : m == 7949 ? text_of(598, m, 1) : text_of(598, m);
      expected += (expected.empty() ? "" : "%n") + t;
    }
    EXPECT_EQ(messages(), expected) << c.what;
    std::vector<std::string> fed = played.fed;
    if (!fed.empty()) {
      EXPECT_EQ(fed.front(), acte::header_line(&state)) << c.what;
      fed.erase(fed.begin());
    }
    EXPECT_EQ(fed, c.fed) << c.what;
  }
}

TEST_F(ActionCheck, NoStatementIsAnError) {
  play();
  played.statements = 0;
  fill(lines_named(1));
  EXPECT_EQ(acteper(&parse, text, &state, 0), kActeParseError);
  EXPECT_EQ(messages(), text_of(598, 7948));
}

// A clean check keeps the position of an earlier failed one, and the dialog of a later error
// without a position shows that older position.
TEST_F(ActionCheck, CleanCheckKeepsAnOlderPosition) {
  play();
  fill(lines_named(8));
  played.answers = {{"l7;", 1795}};
  EXPECT_EQ(acteper(&parse, text, &state, 0), kActeParseError);
  played = Played{};
  EXPECT_EQ(acteper(&parse, text, &state, 0), 0);
  EXPECT_EQ(state.errpos, 1795);
  played = Played{};
  played.answers = {{"l2;", kParseCheckFailed}};
  use_script("answer MSGDLG RC=1\n");
  EXPECT_EQ(syntax(&fm, nullptr, text, &state, &parse, 1), 0);
  EXPECT_EQ(state.errpos, 1795);
  EXPECT_EQ(message_args(598, 7931), std::vector<std::string>{"1795"});
  // The older error is named by its line and column (without the parser's place: after the
  // last character of the line where it was found, l7;).
  EXPECT_EQ(trimmed_line(fm), text_of(598, 7998, 7, 4, 3, "Act"));
  EXPECT_EQ(state.needcheck, 1);
}

TEST_F(ActionCheck, EngineParserOnRealTexts) {
  struct Case {
    const char* what;
    std::vector<std::string> text;
    int result;
    int message;  // expected in the buffer, 0 none
  } cases[] = {
      {"clean", {"a = 1;", "b = a * 2;"}, 0, 0},
      {"ends inside a statement", {"a = 1;", "b = (a"}, kActeEndsInside, 7944},
      {"defines a function", {"function f(x);", "return(x + 1);", "endsub;", "a = f(2);"},
       kActeParseError, 7949},
      {"a statement refused", {"a = 1;", "b = = 2;"}, kActeParseError, 0},
  };
  for (const Case& c : cases) {
    fill(c.text);
    state.errpos = 0;
    int r = acteper(&parse, text, &state, 0);
    EXPECT_EQ(r, c.result) << c.what << ": " << messages();
    if (c.message) {
      EXPECT_NE(messages().find(text_of(598, c.message, 1).substr(0, 20)), std::string::npos)
          << c.what << ": " << messages();
    }
  }
}

// The engine's check names the editor text's own line and column (comment lines and the lines
// of a statement over several lines counted, the header not), and compiles a text that parses:
// a call of an unknown function is an error of the check.
TEST_F(ActionCheck, EngineCheckNamesTheTextsLineAndColumn) {
  struct Case {
    const char* what;
    std::vector<std::string> text;
    const char* message;  // in the buffer (the compile's; a statement's is not kept in mode 0)
    int line, column;
  } cases[] = {
      {"an unknown function after a comment line", {"a = 1;", "/* a note */", "b = nosuch(a);"},
       "Line 3 column 5: the function NOSUCH is not known.", 3, 5},
      {"a syntax error after two comment lines", {"/* one */", "/* two */", "b = = 2;"},
       nullptr, 3, 5},
      {"a syntax error on the second line of a statement", {"a = 1;", "b = a +", "  (2 * );"},
       nullptr, 3, 8},
  };
  for (const Case& c : cases) {
    fill(c.text);
    state.errpos = 0;
    EXPECT_EQ(acteper(&parse, text, &state, 0), kActeParseError) << c.what;
    if (c.message) {
      EXPECT_NE(messages().find(c.message), std::string::npos) << c.what << ": " << messages();
    }
    EXPECT_EQ(state.errline, c.line) << c.what;
    EXPECT_EQ(state.errcol, c.column) << c.what;
  }
}

// The engine's parser takes an ENDMETHOD line as a statement: the method ends there, the lines
// after it are not checked, and the check answers as for a method that ended on that line.
TEST_F(ActionCheck, EngineParserMethodEndingOnLine3Of5) {
  struct Case {
    std::vector<std::string> text;
    int result;
    int line;  // of 598/7943, 0 none
  } cases[] = {
      {{"a = 1;", "b = a * 2;", "endmethod;", "c = 3;", "d = = 4;"}, 1, 3},
      {{"a = 1;", "  ENDMETHOD ;", "c = 3;"}, 1, 2},
      {{"a = 1;", "b = 2;", "c = 3;"}, 0, 0},
  };
  for (const Case& c : cases) {
    fill(c.text);
    state.errpos = 5;
    EXPECT_EQ(acteper(&parse, text, &state, 0), c.result) << messages();
    EXPECT_EQ(messages(), c.line ? text_of(598, 7943, c.line) : "") << c.text[1];
    EXPECT_EQ(state.endedline, c.line) << c.text[1];
    EXPECT_EQ(state.errpos, 5) << "a method that ended keeps the older position";
  }
  // In the window the message line says where the method ended, before any warning the parser
  // gave about the lines it did check.
  fill({"x = 1;", "endmethod;", "y = ;"});
  EXPECT_EQ(syntax(&fm, nullptr, text, &state, &parse, 1), 0);
  EXPECT_EQ(trimmed_line(fm), text_of(598, 7943, 2));
}

TEST_F(ActionCheck, EditorCheckOfAnEmptyAndOfAGoodText) {
  use_script("answer MSGDLG RC=1\n");
  EXPECT_EQ(syntax(&fm, nullptr, text, &state, &parse, 1), kActeEmpty);
  EXPECT_EQ(trimmed_line(fm), text_of(598, 7914));
  EXPECT_EQ(state.needcheck, 1);
  fill({"a = 1;", "b = a + 1;"});
  state.changed = 0;
  EXPECT_EQ(syntax(&fm, nullptr, text, &state, &parse, 1), 0);
  EXPECT_EQ(state.needcheck, 0);
  EXPECT_EQ(state.changed, 1);
  EXPECT_EQ(count_message(598, 7913), 1);
  EXPECT_EQ(state.msgbuf->length, 0) << "emptied after an interactive check";
}

}  // namespace
}  // namespace qor::test

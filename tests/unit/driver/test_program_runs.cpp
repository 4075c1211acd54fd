// Program runs: items in order with macro statements run as they are read, %INCLUDE from the
// including program's directory, and runs that are re-entrant: a step that runs a program on
// its own thread or on another keeps its own step and state.
#include <filesystem>
#include <fstream>
#include <thread>

#include "driver_test_util.h"
#include "host/log.h"
#include "platform/program/macro_symbols.h"

namespace qor::testing {
namespace {
namespace fs = std::filesystem;

// A temporary directory of program files.
class ProgramFiles {
 public:
  ProgramFiles() {
    std::string base = fs::temp_directory_path().string() + "/qordrv-XXXXXX";
    std::vector<char> buf(base.begin(), base.end());
    buf.push_back(0);
    dir_ = ::mkdtemp(buf.data());
  }
  ~ProgramFiles() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string write(const std::string& relative, const std::string& text) {
    std::string path = dir_ + "/" + relative;
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
};

class ProgramRuns : public DriverTest {};

TEST_F(ProgramRuns, MacroStatementsInAStepComeBeforeIt) {
  auto items = platform::split_program(
      "proc print data=a;\n%let x=1;\nvar b;\n%put hi;\nrun;\noptions notes;\n");
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0].global.text, "%let x=1");
  EXPECT_EQ(items[1].global.text, "%put hi");
  ASSERT_TRUE(items[2].is_step);
  ASSERT_EQ(items[2].step.statements.size(), 2u);
  EXPECT_EQ(items[2].step.statements[1].text, "var b");
  EXPECT_EQ(items[3].global.text, "options notes");
}

// A call of a macro the host does not define ends after its name or its parenthesised
// arguments: it never takes the next statement along, and inside a step it is no statement of
// the step's.
TEST_F(ProgramRuns, MacroCallsEndAtTheirArguments) {
  struct Case {
    const char* program;
    std::vector<std::string> items;  // global texts, and "step: " + the step's first statement
  } cases[] = {
      {"%report(desk=FX)\nproc print data=x;\nrun;",
       {"%report(desk=FX)", "step: proc print data=x"}},
      {"%report (a=(1,2), b=')')\nx = 1;", {"%report (a=(1,2), b=')')", "x = 1"}},
      {"%nothing proc print;", {"%nothing", "step: proc print"}},
      {"%report(desk=FX);\n%let a = 1;", {"%report(desk=FX)", "%let a = 1"}},
      {"proc print;\n%mark var a;\nrun;", {"%mark", "step: proc print"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> got;
    for (const auto& item : platform::split_program(c.program))
      got.push_back(item.is_step ? "step: " + item.step.statements[0].text : item.global.text);
    EXPECT_EQ(got, c.items) << c.program;
  }
}

TEST_F(ProgramRuns, IncludeReadsFilesRelativeToTheIncludingProgram) {
  ProgramFiles files;
  files.write("sub/part.qor", "%put part &who;\n%include 'deeper/leaf.qor';\n");
  files.write("sub/deeper/leaf.qor", "%let who = leaf;\n%put leaf;\n");
  std::string main = files.write(
      "main.qor",
      "%let who = main;\n%inc \"sub/part.qor\";\n%put after &who;\n%include 'nowhere.qor';\n"
      "%include nowhere;\n%put end;\n");
  EXPECT_EQ(platform::run_program_file(main), 1);
  EXPECT_NE(log().find("part main\nleaf\nafter leaf\n"), std::string::npos) << log();
  EXPECT_NE(log().find("end\n"), std::string::npos);
  EXPECT_EQ(events(), (std::vector<std::string>{"1/13 <path>/nowhere.qor 4",
                                                "1/20 %INCLUDE 5"}));
}

TEST_F(ProgramRuns, IncludedStatementsJoinTheOpenStep) {
  ProgramFiles files;
  files.write("body.qor", "var a b;\ndatalines;\n1 2\n;\n");
  std::vector<std::string> seen;
  platform::register_procedure("COLLECT", [&](const platform::Step& step) {
    for (const auto& st : step.statements) seen.push_back(st.text);
    for (const auto& d : step.datalines) seen.push_back("data: " + d);
    return 0;
  });
  EXPECT_EQ(platform::run_program_text("proc collect;\n%include 'body.qor';\n%put done;\n",
                                       files.dir()),
            0);
  EXPECT_EQ(seen, (std::vector<std::string>{"proc collect", "var a b", "datalines", "data: 1 2"}));
  EXPECT_NE(log().find("done"), std::string::npos);
}

TEST_F(ProgramRuns, IncludeThatIncludesItselfStops) {
  ProgramFiles files;
  std::string self = files.write("self.qor", "%include 'self.qor';\n");
  EXPECT_EQ(platform::run_program_file(self), 1);
  auto ev = events();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0], "1/15 1 16 <path>/self.qor");
}

// A step that runs programs: one on its own thread (nested), one on another thread while it
// waits. Each run has its own current step; the step's own comes back afterwards.
TEST_F(ProgramRuns, RunsAreReentrant) {
  std::vector<std::string> seen;
  platform::register_procedure("INNER", [&](const platform::Step& step) {
    const platform::Step* current = platform::current_step();
    seen.push_back("inner " + (current ? current->statements[0].text : std::string("none")));
    return 0;
  });
  platform::register_procedure("OUTER", [&](const platform::Step& step) {
    int nested = platform::run_program_text("proc inner nested; run; %let where = nested;");
    int other = -1;
    std::thread task([&] {
      other = platform::run_program_text("proc inner threaded; run; proc fail; run;");
    });
    task.join();
    const platform::Step* current = platform::current_step();
    seen.push_back("outer " + (current == &step ? std::string("kept") : std::string("lost")) +
                   " " + std::to_string(nested) + " " + std::to_string(other));
    return 0;
  });
  platform::register_procedure("FAIL", [](const platform::Step&) { return 4; });
  EXPECT_EQ(platform::run_program_text("proc outer; run; %put &where;"), 0);
  EXPECT_EQ(seen, (std::vector<std::string>{"inner proc inner nested",
                                            "inner proc inner threaded",
                                            "outer kept 0 4"}));
  EXPECT_EQ(platform::current_step(), nullptr);
  EXPECT_NE(log().find("nested"), std::string::npos);
}

// Internal errors show the first ten of each step, not of the process: a step that meets twelve
// leaves the next step its own ten and its note that further ones are not shown.
TEST_F(ProgramRuns, EachStepShowsItsOwnFirstInternalErrors) {
  platform::register_procedure("FAULTS", [](const platform::Step& step) {
    const char* name = step.statements[0].text.c_str();
    for (int i = 0; i < 12; ++i) xebug("rsktest: fault %i of %s", i, name);
    return 0;
  });
  EXPECT_EQ(platform::run_program_text("proc faults first; run; proc faults second; run;"), 1);
  std::vector<std::string> shown;
  for (const std::string& e : events())
    if (e.rfind("1/9 ", 0) == 0 || e.rfind("1/10 ", 0) == 0) shown.push_back(e);
  ASSERT_EQ(shown.size(), 22u);
  for (int step = 0; step < 2; ++step) {
    const std::string name = step == 0 ? "first" : "second";
    EXPECT_EQ(shown[11 * step], "1/9 rsktest: fault 0 of proc faults " + name);
    EXPECT_EQ(shown[11 * step + 9], "1/9 rsktest: fault 9 of proc faults " + name);
    EXPECT_EQ(shown[11 * step + 10], "1/10 10");
  }
}

}  // namespace
}  // namespace qor::testing

// An action written into an environment through the editor's store: qor makes the environment
// (method fwd stored by PROC COMPILE), the editor reads fwd, its text is replaced and written
// back (acteout) and the environment saved; a fresh qor process then runs the project, whose
// value must agree with tests/reference/action_out.py.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/run_context_startup.h"
#include "envstore/environment.h"
#include "tests/unit/editors/action_fixture.h"

namespace qor::test {
namespace {

namespace fs = std::filesystem;

int run_qor(const fs::path& dir, const std::string& program, const std::string& log) {
  std::string cmd = "cd " + dir.string() + " && " + QOR_BINARY_DIR + "/bin/qor --generic -log " +
                    log + " " + program + " > /dev/null 2>&1";
  return std::system(cmd.c_str());
}

std::string file_text(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

using ActionOut = ActionTest;

TEST_F(ActionOut, PriceMethodWrittenByTheEditorPricesTheNextRun) {
  const std::string here = std::string(QOR_SOURCE_DIR) + "/tests/editors/";
  fs::copy_file(std::string(QOR_SOURCE_DIR) + "/tests/reference/action_out.csv",
                dir / "action_out.csv");
  ASSERT_EQ(run_qor(dir, here + "action_out_setup.qor", "setup.log"), 0)
      << file_text(dir / "setup.log");
  ASSERT_EQ(platform::assign_libref("ENVLIB", dir.string()), 0);
  RSKCON* con = nullptr;
  int exit_code = 0;
  ASSERT_EQ(start_run_context(&con, 0, nullptr, nullptr, &exit_code), 0);
  char env[] = "ENVLIB.ACTENV";
  NameHead name{sizeof env - 1, sizeof env - 1, env};
  ASSERT_EQ(rssenvl(con, &name, nullptr, nullptr, 0, nullptr, 0, 0, 0, nullptr), 0);
  ACTEPARSE parse{};
  parse.pool = state.pool;
  ASSERT_EQ(actepi(1, &parse, con, nullptr), 0);
  state.hasrun = 'Y';
  state.runctx = con;
  set_name("fwd");
  // The editor reads the stored method: its kind and its lines.
  ASSERT_EQ(read(&fm, nullptr, &parse, nullptr, &state, text), 0);
  EXPECT_EQ(std::string(state.kind.text, state.kind.length), "P");
  std::vector<std::string> stored = lines();
  EXPECT_EQ(stored, (std::vector<std::string>{"beginblock main;", "_value_ = spot - strike;",
                                              "endblock;"}));
  EXPECT_EQ(actelst(&fm, &parse, state.namelist), 0);
  EXPECT_EQ(item_texts(state.namelist), std::vector<std::string>{"fwd"});
  fill({"beginblock main;", "  _value_ = spot * exp(-rate * maturity) - strike;", "endblock;"});
  EXPECT_EQ(syntax(&fm, nullptr, text, &state, &parse, 0), 0);
  EXPECT_EQ(state.needcheck, 0) << std::string(state.msgbuf->text, state.msgbuf->length);
  EXPECT_EQ(write(&fm, nullptr, &parse, nullptr, &state, text, 0, 1), 0);
  EXPECT_EQ(count_message(598, 7927), 1);
  EXPECT_EQ(rssenva(con), 0);
  actept(&parse);
  rskterm(con);
  platform::clear_libref("ENVLIB");
  ASSERT_EQ(run_qor(dir, here + "action_out_run.qor", "run.log"), 0) << file_text(dir / "run.log");
  std::string log = file_text(dir / "run.log");
  EXPECT_NE(log.find("ACTION PRICES MATCH THE REFERENCE"), std::string::npos) << log;
}

}  // namespace
}  // namespace qor::test

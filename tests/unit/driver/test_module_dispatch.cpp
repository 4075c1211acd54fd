// Procedure steps run by modules: the test module qorpstep reads its step through the host
// routines; modules that are missing, are not procedures or have bad names fail the step with
// a numbered message.
#include <filesystem>

#include "driver_test_util.h"
#include "host/step.h"
#include "platform/kernel/modules.h"
#include "platform/program/procedure_modules.h"

namespace qor::testing {
namespace {

bool module_built(const std::string& module) {
  for (const std::string& dir : platform::module_directories())
    if (std::filesystem::exists(dir + "/lib" + module + ".so")) return true;
  return false;
}

class ModuleDispatch : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    platform::register_procedure_module("PSTEP", "qorpstep");
    platform::register_procedure_module("PROBE", "qorprobe");  // an appendage
    platform::register_procedure_module("NOMOD", "qornomod");
    platform::register_procedure_module("BADNAME", "../x");
  }
};

TEST_F(ModuleDispatch, TheEntryReadsItsStep) {
  int rc = platform::run_program_text(
      "%let v = price;\n"
      "proc pstep data=fixt.prices;   /* a comment */\n"
      "  var &v qty;\n"
      "datalines;\n"
      "line one\n"
      "  line two\n"
      ";\n");
  EXPECT_EQ(rc, 0) << log();
  EXPECT_EQ(log(),
            "QORPSTEP: PROC PSTEP, 3 statements, 2 data lines\n"
            "QORPSTEP: statement 0 at line 2: proc pstep data=fixt.prices\n"
            "QORPSTEP: statement 1 at line 3: var price qty\n"
            "QORPSTEP: statement 2 at line 4: datalines\n"
            "QORPSTEP: data line 0: line one\n"
            "QORPSTEP: data line 1:   line two\n");
  EXPECT_TRUE(events().empty());
}

TEST_F(ModuleDispatch, StepResultsComeFromTheModule) {
  struct Case {
    const char* program;
    int rc;
    std::vector<std::string> events;
  };
  const Case cases[] = {
      {"proc pstep rc=0; run;", 0, {}},
      {"proc pstep rc=3; run;", 3, {"1/4 PSTEP 3"}},
      {"proc pstep exit=1016; run;", 1016, {"1/4 PSTEP 1016"}},
      {"proc pstep rc=2 exit=1; run;", 2, {"1/4 PSTEP 2"}},  // the larger code wins
      {"proc nomod; run;", 1, {"1/18 NOMOD qornomod", "1/4 NOMOD 1"}},
      {"proc probe; run;", 1, {"1/19 PROBE qorprobe", "1/4 PROBE 1"}},
      {"proc badname; run;", 1, {"1/18 BADNAME ../x", "1/4 BADNAME 1"}},
  };
  for (const Case& c : cases) {
    platform::clear_message_events();
    EXPECT_EQ(platform::run_program_text(c.program), c.rc) << c.program;
    EXPECT_EQ(events(), c.events) << c.program;
  }
}

// The system's procedures are modules that this build may not have: their steps fail with
// the module's name, and the program goes on. A procedure whose module never exists shows it
// when every system module is built.
TEST_F(ModuleDispatch, SystemProceduresNameTheirModules) {
  struct Case {
    const char* proc;
    const char* module;
  };
  platform::register_procedure_module("NOMODULE", "qornomod");
  const Case cases[] = {{"RADA", "qorproc"},
                        {"COMPILE", "qorcompl"},
                        {"JWCODE", "qorgencd"},
                        {"NOMODULE", "qornomod"}};
  for (const Case& c : cases) {
    if (module_built(c.module)) continue;  // its own tests cover it
    platform::clear_message_events();
    std::string program = std::string("proc ") + c.proc + "; run; %put next;";
    EXPECT_EQ(platform::run_program_text(program), 1);
    EXPECT_EQ(events(), (std::vector<std::string>{std::string("1/18 ") + c.proc + " " + c.module,
                                                  std::string("1/4 ") + c.proc + " 1"}));
    EXPECT_NE(log().find("next"), std::string::npos) << c.proc;
  }
}

TEST_F(ModuleDispatch, NoStepOutsideAProcedure) {
  char name[33];
  int n = -1;
  XSTEPLN ln;
  EXPECT_EQ(xstpinf(name, &n, &n), kStepNone);
  EXPECT_EQ(xstpstm(0, &ln), kStepNone);
  EXPECT_EQ(xstpdat(0, &ln), kStepNone);
  xstprc(5);  // ignored
  EXPECT_EQ(platform::current_step(), nullptr);
}

TEST_F(ModuleDispatch, IndexesOutsideTheStepAreRefused) {
  std::vector<int> results;
  platform::register_procedure("PEEK", [&](const platform::Step&) {
    XSTEPLN ln;
    results = {xstpstm(-1, &ln), xstpstm(1, &ln), xstpdat(0, &ln), xstpstm(0, nullptr),
               xstpstm(0, &ln), xstpinf(nullptr, nullptr, nullptr)};
    return 0;
  });
  EXPECT_EQ(platform::run_program_text("proc peek; run;"), 0);
  EXPECT_EQ(results, (std::vector<int>{kStepBadIndex, kStepBadIndex, kStepBadIndex,
                                       kStepBadIndex, 0, 0}));
}

}  // namespace
}  // namespace qor::testing

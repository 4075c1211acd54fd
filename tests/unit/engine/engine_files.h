// A run context with a fresh directory of its own and the start-up option variables cleared,
// for the tests of the search path and the audit output.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/kernel/options_store.h"
#include "platform/library/fault_hooks.h"
#include "engine/file_naming.h"
#include "tests/unit/engine/engine_context.h"

namespace qor::testing {

// The directory of library WORK.
inline std::string work_path() {
  const char* p = nullptr;
  int n = 0;
  EXPECT_EQ(zlib2ph("WORK", &p, &n), 0);
  return std::string(p, static_cast<std::size_t>(n));
}

struct EngineFilesTest : ::testing::Test {
  EngineContext ctx;
  RSKCON* con = ctx.con;
  std::filesystem::path dir;

  static void clear_variables() {
    for (const char* v : {"SEARCH_PATH", "RISKBOOK", "RISKSAMP", "QORROOT", "PWPATH", "AUDIT_FILE"})
      platform::set_option_variable(v, "");
  }
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          ("qor_engine_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    clear_variables();
    platform::clear_message_events();
  }
  void TearDown() override {
    platform::library::clear_faults();
    clear_variables();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  // A directory under the test's own, created with its parents.
  std::string make_dir(const std::string& name) const {
    std::filesystem::create_directories(dir / name);
    return (dir / name).string();
  }
  std::string path(const std::string& name) const { return (dir / name).string(); }
  void touch(const std::string& name, const std::string& text = "x") const {
    std::ofstream(path(name)) << text;
  }
  static std::vector<std::string> lines_of(const std::string& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
};

}  // namespace qor::testing

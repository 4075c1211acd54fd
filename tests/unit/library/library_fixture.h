// A fresh directory per test, assigned to libref TLIB and registered as owned by the process.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "host/files.h"
#include "platform/library/fault_hooks.h"
#include "platform/library/librefs.h"

namespace qor {

// SetUp prepares the directory before a test body runs and TearDown undoes it afterwards, so tests
// share no files. path and touch turn names relative to that directory into full paths and small
// files.
struct LibraryFixture : ::testing::Test {
  std::filesystem::path dir;
  void SetUp() override {
    // The process id keeps test programs running at the same time out of each other's directories.
    dir = std::filesystem::temp_directory_path() /
          ("qor_lib_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    ASSERT_EQ(platform::assign_libref("TLIB", dir.string()), 0);
    ASSERT_EQ(register_owned_directory(dir.c_str(), -1), 0);
  }
  void TearDown() override {
    // A fault still armed when a test ends would otherwise hit the next test in this process.
    platform::library::clear_faults();
    platform::clear_libref("TLIB");
    std::filesystem::remove_all(dir);
  }
  std::string path(const std::string& name) const { return (dir / name).string(); }
  void touch(const std::string& name, const std::string& text = "x") const {
    std::ofstream(path(name)) << text;
  }
};

}  // namespace qor

// Helpers of the program driver tests: a fixture that captures the log and the message
// events of the programs a test runs. The echo of the program's lines (option SOURCE) is off
// unless a test turns it on.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/options.h"
#include "platform/kernel/log_sink.h"
#include "platform/program/driver.h"

namespace qor::testing {

class DriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log_file_ = std::tmpfile();
    platform::set_log_stream(log_file_);
    platform::clear_message_events();
    EXPECT_EQ(xoptbst("GENERIC", 1), 0);
    EXPECT_EQ(xoptbst("SOURCE", 0), 0);
  }
  void TearDown() override {
    EXPECT_EQ(xoptbst("SOURCE", 1), 0);
    platform::set_log_stream(stderr);
    std::fclose(log_file_);
  }
  // The log written since the test started.
  std::string log() {
    std::fflush(log_file_);
    std::rewind(log_file_);
    std::string s;
    char buf[1024];
    while (std::fgets(buf, sizeof buf, log_file_)) s += buf;
    return s;
  }
  // The events as "set/number arg arg ...".
  static std::vector<std::string> events() {
    std::vector<std::string> out;
    for (const auto& e : platform::message_events()) {
      std::string s = std::to_string(e.set) + "/" + std::to_string(e.number);
      for (const auto& a : e.args) s += " " + a;
      out.push_back(s);
    }
    return out;
  }
  std::FILE* log_file_ = nullptr;
};

}  // namespace qor::testing

// A Risk component state over an environment that a qor program made in a fresh directory:
// the base of the unit tests of the Risk bodies. A test derives from it and calls start() with
// its setup program and the environment to open.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "components/risk_bodies.h"
#include "components/risk_component.h"
#include "host/lists.h"

namespace qor {

struct RiskStateFixture : ::testing::Test {
  std::filesystem::path dir;
  std::filesystem::path old;
  rskdox_state* s = nullptr;

  // Runs program in a fresh directory (with the subdirectories given; its user profile there
  // too), makes the state and opens environment env.
  void start(const char* tag, const char* program, const std::string& env,
             const std::vector<std::string>& subdirectories = {}) {
    namespace fs = std::filesystem;
    dir = fs::temp_directory_path() / (std::string(tag) + "_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const std::string& d : subdirectories) fs::create_directories(dir / d);
    old = fs::current_path();
    fs::current_path(dir);
    std::ofstream("setup.qor") << program;
    std::string command =
        std::string(QOR_BINARY_DIR) + "/bin/qor -set QORUSER . setup.qor >setup.lst 2>setup.log";
    ASSERT_EQ(std::system(command.c_str()), 0);
    s = rskdox_init();
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(call(2, {env}).status, 0) << message();
  }
  void TearDown() override {
    rskdox_term(s);
    if (!old.empty()) std::filesystem::current_path(old);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  struct Result {
    int status;
    std::string text;
  };
  // Runs the body of a slot with text arguments; the state's status and the answer.
  Result call(int slot, const std::vector<std::string>& args) {
    CLSCALL c;
    for (const std::string& a : args) c.args.push_back(CLSARG{kClsText, a});
    int length = 0;
    const std::string* answer = risk_body(slot)(s, &c, &length);
    return {s->status, answer ? *answer : ""};
  }
  std::string message() const {
    return std::string(s->message, static_cast<std::size_t>(s->message_length));
  }
};

}  // namespace qor

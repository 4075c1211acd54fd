// WHERE conditions in the DATA step as a program runs them: a condition that cannot be
// applied stops the step and leaves no data set open behind it.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/kernel/log_sink.h"
#include "platform/program/driver.h"

namespace qor {
namespace {

long open_files() {
  long n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

TEST(WhereInDataStep, ARefusedConditionClosesTheDataSetsItOpened) {
  std::FILE* log = std::tmpfile();
  platform::set_log_stream(log);
  ASSERT_EQ(platform::run_program_text("data t; x = 1; name = 'ab'; run;"), 0);
  long before = open_files();
  for (const char* step :
       {"data bad; set t; where nothere = 1; run;", "data bad; set t(where=(name > 1)); run;",
        "data bad; merge t t(rename=(x=y)); where x ? 'a'; run;"})
    for (int k = 0; k < 5; ++k) EXPECT_NE(platform::run_program_text(step), 0) << step;
  EXPECT_EQ(open_files(), before);
  platform::set_log_stream(stderr);
  std::fclose(log);
}

}  // namespace
}  // namespace qor

// The check of the named-list access tests: one failure reported once.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/unit/envstore/store_fixture.h"

namespace qor::testing {

// The one message (598, number) with its arguments, and the list dumped under its heading.
inline void expect_reported(int number, const std::vector<std::string>& args,
                            const std::string& log) {
  ASSERT_EQ(message_ids(), (std::vector<std::pair<int, int>>{{598, number}}));
  EXPECT_EQ(platform::message_events()[0].args, args);
  EXPECT_NE(log.find("The invalid list: ("), std::string::npos) << log;
}

}  // namespace qor::testing

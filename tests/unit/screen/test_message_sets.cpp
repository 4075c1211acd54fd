// The message files of the screen services and of set 421, which the language compiler
// (1001 to 1999) shares with the source editors (below 1000 and 3000 to 3999): no number is
// defined twice, and the compiler keeps to its own range.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <string>

#include "host/log.h"

namespace qor {
namespace {

std::map<int, int> numbers_of(const std::string& set) {
  std::ifstream in(std::string(QOR_SOURCE_DIR) + "/messages/" + set + ".txt");
  std::map<int, int> count;
  std::string line;
  std::regex numbered("^([0-9]+)[ \t].*");
  std::smatch m;
  while (std::getline(in, line))
    if (std::regex_match(line, m, numbered)) ++count[std::stoi(m[1])];
  return count;
}

TEST(MessageSets, NoNumberIsDefinedTwice) {
  for (const char* set : {"421", "146", "150", "231"}) {
    std::map<int, int> count = numbers_of(set);
    EXPECT_FALSE(count.empty()) << set;
    for (const auto& [number, times] : count) EXPECT_EQ(times, 1) << set << "/" << number;
  }
}

TEST(MessageSets, Set421KeepsCompilerAndEditorRangesApart) {
  for (const auto& [number, times] : numbers_of("421")) {
    EXPECT_TRUE(number < 1000 || (number > 1000 && number < 2000) ||
                (number >= 3000 && number < 4000))
        << number;
    char text[512];
    EXPECT_GT(wkread(421, number, text, sizeof text), 0) << number;
  }
  char text[512];
  EXPECT_GT(wkread(421, 1001, text, sizeof text), 0);
  EXPECT_NE(std::string(text).find("syntax error"), std::string::npos);
}

}  // namespace
}  // namespace qor

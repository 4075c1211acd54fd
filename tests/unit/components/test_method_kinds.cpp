// The kind letter that a type text names and the method types that a kind character lists, as
// the Risk component and the list methods share them.
#include <gtest/gtest.h>

#include <string>

#include "components/method_kinds.h"

namespace qor {
namespace {

TEST(MethodKinds, TheLetterOfATypeText) {
  const struct {
    const char* text;
    char kind;
  } cases[] = {
      {"price", 'P'},  {"PROJECT", 'J'}, {"postvar", 'V'}, {"PostPrice", 'R'}, {"pr", 'R'},
      {"p", 'R'},      {"poV", 'R'},     {"posTv", 'V'},   {"proj", 'J'},      {"Input", 'I'},
      {"t", 'T'},      {"new", 'N'},     {"score", 'N'},   {"", 'N'},          {" price", 'N'},
  };
  for (const auto& c : cases) EXPECT_EQ(method_kind_of_text(c.text), c.kind) << c.text;
}

TEST(MethodKinds, KindILeavesOutTransAndProject) {
  const int codes[] = {2, 3, 5, 8, 9, 10, 11, 12};
  for (int code : codes) {
    bool left_out = code == 5 || code == 8;
    EXPECT_EQ(method_type_listed('I', code), !left_out) << code;
    EXPECT_EQ(method_type_listed('i', code), !left_out) << code;
    EXPECT_TRUE(method_type_listed('A', code)) << code;
  }
}

}  // namespace
}  // namespace qor

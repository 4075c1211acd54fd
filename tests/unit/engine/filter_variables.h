// The environment that the filter and cross-classification tests share: the system
// variables, two instrument variables (a number and a character class variable), an output
// variable and a risk factor; and the texts a filter check must accept or refuse.
#pragma once
#include <gtest/gtest.h>

#include "engine/filters.h"
#include "engine/system_variables.h"
#include "tests/unit/engine/engine_context.h"
#include "tests/unit/engine/variable_builder.h"

namespace qor::testing {

class FilterVariablesTest : public EnvironmentTest {
 protected:
  void SetUp() override {
    EnvironmentTest::SetUp();
    ASSERT_EQ(rskvar1(con), 0);
    VarSpec specs[] = {
        {.name = "Notional", .kind = kKindInstrument, .role = 201},
        {.name = "Rating", .kind = kKindInstrument, .type = kTypeChar, .role = 201, .length = 8},
        {.name = "Npv", .kind = kKindOutput, .role = kRoleComputed},
        {.name = "EUR_1Y", .role = kRoleIr, .currency = "EUR", .maturity = 1},
    };
    for (const auto& s : specs) ASSERT_EQ(define(con, s), 0) << s.name;
    platform::clear_message_events();
  }
};

// Texts and what validating them gives (0, 8601 or 8602).
struct FilterCheck {
  const char* text;
  int rc;
};
inline constexpr FilterCheck kFilterChecks[] = {
    {"Notional > 1", 0},
    {"NOTIONAL > 1 and rating = 'AA'", 0},  // any case of letters
    {"InstID = 'X1' or ALtype = 'A'", 0},   // system instrument attributes are input
    {"notional between 1 and 3 and rating is missing", 0},
    {"", 0},  // no condition at all
    {"   ", 0},
    {"EUR_1Y > 0", kFilterUnknownName},  // a risk factor
    {"Npv > 0", kFilterUnknownName},     // an output variable
    {"NoSuchVar = 1", kFilterUnknownName},
    {"Notional >", kFilterSyntax},
    {"symget('a') = 'b'", kFilterSyntax},  // refused function
};

}  // namespace qor::testing

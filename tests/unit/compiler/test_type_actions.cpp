// The actions outside the transformation sets: the pricing action of an instrument type (the
// flags it gives the variables it reads, its change mask, the missing pricing method), the
// project, post-var and post-price methods, and the printed form of an action.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "engine/instrument_types.h"
#include "tests/unit/compiler/resolution_fixture.h"

namespace qor {
namespace {

using testing::RefSpec;

// Fixture with three risk factors and one instrument type, Bond, linked into the context for the
// length of a test. Tests add methods with transformation(), call resolve_sets() and then the
// rskrsv routine under test.
class TypeActions : public testing::ResolutionTest {
 protected:
  void SetUp() override {
    ResolutionTest::SetUp();
    factors({"A", "B", "C"});
    int bit = 0;
    // Bits are handed out in list order, giving A bit 0, B bit 1 and C bit 2; the mask values
    // expected below depend on this.
    for (VariableListNode* n = con->lists.risk_factors.head; n; n = n->next)
      n->var->change_bit = bit++;
    // The type has no initializers of its own, so it is zeroed before it is named and linked. The
    // cast to void* avoids the compiler warning about memset on a class type.
    std::memset(static_cast<void*>(&type), 0, sizeof type);
    rskname(con, &type.name, "Bond", -1);
    con->instrument_block->types_head = &type;
    platform::clear_message_events();
  }
  void TearDown() override {
    // The type is a member of this fixture, so it is unlinked before the base class tears down the
    // context.
    con->instrument_block->types_head = nullptr;
    ResolutionTest::TearDown();
  }
  // Fills only the slot and the name. The name is not looked up here, so an undefined method shows
  // up later, when the type is prepared.
  void price_with(const char* method) {
    type.price.set = 1;
    rskname(con, &type.price.method, method, -1);
  }
  static std::vector<std::string> action_names(const ActionList& list) {
    std::vector<std::string> out;
    for (const RSKACT* a = list.head; a; a = a->next)
      out.emplace_back(a->method_name.text, a->method_name.length);
    return out;
  }
  RSKCLS type;
};

TEST_F(TypeActions, PricingActionMarksWhatItReadsAndFillsTheMask) {
  // In each triple the first flag means the method reads the variable, the second that it writes
  // it.
  transformation("Pricer", {{"A", true, false}, {"C", true, false}, {"B", false, true}}, 'P');
  price_with("Pricer");
  ASSERT_EQ(resolve_sets({}), 0);
  type.in_use = 1;  // the reset clears it; the run marks the types it prices
  // Starting from all ones proves that the routine clears the bits it does not set, including the
  // second byte, which no factor reaches.
  unsigned char mask[2] = {0xFF, 0xFF};
  ASSERT_EQ(rskrsvm(con, &type, mask, sizeof mask), 0);
  // Bit n is 0x80 >> n within its byte, so bit 0 gives 0x80 and bit 2 gives 0x20; B would have
  // added 0x40.
  EXPECT_EQ(mask[0], 0x80 | 0x20);  // A (bit 0) and C (bit 2); B is only written
  EXPECT_EQ(mask[1], 0);
  EXPECT_TRUE(var("A")->price_arg && var("A")->used_price);
  EXPECT_FALSE(var("B")->price_arg);
  EXPECT_EQ(type.pricing_mode, kActionTypeMethod);
  EXPECT_EQ(type.pricing_state, 0);  // the mask leaves the type unprepared
  ASSERT_EQ(rskrsv3(con), 0);
  EXPECT_EQ(type.pricing_state, 1);
}

TEST_F(TypeActions, PricingFailuresAreReported) {
  struct Case {
    const char* what;
    const char* method;  // null: no pricing slot
    int rc;
    int message;
  } cases[] = {
      {"no pricing slot", nullptr, 1, 1210},
      {"a pricing method that is not defined", "Nowhere", 1, 1201},
      {"the quadratic valuation", kDeltaGamma, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one type, so both the slot and the action resolved from it are blanked, or a
    // case would inherit the previous one's method.
    type.price = TypeAction{};
    std::memset(static_cast<void*>(&type.price_action), 0, sizeof type.price_action);
    if (c.method) price_with(c.method);
    ASSERT_EQ(resolve_sets({}), 0);
    type.in_use = 1;
    // Cleared after resolve_sets so that only messages from rskrsv3 are counted.
    platform::clear_message_events();
    EXPECT_EQ(rskrsv3(con), c.rc);
    if (c.message) {
      EXPECT_EQ(testing::count_message(598, c.message), 1);
    } else {
      EXPECT_TRUE(testing::message_ids().empty());
      EXPECT_EQ(type.pricing_mode, kActionTypeDeltaGamma);
      // This valuation has no method behind it: the action points at a system variable instead.
      EXPECT_EQ(type.price_action.object, con->system_vars[kSysQuadValue]);
    }
  }
}

TEST_F(TypeActions, MethodListsKeepTheirOrderAndMarkPriceArguments) {
  transformation("Proj", {{"A", true, false}}, 'J');
  transformation("PostVar", {{"B", true, false}}, 'V');
  transformation("PostPrice", {{"C", true, false}}, 'R');
  ASSERT_EQ(resolve_sets({}), 0);
  for (RSKTRN* m : methods) m->parsed = 1;
  // A project method named twice runs once; a missing one is reported.
  EXPECT_EQ(rskrsv6(con, name_list({"Proj", "Missing", "Proj"})), 1);
  EXPECT_EQ(testing::count_message(598, 1126), 1);
  // The missing name makes the call return 1, yet the valid method is still listed.
  EXPECT_EQ(action_names(resolution()->projects), std::vector<std::string>{"Proj"});
  EXPECT_FALSE(var("A")->price_arg);
  EXPECT_EQ(rskrsv7(con, name_list({"PostVar", "PostVar"})), 0);
  // Unlike project methods, a post-var method named twice is kept twice.
  EXPECT_EQ(action_names(resolution()->post_var), (std::vector<std::string>{"PostVar", "PostVar"}));
  EXPECT_TRUE(var("B")->price_arg && var("B")->used_price);
  EXPECT_EQ(resolution()->post_var_uses_factors, 1);
  EXPECT_EQ(resolution()->post_price_uses_factors, 0);
  EXPECT_EQ(rskrsv8(con, name_list({"PostPrice"})), 0);
  EXPECT_EQ(resolution()->post_price_uses_factors, 1);
  EXPECT_EQ(resolution()->projects.head->origin, kOriginProject);
  EXPECT_EQ(resolution()->post_price.head->origin, kOriginPostMethod);
}

TEST_F(TypeActions, ActionsPrintTheirKindAndSource) {
  RSKTRN* m = transformation("Shift", {{"A", true, false}});
  // Four lines in one array, split by embedded nulls. A line starting with a digit from 0 to 7
  // would be absorbed into the \0 escape before it.
  static char source[] = "method Shift\0x = a + 1;\0y = x * 2;\0endmethod";
  MethodLine lines[4];
  char* p = source;
  for (MethodLine& l : lines) {
    l.length = static_cast<std::int16_t>(std::strlen(p));
    l.capacity = static_cast<std::uint16_t>(l.length + 1);
    l.text = p;
    // Steps over the terminator: "method Shift" has 12 characters, so the next line starts at
    // offset 13.
    p += l.length + 1;
  }
  m->lines = lines;
  m->line_count = 4;
  RSKACT a{};
  a.type = kActionTypeMethod;
  a.object = m;
  std::string full = testing::capture_listing([&] { rskactp(con, &a, 0, 0); });
  // The method and endmethod lines are left out and the body is indented; a last argument of 1
  // prints the heading alone.
  EXPECT_EQ(full, "Method Shift\n    x = a + 1;\n    y = x * 2;\n");
  std::string brief = testing::capture_listing([&] { rskactp(con, &a, 0, 1); });
  EXPECT_EQ(brief, "Method Shift\n");
  a.type = 7;
  std::string other = testing::capture_listing([&] { rskactp(con, &a, 0, 1); });
  EXPECT_EQ(other, "Action of unknown type\n");
  // The lines are local to this test, so the method must not keep pointing at them.
  m->lines = nullptr;
  m->line_count = 0;
}

}  // namespace
}  // namespace qor

namespace qor {
namespace {

class InputActions : public TypeActions {};

TEST_F(InputActions, InputMethodsReadNoLagsAndOnlyDeclaredVariables) {
  RSKVAR coupon;
  std::memset(static_cast<void*>(&coupon), 0, sizeof coupon);
  rskname(con, &coupon.name, "Coupon", -1);
  coupon.kind = kKindInstrument;
  struct Case {
    const char* what;
    int access_class;  // of the method's one reference
    bool instrument;   // the reference names instrument variable Coupon
    bool declared;     // Coupon is declared for the type
    int rc;
    int message;      // 598 message, 0: none
    const char* log;  // a text the log holds, or null
  } cases[] = {
      {"a plain factor", kKindFactor, false, false, 0, 0, nullptr},
      {"a lagged value", kClassLag, false, false, 1, 1963, nullptr},
      {"a declared instrument variable", kKindInstrument, true, true, 0, 0, nullptr},
      {"an undeclared instrument variable", kKindInstrument, true, false, 1, 0,
       "Coupon is used in input method Reader but is not declared as a variable for the Bond"},
  };
  transformation("Reader", {{"A", true, false}}, 'I');
  // The reference just added for Reader; each case rewrites its class and variable in place.
  RSKREF& ref = references.back();
  type.inputs[0].set = 1;
  rskname(con, &type.inputs[0].method, "Reader", -1);
  type.input_count = 1;
  NameListNode declaration{};
  // Upper case on purpose: the declared case passes only if Coupon matches COUPON regardless of
  // case.
  rskname(con, &declaration.name, "COUPON", -1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ref.access_class = c.access_class;
    ref.var = c.instrument ? &coupon : var("A");
    type.declared_head = type.declared_tail = c.declared ? &declaration : nullptr;
    ASSERT_EQ(resolve_sets({}), 0);
    platform::clear_message_events();
    std::string log = testing::capture_log([&] { EXPECT_EQ(rskrsv1(con, &type), c.rc); });
    if (c.message) {
      EXPECT_EQ(testing::count_message(598, c.message), 1);
    }
    // The undeclared variable is recognized by its log text, since its message number is left at 0
    // and goes unchecked.
    if (c.log) {
      EXPECT_NE(log.find(c.log), std::string::npos) << log;
    }
    if (!c.rc) {
      EXPECT_TRUE(log.empty()) << log;
    }
  }
  // The declaration is local while the type outlives the test body, so the link is dropped here.
  type.declared_head = type.declared_tail = nullptr;
}

TEST_F(InputActions, PreparationHappensOnceAndAFailureSticks) {
  ASSERT_EQ(resolve_sets({}), 0);
  // A missing slot fails only the first call; rskrsv5 reports it as 1211, where rskrsv3 uses 1210.
  EXPECT_EQ(rskrsv5(con, &type), 1);  // no pricing slot
  EXPECT_EQ(testing::count_message(598, 1211), 1);
  platform::clear_message_events();
  EXPECT_EQ(rskrsv5(con, &type), 0);  // prepared once: nothing more is done or said
  EXPECT_TRUE(testing::message_ids().empty());

  price_with("Nowhere");
  // Resolving again makes the type unprepared, so the new method name is looked at.
  ASSERT_EQ(resolve_sets({}), 0);
  EXPECT_EQ(rskrsv5(con, &type), 1);
  EXPECT_EQ(testing::count_message(598, 1201), 1);
  EXPECT_EQ(testing::count_message(598, 1212), 1);
  // State 2 records the failure: later calls to rskrsv5 and rskrsv4 return 1 as well, unlike the
  // missing slot above.
  EXPECT_EQ(type.pricing_state, 2);
  EXPECT_EQ(rskrsv5(con, &type), 1);
  EXPECT_EQ(rskrsv4(con, &type), 1);
}

}  // namespace
}  // namespace qor

// Arrays: elements checked when added (a refused one is not kept), points sorted by maturity
// unless the role is VAR, time-grid arrays with the cash-flow buckets' leading zero, value
// copies, derivative vectors that keep each value at its point, rebuilds and printing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/arrays.h"
#include "engine/run_lists.h"
#include "engine/system_variables.h"
#include "engine/time_grids.h"
#include "engine/variables.h"
#include "host/missing.h"
#include "tests/unit/engine/engine_context.h"
#include "tests/unit/engine/variable_builder.h"

namespace qor {
namespace {

using testing::define;
using testing::find_var;
using testing::text;
using testing::VarSpec;

// The helpers define variables by name; elements are attached with rskarya and only become points
// when rskvar0 builds all variables or rskaryb builds one array.
class Arrays : public testing::EnvironmentTest {
 protected:
  // EXPECT is used because gtest's ASSERT macros need a function returning void; after a failed
  // definition the result may still be null.
  RSKVAR* array(const char* name, int role, const char* currency = "EUR", const char* from = "") {
    RSKVAR* a = nullptr;
    EXPECT_EQ(
        define(con,
               {.name = name, .type = kTypeArray, .role = role, .currency = currency, .from = from},
               &a),
        0);
    return a;
  }
  // A failed ASSERT here ends only this helper, and the calling test goes on.
  void rate(const char* name, double maturity, int role = kRoleIr, const char* currency = "EUR") {
    ASSERT_EQ(define(con, {.name = name, .role = role, .currency = currency, .maturity = maturity}),
              0);
  }
  // The result code of rskarya is passed on unchecked, since some tests expect a refusal: 0 means
  // the name was kept, 1 that it was refused.
  int add(RSKVAR* a, const char* element) {
    NameHead n = text(element);
    return rskarya(con, a, &n);
  }
  // Names come in built order, with "-" for a point whose element is missing. Not for time-grid
  // arrays: they have points but a null element_vector.
  static std::vector<std::string> points(const RSKVAR* a) {
    std::vector<std::string> out;
    for (int i = 0; i < a->points; ++i)
      out.push_back(a->element_vector[i] ? testing::name_of(a->element_vector[i]->var) : "-");
    return out;
  }
  // Arrays refer to the grid by this name through lag_grid_name, so it must be defined before the
  // array is built.
  RSKTGD* grid(const char* name, std::vector<std::pair<double, int>> elements) {
    NameHead n = text(name);
    RSKOBJF* entry = nullptr;
    EXPECT_EQ(rsktgdd(con, &entry, &n, nullptr, nullptr), 0);
    auto* g = static_cast<RSKTGD*>(entry->record);
    for (auto [value, unit] : elements) EXPECT_EQ(rsktgda(con, g, value, unit), 0);
    return g;
  }
};

TEST_F(Arrays, PointsFollowMaturityUnlessTheRoleIsVar) {
  rate("R5", 5);
  rate("R1", 1);
  rate("R3", 3);
  RSKVAR* curve = array("Curve", kRoleIr);
  RSKVAR* list = array("List", kRoleVar, "");
  for (RSKVAR* a : {curve, list})
    for (const char* e : {"R5", "R1", "R3"}) ASSERT_EQ(add(a, e), 0);
  // The dimension counts the added names and is already right before the build, unlike the points
  // and maturities checked below.
  EXPECT_EQ(curve->dimension, 3);
  ASSERT_EQ(rskvar0(con), 0);
  // The elements were added as 5, 1, 3. The curve sorts them to 1, 3, 5 and moves the maturities
  // along with the names; the VAR list keeps the order of adding.
  EXPECT_EQ(points(curve), (std::vector<std::string>{"R1", "R3", "R5"}));
  EXPECT_EQ(std::vector<double>(curve->maturities, curve->maturities + 3),
            (std::vector<double>{1, 3, 5}));
  EXPECT_EQ(points(list), (std::vector<std::string>{"R5", "R1", "R3"}));
  EXPECT_EQ(std::vector<double>(list->maturities, list->maturities + 3),
            (std::vector<double>{5, 1, 3}));
  EXPECT_EQ(curve->value_length, 3);
  // 24 bytes are 3 points of 8-byte doubles.
  EXPECT_EQ(curve->storage_size, 24);
}

TEST_F(Arrays, AMissingMaturityLeavesThePointsUnsorted) {
  rate("A5", 5, kRoleVar, "");
  ASSERT_EQ(define(con, {.name = "A0"}), 0);  // a factor without maturity
  RSKVAR* a = array("Mixed", 301, "");
  add(a, "A5");
  add(a, "A0");
  a->role = 302;  // a role other than VAR, without the rate checks: the points would sort
  ASSERT_EQ(rskvar0(con), 0);
  // One missing maturity is enough to give up the sort for the whole array, so the order of adding
  // remains.
  EXPECT_EQ(points(a), (std::vector<std::string>{"A5", "A0"}));
}

TEST_F(Arrays, RefusedElementsAreNotKept) {
  rate("IR1", 1);
  rate("USD1", 1, kRoleIr, "USD");
  ASSERT_EQ(define(con, {.name = "Spot", .role = kRoleFxSpot, .currency = "EUR", .from = "USD"}),
            0);
  ASSERT_EQ(define(con, {.name = "Inst", .kind = kKindInstrument, .role = 201}), 0);
  ASSERT_EQ(define(con, {.name = "Day", .type = kTypeDate}), 0);
  RSKVAR* curve = array("Curve", kRoleIr);
  RSKVAR* fx = array("FxCurve", kRoleFxRole, "EUR", "USD");
  // The same arrays are used by all rows, so accepted names pile up and the order of the rows
  // matters for the build below. A message of 0 means that messages are not checked.
  struct Case {
    RSKVAR* array;
    const char* element;
    int loading;
    int result;
    int message;
  } cases[] = {
      {curve, "IR1", 0, 0, 0},     {curve, "Spot", 0, 1, 1688},   {curve, "USD1", 0, 1, 1689},
      {curve, "Inst", 0, 1, 1683}, {curve, "NoSuch", 0, 1, 1683}, {curve, "Day", 0, 1, 1687},
      {curve, "NoSuch", 1, 0, 0},  {curve, "Day", 1, 1, 1687},    {curve, "Inst", 1, 0, 0},
      {fx, "Spot", 0, 0, 0},
  };
  for (const auto& c : cases) {
    // While loading, a name that is unknown or not a risk factor is accepted for now: "NoSuch" and
    // "Inst" give 1683 with loading off but 0 with it on. "Day" is refused either way.
    con->loading = static_cast<unsigned char>(c.loading);
    platform::clear_message_events();
    double before = c.array->dimension;
    EXPECT_EQ(add(c.array, c.element), c.result) << c.element << c.loading;
    EXPECT_EQ(c.array->dimension, before + (c.result ? 0 : 1)) << c.element;
    if (c.message) {
      EXPECT_EQ(testing::count_message(598, c.message), 1) << c.element;
    }
  }
  con->loading = 0;
  RSKVAR* num = nullptr;
  define(con, {.name = "Num", .kind = kKindInstrument, .role = 201}, &num);
  // Num was not defined as an array, so even a valid risk factor cannot be added to it.
  EXPECT_EQ(add(num, "IR1"), 1);
  EXPECT_EQ(testing::count_message(598, 1681), 1);
  // The names kept while loading are checked at the build: each bad one once.
  platform::clear_message_events();
  ASSERT_EQ(rskvar0(con), 1);
  EXPECT_EQ(testing::count_message(598, 1683), 2);  // NoSuch, and Inst: not a risk factor
  // The bad names in Curve make the whole build return 1, yet FxCurve still gets its point.
  EXPECT_EQ(points(fx), std::vector<std::string>{"Spot"});
}

TEST_F(Arrays, CashFlowBucketsGetALeadingZeroPoint) {
  ASSERT_EQ(rskvar1(con), 0);
  // Maturities are in years: 3 and 6 months become 0.25 and 0.5. FromZero already starts at 0, so
  // its build must not add a second zero.
  grid("Quarters", {{3, kUnitMonth}, {6, kUnitMonth}});
  grid("FromZero", {{0, kUnitDay}, {1, kUnitYear}});
  struct Case {
    SystemVariable slot;
    const char* grid;
    std::vector<double> maturities;
  } cases[] = {{kSysCFBucket, "Quarters", {0, 0.25, 0.5}},
               {kSysCumBucket, "Quarters", {0, 0.25, 0.5}},
               {kSysCFBucket, "FromZero", {0, 1}}};
  // The first and last rows use the same system variable, so the last one also checks a rebuild
  // that shrinks from 3 points to 2.
  for (const auto& c : cases) {
    RSKVAR* a = con->system_vars[c.slot];
    a->data_type = kTypeArray;
    a->role = kRoleComputed;
    a->array_flag = 1;
    rskname(con, &a->lag_grid_name, c.grid, -1);
    ASSERT_EQ(rskaryb(con, a), 0) << c.grid;
    EXPECT_EQ(a->points, static_cast<int>(c.maturities.size())) << c.grid;
    EXPECT_EQ(std::vector<double>(a->maturities, a->maturities + a->points), c.maturities);
    // The points come from the grid and not from elements, so there is no element vector to
    // follow.
    EXPECT_EQ(a->element_vector, nullptr);
  }
  // Any other time-grid array takes the grid's points as they are.
  RSKVAR* other = array("OverGrid", kRoleVar, "");
  other->array_flag = 1;
  rskname(con, &other->lag_grid_name, "Quarters", -1);
  ASSERT_EQ(rskaryb(con, other), 0);
  EXPECT_EQ(std::vector<double>(other->maturities, other->maturities + other->points),
            (std::vector<double>{0.25, 0.5}));
  // An unknown grid name fails the build with message 1682, even though the array was built
  // before.
  rskname(con, &other->lag_grid_name, "NoGrid", -1);
  EXPECT_EQ(rskaryb(con, other), 1);
  EXPECT_EQ(testing::count_message(598, 1682), 1);
}

TEST_F(Arrays, ValueCopiesAndDerivativesKeepEachPointsPlace) {
  rate("P1", 1);
  rate("P2", 2);
  rate("P3", 3);
  RSKVAR* curve = array("Curve", kRoleIr);
  for (const char* e : {"P1", "P2", "P3"}) add(curve, e);
  ASSERT_EQ(rskvar0(con), 0);
  double element_values[] = {0.01, 0.02, 0.03};
  const char* names[] = {"P1", "P2", "P3"};
  // Every element gets its own numbers, 10 + i and 20 + i, so a derivative that lands at the wrong
  // point shows up.
  for (int i = 0; i < 3; ++i) {
    RSKVAR* v = find_var(con, names[i]);
    v->value = &element_values[i];
    v->first_derivative = 10 + i;
    v->second_derivative = 20 + i;
  }
  double curve_values[3] = {};
  curve->value = curve_values;
  // rskaryi copies the element values into the array; rskarys, further down, copies the array's
  // values back to the elements.
  ASSERT_EQ(rskaryi(con, curve), 0);
  EXPECT_EQ(std::vector<double>(curve_values, curve_values + 3),
            (std::vector<double>{0.01, 0.02, 0.03}));
  curve_values[1] = 0.5;
  ASSERT_EQ(rskarys(con, curve), 0);
  EXPECT_EQ(element_values[1], 0.5);
  // A point whose element is missing keeps its place: derivative i stays with point i.
  curve->element_vector[0] = nullptr;
  // The last argument picks the derivative order. With element 0 gone, value 11 must stay at index
  // 1 and not slide down to 0.
  ASSERT_EQ(rskaryd(con, curve, 1), 0);
  ASSERT_EQ(rskaryd(con, curve, 2), 0);
  EXPECT_TRUE(is_missing(curve->first_derivatives[0]));
  EXPECT_EQ(curve->first_derivatives[1], 11);
  EXPECT_EQ(curve->first_derivatives[2], 12);
  EXPECT_EQ(curve->second_derivatives[2], 22);
  // A rebuild releases the vectors of the last one and drops the derivative vectors.
  ASSERT_EQ(rskaryb(con, curve), 0);
  EXPECT_EQ(curve->first_derivatives, nullptr);
  EXPECT_EQ(curve->second_derivatives, nullptr);
  // All 3 points are back because the build works from the kept names, not from the element vector
  // in which one entry was set to null.
  EXPECT_EQ(curve->points, 3);
  // A time-grid array is filled with missing values by rskaryi and left alone by rskaryl.
  grid("G", {{1, kUnitYear}, {2, kUnitYear}});
  RSKVAR* over = array("Over", kRoleVar, "");
  over->array_flag = 1;
  rskname(con, &over->lag_grid_name, "G", -1);
  ASSERT_EQ(rskaryb(con, over), 0);
  // The values start as real numbers so that the fill with missing values can be seen.
  double over_values[2] = {1, 2};
  over->value = over_values;
  ASSERT_EQ(rskaryi(con, over), 0);
  EXPECT_TRUE(is_missing(over_values[0]) && is_missing(over_values[1]));
  over_values[0] = 7;
  ASSERT_EQ(rskaryl(con, over), 0);
  EXPECT_EQ(over_values[0], 7);
  // Clearing returns the names and the vectors.
  NameListNode* first = curve->elements_head;
  ASSERT_EQ(rskaryc(con, curve), 0);
  EXPECT_EQ(curve->dimension, 0);
  EXPECT_EQ(curve->maturities, nullptr);
  EXPECT_EQ(con->free->name_list_nodes, first);
  EXPECT_EQ(rskaryi(con, curve), 1);  // no points any more
}

TEST_F(Arrays, PrintingBeforeAndAfterTheBuild) {
  rate("P1", 1);
  RSKVAR* curve = array("Curve", kRoleIr);
  add(curve, "P1");
  std::string before = testing::capture_listing([&] { rskaryp(con, curve); });
  EXPECT_NE(before.find("1. P1"), std::string::npos) << before;
  // Before the build there are no elements to look up, so a name must not be called missing yet,
  // nor is a maturity printed.
  EXPECT_EQ(before.find("*not found*"), std::string::npos);
  EXPECT_EQ(before.find("EUR     1"), std::string::npos);
  EXPECT_EQ(rskvar0(con), 0);
  // Simulates a lost element after the build; only now does the listing mark the point as not
  // found.
  curve->element_vector[0] = nullptr;
  std::string after = testing::capture_listing([&] { rskaryp(con, curve); });
  EXPECT_NE(after.find("*not found*"), std::string::npos);
}

}  // namespace
}  // namespace qor

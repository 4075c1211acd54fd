// The output manager's refusals: an unknown template, a row before the column list is closed, a
// graph of an open data object.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/objects.h"
#include "platform/kernel/log_sink.h"
#include "platform/output/output_manager.h"
#include "support/runtime.h"

namespace qor::platform::output {
namespace {

// Turns a braced argument list into the array of pointers that wobmth takes. The vector is a
// by-value parameter, so the addresses in argv hold until the call returns. Results come back
// through pointers stored in the arguments, such as &manager.
int call(WOBOBJECT* object, int method, std::vector<WOBARG> args) {
  std::vector<void*> argv;
  for (auto& a : args) argv.push_back(&a);
  return static_cast<int>(
      wobmth(object, nullptr, method, static_cast<int>(argv.size()), argv.data()));
}

TEST(OutputManager, RefusesWhatItCannotDraw) {
  WOBOBJECT* manager = nullptr;
  ASSERT_EQ(call(xobinit(nullptr), kRootGetObject,
                 {{kArgClassName, kWobText, "kpw", 3},
                  {kArgObjectName, kWobText, "manager", 7},
                  {kArgResult, kWobObjectSlot, &manager, 0}}),
            0);
  ASSERT_EQ(manager, manager_object());
  WOBOBJECT* data = nullptr;
  ASSERT_EQ(call(manager, kpw::kGetObject,
                 {{kArgClassName, kWobText, "kpw", 3},
                  {kArgObjectName, kWobText, "data", 4},
                  {kpw::kName, kWobText, "T", 1},
                  {kArgResult, kWobObjectSlot, &data, 0}}),
            0);
  double x = 1;
  // No column list has been closed yet, so the row is refused. The same call returns 0 once
  // kCloseColumns has run.
  EXPECT_EQ(call(data, kpw::kAddRow, {}), kpw::kStatusBadState);
  // The column is bound to the address of x, so x has to stay in scope for as long as rows are
  // added.
  ASSERT_EQ(call(data, kpw::kAddColumn,
                 {{kpw::kName, kWobText, "Date", 4},
                  {kpw::kColumnType, kpw::kInteger, nullptr, kpw::kNumericColumn},
                  {kpw::kValueAddress, kpw::kAddress, &x, 0}}),
            0);
  EXPECT_EQ(call(data, kpw::kCloseColumns, {}), 0);
  EXPECT_EQ(call(data, kpw::kAddRow, {}), 0);
  // Drops earlier events, so that the count of one below belongs to the kTable call alone.
  clear_message_events();
  WOBOBJECT* table = nullptr;
  EXPECT_EQ(call(manager, kpw::kTable,
                 {{kpw::kDataObject, kpw::kAddress, data, 0},
                  {kpw::kTemplate, kWobText, "no.such", 7},
                  {kpw::kOutputSlot, kWobObjectSlot, &table, 0}}),
            kpw::kStatusBadTemplate);
  ASSERT_EQ(message_events().size(), 1u);
  EXPECT_EQ(message_events()[0].number, 4);
  // The data object has closed columns and one row, but nothing here has closed the object itself,
  // hence kStatusBadState.
  EXPECT_EQ(call(manager, kpw::kGraph,
                 {{kpw::kName, kWobText, "G", 1},
                  {kpw::kTemplate, kWobText, "risk.risk.graphics.algap", 24},
                  {kpw::kDataObject, kpw::kAddress, data, 0}}),
            kpw::kStatusBadState);
  // An unknown method number is answered with a status of its own.
  EXPECT_EQ(call(manager, 9999, {}), static_cast<int>(kStatusNoMethod));
}

}  // namespace
}  // namespace qor::platform::output

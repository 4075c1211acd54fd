// Internal errors of the interval services: a record whose base code no interval name
// produces gives the missing value and is reported through the host's internal-error routine.
#include "calendar_test_util.h"
#include "platform/kernel/log_sink.h"

namespace {

using calendar_test::interval;

TEST(IntervalFaults, UnknownCodesReachTheInternalErrorLog) {
  qor::ZINTERVAL time_code = interval("HOUR");
  time_code.code = 12;
  qor::ZINTERVAL date_code = interval("MONTH");
  date_code.code = 47;
  qor::ZINTERVAL day_code = interval("DAY");
  day_code.code = 26;
  struct Case {
    const qor::ZINTERVAL* rec;
    bool advance;
    const char* report;
  };
  const Case cases[] = {
      {&time_code, false, "zintck2: bad intcode=12"},
      {&time_code, true, "zintnx2: bad intcode=12"},
      {&date_code, false, "zintck2: invalid intcode=47"},
      {&date_code, true, "zintnx2: yearbase: bad intcode=47"},
      {&day_code, true, "zintnx2: bad intcode=26"},
  };
  for (const auto& c : cases) {
    qor::platform::reset_internal_error_count();
    qor::platform::clear_message_events();
    double got = c.advance ? qor::zintnx2(c.rec, 0, 1) : qor::zintck2(c.rec, 0, 100);
    EXPECT_TRUE(qor::is_missing(got)) << c.report;
    auto events = qor::platform::message_events();
    ASSERT_EQ(events.size(), 1u) << c.report;
    EXPECT_EQ(events[0].set, 1);
    EXPECT_EQ(events[0].number, 9);
    ASSERT_FALSE(events[0].args.empty());
    EXPECT_EQ(events[0].args[0], c.report);
  }
}

}  // namespace

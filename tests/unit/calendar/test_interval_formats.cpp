// Display formats chosen for intervals: default, one value, a span and one interval's length.
#include <string>

#include "calendar_test_util.h"

namespace {

using calendar_test::interval;
using calendar_test::kMissing;

// One chosen format as a single value, so that a test compares name, width and minimum width in
// one expectation. The defaulted equality covers the three members together.
struct Shown {
  std::string name;
  int width, minwidth;
  bool operator==(const Shown&) const = default;
};

// GoogleTest finds this operator when an expectation fails and prints, for example, "MMSS 5/5"
// instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Shown& s) {
  return os << s.name << " " << s.width << "/" << s.minwidth;
}

// Adapts the format services, which write through four output pointers, to a returned Shown. The
// caller's lambda binds the record and any values; this function supplies the outputs.
template <typename Fn>
Shown shown(Fn fn) {
  char name[16];
  // No table expects -1, so a width the service forgets to set shows up as a mismatch. The name is
  // built from len and needs no terminator in the buffer.
  std::int16_t len = -1, width = -1, minwidth = -1;
  fn(name, &len, &width, &minwidth);
  return {std::string(name, len), width, minwidth};
}

Shown default_format(const char* interval_name) {
  qor::ZINTERVAL r;
  // Stays null when no name is given, which passes a null record to zintfmt; otherwise it points
  // at r, declared outside the block so that it outlives the call.
  const qor::ZINTERVAL* rec = nullptr;
  if (interval_name != nullptr) {
    r = interval(interval_name);
    rec = &r;
  }
  return shown([&](auto... out) { qor::zintfmt(rec, out...); });
}

TEST(IntervalFormats, DefaultFormat) {
  struct Case {
    const char* name;
    Shown want;
  };
  const Case cases[] = {
      {nullptr, {"D", 9, 7}},
      {"OBS", {"F", 6, 4}},
      {"5", {"F", 6, 4}},
      {"SECOND", {"DATETIME", 16, 16}},
      {"MINUTE", {"DATETIME", 13, 13}},
      {"MINUTE5.3", {"DATETIME", 16, 16}},
      {"HOUR", {"DATETIME", 10, 10}},
      {"HOUR2.2", {"DATETIME", 13, 13}},
      {"DAY", {"DATE", 9, 7}},
      {"DTDAY", {"DTDATE", 9, 7}},
      {"WEEKDAY", {"DATE", 9, 7}},
      {"TENDAY", {"DATE", 9, 7}},
      {"SEMIMONTH", {"DATE", 9, 7}},
      {"WEEK", {"WEEKDATX", 17, 15}},
      {"DTWEEK", {"DTWKDATX", 17, 15}},
      {"MONTH", {"MONYY", 7, 5}},
      {"SEMIYEAR", {"MONYY", 7, 5}},
      {"DTMONTH", {"DTMONYY", 7, 5}},
      {"QTR", {"YYQC", 6, 4}},
      {"QTR.2", {"MONYY", 7, 5}},
      {"DTQTR", {"DTYYQC", 6, 4}},
      {"YEAR", {"YEAR", 4, 2}},
      {"DTYEAR", {"DTYEAR", 4, 2}},
      {"YEAR.4", {"MONYY", 7, 5}},
      {"DTYEAR.4", {"DTMONYY", 7, 5}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(default_format(c.name), c.want) << (c.name ? c.name : "null");

  // A zeroed record must be treated like a null pointer and give the same D format.
  qor::ZINTERVAL empty{};
  EXPECT_EQ(shown([&](auto... out) { qor::zintfmt(&empty, out...); }), (Shown{"D", 9, 7}));
  // Kind 'u' is what zintget stores when no interval fits. It settles the format before the code
  // is looked at, so even the code 99 gives F.
  qor::ZINTERVAL undetermined{};
  undetermined.kind = 'u';
  undetermined.code = 99;
  EXPECT_EQ(shown([&](auto... out) { qor::zintfmt(&undetermined, out...); }), (Shown{"F", 6, 4}));
}

// For time intervals the value decides between TIME and DATETIME. TIME holds from 0 up to as many
// days as the multiplier: HOUR accepts 86400 but not 90000, while HOUR2.2 reaches 172800 and so
// accepts 90000. Negative and missing values give DATETIME. DAY and OBS keep their default format.
TEST(IntervalFormats, OneValue) {
  struct Case {
    const char* name;
    double value;
    Shown want;
  };
  const Case cases[] = {
      {"HOUR", 3600, {"TIME", 10, 8}},
      {"HOUR", 0, {"TIME", 10, 8}},
      {"HOUR", 86400, {"TIME", 10, 8}},
      {"HOUR", 90000, {"DATETIME", 10, 10}},
      {"HOUR", -1, {"DATETIME", 10, 10}},
      {"HOUR", kMissing, {"DATETIME", 10, 10}},
      {"HOUR2.2", 90000, {"TIME", 13, 8}},  // within 2 days
      {"SECOND", 10, {"TIME", 10, 8}},
      {"DTHOUR", 3600, {"TIME", 10, 8}},
      {"DAY", 3, {"DATE", 9, 7}},
      {"OBS", 3, {"F", 6, 4}},
  };
  for (const auto& c : cases) {
    auto r = interval(c.name);
    EXPECT_EQ(shown([&](auto... out) { qor::zintfmm(&r, c.value, out...); }), c.want)
        << c.name << " " << c.value;
  }
}

// zintfmp weighs both the size of the values and the number of intervals between them. 0 to 6000
// is 6000 intervals of SECOND and gives TIME, but only 600 of SECOND10 and gives MMSS. The
// 1000-interval switch does not apply to MINUTE, which keeps HHMM for 2880 intervals. A negative
// or missing end gives DATETIME, as does a DT name even for a short span.
TEST(IntervalFormats, Span) {
  struct Case {
    const char* name;
    double first, last;
    Shown want;
  };
  const Case cases[] = {
      {"SECOND", 0, 10, {"MMSS", 5, 5}},
      {"SECOND", 0, 6000, {"TIME", 6, 6}},    // more than 1000 intervals
      {"SECOND", 0, 60000, {"TIME", 7, 7}},
      {"SECOND10", 0, 6000, {"MMSS", 5, 5}},  // 100 minutes
      {"SECOND60", 0, 60000, {"MMSS", 6, 6}},  // 1000 minutes in 1000 intervals
      {"SECOND", 0, 1001, {"TIME", 6, 6}},    // more than 1000 intervals
      {"SECOND", 0, 86400, {"TIME", 7, 7}},
      {"MINUTE", 0, 600, {"HHMM", 4, 4}},     // 10 minutes
      {"MINUTE", 0, 36000, {"HHMM", 5, 5}},   // 600 minutes
      {"MINUTE", 0, 172800, {"HHMM", 4, 4}},  // 2880 intervals, 48 hours
      {"HOUR", 0, 7200, {"HHMM", 3, 0}},
      {"HOUR", 0, 36000, {"HHMM", 4, 1}},
      {"HOUR", 0, 3600 * 200, {"HHMM", 5, 2}},
      {"HOUR", 0, 3600 * 1500, {"HOUR", 3, 3}},  // more than 1000 intervals
      {"HOUR", 3600 * 100, 3600 * 2000, {"DATETIME", 10, 10}},
      {"HOUR", -1, 3600, {"DATETIME", 10, 10}},
      {"HOUR", 0, kMissing, {"DATETIME", 10, 10}},
      {"DTSECOND", 0, 10, {"DATETIME", 16, 16}},
      {"TSECOND", 0, 10, {"MMSS", 5, 5}},
      {"DAY", 0, 10, {"DATE", 9, 7}},
  };
  for (const auto& c : cases) {
    auto r = interval(c.name);
    EXPECT_EQ(shown([&](auto... out) { qor::zintfmp(&r, c.first, c.last, out...); }), c.want)
        << c.name << " " << c.first << ".." << c.last;
  }
}

// zintfmd sees only the record, so the multiplier sets the widths, and the rows sit on both sides
// of each change. Once the interval reaches a full day, as HOUR24 and MINUTE1440 do with 86400
// seconds, the default format returns; SECOND32767 stays below a day and keeps TIME.
TEST(IntervalFormats, IntervalLength) {
  struct Case {
    const char* name;
    Shown want;
  };
  const Case cases[] = {
      {"HOUR", {"HHMM", 10, 8}},      {"HOUR4", {"HHMM", 10, 8}},
      {"HOUR5", {"HHMM", 11, 8}},     {"HOUR23", {"HHMM", 11, 8}},
      {"HOUR24", {"DATETIME", 10, 10}},
      {"MINUTE15", {"HHMM", 6, 5}},   {"MINUTE16", {"HHMM", 7, 5}},
      {"MINUTE60", {"HHMM", 7, 5}},   {"MINUTE61", {"HHMM", 7, 6}},
      {"MINUTE1439", {"HHMM", 7, 6}}, {"MINUTE1440", {"DATETIME", 13, 13}},
      {"DTMINUTE15", {"DATETIME", 13, 13}},
      {"SECOND5", {"MMSS", 5, 5}},    {"SECOND6", {"MMSS", 6, 5}},
      {"SECOND15", {"MMSS", 6, 5}},   {"SECOND16", {"TIME", 8, 5}},
      {"SECOND32767", {"TIME", 8, 5}},
      {"MONTH", {"MONYY", 7, 5}},
  };
  for (const auto& c : cases) {
    auto r = interval(c.name);
    EXPECT_EQ(shown([&](auto... out) { qor::zintfmd(&r, out...); }), c.want) << c.name;
  }
}

}  // namespace

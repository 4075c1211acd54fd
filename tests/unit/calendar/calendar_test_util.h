// Helpers shared by the calendar interval tests: day numbers of calendar dates (through the
// standard library's calendar, independent of the code under test) and parsed records.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "host/missing.h"
#include "support/numeric/calendar_intervals.h"

namespace calendar_test {

// Days from 1 January 1960 of a calendar date.
inline double day(int y, unsigned m, unsigned d) {
  using namespace std::chrono;
  return (sys_days{year{y} / month{m} / d} - sys_days{year{1960} / January / 1}).count();
}

// The record of an interval name; the test fails when the name does not parse.
inline qor::ZINTERVAL interval(const std::string& name) {
  qor::ZINTERVAL r;
  EXPECT_EQ(qor::zintstr(name.c_str(), -1, &r), 0) << name;
  return r;
}

inline const double kMissing = qor::missing_value();

}  // namespace calendar_test

// Helpers shared by the calendar interval tests: day numbers of calendar dates (through the
// standard library's calendar, independent of the code under test), parsed records and the
// rows of the reference table computed with Python's datetime.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

// One row of tests/reference/calendar_intervals.csv: an interval, two dates a and b, a step n,
// the count from a to b and the B, M, E and S results of advancing a by n.
struct ReferenceRow {
  std::string interval;
  double a, b, n, count, begin, middle, end, same;
};

inline std::vector<ReferenceRow> read_reference() {
  std::ifstream in(std::string(QOR_SOURCE_DIR) + "/tests/reference/calendar_intervals.csv");
  std::vector<ReferenceRow> rows;
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    std::istringstream s(line);
    ReferenceRow r;
    std::getline(s, r.interval, ',');
    char comma;
    s >> r.a >> comma >> r.b >> comma >> r.n >> comma >> r.count >> comma >> r.begin >> comma >>
        r.middle >> comma >> r.end >> comma >> r.same;
    rows.push_back(r);
  }
  return rows;
}

}  // namespace calendar_test

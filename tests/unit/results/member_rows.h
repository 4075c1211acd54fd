// The rows of a data set or view as text, for the results tests that compare what generated
// code or the output writers left in a library.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "host/dataset.h"
#include "host/missing.h"
#include "tests/unit/data/data_test_util.h"

namespace qor::testing {

// Every row of a member (data set or view), one line each: "name=value" pairs.
inline std::string rows_of(const std::string& libref, const std::string& member) {
  int rc = 0;
  XODS* h = testing::open_member(libref, member, kXoModeInput, &rc);
  if (!h) return member + ": cannot be opened (" + std::to_string(rc) + ")\n";
  int count = 0;
  EXPECT_EQ(xvallvr(h, &count), 0);
  std::vector<XVDESC> vars(static_cast<std::size_t>(count));
  for (int i = 1; i <= count; ++i) EXPECT_EQ(xvname(h, i, &vars[i - 1]), 0);
  std::string out;
  while (xoget(h) == 0) {
    for (int i = 1; i <= count; ++i) {
      const XVDESC& v = vars[i - 1];
      out += std::string(i > 1 ? " " : "") + v.name + "=";
      if (v.type == kXoNumeric) {
        double d = 0;
        EXPECT_EQ(xvget1f(h, i, &d), 0);
        char buf[40];
        if (is_missing(d)) std::snprintf(buf, sizeof buf, ".");
        else std::snprintf(buf, sizeof buf, "%g", d);
        out += buf;
      } else {
        std::string t(static_cast<std::size_t>(v.length), ' ');
        EXPECT_EQ(xvget1c(h, i, t.data(), v.length), 0);
        while (!t.empty() && t.back() == ' ') t.pop_back();
        out += t;
      }
    }
    out += "\n";
  }
  (void)xoclose(h, 0);
  return out;
}

}  // namespace qor::testing

// The engine's option tables and option setter as plain values, for the grammar tests: the
// engine's names and the statement parser's clash, so one file of the tests reads the engine.
#pragma once
#include <string>
#include <vector>

namespace qor::testing {

struct OptionRowView {
  std::string keyword;
  int code;
  int type;  // 2 real, 3 integer, 4 flag, 5 text
  double lower, upper;
};

// Every row (but the placeholder) of the three option tables of a fresh run context.
std::vector<OptionRowView> engine_option_rows();
// The value an option holds after the setter was given `given` on a copy of the session record.
double value_after_setting(int code, double given);
// PRECISE of the session record and of the current record of a fresh run context.
std::vector<int> precise_defaults();

}  // namespace qor::testing

// Printing the data-type tables and the role tables to the listing, one entry a line under
// a heading that gives the number of entries printed.
#include <string_view>

#include "engine/code_tables.h"
#include "engine/print_line.h"
#include "engine/rskcon.h"
#include "host/log.h"

namespace qor {
namespace {

void print_type(const DataTypeEntry& e, int index) {
  PrintLine line;
  // Keyword and label print as their blank-padded fields, so that the columns line up.
  line.add("%+6t%2i.  %*.10s  %*.16s", index, 10, e.keyword, 16, e.label);
  line.add(" %mLength: default=%i, min=%i, max=%i.", e.default_length, e.min_length, e.max_length);
  if (e.format[0] != ' ') {
    char storage[2] = {e.storage, 0};
    line.add(" Format: %*b(%*b,%1s)", 18, e.format, 8, e.value_kind, storage);
  }
  line.flush();
}

void print_role(RSKCON* con, const RoleEntry& e, int index) {
  PrintLine line;
  line.add("%+6t%2i.  %m%*.15s", index, 15, e.keyword);
  line.add("  %*s ", static_cast<int>(e.label_length), e.label);
  bool marked = e.flags[kRoleInterest] || e.flags[kRoleExchange] || e.flags[kRoleMaturity] ||
                e.flags[kRoleVolatility];
  if (con->debug && marked) {
    char text[128];
    if (wkread(598, 5503, text, sizeof text) >= 0) line.add("%s", text);
    if (e.flags[kRoleInterest]) line.add(" IR");
    if (e.flags[kRoleExchange]) line.add(" FX");
    if (e.flags[kRoleMaturity]) line.add(" Mat");
    if (e.flags[kRoleVolatility]) line.add(" Vol");
    if (wkread(598, 5504, text, sizeof text) >= 0) line.add("%s", text);
  }
  line.flush();
}

}  // namespace

int rskcdpt(RSKCON* con) {
  static constexpr struct {
    int cls, heading;
  } kTables[] = {{1, 41}, {2, 42}, {8, 31}, {9, 35}, {3, 43}, {4, 44}};
  for (const auto& t : kTables) {
    const auto& table = con->codes.data_types[t.cls - 1];
    xpmout(598, t.heading, table.accepted - 1);
    for (int i = 1; i < table.accepted; ++i) print_type(table.entries[i], i);
  }
  return 0;
}

int rskcdpr(RSKCON* con) {
  static constexpr struct {
    int kind, heading;
  } kTables[] = {{1, 46}, {3, 47}, {11, 32}, {12, 33}, {2, 48}, {6, 49}};
  for (const auto& t : kTables) {
    const auto& table = con->codes.roles[t.kind];
    // The mitigation table's computed attribute is not offered, so it is not printed.
    bool skip_computed = t.kind == 12;
    xpmout(598, t.heading, table.accepted - (skip_computed ? 2 : 1));
    for (int i = 1; i < table.accepted; ++i) {
      const RoleEntry& e = table.entries[i];
      if (skip_computed && e.keyword_length == 8 && std::string_view(e.keyword, 8) == "COMPUTED")
        continue;
      print_role(con, e, i);
    }
  }
  return 0;
}

}  // namespace qor

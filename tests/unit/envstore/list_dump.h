// A named list as one line of text (items in order with names, types and values, sublists
// nested), for comparing lists written by two contexts or processes.
#pragma once
#include <cstdio>
#include <ostream>
#include <sstream>
#include <string>

#include "host/lists.h"
#include "host/missing.h"

namespace qor::testing {

inline void dump_list(const SLIST* list, std::ostream& out) {
  out << '(';
  for (int i = 1; i <= slnitm(list); ++i) {
    SLITEM item{};
    slitem(list, i, &item);
    out << std::string(item.name ? item.name : "", item.name_len) << '=';
    switch (item.type) {
      case kSlChar:
        out << '"' << std::string(item.text, item.text_len) << '"';
        break;
      case kSlList:
        dump_list(slistp(nullptr, item.sublist), out);
        break;
      default: {
        double v = 0;
        slgetnv(list, i, &v);
        char text[40];
        std::snprintf(text, sizeof text, is_missing(v) ? "." : "%.17g", v);
        out << text;
      }
    }
    out << ' ';
  }
  out << ')';
}

inline std::string list_line(const SLIST* list) {
  std::ostringstream out;
  dump_list(list, out);
  return out.str();
}

}  // namespace qor::testing

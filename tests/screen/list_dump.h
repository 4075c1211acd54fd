// The items of a list as one line, for comparing what dialogs left in their lists: " NAME=value"
// for each item in order, a sublist as its items in brackets.
#pragma once
#include <string>

#include "host/lists.h"

namespace qor::testing_lists {

inline std::string dump(const SLIST* list) {
  std::string out;
  int n = slnitm(list);
  for (int i = 1; i <= n; ++i) {
    char name[64], value[512];
    name[0] = value[0] = 0;
    slitmn(list, i, name, sizeof name);
    if (slityp(list, i) == kSlList) {
      int id = 0;
      slitml(list, i, &id);
      out += std::string(" ") + name + "=[" + dump(slistp(nullptr, id)) + " ]";
      continue;
    }
    slstrng(list, i, value, sizeof value);
    out += std::string(" ") + name + "=" + value + (slityp(list, i) == kSlChar ? "" : "#");
  }
  return out;
}

}  // namespace qor::testing_lists

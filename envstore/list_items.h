// Small item helpers that the kinds' list services share: a counted name over a list text,
// a name record appended as a text item, and an optional number read without a report.
#pragma once
#include <algorithm>
#include <cstdint>

#include "engine/names.h"
#include "envstore/list_access.h"
#include "host/missing.h"

namespace qor {

inline NameHead head_of(const char* text, int length) {
  return NameHead{0, static_cast<std::uint16_t>(std::max(0, length)), const_cast<char*>(text)};
}

[[nodiscard]] inline int put_name(SLIST* list, const NameHead& n, const char* name,
                                  const char* caller) {
  return rsoinsc(list, n.text ? n.text : "", n.length, name, -1, caller);
}

// The number of an item, or the missing value when the list has none of that name.
inline double optional_number(const SLIST* list, const char* name) {
  double v = missing_value();
  (void)slgnd(list, name, -1, &v, missing_value());  // absent, the default stands
  return v;
}

}  // namespace qor

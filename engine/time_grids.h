// Time grids: named, ascending sets of points in time given in days, weeks, months, years or
// hours and converted to years, with the element vector that a run reads; and rsktime, the
// conversion to years that maturities use too.
#pragma once
#include <cstdint>

#include "engine/names.h"

namespace qor {

struct RSKCON;
struct RSKOBJF;

// Time units.
constexpr int kUnitDay = 1, kUnitWeek = 2, kUnitMonth = 3, kUnitYear = 4, kUnitHour = 5;

struct TimeGridElement {
  TimeGridElement* next;  // the free-list link while free
  double value;           // as given
  std::int32_t unit;
  double years;
};

struct RSKTGD {
  RSKTGD* link;  // used only while free
  RSKNAME name;
  TimeGridElement* head;  // ascending years
  TimeGridElement* tail;
  std::int32_t count;
  unsigned char lag_mark;
  double* vector;             // 0, then each element's years; null until built
  std::int32_t vector_count;  // numbers in the vector (the count when it was built, plus 1)
};

// The value in years; stored in element (value, unit, years) when one is given.
double rsktime(TimeGridElement* element, double value, int unit);

RSKOBJF* rsktgd(RSKCON* con, const NameHead* name);
[[nodiscard]] int rsktgdd(RSKCON* con, RSKOBJF** entry, const NameHead* name,
                          const NameHead* description, RSKOBJF* existing);
[[nodiscard]] int rsktgda(RSKCON* con, RSKTGD* grid, double value, int unit);
[[nodiscard]] int rsktgde(RSKCON* con, RSKTGD* grid);
void rsktgdc(RSKCON* con, RSKTGD* grid);
void rsktgdf(RSKCON* con, RSKTGD* grid);
void rsktgdp(RSKCON* con, RSKTGD* grid);

}  // namespace qor

// Time grids: definition through the environment store, elements kept in ascending order of
// their time in years, the element vector, clearing, freeing and printing.
#include "engine/time_grids.h"

#include <cstring>

#include "engine/linked_list.h"
#include "engine/object_define.h"
#include "engine/print_line.h"
#include "engine/rskcon.h"
#include "host/log.h"
#include "records/object_kinds.h"

namespace qor {
namespace {

// Keeps grids of points in time, each held as given and in years, and builds the array of years
// from them. rsktgda converts a value through rsktime and links it by its years; rsktgde copies
// the years into the vector. The vector does not follow later additions, so it has to be built
// again after them. Elements and grids are recycled through the free lists of the context, while
// the vector comes from the environment pool.
constexpr int kGridRefill = 10;
constexpr int kElementRefill = 20;

void insert_element(RSKTGD* grid, TimeGridElement* e) {
  if (!grid->head) {
    grid->head = grid->tail = e;
  } else if (e->years >= grid->tail->years) {
    append_node(grid->head, grid->tail, e);
  } else if (e->years < grid->head->years) {
    e->next = grid->head;
    grid->head = e;
  } else {
    // After the last element whose time is not above the new one's: equal times keep the
    // order in which they were added.
    TimeGridElement* at = grid->head;
    while (at->next && at->next->years <= e->years) at = at->next;
    e->next = at->next;
    at->next = e;
  }
}

// The pool is told the size again, so vector_count must still be the count the vector was
// allocated with.
void free_vector(RSKCON* con, RSKTGD* grid) {
  if (grid->vector && con->env_pool)
    con->env_pool->free(con->env_pool, grid->vector, sizeof(double) * grid->vector_count, 0);
  grid->vector = nullptr;
  grid->vector_count = 0;
}

}  // namespace

// Six months give 0.5 and two weeks 14 / 365.25, about 0.038. Years, and a unit not listed, pass
// through unchanged. With a null element it only converts.
double rsktime(TimeGridElement* element, double value, int unit) {
  double years = value;
  switch (unit) {
    case kUnitDay:
      years = value / 365.25;
      break;
    case kUnitWeek:
      years = value * 7 / 365.25;
      break;
    case kUnitMonth:
      years = value / 12;
      break;
    case kUnitHour:
      years = value / 365.25 / 24;
      break;
    default:
      break;
  }
  if (element) {
    element->value = value;
    element->unit = unit;
    element->years = years;
  }
  return years;
}

RSKOBJF* rsktgd(RSKCON* con, const NameHead* name) {
  return static_cast<RSKOBJF*>(rsksym(con, catalogue_table(con, kCatTimeGrids), name));
}

int rsktgdd(RSKCON* con, RSKOBJF** out, const NameHead* name, const NameHead* description,
            RSKOBJF* existing) {
  return define_object<RSKTGD>(con, out, name, description, existing, kObjTimeGrid,
                               &con->free->time_grids, kGridRefill, &rsktgdc);
}

int rsktgda(RSKCON* con, RSKTGD* grid, double value, int unit) {
  if (value < 0) xpmlog(598, 1190, value);
  auto* e = take_context_record<TimeGridElement>(con, &con->free->time_grid_elements, con->env_pool,
                                                 kElementRefill, "add elements to a list");
  if (!e) return 1;
  // Must come before the insertion, which sorts by the years set here.
  rsktime(e, value, unit);
  insert_element(grid, e);
  ++grid->count;
  return 0;
}

int rsktgde(RSKCON* con, RSKTGD* grid) {
  // The old vector goes first, so a failed allocation leaves the grid with none and a count of 0.
  free_vector(con, grid);
  // One more than the elements, for the leading 0: three elements need four numbers.
  int n = grid->count + 1;
  std::size_t size = sizeof(double) * n;
  auto* v = con->env_pool
                ? static_cast<double*>(con->env_pool->allocate(con->env_pool, size, kPoolPlain))
                : nullptr;
  if (!v) {
    report_alloc_failure(con, size, "time grid elements");
    return 1;
  }
  v[0] = 0;
  int i = 1;
  for (TimeGridElement* e = grid->head; e && i < n; e = e->next) v[i++] = e->years;
  grid->vector = v;
  grid->vector_count = n;
  return 0;
}

void rsktgdc(RSKCON* con, RSKTGD* grid) {
  free_vector(con, grid);
  give_free_list(&con->free->time_grid_elements, grid->head, grid->tail);
  grid->head = grid->tail = nullptr;
  grid->count = 0;
}

void rsktgdf(RSKCON* con, RSKTGD* grid) {
  // Gives back the elements and the vector while the grid still points at them.
  rsktgdc(con, grid);
  give_free_record(&con->free->time_grids, grid);
}

void rsktgdp(RSKCON* con, RSKTGD* grid) {
  xpmout(598, 2266, grid->name.length, grid->name.text);
  xpmout(598, 2267, grid->count);
  PrintLine line;
  int number = 0;
  for (TimeGridElement* e = grid->head; e; e = e->next) {
    const char* unit = nullptr;
    int length = rskcstu(con, e->unit, &unit);
    line.add_message(598, 2268, ++number, e->value, length, unit);
  }
  line.add(" ");
  line.flush();
}

}  // namespace qor

// Time grids and calendars as object lists (TIMEGRID, CALENDAR). A grid element travels as
// its value and the label of its time unit; a calendar as its holiday data set names.
#include <cstring>
#include <vector>

#include "engine/calendars.h"
#include "engine/code_tables.h"
#include "engine/time_grids.h"
#include "envstore/kind_lists.h"
#include "envstore/object_lists.h"
#include "records/object_record.h"

namespace qor {
namespace {

constexpr int kDatasetNameMax = 1024;

}  // namespace

int rsstgdg(RSKCON* con, RSKTGD* grid, SLIST* list, SLPOOL* pool, const char* caller) {
  const char* c = caller_of(caller);
  SLIST* elements = begin_with_items(list, pool, "TIMEGRID", grid->name, "GRID", c);
  if (!elements) return 1;
  for (TimeGridElement* e = grid->head; e; e = e->next) {
    SLIST* item = new_item_sublist(elements, pool, c);
    if (!item) return 1;
    const char* unit = nullptr;
    int length = rskcstu(con, e->unit, &unit);
    // An insertion into a list it holds cannot fail.
    (void)rsoinsd(item, e->value, "NUMBER", -1, c);
    (void)rsoinsc(item, unit, length, "UNIT", -1, c);
  }
  return 0;
}

int rsstgds(RSKCON* con, SLIST* list, SLPOOL* pool, const char* caller, RSKOBJF** result,
            RSKOBJF* owner) {
  const char* c = caller_of(caller);
  NameHead name{};
  SLIST* elements = nullptr;
  auto* grid = define_with_items<RSKTGD>(con, list, c, &rsktgdd, result, owner, 3130, &name, "GRID",
                                         &elements);
  if (!grid) return 1;
  for (int i = 1; i <= slnitm(elements); ++i) {
    SLIST* element = nullptr;
    double number = 0;
    ListText unit{};
    if (rsoitml(elements, i, pool, &element, c) != 0 ||
        rsogetd(element, "NUMBER", -1, &number, c) != 0 ||
        rsogetc(element, "UNIT", -1, &unit, c) != 0)
      continue;
    // A label that names no time unit gives code 0. Only memory refuses an element (reported):
    // the grid is not set without it.
    if (rsktgda(con, grid, number, rskcdtu(con, unit.text, unit.length)) != 0) return 1;
  }
  return rsktgde(con, grid);
}

int rsscalg(RSKCON*, RSKCAL* calendar, SLIST* list, SLPOOL* pool, const char* caller) {
  const char* c = caller_of(caller);
  SLIST* names = begin_with_items(list, pool, "CALENDAR", calendar->name, "DSNAMES", c);
  if (!names) return 1;
  for (int i = 0; i < calendar->dataset_count && i < kCalendarDatasetsMax; ++i)
    if (put_name(names, calendar->datasets[i], nullptr, c) != 0) return 1;
  return 0;
}

int rsscals(RSKCON* con, SLIST* list, SLPOOL* pool, const char* caller, RSKOBJF** result,
            RSKOBJF* owner) {
  const char* c = caller_of(caller);
  ListText name{};
  SLIST* names = nullptr;
  if (rsogetc(list, "NAME", -1, &name, c) != 0 || rsogetl(list, "DSNAMES", -1, &names, c) != 0)
    return 1;
  // The calendar record holds 16 names of 1024 characters: a longer list is refused whole
  // before anything is defined, so that a calendar in force keeps its data sets.
  int count = slnitm(names);
  std::vector<NameHead> datasets;
  for (int i = 1; i <= count; ++i) {
    ListText item{};
    if (rsoitmc(names, i, pool, &item, c) != 0) return 1;
    if (i > kCalendarDatasetsMax) {
      xpmlog(598, 2355, name.length, name.text, kCalendarDatasetsMax, item.length, item.text);
      return 1;
    }
    if (item.length > kDatasetNameMax) {
      xpmlog(598, 1426, "holiday data set name", 7, "DSNAMES", name.length, name.text,
             kDatasetNameMax);
      return 1;
    }
    datasets.push_back(head_of(item));
  }
  NameHead n = head_of(name);
  RSKOBJF* object = nullptr;
  if (rskcald(con, &object, &n, nullptr, static_cast<int>(datasets.size()), datasets.data(),
              owner) != 0 ||
      !object)
    return 1;
  if (result) *result = object;
  return 0;
}

}  // namespace qor

// Models by interval as the Risk component and the list methods answer them: the name of an
// interval's base code, and the parameter sets of the environment filed under the interval of
// their estimation. No component state is needed: the list-method front end calls these as
// the Risk component's GetModelsByInterval does.
#pragma once

namespace qor {

struct RSKCON;
struct SLIST;
struct SLPOOL;

// The name of an interval base code: DAY, WEEKDAY, WEEK, TENDAY, SEMIMONTH, MONTH, QUARTER,
// SEMIYEAR, YEAR; NONE for any other code.
const char* getIntervalName(int code);

// For each model parameter set of the run context, in table order: reads its MODPARMS entry,
// takes the first item's ESTIMATES and its INTERVAL (WEEKDAY when absent or not an interval)
// and appends the model's name (first character as stored, the others lower-cased) to the
// sublist of list named by the interval, made in pool when missing. 0, or 1 when an entry
// could not be read or an item added (the other models are still filed).
[[nodiscard]] int models_by_interval(RSKCON* con, SLPOOL* pool, SLIST* list);

}  // namespace qor

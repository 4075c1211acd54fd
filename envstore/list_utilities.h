// List and text utilities of the list methods: numbers and typed runs of items, a list
// difference, a count of items under the old names of rename pairs, an interval description
// to and from its list items, a quick decimal logarithm, a byte search and a case-insensitive
// equality. They log nothing: their results say what happened.
#pragma once
#include "host/lists.h"
#include "support/numeric/calendar_intervals.h"

namespace qor {

// Sets all count values to the host's missing value, then stores the numbers of the list's
// numeric, integer and short items in order (other items skipped); the number stored.
int zgetnum(const SLIST* list, int count, double* values);

// Sets (numbers, integers) or gets (integers) the items at positions first .. first+count-1 of
// the list of an id from or into values[0 .. count-1]; 0, or -1 at the first item that fails.
[[nodiscard]] int zslsetd(int list_id, int first, const double* values, int count);
[[nodiscard]] int zslseti(int list_id, int first, const int* values, int count);
[[nodiscard]] int zslgeti(int list_id, int first, int* values, int count);

// A copy (in pool) of the first list without the character items whose text is a value of the
// second list. The number of items left (*out the copy), 0 when none or no first list (*out
// null), -1 when the copy fails.
[[nodiscard]] int slcmplc(SLPOOL* pool, const SLIST* first, const SLIST* second, SLIST** out);

// For each sublist of pairs with character items OLD and NEW, both present and not empty and
// different (case ignored): the number of items of names named OLD. Their sum.
int zslsrch(SLPOOL* pool, const SLIST* pairs, const SLIST* names);

// An interval (item INTERVAL) and a seasonal interval (SINTERVAL, NSEASONS) from a list, or into
// one (set by name: INTERVAL, TIMEUNIT, SINTERVAL, NSEASONS, IDFORMAT). Either record may be
// null, not both. 0, or -1 when an item is missing, cannot be set or does not parse.
[[nodiscard]] int zqaxint(const SLIST* list, ZINTERVAL* interval, ZSEASON* seasonal);
[[nodiscard]] int zintqax(const ZINTERVAL* interval, const ZSEASON* seasonal, SLIST* list);

// A quick estimate of log10(x) from x's binary exponent and mantissa: exact at powers of 2,
// above the logarithm between them.
double zqlog10(double x);

// The zero-based position of the first byte equal to byte among length bytes, or -1.
int vzsetl(const void* buffer, int length, int byte);

// 1 when two texts of the same length are equal under the host's upper-case table, else 0.
int wzsteqn(const char* a, int a_length, const char* b, int b_length);

}  // namespace qor

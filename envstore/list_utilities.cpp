// The list and text utilities of the list methods (see list_utilities.h).
#include "envstore/list_utilities.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "host/missing.h"
#include "support/runtime.h"

namespace qor {
namespace {

// The text of the first character item of a name; false when there is none.
bool named_text(const SLIST* list, const char* name, const char** text, int* length) {
  int name_len = static_cast<int>(std::strlen(name));
  for (int i = 1; i <= slnitm(list); ++i) {
    SLITEM item{};
    if (slitem(list, i, &item) != 0) return false;
    // The length test comes first because wzbcup compares just the given number of characters.
    if (item.name_len != name_len || wzbcup(item.name, name, name_len) != 0) continue;
    // An item of the right name but another type ends the search; a later text item of that name
    // is not considered. The outputs are untouched whenever the answer is false.
    if (item.type != kSlChar) return false;
    *text = item.text;
    *length = item.text_len;
    return true;
  }
  return false;
}

}  // namespace

int zgetnum(const SLIST* list, int count, double* values) {
  // Filling comes before the list test, so a null list also leaves missing values. With count 3
  // and the items number, text, short, two values are stored and the third stays missing.
  for (int i = 0; i < count; ++i) values[i] = missing_value();
  if (!list || count <= 0) return 0;
  int stored = 0;
  for (int i = 1; i <= slnitm(list) && stored < count; ++i) {
    char type = slityp(list, i);
    if (type != kSlNumber && type != kSlInteger && type != kSlShort) continue;
    // The slot advances after a successful read alone, so the next numeric item reuses the slot of
    // a failed one.
    if (slgetnv(list, i, &values[stored]) == 0) ++stored;
  }
  return stored;
}

int zslsetd(int list_id, int first, const double* values, int count) {
  SLIST* list = slistp(nullptr, list_id);
  // Items set before a failure keep their new values; nothing is rolled back. A count of 0 or less
  // changes nothing and answers 0.
  for (int i = 0; i < count; ++i)
    if (slsetd(list, first + i, values[i]) != 0) return -1;
  return 0;
}

int zslseti(int list_id, int first, const int* values, int count) {
  SLIST* list = slistp(nullptr, list_id);
  for (int i = 0; i < count; ++i)
    if (slseti(list, first + i, values[i]) != 0) return -1;
  return 0;
}

int zslgeti(int list_id, int first, int* values, int count) {
  const SLIST* list = slistp(nullptr, list_id);
  for (int i = 0; i < count; ++i) {
    long value = 0;
    if (slitmi(list, first + i, &value) != 0) return -1;
    values[i] = static_cast<int>(value);
  }
  return 0;
}

int slcmplc(SLPOOL* pool, const SLIST* first, const SLIST* second, SLIST** out) {
  *out = nullptr;
  if (slnitm(first) <= 0) return 0;
  int copy_id = slcopy(pool, first, 0);
  SLIST* copy = copy_id ? slistp(pool, copy_id) : nullptr;
  if (!copy) return -1;
  if (slnitm(second) > 0) {
    // Going backwards keeps the positions still to be visited valid: deleting item 2 of 3 moves
    // item 3 to position 2, which the loop has already passed.
    for (int i = slnitm(copy); i >= 1; --i) {
      SLITEM item{};
      if (slitem(copy, i, &item) != 0 || item.type != kSlChar) continue;
      if (slsrchc(second, item.text, item.text_len, 0, 0, 0) > 0) slditm(copy, i);
    }
  }
  int left = slnitm(copy);
  if (left == 0) {
    // An empty copy is not handed out, so it is freed here. Otherwise the copy passes to the
    // caller through out.
    slfree(pool, copy_id, 0);
    return 0;
  }
  *out = copy;
  return left;
}

int zslsrch(SLPOOL* pool, const SLIST* pairs, const SLIST* names) {
  if (slnitm(pairs) <= 0 || slnitm(names) <= 0) return 0;
  int total = 0;
  for (int i = 1; i <= slnitm(pairs); ++i) {
    int sublist_id = 0;
    if (slitml(pairs, i, &sublist_id) != 0) continue;
    const SLIST* pair = slistp(pool, sublist_id);
    const char* old_name = nullptr;
    const char* new_name = nullptr;
    int old_len = 0;
    int new_len = 0;
    if (!named_text(pair, "OLD", &old_name, &old_len) ||
        !named_text(pair, "NEW", &new_name, &new_len) || old_len == 0 || new_len == 0)
      continue;
    // A rename that changes nothing but case, such as Age to AGE, does not count.
    if (old_len == new_len && wzbcup(old_name, new_name, old_len) == 0) continue;
    // Every valid pair scans the names afresh, so two pairs with the same OLD count the same items
    // twice.
    for (int j = 1; j <= slnitm(names); ++j) {
      SLITEM item{};
      if (slitem(names, j, &item) == 0 && item.name_len == old_len &&
          wzbcup(item.name, old_name, old_len) == 0)
        ++total;
    }
  }
  return total;
}

int zqaxint(const SLIST* list, ZINTERVAL* interval, ZSEASON* seasonal) {
  if (!list || (!interval && !seasonal)) return -1;
  const char* text = nullptr;
  int length = 0;
  // The interval is filled before the seasonal items are read, so a failure further down can
  // return -1 with the interval already changed.
  if (interval &&
      (!named_text(list, "INTERVAL", &text, &length) || zintstr(text, length, interval) != 0))
    return -1;
  if (!seasonal) return 0;
  short seasons = 0;
  if (!named_text(list, "SINTERVAL", &text, &length) ||
      zintstr(text, length, &seasonal->season) != 0 ||
      slgns(list, "NSEASONS", -1, &seasons, 0) != 0)
    return -1;
  seasonal->nseasons = seasons;
  // The identifier format is set when both records were asked for, after both have been filled.
  if (interval) intervals::set_identifier_format(interval, seasonal);
  return 0;
}

namespace {

const char* time_unit(char kind) {
  switch (kind) {
    case 'd':
      return "D";
    case 's':
      return "DT";
    case 'o':
      return "N";
    default:
      return "UND";
  }
}

}  // namespace

int zintqax(const ZINTERVAL* interval, const ZSEASON* seasonal, SLIST* list) {
  if (!list || (!interval && !seasonal)) return -1;
  if (interval && (slsnc(list, "INTERVAL", -1, interval->name, interval->namelen) != 0 ||
                   slsnc(list, "TIMEUNIT", -1, time_unit(interval->kind), -1) != 0))
    return -1;
  if (!seasonal) return 0;
  char format[21];
  int name_len = std::max<int>(0, std::min<int>(seasonal->idnamelen, sizeof seasonal->idname));
  // The format name is the identifier name, its width and a period: QTR with width 1 gives
  // "QTR1.". The name length is first held between 0 and the size of its field.
  int length = std::snprintf(format, sizeof format, "%.*s%d.", name_len, seasonal->idname,
                             static_cast<int>(seasonal->idwidth));
  // snprintf returns the length it would have needed, so the result is cut to the 20 characters
  // that fit.
  length = std::min<int>(length, sizeof format - 1);
  if (slsnc(list, "SINTERVAL", -1, seasonal->season.name, seasonal->season.namelen) != 0 ||
      slsns(list, "NSEASONS", -1, static_cast<short>(seasonal->nseasons)) != 0 ||
      slsnc(list, "IDFORMAT", -1, format, length) != 0)
    return -1;
  return 0;
}

double zqlog10(double x) {
  // log10(2) as the estimate has always used it: the double 0x3FD34413509F7E04.
  constexpr double kLog10Of2 = 0.3010299956640383;
  int exponent = 0;
  double mantissa = std::frexp(x, &exponent);
  // frexp splits x into a mantissa from 0.5 up to 1 and a power of 2. For 8 it gives 0.5 and 4, so
  // (5 - 2) * 0.30103 = 0.90309. For 10 it gives 0.625 and 4, so 3.4 * 0.30103 = 1.0235, a little
  // above the true 1.
  return ((exponent + 1) - 1 / mantissa) * kLog10Of2;
}

int vzsetl(const void* buffer, int length, int byte) {
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  for (int i = 0; i < length; ++i)
    if (bytes[i] == static_cast<unsigned char>(byte)) return i;
  return -1;
}

int wzsteqn(const char* a, int a_length, const char* b, int b_length) {
  // There is no blank padding here: "A" and "A " differ. Two texts of length 0 are equal without
  // being read.
  if (a_length != b_length) return 0;
  if (a_length <= 0) return 1;
  return wzbcup(a, b, a_length) == 0 ? 1 : 0;
}

}  // namespace qor

// Market data sources and portfolio sources as object lists (INPUTDS, TSOURCE): where a run
// takes its market data and its positions from.
#include <cstring>

#include "engine/code_tables.h"
#include "engine/data_sources.h"
#include "engine/market_data_registry.h"
#include "engine/rskcon.h"
#include "envstore/kind_lists.h"
#include "envstore/object_lists.h"
#include "records/object_record.h"
#include "support/numeric/calendar_intervals.h"

namespace qor {
namespace {

// Writes market data sources and portfolio sources as object lists and defines them again from
// such lists. Both readers work in two steps: they define the source object, then add its mappings
// or data sets one by one, so a failure in the second step returns with the source already
// defined. Market data types and intervals travel as names and are turned back into codes on
// reading. A zero tolerance or verified mark is left out by the writer and read back as 0.
constexpr int kIntervalNameMax = 22;

// One VARIABLES sublist per mapping; a mapping whose items cannot be added is left out.
int put_mappings(SLIST* list, SLPOOL* pool, const ColumnMapping* head, const char* c) {
  SLIST* mappings = new_named_sublist(list, pool, "VARIABLES", c);
  if (!mappings) return 1;
  for (const ColumnMapping* m = head; m; m = m->next) {
    SLIST* mapping = new_item_sublist(mappings, pool, c);
    if (!mapping) return 1;
    // NAME holds the source's variable and VARNAME the column mapped to it; rssidss relies on this
    // split.
    if (put_name(mapping, m->variable, "NAME", c) == 0)
      // An insertion into a list it holds cannot fail.
      (void)rsoinsc(mapping, m->column, m->column_length, "VARNAME", -1, c);
  }
  return 0;
}

}  // namespace

// Returns 1 with a zeroed interval when the item is absent, empty, too long or unknown; rssidss
// then defines the source without an interval.
int get_interval(const SLIST* list, ZINTERVAL* interval) {
  char text[kIntervalNameMax + 1];
  int length = 0;
  *interval = ZINTERVAL{};
  if (slgnc(list, "INTERVAL", -1, text, sizeof text, &length) != 0 || length <= 0) return 1;
  // A text longer than any interval name is no interval name.
  int shown = length > kIntervalNameMax ? kIntervalNameMax : length;
  // The length test comes first: the buffer holds at most 22 characters and the ending zero, so a
  // longer length must not reach zintstr.
  if (length > kIntervalNameMax || zintstr(text, length, interval) != 0) {
    xebug("rssanl: get_interval: bad interval name \"%*s\".", shown, text);
    *interval = ZINTERVAL{};
    return 1;
  }
  return 0;
}

int rssidsg(RSKCON* con, RSKIDS* source, SLIST* list, SLPOOL* pool, const char* caller) {
  const char* c = caller_of(caller);
  const char* type = nullptr;
  int type_length = rskcsmd(con, source->type, &type);
  const ZINTERVAL& interval = source->interval;
  // Without an interval code an empty INTERVAL item is written; get_interval answers 1 for it, so
  // the source comes back without an interval.
  int interval_length = interval.code ? interval.namelen : 0;
  if (begin_object_list(list, "INPUTDS", source->name, c) ||
      rsoinsc(list, type, type_length, "TYPE", -1, c) ||
      put_name(list, source->dataset, "MEMNAME", c) ||
      rsoinsc(list, interval.name, interval_length, "INTERVAL", -1, c))
    return 1;
  if (slinsc(list, source->name_column, source->name_column_length, "ROWNAME", -1, kSlAppend) != 0)
    return 1;
  if (source->cholesky_tolerance != 0 &&
      slinsd(list, source->cholesky_tolerance, "CHOLESKY_TOLERANCE", -1, kSlAppend) != 0)
    return 1;
  if (source->psd_verified &&
      slinsd(list, source->psd_verified, "PSD_VERIFIED", -1, kSlAppend) != 0)
    return 1;
  return put_mappings(list, pool, source->mappings_head, c);
}

int rssidss(RSKCON* con, SLIST* list, SLPOOL* pool, const char* caller, RSKOBJF** result,
            RSKOBJF* owner) {
  const char* c = caller_of(caller);
  ListText name{}, type{}, dataset{};
  if (rsogetc(list, "NAME", -1, &name, c) != 0 || rsogetc(list, "TYPE", -1, &type, c) != 0)
    return 1;
  int code = rskcdmd(con, type.text, type.length);
  ZINTERVAL interval{};
  bool has_interval = get_interval(list, &interval) == 0;
  if (rsogetc(list, "MEMNAME", -1, &dataset, c) != 0) return 1;
  ListText row_name = optional_text(list, "ROWNAME", c);
  double tolerance = 0, verified = 0;
  // Absent, the default stands.
  (void)slgnd(list, "CHOLESKY_TOLERANCE", -1, &tolerance, 0);
  (void)slgnd(list, "PSD_VERIFIED", -1, &verified, 0);
  NameHead n = head_of(name), d = head_of(dataset), r = head_of(row_name);
  RSKOBJF* object = nullptr;
  if (rskidsd(con, &object, &n, nullptr, code, has_interval ? &interval : nullptr, &d, &r, owner,
              verified, tolerance) != 0 ||
      !object)
    return 1;
  // Set before the mappings are read, so a list without VARIABLES returns 1 while *result already
  // holds the new source. On an earlier failure *result keeps its old value.
  if (result) *result = object;
  auto* source = static_cast<RSKIDS*>(object->record);
  SLIST* mappings = nullptr;
  if (rsogetl(list, "VARIABLES", -1, &mappings, c) != 0) return 1;
  // A mapping that cannot be read ends the loop but not the call: if the second of three lacks
  // VARNAME, only the first is added and the result is 0. One that rskidsa refuses is logged and
  // the next is tried.
  for (int i = 1; i <= slnitm(mappings); ++i) {
    SLIST* mapping = nullptr;
    ListText column{}, variable{};
    if (rsoitml(mappings, i, pool, &mapping, c) != 0 ||
        rsogetc(mapping, "VARNAME", -1, &column, c) != 0 ||
        rsogetc(mapping, "NAME", -1, &variable, c) != 0)
      break;
    NameHead v = head_of(variable), col = head_of(column);
    if (rskidsa(con, source, &v, &col) != 0) xpmlog(598, 3191, v.length, v.text, n.length, n.text);
  }
  return 0;
}

int rssposg(RSKCON*, RSKPOS* source, SLIST* list, SLPOOL* pool, const char* caller) {
  const char* c = caller_of(caller);
  SLIST* datasets = begin_with_items(list, pool, "TSOURCE", source->name, "DATASETS", c);
  if (!datasets) return 1;
  // The data set name serves both as value and as item name. It is counted text, so a zero-ended
  // copy is made for the item name.
  for (const NameListNode* s = source->sources_head; s; s = s->next)
    // An insertion into a list it holds cannot fail.
    (void)rsoinsc(datasets, s->name.text, s->name.length,
                  std::string(s->name.text, s->name.length).c_str(), -1, c);
  return 0;
}

int rssposs(RSKCON* con, SLIST* list, SLPOOL* pool, const char* caller, RSKOBJF** result,
            RSKOBJF* owner) {
  const char* c = caller_of(caller);
  NameHead name{};
  SLIST* datasets = nullptr;
  auto* source = define_with_items<RSKPOS>(con, list, c, &rskposd, result, owner, 0, &name,
                                           "DATASETS", &datasets);
  if (!source) return 1;
  // Data sets are added in list order; the first that is unreadable, not found by rskdat or
  // refused ends the call with 1, after those before it were added.
  for (int i = 1; i <= slnitm(datasets); ++i) {
    ListText item{};
    if (rsoitmc(datasets, i, pool, &item, c) != 0) return 1;
    NameHead d = head_of(item);
    if (!rskdat(con, &d)) {
      xpmlog(598, 231, d.length, d.text, static_cast<int>(std::strlen(c)), c);
      return 1;
    }
    if (rskpdsd(con, source, &d) != 0) return 1;
  }
  return 0;
}

}  // namespace qor

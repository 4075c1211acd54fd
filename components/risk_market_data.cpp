// Market data sets: the market data types, the sources (all, of one type, or grouped by type)
// and the description of one source with its data set and location.
#include <string>

#include "components/object_lists.h"
#include "components/risk_bodies.h"
#include "engine/code_tables.h"
#include "engine/market_data_registry.h"
#include "records/properties.h"
#include "engine/rskcon.h"
#include "engine/symbol_table.h"
#include "envstore/object_catalog.h"
#include "records/object_record.h"
#include "host/lists.h"
#include "host/log.h"

namespace qor {

namespace {

// Shared by both forms of inputds_by_types, the grouped one and the one for a single type.
constexpr const char* kIncomplete = "%1zError: cannot get complete list of input datasets.";

// Turns a counted, blank-padded field into a string: "ABC  " with length 5 gives "ABC", and a
// field of blanks gives an empty string. Leading blanks stay. The length must not be negative, as
// it is cast to an unsigned size.
std::string field(const char* text, int length) {
  std::string s(text, static_cast<std::size_t>(length));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The source's engine record, loaded for reading; null when it cannot be loaded.
const RSKIDS* loaded_source(RSKCON* con, RSKSYM* sym) {
  // The symbol may carry no object, so that is tested before the load is asked for.
  auto* object = static_cast<RSKOBJF*>(sym->value);
  return object ? static_cast<const RSKIDS*>(rssofiq(con, object, kAccessRead)) : nullptr;
}

// Every type's sublist, named by its label, then each loadable source's name in its type's
// sublist. 0; 1 when a name cannot be added; 2 when a sublist cannot be made or appended.
int sources_by_type(rskdox_state* s) {
  const CodeTable<CodeEntry>& types = s->con->codes.market_data_types;
  // All sublists are made before any source is looked at, so a type without sources still appears,
  // with an empty sublist, and the second loop can find its target by name.
  for (int i = 0; i < types.listed; ++i) {
    const CodeEntry& type = types.entries[i];
    SLIST* sublist = nullptr;
    int id = rsk_slnewl(s, &sublist, rsk_list_pool(s), 0);
    // Returning here leaves the sublists already appended in the request; the caller then answers
    // 0 instead of that partial list.
    if (id <= 0) {
      xpmlog(598, 113, 21, "_GET_INPUTDS_BY_TYPE_");
      return 2;
    }
    std::string label = field(type.label, type.label_length);
    if (slinsl(s->request, id, label.data(), static_cast<int>(label.size()), kSlAppend) != 0)
      return 2;
  }
  int failed = 0;
  for (RSKSYM* sym = catalogue_table(s->con, kCatMarketSources)->head; sym; sym = sym->list) {
    const RSKIDS* source = loaded_source(s->con, sym);
    // A source that cannot be loaded is left out without counting as a failure.
    if (!source) continue;
    const char* text = nullptr;
    // The text found for the source's type code must equal the trimmed label that named the
    // sublist above, because the lookup goes by that name.
    int n = rskcsmd(s->con, source->type, &text);
    int id = 0;
    SLIST* sublist = slgnl(s->request, text, n, &id) == 0 ? slistp(rsk_list_pool(s), id) : nullptr;
    // A missing sublist counts as a failure, and the test comes first so that nothing is inserted
    // through a null pointer. The condition adds only 0 or 1, so this loop cannot produce the 2
    // kept for sublist failures.
    failed |= !sublist || slinsc(sublist, source->name.text, source->name.length, nullptr, 0,
                                 kSlAppend) != 0;
  }
  return failed;
}

// An empty type asks for all sources grouped by type; any other text asks for a flat list of the
// names of that one type.
const std::string* inputds_by_types(rskdox_state* s, CLSCALL* c, int* length) {
  initMethod(s, length);
  const std::string& type = c->args[0].text;
  int failed = 0;
  if (type.empty()) {
    failed = sources_by_type(s);
    // Checked only for the grouped form. In the other branch failed collects raw slinsc codes,
    // where a 2 would not have this meaning.
    if (failed == 2) {
      s->status = 1;  // no message: the log has the list's failure
      return rsk_answer(s, 0, length);
    }
  } else {
    // The text is converted once and the sources are compared by code. It is used as sent, without
    // the rsk_strip that inputds_info applies to its name.
    int code = rskcdmd(s->con, type.data(), static_cast<int>(type.size()));
    for (RSKSYM* sym = catalogue_table(s->con, kCatMarketSources)->head; sym; sym = sym->list) {
      const RSKIDS* source = loaded_source(s->con, sym);
      if (source && source->type == code)
        failed |= slinsc(s->request, source->name.text, source->name.length, nullptr, 0,
                         kSlAppend);
    }
  }
  // Names that could be added are still answered, together with the error.
  if (failed) rsk_fail(s, kIncomplete);
  return rsk_answer(s, s->request_id, length);
}

const std::string* market_types(rskdox_state* s, CLSCALL*, int* length) {
  initMethod(s, length);
  const CodeTable<CodeEntry>& types = s->con->codes.market_data_types;
  int failed = 0;
  for (int i = 0; i < types.listed; ++i) {
    const CodeEntry& type = types.entries[i];
    std::string keyword = field(type.keyword, type.keyword_length);
    std::string label = field(type.label, type.label_length);
    // Each item is named by the type's keyword and holds its label as the value, both trimmed of
    // trailing blanks. A failed insertion does not stop the loop, so the remaining types are still
    // tried.
    failed |= slinsc(s->request, label.data(), static_cast<int>(label.size()), keyword.data(),
                     static_cast<int>(keyword.size()), kSlAppend);
  }
  if (failed) rsk_fail(s, "Error: cannot get complete list of market data types.");
  return rsk_answer(s, s->request_id, length);
}

const std::string* inputds_list(rskdox_state* s, CLSCALL*, int* length) {
  initMethod(s, length);
  if (add_object_names(s->con, kCatMarketSources, s->request) != 0)
    rsk_fail(s, "Error: cannot get complete list of input datasets.");
  return rsk_answer(s, s->request_id, length);
}

// The name is stripped and checked for length before the lookup; one that does not fit answers 0.
// Later failures set an error but still answer the request list. The location is set only once
// object_info_list has filled that list, since set_dataset_location works on the list alone.
const std::string* inputds_info(rskdox_state* s, CLSCALL* c, int* length) {
  initMethod(s, length);
  Counted name(rsk_strip(c->args[0].text));
  if (!rsk_name_fits(s, name.value)) return rsk_answer(s, 0, length);
  RSKOBJF* object = rskids(s->con, &name);
  if (!object)
    rsk_fail(s, "Can't find input data %*s.", static_cast<int>(name.length), name.text);
  else if (object_info_list(s->con, object, s->request, rsk_list_pool(s)) != 0 ||
           set_dataset_location(s->request) != 0)
    rsk_fail(s, "Error in creating list for input data %*s.", static_cast<int>(name.length),
             name.text);
  return rsk_answer(s, s->request_id, length);
}

}  // namespace

// Maps the component's method slots to the bodies above; null tells the caller that the slot is
// not one of these.
RskBody risk_market_body(int slot) {
  switch (slot) {
    case 59:
      return &inputds_by_types;
    case 68:
      return &market_types;
    case 69:
      return &inputds_list;
    case 70:
      return &inputds_info;
    default:
      return nullptr;
  }
}

}  // namespace qor

// Position filters: the list of the environment's filters, one filter's list, setting,
// deleting and validating a filter as it is stored.
#include <string>

#include "components/risk_bodies.h"
#include "components/risk_families.h"
#include "engine/environment_routines.h"
#include "engine/filters.h"
#include "engine/rskcon.h"
#include "envstore/object_lists.h"
#include "host/lists.h"
#include "records/properties.h"

namespace qor {

namespace {

constexpr int kObjFilter = 10;

const RskFamily kFilter = {
    kObjFilter,
    &rskwhr,
    &rsswhrs,
    "position filter",
    nullptr,
    nullptr,
    0,
    "%1zCan't find position filter %*s.",
    "%1zCan't find position filter %*s.",
    "%1zError in creating list for position filter %*s.",
    "%1zError in input",  // no full stop, unlike the other methods
    "%1zError in setting position filter %*s.",
    "%1zOne or more existing filters are not in the returned list.",
    0,
    false,
    false,
    nullptr,
};

// The filter of that name loaded for reading; null when unknown or not loadable.
RSKWHR* loaded_filter(rskdox_state* s, const Counted& name) {
  RSKOBJF* object = rskwhr(s->con, &name);
  return object ? static_cast<RSKWHR*>(rssofiq(s->con, object, kAccessRead)) : nullptr;
}

const std::string* filter_info(rskdox_state* s, CLSCALL* c, int* length) {
  initMethod(s, length);
  Counted name(rsk_strip(c->args[0].text));
  if (!rsk_name_fits(s, name.value)) return rsk_answer(s, 0, length);
  RSKWHR* filter = loaded_filter(s, name);
  if (!filter)
    rsk_fail(s, kFilter.info_not_found, static_cast<int>(name.length), name.text);
  else if (rsswhrg(s->con, filter, s->request, rsk_list_pool(s), "") != 0)
    rsk_fail(s, kFilter.no_info, static_cast<int>(name.length), name.text);
  return rsk_answer(s, s->request_id, length);
}

// The stored filter of the request's NAME is checked: a WHERE text sent with the request
// changes nothing.
const std::string* validate_filter(rskdox_state* s, CLSCALL* c, int* length) {
  initMethod(s, length);
  if (rsk_read_request(s, c->args[0]) != 0) return rsk_answer(s, 0, length);
  char text[256];
  int text_length = 0;
  if (slgnc(s->request, "NAME", 4, text, sizeof text, &text_length) != 0) {
    rsk_fail(s, "%1zError in input.");
    return rsk_answer(s, 0, length);
  }
  Counted name(rsk_strip(rsk_text_item(s->request, "NAME")));
  RSKWHR* filter = loaded_filter(s, name);
  if (!filter)
    rsk_fail(s, "%1zInvalid position filter name.");
  else if (rskwhrv(s->con, filter) != 0)
    rsk_fail(s, kFilter.set_failed, static_cast<int>(name.length), name.text);
  return rsk_answer(s, 0, length);
}

}  // namespace

RskBody risk_filter_body(int slot) {
  switch (slot) {
    case 41:
      return [](rskdox_state* s, CLSCALL* c, int* n) {
        return family_set(kFilter, s, c->args[1], n);
      };
    case 42: return &filter_info;
    case 43:
      return [](rskdox_state* s, CLSCALL*, int* n) { return family_list(kFilter, s, n); };
    case 44:
      return [](rskdox_state* s, CLSCALL* c, int* n) { return family_delete(kFilter, s, c, n); };
    case 45: return &validate_filter;
    default: return nullptr;
  }
}

}  // namespace qor

// Time grids, statistics sets and risk-factor categories: the family rows of the first two
// and the category list methods.
#include "components/risk_bodies.h"
#include "components/risk_families.h"
#include "engine/categories.h"
#include "engine/rskcon.h"
#include "engine/statistics_sets.h"
#include "engine/symbol_table.h"
#include "engine/time_grids.h"
#include "envstore/object_lists.h"
#include "host/lists.h"

namespace qor {

namespace {

// The room that the family steps pass to rsk_failn with each message of the two families below.
// The category methods call rsk_fail, which takes no such argument.
constexpr int kBoundedRoom = 200;

// Variables that name a time grid resolve it when the variables are next rebuilt.
void raise_variable_rebuild(RSKCON* con) { con->var_rebuild_pending = 1; }

// One text serves as the family's template message and as the message of each template item, so
// the client reads the same error whichever step of building the template fails.
constexpr const char* kNewGrid = "Error in creating a new time grid.";
// The items follow OBJTYPE in this order, because family_template appends them one by one. NAME
// starts as an empty string and GRID as an empty sublist. With a null insert_message, a sublist
// that is made but cannot be inserted is reported with the item's ordinary message.
const RskTemplateItem kGridTemplate[] = {
    {"NAME", 'C', kNewGrid, nullptr},
    {"GRID", 'L', kNewGrid, nullptr},
};

// The values are positional and must keep the field order of RskFamily. The 2 has to match the
// entries of kGridTemplate, since family_template loops up to that count and a larger one would
// read past the array. Both flags are true, so set and delete answer the request list even when
// they fail after reading their input. The last entry runs only after a grid was stored or
// removed.
const RskFamily kTimeGrid = {
    kObjTimeGrid,
    &rsktgd,
    &rsstgds,
    "time grid",
    kNewGrid,
    kGridTemplate,
    2,
    "ERROR: cannot find time grid %*s.",
    "Time grid %*s cannot be found. Unsuccessful delete attempt.",
    "ERROR: cannot get info for time grid %*s.",
    "Time grid name not defined.",
    "Error in setting time grid %*s.",
    "ERROR: One or more existing time grid objects are not in the list.",
    kBoundedRoom,
    true,
    true,
    &raise_variable_rebuild,
};

constexpr const char* kNewStats = "Error in creating a new portfolio stats.";
const RskTemplateItem kStatsTemplate[] = {
    {"NAME", 'C', kNewStats, nullptr},
    {"DESC", 'C', kNewStats, nullptr},
    {"STATISTICS", 'L', kNewStats, nullptr},
};

// The 3 must match the entries of kStatsTemplate. The null at the end means that a stored or
// deleted set raises no rebuild, unlike a time grid.
const RskFamily kStatisticsSet = {
    kObjStatisticsSet,
    &rsktsg,
    &rsstsgs,
    "portfolio statistics",
    kNewStats,
    kStatsTemplate,
    3,
    "ERROR: cannot find portfolio stats %*s.",
    "Portfolio statistics %*s cannot be found.",
    "ERROR: cannot get info for portfolio stats %*s.",
    "Portfolio statistics name not defined.",
    "Error in setting portfolio stats %*s.",
    "%1zError: One or more existing stats are not in the returned list.",
    kBoundedRoom,
    true,
    true,
    nullptr,
};

const std::string* categories_list(rskdox_state* s, CLSCALL*, int* length) {
  initMethod(s, length);
  // Emptied together with its sublists, so that the answer holds nothing but the CATEGORIES
  // sublist added below.
  slclear(s->request, kSlWithSublists);
  SLIST* names = nullptr;
  int id = rsk_slnewl(s, &names, rsk_list_pool(s), 0);
  if (id > 0) {
    // Names go in as unnamed items in the order of the table's chain; a symbol without a value is
    // passed over.
    for (RSKSYM* sym = catalogue_table(s->con, kCatCategories)->head; sym; sym = sym->list) {
      const auto* category = static_cast<const RiskFactorCategory*>(sym->value);
      // An insertion into a list it holds cannot fail.
      if (category)
        (void)slinsc(names, category->name.text, category->name.length, nullptr, 0, kSlAppend);
    }
  }
  // The id is tested first, so a sublist that was never made is not inserted. After a failure the
  // request list is still answered, along with the error.
  if (id <= 0 || slinsl(s->request, id, "CATEGORIES", 10, kSlAppend) != 0)
    rsk_fail(s, "Error: cannot get complete list of risk factor categories.");
  return rsk_answer(s, s->request_id, length);
}

// The categories come from the variables' definitions: a client's list changes nothing.
const std::string* categories_set(rskdox_state* s, CLSCALL*, int* length) {
  // No argument is read, and the answer is the request list as initMethod leaves it.
  initMethod(s, length);
  return rsk_answer(s, s->request_id, length);
}

}  // namespace

// Each lambda only ties a family descriptor to the shared step. A slot not listed here gives null.
RskBody risk_grid_body(int slot) {
  switch (slot) {
    case 63:
      return [](rskdox_state* s, CLSCALL*, int* n) { return family_list(kStatisticsSet, s, n); };
    case 80:
      return [](rskdox_state* s, CLSCALL*, int* n) { return family_list(kTimeGrid, s, n); };
    case 139:
      return [](rskdox_state* s, CLSCALL*, int* n) { return family_template(kStatisticsSet, s, n); };
    case 140:
      return [](rskdox_state* s, CLSCALL* c, int* n) { return family_info(kStatisticsSet, s, c, n); };
    // The definition comes from the first argument here and for time grids, whereas the position
    // filters take theirs from the second.
    case 141:
      return [](rskdox_state* s, CLSCALL* c, int* n) {
        return family_set(kStatisticsSet, s, c->args[0], n);
      };
    case 142:
      return [](rskdox_state* s, CLSCALL* c, int* n) {
        return family_delete(kStatisticsSet, s, c, n);
      };
    case 143:
      return [](rskdox_state* s, CLSCALL*, int* n) { return family_template(kTimeGrid, s, n); };
    case 144:
      return [](rskdox_state* s, CLSCALL* c, int* n) { return family_info(kTimeGrid, s, c, n); };
    case 145:
      return [](rskdox_state* s, CLSCALL* c, int* n) {
        return family_set(kTimeGrid, s, c->args[0], n);
      };
    case 146:
      return [](rskdox_state* s, CLSCALL* c, int* n) { return family_delete(kTimeGrid, s, c, n); };
    case 147:
      return &categories_list;
    case 148:
      return &categories_set;
    default:
      return nullptr;
  }
}

}  // namespace qor

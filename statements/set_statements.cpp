// STATISTICS, CROSSCLASS, RFTRANS and TIMEGRID: statements that define a named set of elements
// (statistics, hierarchies of class variables, transformations, points in time) through the
// engine's define service of the kind, fill it element by element and store it in the current
// environment.
#include <algorithm>

#include "engine/cross_classes.h"
#include "engine/rskcon.h"
#include "engine/statistics_sets.h"
#include "engine/time_grids.h"
#include "engine/transformation_sets.h"
#include "engine/variables.h"
#include "envstore/object_catalog.h"
#include "host/log.h"
#include "host/text.h"
#include "statements/definition_slots.h"
#include "statements/statement_slots.h"
#include "statements/statements.h"

namespace qor {

using stmt::name_of;

namespace {

// Statement slots (the object's name is s1 and its description s2 in every statement).
constexpr int kStatKeywords = 3, kStatVariables = 4, kStatResults = 5, kStatRenamed = 6;
constexpr int kCrossGroupEnds = 4, kCrossNames = 5, kCrossMarks = 6;
constexpr int kTransElements = 3;
constexpr int kGridValues = 3, kGridUnits = 4;

constexpr int kNumericClass = 1;

// The define service of a kind whose service takes no more than the name and the description,
// as define_object calls it.
template <int (*Define)(RSKCON*, RSKOBJF**, const NameHead*, const NameHead*, RSKOBJF*)>
int defined(RSKCON* con, RSKOBJF** entry, const NameHead* name, const NameHead* description) {
  return Define(con, entry, name, description, nullptr);
}

// 0 when the variable of a statistic may be summarised; else its message (670/1150 or 1168)
// is given and 1 returned.
int check_statistic_variable(RSKCON* con, const NameHead& variable, const NameHead& set) {
  RSKVAR* var = rskvar(con, &variable);
  if (!var || var->kind != kKindInstrument) {
    xpmlog(670, 1150, variable.length, variable.text, set.length, set.text);
    return 1;
  }
  if (var->type_class != kNumericClass) {
    xpmlog(670, 1168, variable.length, variable.text, set.length, set.text);
    return 1;
  }
  return 0;
}

}  // namespace

int statistics_stmt(RSKCON* con, RSKSTMT* s) {
  RSKOBJF* entry = nullptr;
  int rc = 0;
  // A failed definition is reported by the service.
  auto* set = stmt::define_object<RSKTSG>(con, s, defined<rsktsgd>, nullptr, &entry, &rc);
  if (!set) return rc;
  stmt::TextCursor keywords(s, kStatKeywords), variables(s, kStatVariables),
      results(s, kStatResults);
  stmt::NumberCursor renamed(s, kStatRenamed);
  while (char* keyword = keywords.next()) {
    const char* variable_text = variables.next();
    const char* result_text = renamed.next() == 1 ? results.next() : nullptr;
    int length = stmt::text_length(keyword);
    wzstrup(keyword, length);
    int code = rskcdts(con, keyword, length);
    if (code == 0) {
      xpmlog(670, 1149, length, keyword, set->name.length, set->name.text);
      rc = std::max(rc, 1);
      continue;
    }
    NameHead variable =
        name_of(variable_text ? variable_text : "", stmt::text_length(variable_text));
    NameHead result = name_of(result_text ? result_text : "", stmt::text_length(result_text));
    NameHead set_name = name_of(set->name.text, set->name.length);
    if (check_statistic_variable(con, variable, set_name) != 0) {
      rc = std::max(rc, 1);
      continue;
    }
    if (int r = rsktsga(con, set, code, &variable, &result); r != 0) {
      xpmlog(670, 1151, length, keyword, set->name.length, set->name.text);
      rc = std::max(rc, r);
    }
  }
  // The set is stored with the statistics that were accepted, also when others failed.
  return std::max(rc, stmt::store_object(con, s, entry, "portfolio statistics set"));
}

int crossclass_stmt(RSKCON* con, RSKSTMT* s) {
  RSKOBJF* entry = nullptr;
  int rc = 0;
  auto* ccs =
      stmt::define_object<RSKCCS>(con, s, defined<rskccsd>, "cross classification", &entry, &rc);
  if (!ccs) return rc;
  NameHead name = stmt::object_name(s);

  stmt::TextCursor names(s, kCrossNames);
  stmt::NumberCursor marks(s, kCrossMarks);
  const RSKSLOT* ends = stmt::given(s, kCrossGroupEnds);
  int groups = ends && ends->list_kind == kPsListCounts ? ends->list.used : 0;
  const auto* group_end = groups ? static_cast<const std::int32_t*>(ends->list.buffer) : nullptr;
  int taken = 0;
  for (int g = 0; g < groups; ++g) {
    HierarchyNode* hierarchy = nullptr;
    if (int r = rskccsa(con, ccs, &hierarchy); r != 0 || !hierarchy) {
      xpmlog(670, 1166, name.length, name.text);
      return std::max(r, 1);
    }
    for (; taken < group_end[g]; ++taken) {
      const char* variable_text = names.next();
      int crossed = marks.next() == 1 ? 1 : 0;
      if (!variable_text) break;
      NameHead variable = name_of(variable_text, stmt::text_length(variable_text));
      if (int r = rskhier(con, ccs, hierarchy, &variable, crossed); r != 0) {
        xpmlog(670, 1086, variable.length, variable.text, name.length, name.text);
        return r;
      }
    }
  }
  if (int r = rssofis(con, entry, nullptr); r != 0) {
    xpmlog(670, 1087, name.length, name.text);
    return r;
  }
  return 0;
}

int rftrans_stmt(RSKCON* con, RSKSTMT* s) {
  RSKOBJF* entry = nullptr;
  int rc = 0;
  auto* set =
      stmt::define_object<RSKPRS>(con, s, defined<rskprsd>, "transformation set", &entry, &rc);
  if (!set) return rc;
  // The service reports an element that names nothing usable.
  stmt::each_text(s, kTransElements, [&](const char* text, int length) {
    NameHead element = name_of(text, length);
    rc = std::max(rc, rskprsa(con, set, kElementAny, &element));
  });
  if (rc > 0) return rc;
  return stmt::store_object(con, s, entry, "transformation set");
}

int timegrid_stmt(RSKCON* con, RSKSTMT* s) {
  // Variables and methods that name the grid are rebuilt before the next statement needing
  // them, whether or not this definition succeeds.
  con->var_rebuild_pending = 1;
  con->method_rebuild_pending = 1;
  RSKOBJF* entry = nullptr;
  int rc = 0;
  auto* grid = stmt::define_object<RSKTGD>(con, s, defined<rsktgdd>, "time grid set", &entry, &rc);
  if (!grid) return rc;
  stmt::NumberCursor values(s, kGridValues), units(s, kGridUnits);
  while (values.more()) {
    double value = values.next();
    // An element written without a unit has code 0, which counts in years.
    int unit = get_time_unit(static_cast<int>(units.next()));
    if (rsktgda(con, grid, value, unit) != 0) {
      xpmlog(670, 1091, grid->name.length, grid->name.text);
      rc = std::max(rc, 1);
    }
  }
  if (rc > 0) return rc;
  return stmt::store_object(con, s, entry, "time grid set");
}

}  // namespace qor

// Object properties (slots 181 and 182): any environment object named by its name and an
// eight-character type keyword; get appends its property items, set stores a new description,
// modification time and access rights in its catalog entry. The reading side is the Risk
// component's property routines.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "components/property_lists.h"
#include "engine/calendars.h"
#include "engine/cross_classes.h"
#include "engine/data_sources.h"
#include "engine/environment_routines.h"
#include "engine/filters.h"
#include "engine/instrument_types.h"
#include "engine/market_data_registry.h"
#include "engine/methods.h"
#include "engine/models.h"
#include "engine/output_routines.h"
#include "engine/parameter_matrices.h"
#include "engine/portfolio_objects.h"
#include "engine/projects.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "engine/run_routines.h"
#include "engine/statistics_sets.h"
#include "engine/symbol_table.h"
#include "engine/time_grids.h"
#include "engine/transformation_sets.h"
#include "engine/variables.h"
#include "envstore/access_rights.h"
#include "envstore/object_properties.h"
#include "envstore/package_lists.h"
#include "envstore/variable_lists.h"
#include "frontend/listmethods/list_methods.h"
#include "frontend/listmethods/object_properties.h"
#include "host/dates.h"
#include "host/lists.h"
#include "host/log.h"
#include "records/analysis_define.h"
#include "records/object_record.h"
#include "results/output_objects.h"

namespace qor {

namespace {

constexpr int kKindVariable = 12;
constexpr int kKindInstrumentType = 8;
constexpr int kKindEnvironment = 11;
constexpr int kKindModelSpec = 6;
constexpr int kKindModelFit = 4;

using ObjectLookup = RSKOBJF* (*)(RSKCON*, const NameHead*);

struct TypeKeyword {
  const char* keyword;  // 8 characters
  int kind;
  ObjectLookup find;  // null: looked up apart (variables, instrument types, models) or none
};

const TypeKeyword kKeywords[] = {
    {"VARIABLE", kKindVariable, nullptr},
    {"TRANSTYP", kKindInstrumentType, nullptr},
    {"PROJECT ", 30, &rskprj},
    {"ANALYSIS", 34, &rskanl},
    {"CROSSCS ", 35, &rskccs},
    {"PRS     ", 36, &rskprs},
    {"TFILE   ", 37, &rsktdf},
    {"INPUTDS ", 38, &rskids},
    {"OUTPUT  ", 39, &rskout},
    {"RISKREPO", 17, &rskrep},
    {"WEBREPOR", 25, &rskweb},
    {"TSOURCE ", 9, &rskpos},
    {"FILTER  ", 10, &rskwhr},
    {"TRANSDS ", 13, &rskdat},
    {"REPORT  ", 1, &rssrpt},
    {"MODSPEC ", kKindModelSpec, nullptr},
    {"MODFIT  ", kKindModelFit, nullptr},
    {"TIMEGRID", 18, &rsktgd},
    {"PARAMETE", 21, &rskpmx},
    {"CALENDAR", 22, &rskcal},
    {"TRANSTAT", 23, &rsktsg},
    {"ACTION  ", 24, &rsktrn},
    {"RISK32  ", 33, &rsspkg},
    {"FUNDCL  ", 2, &rssfdc},
    {"RISK31  ", 32, &rssfud},
    {"ENVIRONM", kKindEnvironment, nullptr},
};

const TypeKeyword* keyword_of(int kind) {
  for (const TypeKeyword& k : kKeywords)
    if (k.kind == kind) return &k;
  return nullptr;
}

// The object of a name and kind; at most one is set.
struct Found {
  RSKVAR* variable = nullptr;
  RSKCLS* type = nullptr;
  RSKOBJF* object = nullptr;
};

Found find(RSKCON* con, int kind, const NameHead* name) {
  Found f;
  if (kind == kKindVariable) {
    f.variable = rskvar(con, name);
  } else if (kind == kKindInstrumentType) {
    f.type = static_cast<RSKCLS*>(rsksym(con, catalogue_table(con, kCatInstrumentTypes), name));
  } else if (kind == kKindModelSpec) {
    f.object = rskmsp(con, name);
  } else if (kind == kKindModelFit) {
    f.object = rskmod(con, name);
  } else if (const TypeKeyword* k = keyword_of(kind); k && k->find) {
    f.object = k->find(con, name);
  }
  return f;
}

// Access flags and properties of an object with a security block: the two counted results.
int set_secured(RSKCON* con, PropertyRecord* properties, RSKENV* env, const NameHead* name,
                int kind, const SLIST* list) {
  int rc = set_properties(con, properties, list);
  // Rights that may not be changed leave them as they were, and the call fails.
  if (rsssecs(con, &properties->security, env, name->text, name->length, kind, 4, list) != 0)
    rc += 1;
  return rc + rssptys(con, env, name, kind, properties);
}

}  // namespace

int get_objtype(const char* text, int length) {
  std::string key(static_cast<std::size_t>(std::clamp(length, 0, 8)), ' ');
  for (std::size_t i = 0; i < key.size(); ++i)
    key[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
  key.resize(8, ' ');
  for (const TypeKeyword& k : kKeywords)
    if (key == k.keyword) return k.kind;
  xpslog("%1zUnknown type: %*s", length, text);
  return 0;
}

int set_properties(RSKCON* con, PropertyRecord* properties, const SLIST* list) {
  char text[kDescriptionMax + 1] = {};
  int length = 0;
  (void)slgnc(list, "DESC", -1, text, sizeof text, &length);  // absent, the default stands
  NameHead description{static_cast<std::uint16_t>(sizeof text),
                       static_cast<std::uint16_t>(std::clamp(length, 0, kDescriptionMax)), text};
  PropertyStamp now{kStampDefined, wzdttme()};
  return rssptyd(con, properties, &description, &now);
}

// Variables are saved in batches (the variable-list entries of their environment), not one
// entry each: the changed variable is stored by saving its environment's variables.
int set_var_property(RSKCON* con, RSKVAR* variable, const SLIST* list) {
  int rc = set_properties(con, &variable->properties, list);
  if (!variable->env) return rc + 1;
  con->vardefs_changed = 1;
  return rc + rssvarx(con, variable->env);
}

int set_cls_property(RSKCON* con, RSKCLS* type, const SLIST* list) {
  RSKENV* env = type->env ? type->env : con->environment;
  return set_secured(con, &type->properties, env, &type->name, kKindInstrumentType, list);
}

int set_objf_property(RSKCON* con, RSKOBJF* object, const SLIST* list) {
  const NameHead* entry = object->entry_name.length > 0 ? &object->entry_name : &object->name;
  return set_secured(con, &object->properties, object->env, entry, object->kind, list);
}

namespace {

// Steps 1 to 3 of both methods: the kind, the object and the work on it.
int property_method(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, bool set,
                    const char* failed) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  const RSOARG& name_arg = f.arg(3);
  const RSOARG& type_arg = f.arg(4);
  SLIST* list = f.arg(5).list;
  int kind = type_arg.given ? get_objtype(type_arg.text, type_arg.length) : 0;
  NameHead name{static_cast<std::uint16_t>(name_arg.length),
                static_cast<std::uint16_t>(name_arg.length), const_cast<char*>(name_arg.text)};
  int rc = 1;
  if (kind != 0 && kind != kKindEnvironment) {
    Found o = find(f.con, kind, &name);
    if (o.variable) {
      rc = set ? set_var_property(f.con, o.variable, list)
               : get_var_property(f.con, o.variable, list);
    } else if (o.type) {
      rc = set ? set_cls_property(f.con, o.type, list)
               : get_cls_property(f.con, o.type, list, f.pool);
    } else if (o.object) {
      rc = set ? set_objf_property(f.con, o.object, list)
               : get_objf_property(f.con, o.object, list, f.pool);
    }
  }
  if (rc != 0) return rso_fail(f, 1, failed, name_arg.length, name_arg.text);
  return rso_status(f, 0);
}

}  // namespace

int rsoptyg(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  return property_method(call, object, method, false, "ERROR: fail to get properties of %*s");
}

int rsoptys(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  return property_method(call, object, method, true, "ERROR: fail to set properties for %*s");
}

}  // namespace qor

// Object properties: the environment items, the saved properties of an object not loaded yet,
// and the property lists of variables, instrument types and catalogue objects.
#include "components/risk_bodies.h"
#include "components/property_lists.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "components/env_lists.h"
#include "engine/environment_routines.h"
#include "engine/instrument_types.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "engine/symbol_table.h"
#include "envstore/access_rights.h"
#include "envstore/object_kinds.h"
#include "envstore/object_properties.h"
#include "host/lists.h"
#include "host/log.h"
#include "records/env_record.h"
#include "records/object_record.h"

namespace qor {

namespace {

// Folds the result of slinsc to 0 or 1, so that callers can combine results with a bitwise OR and
// still return 0 or 1. Items are appended, so the order of the calls is the order in the list.
int put(SLIST* list, const char* name, const std::string& value) {
  return slinsc(list, value.data(), static_cast<int>(value.size()), name, -1, kSlAppend) != 0 ? 1
                                                                                              : 0;
}

std::string name_of(const NameHead& n) { return rsk_trimmed(n.text, n.length); }

// NAME, DESC and MODIFIED.
int name_and_properties(RSKCON* con, const NameHead& name, const PropertyRecord* properties,
                        SLIST* list) {
  // When the properties fail after this insert, NAME stays in the list; the caller learns of it
  // only from the result.
  if (put(list, "NAME", name_of(name)) != 0) return 1;
  return rssptyg(con, properties, list) != 0 ? 1 : 0;
}

// The catalog of env as LIBREF.CATALOG.
std::string two_level(const RSKENV* env) {
  // The libref is a fixed-width field, so its padding has to go before the period: "RISK" padded
  // to the width and a catalog ENV give "RISK.ENV".
  return rsk_trimmed(env->libref, sizeof env->libref) + "." + env_name(env);
}

}  // namespace

const char* inheritance_type_text(int type) {
  switch (type) {
    case 1:
      return "New";
    case 2:
      return "Inherit";
    case 3:
      return "Overwrite";
    default:
      // Callers build a std::string from the result, so every path must return a real text and not
      // null.
      return "*unknown*";
  }
}

int get_inh_env(RSKCON* con, const RSKENV* env, int inheritance, SLIST* list) {
  if (!env) return 1;
  // REALENV is taken from env itself, before the work copy is replaced, so for a work copy it may
  // differ from ENVNAME.
  int rc = put(list, "REALENV", env_name(env));
  // A work copy stands for the environment it copies.
  const RSKENV* shown =
      env == con->environment && con->second_environment ? con->second_environment : env;
  // A failed item does not stop the later ones; rc only remembers that one failed.
  rc |= put(list, "ENVNAME", env_name(shown));
  // The description is read by its length, not to a terminator. The clamp keeps that length inside
  // the field: -1 gives an empty text, and a length beyond the field gives the whole field.
  rc |= put(list, "ENVDESC",
            std::string(shown->description,
                        static_cast<std::size_t>(std::clamp<int>(shown->description_length, 0,
                                                                 sizeof shown->description))));
  rc |= put(list, "ENVPATH", env_path(shown));
  rc |= put(list, "ENVLIB", rsk_trimmed(shown->libref, sizeof shown->libref));
  rc |= put(list, "INHTYPE", inheritance_type_text(inheritance));
  return rc;
}

int get_set_pty(RSKCON* con, PropertyRecord* properties, const RSKENV* env, const char* entry,
                int entry_length, const char* type, SLPOOL* pool, const char* caller) {
  // Nothing to read is a success, so the callers go on with what the record already holds.
  if (properties->stamp >= kPropertiesLoaded || !env) return 0;
  SLIST* saved = nullptr;
  int id = slnewl(pool, 0, &saved);
  if (id <= 0) {
    xpmlog(598, 113, static_cast<int>(std::strlen(caller)), caller);
    return 1;
  }
  std::string catalog = two_level(env);
  std::string member = rsk_trimmed(entry, entry_length);
  // Eight characters are read from type whatever its text, so it must point to at least that many.
  std::string entry_type = rsk_trimmed(type, 8);
  // The saved list only carries the entry to rssptya, which runs only after a successful read. It
  // is freed on both outcomes, with any lists nested in it.
  int rc = slofile('R', catalog.c_str(), member.c_str(), entry_type.c_str(), id, nullptr) != 0
               ? 1
               : rssptya(con, properties, saved);
  slfree(pool, id, kSlWithSublists);
  return rc != 0 ? 1 : 0;
}

int get_var_property(RSKCON* con, RSKVAR* variable, SLIST* list) {
  if (!variable) return 1;
  if (name_and_properties(con, variable->name, &variable->properties, list) != 0) return 1;
  // The engine's special variables belong to no environment, though each open gives them the
  // current one.
  bool special = rsksym(con, &con->reserved_names, &variable->name) != nullptr;
  if (variable->env && !special) return get_inh_env(con, variable->env, variable->origin, list);
  int rc = 0;
  // The environment items are still added, as empty texts, so a reader finds these names for
  // special variables too; REALENV is left out.
  for (const char* item : {"ENVNAME", "ENVDESC", "ENVPATH", "ENVLIB"}) rc |= put(list, item, "");
  return rc | put(list, "INHTYPE", "Special");
}

int get_cls_property(RSKCON* con, RSKCLS* type, SLIST* list, SLPOOL* pool) {
  if (!type) return 1;
  // A type without an environment of its own is answered as one of the current environment.
  RSKENV* env = type->env ? type->env : con->environment;
  // The order matters: the saved properties must be in the record before name_and_properties lists
  // them. The first failure ends the chain and leaves the items added so far in the list.
  if (get_set_pty(con, &type->properties, env, type->name.text, type->name.length,
                  RSKCATENTRIES[kObjInstrumentType], pool, "GET_PROPERTIES") != 0 ||
      name_and_properties(con, type->name, &type->properties, list) != 0 ||
      get_inh_env(con, env, type->origin, list) != 0)
    return 1;
  return rssseca(con, &type->properties.security, env, type->name.text, type->name.length,
                 kObjInstrumentType, kSecCheckBlockFirst, list) != 0
             ? 1
             : 0;
}

int get_objf_property(RSKCON* con, RSKOBJF* object, SLIST* list, SLPOOL* pool) {
  // The kind is checked here because it indexes RSKCATENTRIES below.
  if (!object || object->kind < 0 || object->kind >= kObjectKinds) return 1;
  RSKENV* env = object->env;
  // The catalog entry may be stored under another name than the object's. The entry name finds the
  // saved properties and the access rights, while NAME still shows the object's name. The casts
  // give both branches one type, so the reference binds to the object's own field.
  const NameHead& entry = object->entry_name.length > 0
                              ? static_cast<const NameHead&>(object->entry_name)
                              : static_cast<const NameHead&>(object->name);
  if (get_set_pty(con, &object->properties, env, entry.text, entry.length,
                  RSKCATENTRIES[object->kind], pool, "GET_PROPERTIES") != 0 ||
      name_and_properties(con, object->name, &object->properties, list) != 0 ||
      get_inh_env(con, env, object->level, list) != 0)
    return 1;
  return rssseca(con, &object->properties.security, env, entry.text, entry.length, object->kind,
                 kSecCheckBlockFirst, list) != 0
             ? 1
             : 0;
}

}  // namespace qor

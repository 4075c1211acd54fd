// Instrument (transaction) types through the Risk component: the list of the environment's
// types, one type's TRANSACTION_TYPE list, and the commands of SetCatalogEntryInfo that make a
// template, delete a type and define, save and resolve one.
#include <cstdint>
#include <string>

#include "components/object_lists.h"
#include "components/risk_bodies.h"
#include "engine/environment_routines.h"
#include "engine/instrument_types.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "engine/symbol_table.h"
#include "envstore/instrument_type_lists.h"
#include "envstore/object_catalog.h"
#include "envstore/object_kinds.h"
#include "host/lists.h"
#include "host/log.h"
#include "records/env_record.h"

namespace qor {

namespace {

constexpr const char* kCaller = "RSKDOX";

const std::string* types_list(rskdox_state* s, CLSCALL*, int* length) {
  initMethod(s, length);
  int failed = 0;
  for (RSKSYM* sym = catalogue_table(s->con, kCatInstrumentTypes)->head; sym; sym = sym->list) {
    const auto* type = static_cast<const RSKCLS*>(sym->value);
    if (type && slinsc(s->request, type->name.text, type->name.length, nullptr, 0, kSlAppend) != 0)
      failed = 1;
  }
  if (failed) {
    rsk_fail(s, "1zError: in creating list.");
    return rsk_answer(s, 0, length);
  }
  return rsk_answer(s, s->request_id, length);
}

const std::string* type_info(rskdox_state* s, CLSCALL* c, int* length) {
  initMethod(s, length);
  Counted name(rsk_strip(c->args[0].text));
  if (!rsk_name_fits(s, name.value)) return rsk_answer(s, 0, length);
  RSKCLS* type = rskcls(s->con, &name);
  if (!type)
    rsk_fail(s, "1zError: Instrument type %*s cannot be found.", static_cast<int>(name.length),
             name.text);
  else if (rssclsg(s->con, type, s->request, rsk_list_pool(s), kCaller) != 0)
    rsk_fail(s, "%1zError: Cannot get instrument type %*s.", static_cast<int>(name.length),
             name.text);
  return rsk_answer(s, s->request_id, length);
}

}  // namespace

const std::string* rskdox_NewTransactionType(rskdox_state* s, int* length) {
  initMethod(s, length);
  bool failed = slinsc(s->request, "TRANSACTION_TYPE", -1, "OBJTYPE", -1, kSlAppend) != 0;
  for (const char* item : {"NAME", "SUPER", "DESC"})
    failed = failed || slinsc(s->request, "", 0, item, -1, kSlAppend) != 0;
  for (const char* sub : {"VARIABLES", "ACTIONS"}) {
    if (failed) break;
    SLIST* list = nullptr;
    int id = rsk_slnewl(s, &list, rsk_list_pool(s), 0);
    if (id <= 0) {
      xpmlog(598, 113, 6, kCaller);
      failed = true;
    } else {
      failed = slinsl(s->request, id, sub, -1, kSlAppend) != 0;
    }
  }
  if (failed) {
    rsk_fail(s, "Error in creating a new function call.");
    return rsk_answer(s, 0, length);
  }
  return rsk_answer(s, s->request_id, length);
}

// The type's catalog entry goes first: a type whose entry cannot be removed is kept, since it
// would come back at the next open.
const std::string* rskdox_DeleteTransactionType(rskdox_state* s, const CLSARG& name_arg,
                                                int* length) {
  initMethod(s, length);
  Counted name(rsk_strip(name_arg.text));
  RSKCON* con = s->con;
  RSKCLS* type = rskcls(con, &name);
  if (!type) {
    rsk_fail(s, "Instrument type %*s cannot be found. Unsuccessful delete attempt.",
             static_cast<int>(name.length), name.text);
    return rsk_answer(s, 0, length);
  }
  if (type->origin == kOriginInherited) {
    rsk_fail(s, "Instrument type %*s is inherited. Cannot delete it", static_cast<int>(name.length),
             name.text);
    return rsk_answer(s, 0, length);
  }
  const RSKENV* env = type->env ? type->env : con->environment;
  if (env && rssoflf(env->libref, env->catalog, env->catalog_length, type->name.text,
                     type->name.length, "RISK1   ") != 0) {
    rsk_fail(s, "ERROR: fail to delete instrument type %*s.", static_cast<int>(name.length),
             name.text);
    return rsk_answer(s, 0, length);
  }
  rskclsf(con, type);
  con->type_rebuild_pending = 1;
  con->env_changed = 1;
  return rsk_answer(s, s->request_id, length);
}

namespace {

// The type as it stood before a refused definition: an existing type's whole definition, or
// none for a new name; put back into the session whatever the definition changed.
struct TypeBefore {
  RSKCON* con;
  SLIST* list = nullptr;  // the old definition; null: the name was new
  RSKENV* env = nullptr;
  std::int32_t origin = 0, warned = 0;
  int env_changed, rebuild_pending, rebuild_failed;

  TypeBefore(rskdox_state* s, const NameHead& name)
      : con(s->con), env_changed(con->env_changed), rebuild_pending(con->type_rebuild_pending),
        rebuild_failed(con->type_rebuild_failed) {
    auto* old = static_cast<RSKCLS*>(rsksym(con, catalogue_table(con, kCatInstrumentTypes), &name));
    if (!old || rsk_slnewl(s, &list, rsk_list_pool(s), 0) <= 0) return;
    if (instrument_type_snapshot(con, old, list, rsk_list_pool(s)) != 0) {
      list = nullptr;
      return;
    }
    env = old->env;
    origin = old->origin;
    warned = old->warned;
  }

  // A new type goes; a replaced one is defined again from its old definition, as an open
  // defines it (no access check, no warnings), with its owner and origin.
  void put_back(RSKCLS* made, SLPOOL* pool) {
    if (!list) {
      if (made) rskclsf(con, made);
    } else {
      int loading = con->loading;
      con->loading = 1;
      RSKCLS* t = nullptr;
      // A type that cannot be made is reported and left out.
      (void)instrument_type_restore(con, list, pool, env, &t);
      con->loading = loading;
      if (t) {
        t->env = env;
        t->origin = origin;
        (void)rskclsi(con, t);  // names it cannot resolve are reported (598/1082)
        t->warned = warned;
      }
    }
    con->env_changed = env_changed;
    con->type_rebuild_pending = rebuild_pending;
    con->type_rebuild_failed = rebuild_failed;
  }
};

}  // namespace

// A type is resolved before it is saved, and saved before it is kept: a definition that
// cannot be read, resolved or saved, or that logs an error on the way, leaves the session and the environment as they were (the
// earlier definition of the name, or no type of that name).
const std::string* rskdox_SetTransactionType(rskdox_state* s, const CLSARG& xml, int* length) {
  initMethod(s, length);
  if (rsk_read_request(s, xml) != 0) return rsk_answer(s, 0, length);
  std::string given = rsk_strip(rsk_text_item(s->request, "NAME"));
  if (!rsk_name_fits(s, given)) return rsk_answer(s, 0, length);
  RSKCON* con = s->con;
  Counted name(given);
  TypeBefore before(s, name);
  RSKCLS* type = nullptr;
  const long errors = xperrors();
  if (rssclss(con, s->request, rsk_list_pool(s), kCaller, &type, con->environment) != 0 ||
      !type || xperrors() != errors) {
    rsk_fail(s, "Error in setting instrument type.");
  } else if (rskclsi(con, type) != 0 || xperrors() != errors) {
    rsk_fail(s, "ERROR: cannot resolve variables and defaults for %*s.",
             static_cast<int>(type->name.length), type->name.text);
  } else if (rssclsa(con, type, s->request) != 0) {
    rsk_fail(s, "ERROR: fail to save instrument type.");
  } else {
    con->type_rebuild_pending = 1;
    return rsk_answer(s, s->request_id, length);
  }
  if (!type) type = static_cast<RSKCLS*>(rsksym(con, catalogue_table(con, kCatInstrumentTypes), &name));
  before.put_back(type, rsk_list_pool(s));
  return rsk_answer(s, 0, length);
}

RskBody risk_insttype_body(int slot) {
  switch (slot) {
    case 51:
      return &type_info;
    case 52:
      return &types_list;
    default:
      return nullptr;
  }
}

}  // namespace qor

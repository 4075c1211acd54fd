// Object-catalogue records: the free list of the run context, registering a definition in
// the current environment, registering an object found in an environment's catalog, and
// deleting an object with its catalog entry.
#include <cstring>
#include <string>

#include "engine/audit.h"
#include "engine/higher_routines.h"
#include "engine/rskcon.h"
#include "engine/variables.h"
#include "envstore/access_rights.h"
#include "envstore/env_internal.h"
#include "envstore/environment.h"
#include "envstore/model_routines.h"
#include "envstore/object_catalog.h"
#include "envstore/object_internal.h"
#include "envstore/object_kinds.h"
#include "envstore/object_properties.h"
#include "host/dates.h"
#include "host/log.h"

namespace qor {
namespace {

constexpr char kInherit[] = "INHERIT";

RSKOBJF* take_object(RSKCON* con, int refill) {
  return take_context_record<RSKOBJF>(con, &con->env_state.object_free, con->env_pool, refill,
                                      "add elements to a list");
}

// Copies the session's default owner, group and codes into the object's own block, so later
// changes of the defaults do not reach objects already defined.
void take_session_rights(RSKCON* con, RSKSEC* security) {
  const RSKSEC& d = con->default_security;
  std::memcpy(security->owner, d.owner, sizeof security->owner);
  security->owner_length = d.owner_length;
  std::memcpy(security->group, d.group, sizeof security->group);
  security->group_length = d.group_length;
  security->seccode = d.seccode;
  // The block now holds the definition's rights: there is no saved list to read them from.
  security->loaded = 1;
  // An access result remembered for the former rights must not answer for the new ones.
  security->check_cache = 0;
}

bool environment_writable(RSKCON* con, RSKENV* env) {
  // Asks for write access to the environment as a whole, under the entry name INHERIT; the size
  // less one leaves out the NUL, giving 7 characters.
  return rsssec(con, &env->security, kAccessWrite, env, kInherit, sizeof kInherit - 1,
                kObjEnvironmentInfo, kSecCheckEnvironment) != 0;
}

}  // namespace

// Builds the table at its first use, which missing buckets show. A layout row with size or flags 0
// takes the general defaults. Null means the table could not be built.
RSKTBL* object_table(RSKCON* con, int position) {
  RSKTBL* table = catalogue_table(con, position);
  if (table->buckets) return table;
  int size = kCatalogueLayout[position].size ? kCatalogueLayout[position].size : kPackageTableSize;
  int flags = kCatalogueLayout[position].flags ? kCatalogueLayout[position].flags : kTableOrdered;
  if (rsktbla(con, table, size, nullptr, con->current_pool, &con->free->symbols, flags) != 0)
    return nullptr;
  return table;
}

std::string kind_display(int kind) {
  const ObjectKind* k = object_kind(kind);
  char text[256];
  // A kind that is unknown or has no display message gives -1, and like an unreadable message it
  // ends as the word "object", so callers always have a noun to log.
  int n = k && k->display ? wkread(598, k->display, text, sizeof text) : -1;
  return n > 0 ? std::string(text, static_cast<std::size_t>(n)) : std::string("object");
}

// The catalog entry can be named differently from the object, as for kinds whose full name is kept
// in the entry's description. Access checks and catalog deletes need this name, while table
// lookups need the object's own.
const NameHead* entry_of(const RSKOBJF* object) {
  return object->entry_name.length ? &object->entry_name : &object->name;
}

// The object must already be out of its table and its engine record dealt with, since neither is
// handled here. The description goes back to the pool first, because clearing the object wipes the
// only pointer to it.
void free_object(RSKCON* con, RSKOBJF* object) {
  NameHead& d = object->properties.description;
  if (d.text && d.capacity && con->env_pool)
    con->env_pool->free(con->env_pool, d.text, d.capacity, 0);
  std::memset(static_cast<void*>(object), 0, sizeof *object);
  give_free_record(&con->env_state.object_free, object);
}

// Binds the name to the current environment and hands out its object record, reusing the one
// already registered under that name if there is one. The refusals for rights come before the
// object is changed, so a refused definition leaves it as it was. The engine record is not
// touched; that is left to the caller.
int rssofid(RSKCON* con, RSKOBJF** out, const NameHead* name, const NameHead* description,
            int kind) {
  *out = nullptr;
  RSKENV* env = con->environment;
  if (env && !environment_writable(con, env)) {
    xpmlog(598, 3801, static_cast<int>(name->length), name->text);
    return 1;
  }
  int position = object_table_of_kind(kind);
  if (position < 0) {
    xpmlog(598, 3100, kind);
    return 1;
  }
  RSKTBL* table = object_table(con, position);
  if (!table) return 1;
  auto* object = static_cast<RSKOBJF*>(rsksym(con, table, name));
  std::string display = kind_display(kind);
  if (object) {
    RSKSEC& security = object->properties.security;
    const NameHead* entry = entry_of(object);
    if (object->env == env) {
      if (!rsssec(con, &security, kAccessWrite, env, entry->text, entry->length, kind,
                  kSecCheckBlock)) {
        xpmlog(598, 3802, static_cast<int>(display.size()), display.data(),
               static_cast<int>(name->length), name->text);
        return 1;
      }
      // On redefinition in the same environment the object keeps its owner and group, and takes
      // the session's codes only when the session has set some.
      if (con->default_security.seccode & kSecCodesSet) {
        security.seccode = con->default_security.seccode;
        security.check_cache = 0;
      }
    } else {
      // Refused access to the other environment's object is logged but does not stop the
      // definition, which is bound to the current environment and takes the session's rights.
      if (object->env && !rsssec(con, &security, kAccessWrite, object->env, entry->text,
                                 entry->length, kind, kSecCheckEnvFirst)) {
        int k = static_cast<int>(display.size()), n = static_cast<int>(name->length);
        xpmlog(598, 3803, static_cast<int>(object->env->catalog_length), object->env->catalog, k,
               display.data(), n, name->text, n, name->text, k, display.data(), n, name->text);
      }
      take_session_rights(con, &security);
    }
    // Worked out before object->env is overwritten below. An object already stored in this
    // environment keeps its entry name, so that the next save meets the same entry; one taken over
    // from elsewhere gets an entry named after itself.
    bool keep_entry = object->env == env && object->entry_name.length > 0;
    rskname(con, &object->name, name->text, name->length);
    if (!keep_entry) rskname(con, &object->entry_name, name->text, name->length);
    // Rebound records that the name also exists in an inherited environment. rssofdx leaves such
    // objects alone, as it removes only those of level current.
    if (object->level == kLevelInherited) object->level = kLevelRebound;
    object->env = env;
  } else {
    object = take_object(con, 10);
    if (!object) return 1;
    rskname(con, &object->name, name->text, name->length);
    rskname(con, &object->entry_name, name->text, name->length);
    // The object is not in the table when this fails, so it has to be given back here or it would
    // be lost.
    if (rsksymd(con, table, name, object) == 2) {
      free_object(con, object);
      return 1;
    }
    object->kind = kind;
    object->level = kLevelCurrent;
    object->env = env;
    take_session_rights(con, &object->properties.security);
  }
  // The definition gives the object its description and modification time: the object list
  // that stores it carries them as its PROPERTIES.
  object->properties.security.has_properties = 1;
  PropertyStamp stamp{kStampDefined, wzdttme()};
  // A definition without a description passes an empty one rather than null, because rssptyd would
  // keep the former text on null.
  NameHead none{};
  rssptyd(con, &object->properties, description ? description : &none, &stamp);
  *out = object;
  // rssofli suppresses auditing while it loads, so objects defined during a load leave no audit
  // record.
  if (!con->env_state.audit_suppressed && con->audit) {
    const RSKSEC& rights = object->properties.security;
    rskadtp(con, 598, 3905, con->user_name_length, con->user_name, rights.group_length,
            rights.group, wzdttme(), static_cast<int>(display.size()), display.data(),
            static_cast<int>(name->length), name->text);
  }
  return 0;
}

// Registers an entry found in a catalog. A later call for the same name overwrites entry name,
// environment and kind, so the load order decides: rssofli goes from the farthest environment to
// the current one and the nearest wins.
int add_objf(RSKCON* con, int position, const NameHead* entry, const NameHead* name, RSKENV* env,
             int is_current, const NameHead* description, int kind, RSKOBJF** out) {
  if (out) *out = nullptr;
  RSKTBL* table = object_table(con, position);
  if (!table) return 1;
  auto* object = static_cast<RSKOBJF*>(rsksym(con, table, name));
  if (object) {
    // For example, a name found first in an inherited environment starts as inherited, and becomes
    // rebound when the current environment has it too. A name found only in the current one gets
    // kLevelCurrent below.
    object->level = is_current ? kLevelRebound : kLevelInherited;
  } else {
    object = take_object(con, 20);
    if (!object) return 1;
    rskname(con, &object->name, name->text, name->length);
    if (rsksymd(con, table, name, object) == 2) {
      free_object(con, object);
      return 1;
    }
    object->level = is_current ? kLevelCurrent : kLevelInherited;
  }
  rskname(con, &object->entry_name, entry->text, entry->length);
  object->env = env;
  object->kind = kind;
  // The rights of the entry now behind the record are read when they are first asked for.
  object->properties.security.loaded = 0;
  object->properties.security.check_cache = 0;
  // Passing no source leaves the state at kPropertiesSet, so rssptya still reads the saved
  // properties later and keeps this text if the saved one is empty.
  if (description && description->length > 0)
    rssptyd(con, &object->properties, description, nullptr);
  if (out) *out = object;
  return 0;
}

// Returns 1 when the delete is allowed and 0 when it is refused and logged, the reverse of the
// 0-for-success routines around it.
int check_delete_access(RSKCON* con, RSKSEC* security, RSKENV* env, const NameHead* entry,
                        const NameHead* name, int kind) {
  if (rsssec(con, security, kAccessWrite, env, entry->text, entry->length, kind, kSecCheckEnvFirst))
    return 1;
  std::string display = kind_display(kind);
  xpmlog(598, 3802, static_cast<int>(display.size()), display.data(),
         static_cast<int>(name->length), name->text);
  return 0;
}

int delete_model(RSKCON*, RSKOBJF* object) {
  RSKENV* env = object->env;
  const NameHead* entry = entry_of(object);
  EditName catalog{}, name{};
  // A name that cannot be put in edit form gives -998, which rssofif treats as a failed delete
  // because it is negative and not -3.
  if (!set_edit_name(&catalog, env->catalog, env->catalog_length) ||
      !set_edit_name(&name, entry->text, entry->length))
    return -998;
  return higher.mdledel(env->libref, &catalog, &name);
}

// Drops an object from memory only: no access check, no message, and its catalog entry is not
// deleted. Objects that are inherited or rebound stay.
void rssofdx(RSKCON* con, RSKOBJF* object) {
  if (!object || object->level != kLevelCurrent) return;
  if (object->record) {
    const ObjectKind* k = object_kind(object->kind);
    if (!k || !k->free) return;  // a record that cannot be freed stays with its object
    k->free(con, object->record);
    object->record = nullptr;
  }
  // Unregistering comes before free_object, which clears the name used here as the key.
  rsksymf(con, catalogue_table(con, object_table_of_kind(object->kind)), &object->name);
  free_object(con, object);
}

// Deletes the object together with its catalog entry. Refusals come first, then the engine record
// is freed, then the entry is deleted, and only after that does the object leave its table, so a
// failed catalog delete leaves it registered.
int rssofif(RSKCON* con, RSKOBJF* object) {
  if (!object) return 1;
  if (object->level == kLevelInherited) {
    xpmlog(598, 3102, kind_display(object->kind).c_str(), static_cast<int>(object->name.length),
           object->name.text, object->env ? two_level_name(object->env).c_str() : "");
    return 1;
  }
  RSKENV* env = object->env;
  const NameHead* entry = entry_of(object);
  if (!env || !check_delete_access(con, &object->properties.security, env, entry, &object->name,
                                   object->kind))
    return 1;
  if (object->record) {
    const ObjectKind* k = object_kind(object->kind);
    // Checked before the catalog is touched, so a kind whose engine record cannot be freed keeps
    // its entry as well.
    if (!k || !k->free) {
      xpmlog(598, 3100, object->kind);
      return 1;
    }
    k->free(con, object->record);
    // Cleared at once because the catalog delete below can still fail, and the object would then
    // stay registered with a pointer to a freed record.
    object->record = nullptr;
  }
  char type[8];
  (void)rssobex(object->kind, type);  // an object's own kind is in range
  if (object->kind == kObjModelParameters || object->kind == kObjModelSpec) {
    int rc = delete_model(con, object);
    // A result of -3 goes on like success, and the object is unregistered; other negative results
    // end the delete here.
    if (rc < 0 && rc != -3) return 1;
  } else if (rssoflf(env->libref, env->catalog, env->catalog_length, entry->text, entry->length,
                     type) != 0) {
    return 1;
  }
  rsksymf(con, catalogue_table(con, object_table_of_kind(object->kind)), &object->name);
  // A parameter object may have a variable of the same name, which goes with it. The lookup uses
  // object->name and so has to run before free_object clears it.
  if (object->kind == kObjParameters) {
    auto* variable =
        static_cast<RSKVAR*>(rsksym(con, catalogue_table(con, kCatVariables), &object->name));
    if (variable) remove_variable(con, variable);
  }
  free_object(con, object);
  con->env_changed = 1;
  return 0;
}

}  // namespace qor

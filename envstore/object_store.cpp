// Object lists in the catalog: storing an object (the kind's items, then PROPERTIES,
// SECURITIES and VERSION "V9"), reading one back, loading the engine record through the
// kind's set routine, and the entry services over an open catalog.
#include <cstring>
#include <optional>
#include <string>

#include "engine/rskcon.h"
#include "envstore/access_rights.h"
#include "envstore/env_files.h"
#include "envstore/env_internal.h"
#include "envstore/env_save.h"
#include "envstore/env_transfer.h"
#include "envstore/list_access.h"
#include "engine/list_pool.h"
#include "envstore/object_catalog.h"
#include "envstore/object_internal.h"
#include "envstore/object_kinds.h"
#include "envstore/object_properties.h"
#include "host/library.h"
#include "host/log.h"

namespace qor {
namespace {

constexpr char kVersion[] = "V9      ";
constexpr int kEntryMax = 32;

int cut(int length) { return length > kEntryMax ? kEntryMax : length; }

// Writes list as the object's entry of the current environment, the object's name as the
// entry's description.
int write_object(RSKCON* con, RSKENV* env, const RSKOBJF* object, SLIST* list) {
  char type[9] = {};
  (void)rssobex(object->kind, type);  // an object's own kind is in range
  const NameHead* entry = entry_of(object);
  std::string name(entry->text, cut(entry->length));
  std::string description = text_of(&object->name);
  if (env->library)
    return rssoflw(env_list_pool(con), env->library, list, name.data(),
                   static_cast<int>(name.size()), type, description.c_str());
  return slofile('W', two_level_name(env).c_str(), name.c_str(), type, slid(list),
                 const_cast<char*>(description.c_str())) == 0
             ? 0
             : 1;
}

}  // namespace

SLIST* properties_sublist(SLIST* list, SLPOOL* pool) {
  int id = 0;
  if (slgnl(list, "PROPERTIES", -1, &id) == 0)
    if (SLIST* sub = slistp(nullptr, id)) {
      slclear(sub, kSlWithSublists);
      return sub;
    }
  SLIST* sub = nullptr;
  if (!slnewl(pool, 0, &sub)) {
    xpmlog(598, 113, 10, "PROPERTIES");
    return nullptr;
  }
  if (rsoinsl(list, slid(sub), "PROPERTIES", -1, "") != 0) {
    sldel(sub, 0);
    return nullptr;
  }
  return sub;
}

int rssofis(RSKCON* con, RSKOBJF* object, SLIST* given) {
  RSKENV* env = con->environment;
  if (!env || !object) return 1;
  SLPOOL* pool = env_list_pool(con);
  if (!pool) return 1;
  SLIST* list = given;
  if (!list) {
    const ObjectKind* k = object_kind(object->kind);
    if (!k || !k->get) {
      xpmlog(598, 3100, object->kind);
      return 1;
    }
    list = new_work_list(con, "SAVE_OBJECT");
    if (!list) return 1;
    if (k->get(con, object->record, list, pool, "") != 0) {
      sldel(list, kSlWithSublists);
      return 1;
    }
  }
  int failed = 0;
  if (object->properties.security.has_properties) {
    SLIST* properties = properties_sublist(list, pool);
    failed |= !properties || rssptyg(con, &object->properties, properties) != 0;
  }
  failed |= rsssecg(&object->properties.security, list, pool);
  if (slsrchn(list, "VERSION", -1) == 0) failed |= rsoinsc(list, kVersion, 8, "VERSION", -1, "");
  if (!failed) {
    // Without a work copy the entry goes into the stored environment in place: under its
    // lock, so that it never meets a save of another process putting a new catalog there.
    std::optional<EnvLock> lock;
    if (!con->second_environment && env->file && env->file[0])
      lock.emplace(directory_of(env), catalog_name(env));
    failed = write_object(con, env, object, list);
  }
  if (!given) sldel(list, kSlWithSublists);
  if (failed) {
    xpmlog(598, 3103, kind_display(object->kind).c_str(), static_cast<int>(object->name.length),
           object->name.text);
    // Without a work copy the entry goes into the stored environment: a process storing it
    // now, or one that saved it since this one opened it, is named.
    if (!con->second_environment) name_storing_process(con, env);
    return 1;
  }
  con->env_changed = 1;
  if (object->env != env) {
    object->env = env;
    object->level = kLevelRebound;
  }
  return 0;
}

int rssofil(RSKCON* con, RSKOBJF* object, SLIST* list) {
  RSKENV* env = object ? object->env : nullptr;
  if (!env) return 1;
  char type[9] = {};
  (void)rssobex(object->kind, type);  // an object's own kind is in range
  const NameHead* entry = entry_of(object);
  std::string name(entry->text, cut(entry->length));
  // Read from the stored environment itself (no work copy): under its lock, so that the read's
  // connection never spans another process putting a new catalog in place.
  std::optional<EnvLock> lock;
  if (!env->library && !con->second_environment && env->file && env->file[0])
    lock.emplace(directory_of(env), catalog_name(env));
  int rc =
      env->library
          ? rssoflr(env_list_pool(con), env->library, list, name.data(),
                    static_cast<int>(name.size()), type, 0)
          : (slofile('R', two_level_name(env).c_str(), name.c_str(), type, slid(list), nullptr) == 0
                 ? 0
                 : 1);
  if (rc != 0) {
    xpmlog(598, 3104, kind_display(object->kind).c_str(), static_cast<int>(object->name.length),
           object->name.text);
    if (!con->second_environment) name_storing_process(con, env);
    return 1;
  }
  return 0;
}

void* rssofiq(RSKCON* con, RSKOBJF* object, int request) {
  if (!object) return nullptr;
  RSKSEC& security = object->properties.security;
  SLIST* list = nullptr;
  auto done = [&](void* result) {
    if (list) sldel(list, kSlWithSublists);
    return result;
  };
  if (request) {
    if (!security.loaded) {
      list = new_work_list(con, "LOAD_OBJECT");
      if (!list || rssofil(con, object, list) != 0) return done(nullptr);
      rsssecr(&security, list);
    }
    const NameHead* entry = entry_of(object);
    if (!rsssec(con, &security, request, object->env, entry->text, entry->length, object->kind,
                kSecCheckBlockFirst)) {
      const char* word = request == kAccessRead    ? "read"
                         : request == kAccessWrite ? "write"
                                                   : "execute";
      std::string display = kind_display(object->kind);
      xpmlog(598, 3804, word, static_cast<int>(display.size()), display.data(),
             static_cast<int>(object->name.length), object->name.text);
      return done(nullptr);
    }
  }
  if (object->record) return done(object->record);
  const ObjectKind* k = object_kind(object->kind);
  if (!k || !k->set) {
    xpmlog(598, 3100, object->kind);
    return done(nullptr);
  }
  if (!list) {
    list = new_work_list(con, "LOAD_OBJECT");
    if (!list || rssofil(con, object, list) != 0) return done(nullptr);
  }
  // The record is loaded, not defined by the user: the definition's checks of names, files and
  // other objects wait for the rebuild, and what the user was told at definition is not said
  // again.
  void* result = nullptr;
  unsigned char loading = con->loading;
  con->loading = 1;
  int set_failed = k->set(con, list, env_list_pool(con), "", &result, object);
  con->loading = loading;
  if (set_failed != 0 || !result) {
    // A configuration that cannot be rebuilt leaves the one in force.
    if (object->kind == kObjCounterparty) return done(con->counterparty);
    if (object->kind == kObjMitigation) return done(con->mitigation);
    return done(nullptr);
  }
  object->record = result;
  rssptya(con, &object->properties, list);
  if (!security.loaded) rsssecr(&security, list);
  return done(result);
}

int rssoflr(SLPOOL*, XLHANDLE* library, SLIST* list, const char* entry, int length,
            const char* type, int) {
  if (!library || !list) return 1;
  if (slnitm(list) > 0) slclear(list, kSlWithSublists);
  XLMEMBER* member = nullptr;
  int n = cut(length < 0 ? static_cast<int>(std::strlen(entry)) : length);
  int opened = xlmopen(library, entry, n, type, kXlInput, nullptr, &member);
  int rc = opened == 0 ? afrdlst(member, list, nullptr, 0) : 1;
  if (opened == 0) (void)xlmclos(member, 0);  // only read: nothing to keep
  // A damaged entry is said to be damaged: it is never taken for one that is missing.
  if (opened == kHostDamaged || (opened == 0 && rc != 0))
    xpmlog(39, 20, std::string(entry, static_cast<std::size_t>(n)).c_str(),
           std::string(type, strnlen(type, 8)).c_str());
  return rc == 0 ? 0 : 1;
}

int rssoflw(SLPOOL*, XLHANDLE* library, const SLIST* list, const char* entry, int length,
            const char* type, const char* description) {
  if (!library || !list) return 1;
  XLMEMBER* member = nullptr;
  if (xlmopen(library, entry, cut(length < 0 ? static_cast<int>(std::strlen(entry)) : length), type,
              kXlOutput, description, &member) != 0)
    return 1;
  // The entry is replaced when the member closes; a failed write discards it whole.
  int rc = afwrlst(member, list, description);
  int closed = xlmclos(member, rc == 0 ? 0 : kXlmDiscard);
  return rc == 0 && closed == 0 ? 0 : 1;
}

int rssoflf(const char* libref, const char* catalog, int catalog_length, const char* entry,
            int length, const char* type) {
  // A catalog that does not exist holds no entry (and opening it for update would make it).
  if (xdfxst2(libref, catalog, catalog_length, "CATALOG ") == kHostNotFound) return 0;
  XLHANDLE* library = nullptr;
  if (xlopen(libref, catalog, catalog_length, kXlUpdate, &library) != 0) return 1;
  int rc =
      xlmdel(library, entry, cut(length < 0 ? static_cast<int>(std::strlen(entry)) : length), type);
  xlclose(library);
  return rc == 0 || rc == kHostNotFound ? 0 : 1;
}

}  // namespace qor

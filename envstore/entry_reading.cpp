// Reading an object's entry from an environment's catalog into a work list, and appending
// named sublists, as the list pairs of the object kinds do it.
#include <cstring>
#include <optional>
#include <string>

#include "engine/rskcon.h"
#include "envstore/env_files.h"
#include "envstore/env_internal.h"
#include "envstore/env_transfer.h"
#include "records/env_record.h"
#include "envstore/list_access.h"
#include "engine/list_pool.h"
#include "envstore/object_catalog.h"
#include "envstore/object_internal.h"
#include "host/log.h"

namespace qor {

SLIST* read_env_entry(RSKCON* con, RSKENV* env, const NameHead* entry, const char* type,
                      const char* list_name, int failure_message, const NameHead* name) {
  SLIST* list = new_work_list(con, list_name);
  if (!list) return nullptr;
  std::string entry_name(entry->text, entry->length);
  // Read from the stored environment itself (no work copy): under its lock, so that the read's
  // connection never spans another process putting a new catalog in place.
  std::optional<EnvLock> lock;
  if (!env->library && !con->second_environment && env->file && env->file[0])
    lock.emplace(directory_of(env), catalog_name(env));
  int rc = env->library
               ? rssoflr(env_list_pool(con), env->library, list, entry_name.c_str(), -1, type, 0)
               : (slofile('R', two_level_name(env).c_str(), entry_name.c_str(), type, slid(list),
                          nullptr) == 0
                      ? 0
                      : 1);
  if (rc != 0) {
    xpmlog(598, failure_message, static_cast<int>(name->length), name->text);
    sldel(list, kSlWithSublists);
    return nullptr;
  }
  return list;
}

SLIST* new_named_sublist(SLIST* list, SLPOOL* pool, const char* name, const char* caller) {
  SLIST* sub = nullptr;
  if (!slnewl(pool, 0, &sub)) {
    xpmlog(598, 113, static_cast<int>(std::strlen(caller)), caller);
    return nullptr;
  }
  if (rsoinsl(list, slid(sub), name, -1, caller) != 0) {
    sldel(sub, 0);
    return nullptr;
  }
  return sub;
}

}  // namespace qor

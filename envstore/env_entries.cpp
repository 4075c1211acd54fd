// The entries of type RISK12 of an environment's catalog: reading and writing one as a named
// list, the INHERIT entry (inherit list, output path, counterparty id length and rights) and
// the environment's options from its OPTIONS entry.
#include <cstring>
#include <string>

#include "engine/option_limits.h"
#include "engine/options.h"
#include "engine/rskcon.h"
#include "envstore/access_rights.h"
#include "envstore/env_internal.h"
#include "envstore/environment.h"
#include "engine/list_pool.h"
#include "envstore/option_lists.h"
#include "host/library.h"
#include "host/log.h"

namespace qor {
namespace {

constexpr char kType[] = "RISK12  ";
constexpr char kInherit[] = "INHERIT";

// The description of an entry: at most 256 characters, NUL-terminated.
void description_text(const NameHead* description, char* out) {
  int n = description && description->text ? description->length : 0;
  if (n > 256) n = 256;
  if (n) std::memcpy(out, description->text, n);
  out[n] = '\0';
}

bool entry_exists(RSKENV* env, const char* name) {
  XLHANDLE* catalog = nullptr;
  if (xlopen(env->libref, env->catalog, env->catalog_length, kXlInput, &catalog) != 0) return false;
  bool found = xlmfind(catalog, name, -1, kType) == 0;
  xlclose(catalog);
  return found;
}

// Removes the item INHERIT of a list without freeing its sublist, which is the caller's.
void release_inherit_item(SLIST* list, const SLIST* inherit) {
  if (!inherit) return;
  for (int at = slnitm(list); at >= 1; --at) {
    int id = 0;
    if (slitml(list, at, &id) == 0 && id == slid(inherit)) slditm(list, at);
  }
}

}  // namespace

int rsseopg(RSKCON* con, RSKENV* env, const char* name, SLIST** out, int) {
  *out = nullptr;
  SLIST* list = new_work_list(con, "GET_ENVIRONMENT_INFO_LIST");
  if (!list) return 1;
  if (slofile('R', two_level_name(env).c_str(), name, kType, slid(list), nullptr) != 0) {
    sldel(list, kSlWithSublists);
    if (std::strcmp(name, "CURRENCY") == 0 && !entry_exists(env, name)) return -1;
    return 1;
  }
  if (slnitm(list) == 0) {
    sldel(list, 0);
    return 0;
  }
  *out = list;
  return 0;
}

int rsseops(RSKCON* con, RSKENV* env, SLIST* list, const char* name, const NameHead* description) {
  char text[257];
  description_text(description, text);
  if (slofile('W', two_level_name(env).c_str(), name, kType, slid(list), text) != 0) {
    xpmlog(598, 3060, name, two_level_name(env).c_str());
    return 1;
  }
  if (env == con->environment) con->env_changed = 1;
  return 0;
}

int save_inherit(RSKCON* con, RSKENV* env, const NameHead* description, SLIST* inherit,
                 const NameHead* output_path) {
  SLIST* list = new_work_list(con, "SAVE_PARENT");
  if (!list) return 1;
  int failed = 0;
  if (inherit) failed |= slinsl(list, slid(inherit), kInherit, -1, kSlAppend);
  if (output_path && output_path->length > 0)
    failed |= slinsc(list, output_path->text, output_path->length, "OUTPATH", -1, kSlAppend);
  int id_length = con->instrument_id_length;
  if (id_length >= kIdLengthMin && id_length <= kIdLengthMax)
    failed |= slinss(list, static_cast<short>(id_length), "CPTYID_LENGTH", -1, kSlAppend);
  failed |= rsssecg(&env->security, list, env_list_pool(con));
  int result = failed ? 1 : rsseops(con, env, list, kInherit, description);
  if (failed) xpmlog(598, 3060, kInherit, two_level_name(env).c_str());
  release_inherit_item(list, inherit);
  sldel(list, kSlWithSublists);
  return result;
}

int update_inherit(RSKCON* con, RSKENV* env, const NameHead* description, SLIST* inherit) {
  SLIST* list = nullptr;
  if (rsseopg(con, env, kInherit, &list, 0) != 0 || !list) {
    list = new_work_list(con, "SAVE_PARENT");
    if (!list) return 1;
  }
  int at = slsrchn(list, kInherit, -1);
  int old = 0;
  if (at > 0 && slitml(list, at, &old) == 0) {
    slditm(list, at);
    if (SLIST* previous = slistp(nullptr, old)) sldel(previous, kSlWithSublists);
  } else if (at > 0) {
    slditm(list, at);
  }
  int failed = inherit ? slinsl(list, slid(inherit), kInherit, -1, kSlAppend) : 0;
  int result = failed ? 1 : rsseops(con, env, list, kInherit, description);
  release_inherit_item(list, inherit);
  sldel(list, kSlWithSublists);
  return result;
}

int restore_options(RSKCON* con, RSKENV* env, bool* unreadable) {
  *unreadable = false;
  SLIST* list = nullptr;
  if (int rc = rsseopg(con, env, "OPTIONS", &list, 0); rc > 0) {
    if (!entry_exists(env, "OPTIONS")) return kOptionSet;  // none stored: the defaults hold
    *unreadable = true;
    return rc;
  }
  if (!list) return kOptionSet;
  int result = kOptionSet;
  if (con->options) {
    OptionRecord* environment = &con->options->records[1];
    *environment = con->options->records[0];
    rebind_option_names(environment);
    result = rssopts(con, list, environment);
  }
  sldel(list, kSlWithSublists);
  return result;
}

int load_options(RSKCON* con, RSKENV* env) {
  bool unreadable = false;
  int result = restore_options(con, env, &unreadable);
  if (unreadable) {
    // A stored entry that cannot be read is an error: the options never fall back silently.
    xpmlog(598, 3272, two_level_name(env).c_str());
    return 1;
  }
  // A stored option the setter refuses (an ARCHIVE= directory removed since; reported) keeps
  // the session's value and the environment opens with the others: refusing the environment
  // would leave no way to set the option anew.
  return result == kOptionRefused ? 0 : result;
}

}  // namespace qor

// What the open environments report: the change test of the current and hold environments,
// the PRINT description (environments, rights, configurations and environment options), and
// the loading of the counterparty and mitigation configurations along the inheritance.
#include <string>

#include "credit/counterparty_config.h"
#include "credit/mitigation_config.h"
#include "engine/options.h"
#include "engine/rskcon.h"
#include "envstore/access_rights.h"
#include "envstore/env_files.h"
#include "envstore/env_internal.h"
#include "envstore/environment.h"
#include "envstore/object_catalog.h"
#include "envstore/object_kinds.h"
#include "host/library.h"
#include "host/log.h"
#include "support/hash_table.h"

namespace qor {
namespace {

constexpr int kConfigurationValid = 55;

double file_time(const RSKENV* env) {
  double time = 0;
  (void)zlastmt(env->file, -1, nullptr, &time);  // unknown: 0
  return time;
}

void print_environment(RSKCON* con, RSKENV* env, int print_security) {
  xpmout(598, 3066, shown_directory(con, env).c_str(), two_level_name(env).c_str());
  if (env->description_length > 0)
    xpmout(598, 3067, static_cast<int>(env->description_length), env->description);
  xpmout(598, 3068, shown_path(con, env->output_path.text, env->output_path.length).c_str());
  xpmout(598, 3231, trimmed(env->engine, 8).c_str());
  if (print_security)
    rssseca(con, &env->security, env, "INHERIT", 7, kObjEnvironmentInfo, kSecCheckBlock, nullptr);
}

// Reads the configuration of one kind from env and the environments it inherits (those
// first), each replacing the one in force. 0, or 1 after 598/3195 naming the first
// environment whose configuration cannot be rebuilt; the others are still read.
int load_configuration(RSKCON* con, RSKOBJF* record, RSKENV* env, int kind) {
  int failed = 0;
  for (InheritNode* n = env->inherit_first; n; n = n->next)
    if (load_configuration(con, record, n->env, kind) != 0 && !failed) failed = 1;
  // An environment without a configuration of the kind keeps the one in force.
  char type[9] = {};
  (void)rssobex(kind, type);  // an object's own kind is in range
  XLHANDLE* catalog = nullptr;
  if (xlopen(env->libref, env->catalog, env->catalog_length, kXlInput, &catalog) != 0)
    return failed;
  bool present = xlmfind(catalog, record->entry_name.text, record->entry_name.length, type) == 0;
  xlclose(catalog);
  if (!present) return failed;
  record->env = env;
  record->record = nullptr;
  record->properties.security.loaded = 0;
  void* loaded = rssofiq(con, record, 0);
  // The query hands back the configuration in force when this one cannot be rebuilt; only a
  // rebuilt one becomes the object's record.
  if (!record->record) {
    xpmlog(598, 3195, kind == kObjCounterparty ? "counterparty" : "mitigation",
           two_level_name(env).c_str());
    return 1;
  }
  if (kind == kObjCounterparty) {
    con->counterparty = static_cast<cptycon*>(loaded);
    con->counterparty_marker = kConfigurationValid;
  } else {
    con->mitigation = static_cast<mitcon*>(loaded);
  }
  return failed;
}

}  // namespace

int rssench(RSKCON* con, int which) {
  if (which == 0) {
    RSKENV* env = con->environment;
    if (!env) return 0;
    return file_time(env) > env->recorded_time || con->env_changed ? 1 : 0;
  }
  RSKENV* hold = con->second_environment;
  return hold && hold->recorded_time > 0 && file_time(hold) > hold->recorded_time ? 1 : 0;
}

int rssenvp(RSKCON* con, int print_security) {
  xpmout(598, 3065);
  xpmout(598, 3063);
  bool any = false;
  for (auto* n = static_cast<InheritNode*>(con->inherit_head); n; n = n->next, any = true)
    print_environment(con, n->env, print_security);
  if (!any) xpmout(598, 14);
  xpmout(598, 3064);
  if (con->second_environment)
    print_environment(con, con->second_environment, print_security);
  else
    xpmout(598, 14);
  int counterparty_types = con->counterparty && con->counterparty_marker == kConfigurationValid
                               ? get_num_items(con->counterparty->types)
                               : 0;
  int mitigation_types = con->mitigation ? get_num_items(con->mitigation->types) : 0;
  xpmout(598, 3228, counterparty_types);
  xpmout(598, 3229, mitigation_types);
  if (con->options) {
    const OptionRecord& r = con->options->records[1];
    xpmout(598, 3232);
    int code = 3233;
    for (unsigned char flag : {r.envcopy, r.backsave, r.autosave, r.search, r.keeplib, r.autores})
      xpmout(598, code++, flag ? "YES" : "NO");
  }
  return 0;
}

int cpty_load_env_tree(RSKCON* con) {
  if (!con->environment) return 0;
  RSKOBJF* record = new_cpty_catdesc(con->env_pool);
  return record ? load_configuration(con, record, con->environment, kObjCounterparty) : 1;
}

int mit_load_env_tree(RSKCON* con) {
  if (!con->environment) return 0;
  RSKOBJF* record = new_mit_catdesc(con->env_pool);
  return record ? load_configuration(con, record, con->environment, kObjMitigation) : 1;
}

}  // namespace qor

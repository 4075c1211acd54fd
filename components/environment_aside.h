// What a view of an environment sets aside while a described environment stands in the current
// slot: both environment slots, the flattened inherit list and the environment-name table,
// which a temporary table replaces, so the described environment and those it inherits are
// opened as records of their own and released without touching the open ones. The Risk
// component's ViewEnvInfo and the list methods' environment view share it.
#pragma once

#include <string>

#include "engine/rskcon.h"
#include "engine/symbol_table.h"
#include "envstore/environment.h"
#include "records/env_record.h"

namespace qor {

struct EnvironmentAside {
  RSKCON* con;
  RSKENV* current;
  RSKENV* hold;
  void* inherit_head;
  void* inherit_tail;
  RSKTBL names;

  explicit EnvironmentAside(RSKCON* c)
      : con(c), current(c->environment), hold(c->second_environment),
        inherit_head(c->inherit_head), inherit_tail(c->inherit_tail),
        names(*catalogue_table(c, kCatEnvironments)) {}

  int begin() {
    con->inherit_head = con->inherit_tail = nullptr;
    return rsktbla(con, catalogue_table(con, kCatEnvironments), 20, nullptr, con->current_pool,
                   &con->free->symbols, names.flags);
  }

  // Gives back the temporary record and the inherit-list nodes made meanwhile, destroys the
  // temporary table and puts everything back as it was.
  void end(RSKENV* temporary) {
    if (temporary) (void)rssenvf(con, temporary);  // a record still inherited stays open
    free_inherit_nodes(con, reinterpret_cast<InheritNode**>(&con->inherit_head),
                       reinterpret_cast<InheritNode**>(&con->inherit_tail));
    RSKTBL* table = catalogue_table(con, kCatEnvironments);
    if (table->buckets) rsktblf(con, table);
    *table = names;
    con->environment = current;
    con->second_environment = hold;
    con->inherit_head = inherit_head;
    con->inherit_tail = inherit_tail;
  }
};

// Describes the environment that request names (NAME, PATH, DESC, OUTPATH, INHERIT; no NAME:
// the open one) without opening it: a temporary record stands in the current slot, everything
// set aside is restored whatever happens, and its information (environment_info, with
// risk_context when given) goes into result, cleared first when asked. 0, or one of the codes
// below; *path_out gets the directory used.
constexpr int kViewNoEnvironment = 1, kViewNoLibrary = 2, kViewFailed = 3;
[[nodiscard]] int view_environment(RSKCON* con, const SLIST* request, SLPOOL* pool, SLIST* result,
                     bool clear_result, const char* risk_context, std::string* path_out);

}  // namespace qor

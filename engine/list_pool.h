// The list pool of a run context: every store service that needs a work list takes it from
// here. The pool is made on first use, after the frame manager has been started.
#pragma once

#include "host/lists.h"

namespace qor {

struct RSKCON;

// The exit codes with which a store service asks the running step to end.
constexpr int kExitNoListPool = 1008;
constexpr int kExitNoEnvironment = 1012;

// The run context's list pool, started when it has none; null when the frame manager cannot
// be started (the context's exit request is then 1008).
SLPOOL* env_list_pool(RSKCON* con);
// Frees the run context's list pool and every list in it (at termination).
void release_env_list_pool(RSKCON* con);
// Asks the running step to end with code: kept in the run context for the step to act on
// (the first request stands). Always 1, the failure result of the asking service.
int request_step_exit(RSKCON* con, int code);
// A new empty list of the pool, or null after 598/113 naming the list.
SLIST* new_work_list(RSKCON* con, const char* name);

}  // namespace qor

// The list pool of the environment store. The step that runs a store service ends with the
// exit code the service requests; the service itself never ends the process.
#include "engine/list_pool.h"

#include <cstring>

#include "engine/rskcon.h"
#include "host/frame_manager.h"
#include "host/log.h"

namespace qor {
namespace {

constexpr int kListSlots = 1279;

// The counted name under which the frame manager knows the engine's lists.
struct CountedName {
  int length;
  char text[8];
};
constexpr CountedName kPoolName{4, "RADA"};

}  // namespace

int request_step_exit(RSKCON* con, int code) {
  if (con && con->env_state.exit_request == 0) con->env_state.exit_request = code;
  return 1;
}

SLPOOL* env_list_pool(RSKCON* con) {
  if (con->list_pool) return static_cast<SLPOOL*>(con->list_pool);
  if (fminit("N", "N", 0, 0, 0, 0, kListSlots, &kPoolName, 0, 0) != 0) {
    request_step_exit(con, kExitNoListPool);
    return nullptr;
  }
  SLPOOL* pool = slpool_new(kListSlots);
  if (!pool) {
    request_step_exit(con, kExitNoListPool);
    return nullptr;
  }
  afcachi(pool);
  con->list_pool = pool;
  return pool;
}

void release_env_list_pool(RSKCON* con) {
  slpool_free(static_cast<SLPOOL*>(con->list_pool));
  con->list_pool = nullptr;
}

SLIST* new_work_list(RSKCON* con, const char* name) {
  SLPOOL* pool = env_list_pool(con);
  SLIST* list = nullptr;
  if (!pool || !slnewl(pool, 0, &list)) {
    xpmlog(598, 113, static_cast<int>(std::strlen(name)), name);
    return nullptr;
  }
  return list;
}

}  // namespace qor

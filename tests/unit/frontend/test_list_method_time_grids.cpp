// The time-grid store of the list-method class on a run context of its own: once NAME was read
// it marks the variables changed, so that the next run resolves them again, even when the
// definition then fails; a list without NAME changes nothing.
#include <gtest/gtest.h>

#include <string>

#include "engine/rskcon.h"
#include "engine/run_context_startup.h"
#include "frontend/listmethods/stored_families.h"
#include "host/classes.h"
#include "host/lists.h"

namespace qor {
namespace {

struct Store {
  RSOCALL call;
  CLSCALL transport;
};

// Runs rsotgds on a list of OBJTYPE TIMEGRID with the given NAME (none when empty).
void store_grid(RSOOBJECT* object, const char* name, Store* out) {
  out->transport.method = "rsotgds";
  CLSARG arg;
  arg.kind = kClsList;
  out->transport.args = {arg};
  out->call.call = &out->transport;
  out->call.pool = object->pool;
  SLIST* list = nullptr;
  int id = slnewl(object->pool, 0, &list);
  EXPECT_EQ(slinsc(list, "TIMEGRID", -1, "OBJTYPE", -1, kSlAppend), 0);
  if (*name) {
    EXPECT_EQ(slinsc(list, name, -1, "NAME", -1, kSlAppend), 0);
  }
  out->call.lists = {list};
  out->call.list_ids = {id};
  RSOMDESC method{"rsotgds", 7};
  EXPECT_EQ(rsotgds(&out->call, object, &method, nullptr), 0);
}

TEST(ListMethodTimeGrids, StoreMarksTheVariablesChangedOnceNameWasRead) {
  RSKCON* con = nullptr;
  int exit_code = 0;
  ASSERT_EQ(start_run_context(&con, 1, nullptr, nullptr, &exit_code), 0);
  RSOINST block{con, nullptr};
  RSOOBJECT object;
  object.instance = &block;
  object.pool = slpool_new(4);

  con->var_rebuild_pending = 0;
  Store nameless;
  store_grid(&object, "", &nameless);
  EXPECT_EQ(nameless.call.status, 1);
  EXPECT_EQ(nameless.call.message, "Time grid name not defined.");
  EXPECT_EQ(con->var_rebuild_pending, 0);

  // No GRID: the definition fails, and the variables are marked all the same.
  Store broken;
  store_grid(&object, "BROKEN", &broken);
  EXPECT_EQ(broken.call.status, 1);
  EXPECT_EQ(broken.call.message, "Error in setting time grid BROKEN.");
  EXPECT_EQ(con->var_rebuild_pending, 1);

  slpool_free(object.pool);
  rskterm(con);
}

}  // namespace
}  // namespace qor

// The family lookups of objects that the environment store registers, and the method
// compiler's worker count.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "records/analysis_define.h"
#include "compiler/run_routines.h"
#include "engine/environment_routines.h"
#include "records/run_structures.h"
#include "host/library.h"
#include "results/generated_views.h"
#include "results/reports.h"
#include "engine/portfolio_objects.h"
#include "support/hash_table.h"
#include "tests/unit/engine/engine_context.h"

namespace qor {
namespace {

// The head points straight at the caller's characters and copies nothing, so the literal must
// outlive it. Capacity stays 0 because the head owns no block.
NameHead text(const char* s) {
  return NameHead{0, static_cast<std::uint16_t>(std::strlen(s)), const_cast<char*>(s)};
}

class FamilyLookups : public ::testing::Test {
 protected:
  testing::EngineContext ctx;
  // Taken from ctx, so ctx must be declared first: members are initialised in declaration order.
  RSKCON* con = ctx.con;
};

TEST_F(FamilyLookups, LookupsFindRegisteredObjects) {
  struct Case {
    int kind;
    RSKOBJF* (*lookup)(RSKCON*, const NameHead*);
  } cases[] = {{37, &rsktdf}, {34, &rskanl}, {17, &rskrep}, {25, &rskweb}};
  for (const auto& c : cases) {
    NameHead name = text("Thing");
    RSKOBJF* entry = nullptr;
    ASSERT_EQ(rssofid(con, &entry, &name, nullptr, c.kind), 0);
    // The object is registered as "Thing" and looked up as "thing", so each family's lookup has to
    // ignore case and still return the very entry that rssofid gave back.
    NameHead lower = text("thing"), other = text("other");
    EXPECT_EQ(c.lookup(con, &lower), entry) << c.kind;
    EXPECT_EQ(c.lookup(con, &other), nullptr) << c.kind;
  }
}

TEST(RunWorkers, WithoutAnExecutionBlockARunHasOneWorkerAndNoRunStructures) {
  testing::EngineContext ctx;
  // With no execution block, the worker count falls back to 1 instead of failing.
  EXPECT_EQ(rskexec_workers(ctx.con), 1);
  EXPECT_FALSE(rskexec_per_worker(ctx.con));
  EXPECT_EQ(rskcmpf(ctx.con), 0);
}

}  // namespace
}  // namespace qor

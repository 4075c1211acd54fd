// Start-up and termination of the run context: the steps and their order, the search path and
// audit trail of a started context, the exits both as an unwinding and as an error result,
// an allocation failure at every step ending cleanly, the termination steps (AUTOSAVE, the
// environment copy, KEEPLIB, the work directory), the catalogue tables and the rebuilds. The
// timers of a started context are tested with the timers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "engine/context_blocks.h"
#include "engine/environment_routines.h"
#include "engine/instrument_types.h"
#include "engine/options.h"
#include "engine/rskcon.h"
#include "engine/run_context_startup.h"
#include "engine/search_path.h"
#include "engine/system_variables.h"
#include "host/library.h"
#include "host/lists.h"
#include "host/module.h"
#include "host/options.h"
#include "host/symbols.h"
#include "platform/kernel/exit.h"
#include "platform/kernel/host_standins.h"
#include "platform/kernel/memory_faults.h"
#include "platform/kernel/modules.h"
#include "platform/output/output_manager.h"
#include "records/execution_block.h"
#include "support/hash_table.h"
#include "tests/unit/engine/engine_files.h"
#include "tests/unit/engine/variable_builder.h"

namespace qor {
namespace {

namespace fs = std::filesystem;
using testing::count_message;
using testing::EngineFilesTest;
using testing::work_path;

std::string text_of(const NameHead& n) { return std::string(n.text ? n.text : "", n.length); }

std::vector<std::string> directories(RSKCON* con) {
  std::vector<std::string> out;
  for (RSKPTH* e = search_path_head(con); e; e = e->next) out.push_back(text_of(e->directory));
  return out;
}

bool assigned(const std::string& libref) {
  XHLINFO info;
  return xhlinf2(libref.c_str(), &info) == 0;
}

// What is held in task blocks and pools, to show that a context leaves nothing behind.
struct Held {
  long blocks = platform::live_task_blocks();
  long pools = platform::live_pools();
  bool operator==(const Held& o) const { return blocks == o.blocks && pools == o.pools; }
};

struct StartupTest : EngineFilesTest {
  RSKCON* started = nullptr;
  void SetUp() override {
    EngineFilesTest::SetUp();
    // Vector 383 counts as installed once exported; start-up calls none of its slots.
    static void* vector383[3 + 130] = {};
    hiexprt(0xE017F, vector383, hipidb());
    platform::clear_host_standin_calls();
  }
  void TearDown() override {
    platform::fail_allocation(0);
    platform::fail_next_install(0);
    rskterm(started);
    for (const char* ref : {"RISKSAMP", "RISKBOOK", "_JW_"}) (void)xhldas2(ref);  // cleanup
    EngineFilesTest::TearDown();
  }
  // A started context; the test fails when start-up does not succeed.
  RSKCON* start(int mode = 0) {
    int exit_code = -1;
    EXPECT_EQ(start_run_context(&started, mode, nullptr, nullptr, &exit_code), 0);
    EXPECT_EQ(exit_code, 0);
    return started;
  }
  void end() {
    rskterm(started);
    started = nullptr;
  }
};

TEST_F(StartupTest, TheSearchPathAuditTrailAndWorkDirectoryOfAContext) {
  std::string a = make_dir("a"), bc = make_dir("b c"), samples = make_dir("root/samples/risk");
  platform::set_option_variable("SEARCH_PATH", "(" + a + " '" + bc + "')");
  platform::set_option_variable("QORROOT", path("root"));
  platform::set_option_variable("AUDIT_FILE", path("trail.log"));
  RSKCON* con = start();
  ASSERT_NE(con, nullptr);
  // WORK, "./", the two SEARCH_PATH directories, the profile's (none while the store stands
  // in) and the samples, in this order.
  EXPECT_EQ(directories(con), (std::vector<std::string>{work_path(), "./", a, bc, samples}));
  std::string made_for_a(search_path_head(con)->next->next->libref, 8);
  EXPECT_TRUE(assigned(made_for_a));
  EXPECT_EQ(con->audit, 1);
  // The work directory is made on first need and kept.
  ASSERT_EQ(rskgbgc(con), 0);
  std::string can = text_of(con->work_directory_path);
  EXPECT_EQ(can, work_path() + "/_garbage_can_0");
  EXPECT_TRUE(fs::is_directory(can));
  ASSERT_EQ(rskgbgc(con), 0);
  EXPECT_EQ(text_of(con->work_directory_path), can);
  touch(fs::relative(can + "/scratch.txt", dir).string());
  std::memcpy(con->user_name, "Guest", 5);
  con->user_name_length = 5;
  end();
  EXPECT_FALSE(fs::exists(can));
  EXPECT_FALSE(assigned(made_for_a));
  auto lines = lines_of(path("trail.log"));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("Session of user Guest ended."), std::string::npos) << lines[0];
  EXPECT_GT(lines[0].find("Session"), 10u);  // the date-time comes first
}

TEST_F(StartupTest, StartUpFillsTheContextAndCallsTheHostInOrder) {
  RSKCON* con = start(1);
  ASSERT_NE(con, nullptr);
  EXPECT_EQ(con->mode, 1);
  EXPECT_NE(con->list_pool, nullptr);
  EXPECT_EQ(con->own_list_pool, 1);
  EXPECT_EQ(con->output_manager, platform::output::manager_object());
  EXPECT_EQ(con->object_root, platform::output::root_object());
  EXPECT_EQ(platform::host_standin_calls(), (std::vector<std::string>{"xbinit"}));
  // Every catalogue table but position 20, the package table 23 as big as 21 and 22.
  for (int i = 0; i < kCatalogueTables; ++i)
    EXPECT_EQ(con->catalogue->tables[i].buckets != nullptr, i != 20) << i;
  EXPECT_EQ(con->catalogue->tables[kCatRisk31Packages].bucket_count,
            con->catalogue->tables[kCatRisk32Packages].bucket_count);
  EXPECT_EQ(con->catalogue->tables[kCatRisk31Packages].flags, 3);
  EXPECT_NE(con->reserved_names.buckets, nullptr);
  EXPECT_NE(con->instrument_block->variables.buckets, nullptr);
  EXPECT_NE(con->market->risk_factors.buckets, nullptr);
  EXPECT_EQ(con->current_catalogue, con->catalogue);
  EXPECT_EQ(con->current_pool, con->env_pool);
  EXPECT_EQ(con->roles->modulus, kValidityBuckets);
  // The code tables, options, currencies and type names.
  EXPECT_GT(con->codes.storage_types.accepted, 0);
  EXPECT_DOUBLE_EQ(con->options->records[1].alpha, 0.05);
  EXPECT_GT(con->market->currencies.count, 0);
  EXPECT_EQ(con->options->type_names.max_length, 32);
  // The timers read the execution block.
  EXPECT_EQ(con->exec_timer, &con->exec->timer);
  EXPECT_EQ(con->exec_run_name, &con->exec->run_name);
  // Host options, formats and RESLIB1.
  long papc = 0;
  EXPECT_EQ(xoptigt("PAPC", &papc), 0);
  EXPECT_EQ(con->processors, papc);
  EXPECT_EQ(con->no_date, 0);
  EXPECT_EQ(con->date_format.width, 9);
  EXPECT_NE(con->datetime_format.format, 0);
  EXPECT_GT(con->datetime_format.width, 0);
  char* value = nullptr;
  int length = 0;
  ASSERT_EQ(xjsymgc(xalanch(nullptr), "RESLIB1", -1, &value, &length), 0);
  EXPECT_EQ(std::string(value, length), "WORK");
  xjsymfr(xalanch(nullptr), value);
  // The identity is blank until the procedure or the component sets it; the session's default
  // owner is the user the process runs as meanwhile.
  EXPECT_EQ(std::string(con->user_name, 32), std::string(32, ' '));
  EXPECT_EQ(con->group_name_length, 0);
  EXPECT_EQ(con->guest, 0);
  EXPECT_EQ(con->default_security.loaded, 1);
  const char* user = std::getenv("USER");
  if (!user || !*user) user = std::getenv("LOGNAME");
  std::string owner = user ? std::string(user).substr(0, 32) : std::string();
  EXPECT_EQ(std::string(con->default_security.owner, con->default_security.owner_length), owner);
  EXPECT_EQ(std::string(con->audit_fileref, 8), "        ");
  // Setting the identity makes the user and group the default owner and group as well.
  set_session_identity(con, "alice", 5, "desk", 4);
  EXPECT_EQ(std::string(con->user_name, con->user_name_length), "alice");
  EXPECT_EQ(std::string(con->group_name, con->group_name_length), "desk");
  EXPECT_EQ(std::string(con->default_security.owner, 32), "alice" + std::string(27, ' '));
  EXPECT_EQ(std::string(con->default_security.group, con->default_security.group_length), "desk");
}

// Each failure that ends the procedure: as an unwinding through xexit, after which nothing of
// the context is left, and as an error result for a caller that outlives it, which ends the
// partial context itself.
TEST_F(StartupTest, ExitsUnwindOrComeBackAsErrorResults) {
  SLPOOL* lists = slpool_new(8);
  static int manager_stub = 0;
  struct Case {
    const char* step;
    std::function<void()> arm;
    bool own_pools;  // the list pool and output manager are obtained, not given
    int exit_code;
    int number;  // message of set 598, 0 for none
    const char* argument;
  };
  const Case cases[] = {
      {"list pool", [] { platform::fail_next_install(63); }, true, kExitListPool, 0, nullptr},
      {"submission area", [] { platform::fail_allocation(2); }, false, kExitSubmission, 0,
       nullptr},
      {"environment store", [] { platform::fail_next_install(383); }, false, kExitStartup, 6000,
       "QORENVSV"},
      {"compiler", [] { platform::fail_next_install(139); }, false, kExitStartup, 6000,
       "QORCMPA"},
      {"models", [] { platform::fail_next_install(247); }, false, kExitStartup, 6000, "QORMODLA"},
      {"cube writer", [] { platform::fail_next_install(416); }, false, kExitStartup, 6000,
       "QORRAS"},
      {"QORBVRB", [] { platform::fail_next_install(418); }, false, kExitStartup, 6000,
       "QORBVRB"},
  };
  for (const Case& c : cases) {
    void* pool = c.own_pools ? nullptr : lists;
    void* manager = c.own_pools ? nullptr : &manager_stub;
    // The error result: the partial context stays for rskterm.
    Held before;
    platform::clear_message_events();
    c.arm();
    RSKCON* con = nullptr;
    int exit_code = 0;
    EXPECT_EQ(start_run_context(&con, 0, pool, manager, &exit_code), 1) << c.step;
    EXPECT_EQ(exit_code, c.exit_code) << c.step;
    ASSERT_NE(con, nullptr) << c.step;
    if (c.number) {
      ASSERT_EQ(count_message(598, c.number), 1) << c.step;
      for (const auto& e : platform::message_events())
        if (e.number == c.number) {
          EXPECT_EQ(e.args.at(0), c.argument) << c.step;
        }
    }
    rskterm(con);
    EXPECT_TRUE(Held() == before) << c.step;
    // The unwinding: the step ends with the code, and the context is gone.
    c.arm();
    con = nullptr;
    EXPECT_EQ(platform::run_guarded([&] { return rskinit(&con, 0, pool, manager); }),
              c.exit_code)
        << c.step;
    EXPECT_EQ(con, nullptr) << c.step;
    EXPECT_TRUE(Held() == before) << c.step;
    platform::fail_allocation(0);
  }
  slpool_free(lists);
}

// An allocation failure injected at every allocation of start-up in turn: start-up reports it
// and fails or goes on, and termination of whatever was built neither crashes nor keeps any
// memory. Some failures are named by the step they hit.
TEST_F(StartupTest, AnAllocationFailureAtAnyStepEndsCleanly) {
  platform::set_option_variable("AUDIT_FILE", path("trail.log"));
  platform::set_option_variable("SEARCH_PATH", make_dir("a"));
  struct Named {
    long allocation;
    const char* step;
    int result;
    int exit_code;
    int number;  // message of set 598
  };
  const Named named[] = {
      {1, "context", 1, 0, 2797},
      {2, "submission area", 1, kExitSubmission, 0},
      {3, "permanent pool", 1, 0, 500},
      {4, "environment pool", 1, 0, 500},
      {5, "compiler block", 1, 0, 2797},
      {6, "instrument block", 1, 0, 2797},
      {13, "object catalogue", 1, 0, 2797},
      {14, "first catalogue table", 1, kExitStartup, 1290},
  };
  // A list pool and an output manager of the caller's, so that only the engine allocates.
  SLPOOL* lists = slpool_new(8);
  static int manager_stub = 0;
  std::set<int> messages;
  long allocation = 1;
  for (;; ++allocation) {
    ASSERT_LT(allocation, 20000) << "start-up never completes";
    Held before;
    platform::clear_message_events();
    platform::fail_allocation(allocation);
    RSKCON* con = nullptr;
    int exit_code = 0;
    int rc = start_run_context(&con, 0, lists, &manager_stub, &exit_code);
    bool hit = platform::allocation_failed();
    platform::fail_allocation(0);
    for (const auto& e : platform::message_events())
      if (e.set == 598) messages.insert(e.number);
    for (const Named& n : named) {
      if (n.allocation != allocation) continue;
      EXPECT_EQ(rc, n.result) << n.step;
      EXPECT_EQ(exit_code, n.exit_code) << n.step;
      if (n.number) {
        EXPECT_EQ(count_message(598, n.number), 1) << n.step;
      }
    }
    if (allocation == 1) {
      EXPECT_EQ(con, nullptr);
    }
    rskterm(con);
    EXPECT_TRUE(Held() == before) << "allocation " << allocation;
    if (!hit) {
      EXPECT_EQ(rc, 0);
      break;
    }
  }
  slpool_free(lists);
  EXPECT_GT(allocation, 14);
  // Failures inside the code tables stop start-up; search-path failures do not.
  EXPECT_EQ(messages.count(1289), 1u);
  EXPECT_EQ(messages.count(1290), 1u);
}

TEST_F(StartupTest, TerminationOfNothingDoesNothing) {
  Held before;
  rskterm(nullptr);
  EXPECT_TRUE(Held() == before);
}

TEST_F(StartupTest, AutosaveIsSkippedAfterAFailedStatement) {
  struct Case {
    bool autosave, failed;
    int refusals;
  };
  const Case cases[] = {{true, true, 1}, {true, false, 0}, {false, true, 0}};
  for (const Case& c : cases) {
    RSKCON* con = start(1);
    con->options->records[1].autosave = c.autosave;
    con->statement_failed = c.failed;
    platform::clear_message_events();
    end();
    EXPECT_EQ(count_message(598, 504), c.refusals) << c.autosave << c.failed;
  }
}

TEST_F(StartupTest, KeeplibKeepsTheLibrariesTheEngineAssigned) {
  std::string a = make_dir("a");
  for (bool keep : {true, false}) {
    RSKCON* con = start();
    ASSERT_EQ(rskpthd(con, a.c_str(), -1, 1, nullptr), 0);
    std::string ref(search_path_head(con)->next->next->libref, 8);
    ASSERT_TRUE(assigned(ref));
    con->options->records[1].keeplib = keep;
    end();
    EXPECT_EQ(assigned(ref), keep);
    (void)xhldas2(ref.c_str());  // cleanup
  }
}

// ENVCOPY deletes the files of a copied or temporary environment only inside WORK.
TEST_F(StartupTest, TheEnvironmentCopyIsDeletedOnlyInsideWork) {
  struct Case {
    const char* name;
    bool outside;   // the environment's catalog lies outside WORK
    bool copy;      // the environment-copy flag
    bool envcopy;   // option ENVCOPY
    bool deleted;
    int warnings;
  };
  const Case cases[] = {
      {"temporary copy", false, true, true, true, 0},
      {"not a copy", false, false, true, false, 0},
      {"ENVCOPY off", false, true, false, false, 0},
      {"outside WORK", true, true, true, false, 1},
  };
  std::string outside = make_dir("envs");
  for (const Case& c : cases) {
    RSKCON* con = start();
    ASSERT_EQ(rssenvt(con), 0);
    RSKENV* env = con->environment;
    if (c.outside) {
      std::snprintf(env->file_buffer, sizeof env->file_buffer, "%s/temp___.qor7bcat",
                    outside.c_str());
      env->directory_length = static_cast<std::uint16_t>(outside.size() + 1);
    }
    std::string catalog(env->file);
    std::ofstream(catalog) << "catalog";
    con->env_copy = c.copy;
    con->options->records[1].envcopy = c.envcopy;
    platform::clear_message_events();
    end();
    EXPECT_EQ(!fs::exists(catalog), c.deleted) << c.name;
    EXPECT_EQ(count_message(598, 1294), c.warnings) << c.name;
    // WORK itself, the temporary environment's output location, stays.
    EXPECT_TRUE(fs::is_directory(work_path())) << c.name;
    fs::remove(catalog);
  }
}

TEST_F(StartupTest, TheWorkDirectoryTakesTheFirstFreeName) {
  RSKCON* con = start();
  // A context whose start-up never reached the library set-up has nowhere to make it.
  std::uint16_t kept = con->work_library_path.length;
  con->work_library_path.length = 0;
  EXPECT_EQ(rskgbgc(con), 1);
  EXPECT_EQ(con->work_directory_path.length, 0);
  con->work_library_path.length = kept;
  // All ten digits taken: the bare name.
  std::string base = work_path() + "/_garbage_can_";
  for (char d = '0'; d <= '9'; ++d) fs::create_directory(base + d);
  ASSERT_EQ(rskgbgc(con), 0);
  EXPECT_EQ(text_of(con->work_directory_path), base);
  end();
  EXPECT_FALSE(fs::exists(base));
  for (char d = '0'; d <= '9'; ++d) {
    EXPECT_TRUE(fs::is_directory(base + d));  // not the context's: left alone
    fs::remove(base + d);
  }
}

TEST_F(StartupTest, CatalogueTablesByFlag) {
  RSKCON* con = start();
  struct Case {
    int flags;
    bool catalogue, variables;
  };
  const Case cases[] = {{2, true, false}, {4, false, true}, {6, true, true}};
  for (const Case& c : cases) {
    con->catalogue->tables[kCatRisk31Packages] = RSKTBL{};
    con->market->risk_factors = RSKTBL{};
    EXPECT_EQ(rskaltb(con, c.flags), 0);
    EXPECT_EQ(con->catalogue->tables[kCatRisk31Packages].buckets != nullptr, c.catalogue);
    EXPECT_EQ(con->market->risk_factors.buckets != nullptr, c.variables);
  }
  // Without the free-list block nothing can be made: every table counts.
  RSKFREE* free = con->free;
  con->free = nullptr;
  EXPECT_EQ(rskaltb(con, 4), 2);
  con->free = free;
}

TEST_F(StartupTest, PendingRebuildsRunOnceAndFailuresAreTriedAgain) {
  RSKCON* con = start();
  struct Case {
    const char* name;
    unsigned char var_pending, var_failed, type_pending, type_failed;
    int result;
    int var_messages, type_messages;
  };
  const Case cases[] = {
      {"nothing pending", 0, 0, 0, 0, 0, 0, 0},
      // A failure is tried again: with its cause gone the rebuild succeeds.
      {"variables failed before", 0, 1, 0, 0, 0, 0, 0},
      {"types failed before", 0, 0, 0, 1, 0, 0, 0},
      {"a successful rebuild clears the failure", 1, 1, 1, 1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    con->var_rebuild_pending = c.var_pending;
    con->var_rebuild_failed = c.var_failed;
    con->type_rebuild_pending = c.type_pending;
    con->type_rebuild_failed = c.type_failed;
    platform::clear_message_events();
    EXPECT_EQ(rskpre0(con), c.result) << c.name;
    EXPECT_EQ(count_message(598, 1269), c.var_messages) << c.name;
    EXPECT_EQ(count_message(598, 1270), c.type_messages) << c.name;
    EXPECT_EQ(con->var_rebuild_pending, 0) << c.name;
    EXPECT_EQ(con->type_rebuild_pending, 0) << c.name;
  }
}

// A type that cannot be built fails every later rebuild check, naming its cause each time,
// until a rebuild succeeds; the cause mended, the next check succeeds without a new change.
TEST_F(StartupTest, AFailedTypeRebuildIsReportedUntilARebuildSucceeds) {
  RSKCON* con = start();
  ASSERT_EQ(rssenvt(con), 0);
  ASSERT_EQ(rskvar1(con), 0);
  NameHead name = testing::text("Odd"), none = testing::text(""), desc = testing::text("");
  RSKCLS* type = nullptr;
  ASSERT_EQ(rskclsd(con, &type, &name, &none, &desc, 0, 0, con->environment), 0);
  for (const char* v : {"Currency", "Later"}) {
    NameHead n = testing::text(v);
    ASSERT_EQ(rskclsv(con, type, &n), 0);
  }
  struct Step {
    bool pending;
    bool define_later;  // the missing variable is defined before the call
    int result;
    int reports;
  };
  const Step steps[] = {{true, false, 1, 1}, {false, false, 1, 1}, {false, true, 0, 0}};
  for (const Step& s : steps) {
    if (s.define_later) {
      ASSERT_EQ(testing::define(con, {.name = "Later", .kind = kKindInstrument, .role = 201}), 0);
    }
    con->type_rebuild_pending = s.pending;
    platform::clear_message_events();
    EXPECT_EQ(rskpre0(con), s.result);
    EXPECT_EQ(count_message(598, 1270), s.reports);
    EXPECT_EQ(con->type_rebuild_failed, s.result);
  }
}

}  // namespace
}  // namespace qor

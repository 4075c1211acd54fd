// A run context for the engine tests: pools, the blocks that start-up allocates, the code
// tables, the validity tables, the default options, the catalogue tables and the currency
// table, as start-up builds them.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "envstore/environment.h"
#include "records/rskcmp.h"
#include "engine/code_tables.h"
#include "engine/context_blocks.h"
#include "engine/currencies.h"
#include "engine/options.h"
#include "engine/rskcon.h"
#include "engine/run_context_startup.h"
#include "host/library.h"
#include "host/pool.h"
#include "platform/kernel/log_sink.h"

namespace qor::testing {

struct EngineContext {
  RSKCON* con;
  EngineContext() {
    con = static_cast<RSKCON*>(xmtaska(sizeof(RSKCON), kPoolCleared));
    con->permanent_pool = xmpoolc(16384, 16384, 2);
    con->env_pool = xmpoolc(16384, 16384, 2);
    con->current_pool = con->env_pool;
    con->options = static_cast<RSKOPT*>(xmtaska(sizeof(RSKOPT), kPoolCleared));
    con->roles = static_cast<RSKROLES*>(xmtaska(sizeof(RSKROLES), kPoolCleared));
    con->roles->modulus = kValidityBuckets;
    con->free = static_cast<RSKFREE*>(xmtaska(sizeof(RSKFREE), kPoolCleared));
    EXPECT_EQ(get_codes(con), 0);
    EXPECT_EQ(get_roles(con), 0);
    EXPECT_EQ(default_options(con), 0);
    rskgtyi(con, &con->options->type_names, 32);
    con->instrument_block =
        static_cast<InstrumentBlock*>(xmtaska(sizeof(InstrumentBlock), kPoolCleared));
    con->market = static_cast<RSKMKT*>(xmtaska(sizeof(RSKMKT), kPoolCleared));
    con->catalogue = static_cast<RSKCAT*>(xmtaska(sizeof(RSKCAT), kPoolCleared));
    con->current_catalogue = con->catalogue;
    create_tables();
    EXPECT_EQ(fill_currency_table(con), 0);
    platform::clear_message_events();
  }
  // The catalogue tables, the reserved-name table and the instrument and market tables.
  void create_tables() { EXPECT_EQ(rskaltb(con, 7), 0); }
  ~EngineContext() {
    // A compile session a test started (directly or through a method parse) ends with it.
    if (con->compiler) {
      rskecmp(con);
      xmtaskf(con->compiler, sizeof(RSKCMP));
    }
    free_currency_table(con);
    xmtaskf(con->instrument_block, sizeof(InstrumentBlock));
    xmtaskf(con->market, sizeof(RSKMKT));
    xmtaskf(con->catalogue, sizeof(RSKCAT));
    xmpoold(con->permanent_pool);
    xmpoold(con->env_pool);
    if (con->reference_pool) xmpoold(con->reference_pool);
    xmtaskf(con->options, sizeof(RSKOPT));
    xmtaskf(con->roles, sizeof(RSKROLES));
    xmtaskf(con->free, sizeof(RSKFREE));
    xmtaskf(con, sizeof(RSKCON));
  }
  // Makes WORK.TEMP___ the current environment as a bare record: its catalog opens, and
  // nothing else of a temporary environment (system variables, INHERIT entry) is made, so
  // that each test defines exactly what it looks at.
  static void bare_environment(RSKCON* con) {
    XHLINFO info;
    ASSERT_EQ(xhlinf2("WORK", &info), 0);
    static constexpr char kDescription[] = "Temporary environment";
    NameHead description{0, sizeof kDescription - 1, const_cast<char*>(kDescription)};
    RSKENV* env = nullptr;
    ASSERT_EQ(rssenvi(con, &env, info.path, info.path_len, "WORK    ", "TEMP___", 7, &description,
                      nullptr),
              0);
    con->environment = env;
  }
  EngineContext(const EngineContext&) = delete;
  EngineContext& operator=(const EngineContext&) = delete;
};

// The (set, number) of every message recorded since the last clear.
inline std::vector<std::pair<int, int>> message_ids() {
  std::vector<std::pair<int, int>> ids;
  for (const auto& e : platform::message_events()) ids.emplace_back(e.set, e.number);
  return ids;
}

inline int count_message(int set, int number) {
  int n = 0;
  for (const auto& e : platform::message_events()) n += e.set == set && e.number == number;
  return n;
}

// The text written to a temporary file, which is then closed.
inline std::string read_back(std::FILE* f) {
  std::rewind(f);
  std::string out;
  char buf[512];
  while (std::fgets(buf, sizeof buf, f)) out += buf;
  std::fclose(f);
  return out;
}

// What print writes to the listing.
inline std::string capture_listing(const std::function<void()>& print) {
  std::FILE* f = std::tmpfile();
  platform::set_listing_stream(f);
  print();
  platform::set_listing_stream(stdout);
  return read_back(f);
}

// What work writes to the log.
inline std::string capture_log(const std::function<void()>& work) {
  std::FILE* f = std::tmpfile();
  platform::set_log_stream(f);
  work();
  platform::set_log_stream(stderr);
  return read_back(f);
}

// A test with a fresh run context whose current environment is a bare WORK.TEMP___.
class EnvironmentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EngineContext::bare_environment(con);
    platform::clear_message_events();
    // Internal errors are shown up to a cap per process: each test starts below it, whatever
    // the tests before it reported.
    platform::reset_internal_error_count();
  }
  EngineContext ctx;
  RSKCON* con = ctx.con;
};

// Compares text with the committed listing golden/<name> of a test folder (QOR_UPDATE_GOLDEN=1
// rewrites it).
inline void compare_golden(const std::string& name, const std::string& actual,
                           const std::string& folder = "engine") {
  std::string path = std::string(QOR_SOURCE_DIR) + "/tests/unit/" + folder + "/golden/" + name;
  const char* update = std::getenv("QOR_UPDATE_GOLDEN");
  if (update && std::string(update) == "1") {
    std::ofstream(path) << actual;
    return;
  }
  std::ifstream in(path);
  ASSERT_TRUE(in) << "missing " << path;
  std::stringstream expected;
  expected << in.rdbuf();
  EXPECT_EQ(actual, expected.str());
}

}  // namespace qor::testing

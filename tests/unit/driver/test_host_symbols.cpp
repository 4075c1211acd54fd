// The host symbol routines: symbols set as text and as numbers, read back and freed, names
// validated, SYSJOBID read-only, and the same table seen by programs as &name.
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <thread>

#include "driver_test_util.h"
#include "host/missing.h"
#include "host/symbols.h"
#include "platform/program/macro_symbols.h"

namespace qor::testing {
namespace {

std::string read_symbol(const char* name, int* rc = nullptr) {
  char* value = nullptr;
  int length = -1;
  int r = xjsymgc(xalanch(nullptr), name, -1, &value, &length);
  if (rc) *rc = r;
  std::string s = value ? std::string(value, static_cast<std::size_t>(length)) : "<none>";
  xjsymfr(xalanch(nullptr), value);
  return s;
}

TEST(HostSymbols, TextValuesAreSetAndReadBack) {
  struct Case {
    const char* name;
    int name_len;
    const char* value;
    int value_len;
    char scope;
    const char* read_as;
    const char* expected;
  };
  const Case cases[] = {
      {"RESLIB1", 7, "WORKxxx", 4, 'G', "reslib1", "WORK"},      // counted name and value
      {"CCVAR1  ", 8, "ccy", -1, 'G', "CCVAR1", "ccy"},           // blank-padded 8-byte name
      {"CCVARS", -1, "ccy desk", -1, 'G', "ccvars", "ccy desk"},
      {"REPCURR", -1, "EUR", 3, 'L', "REPCURR", "EUR"},           // local scope: same table
      {"_ORLP_", -1, "STATUS=SUCCESSFUL", -1, 'G', "_orlp_", "STATUS=SUCCESSFUL"},
      {"EMPTY", -1, "", 0, 'G', "EMPTY", ""},
      {"RESLIB1", -1, "RES", -1, 'G', "RESLIB1", "RES"},          // set again: replaced
  };
  XJSYMTAB* table = xalanch(nullptr);
  for (const Case& c : cases) {
    EXPECT_EQ(xjsympc(table, c.name, c.name_len, c.value, c.value_len, c.scope), 0) << c.name;
    int rc = -1;
    EXPECT_EQ(read_symbol(c.read_as, &rc), c.expected) << c.name;
    EXPECT_EQ(rc, 0) << c.name;
  }
}

TEST(HostSymbols, NumbersAreWrittenAsTheyReadBack) {
  struct Case {
    double value;
    const char* expected;
  };
  const Case cases[] = {
      {4294967295.0, "4294967295"},  // a seed: unsigned 32-bit
      {1.0, "1"},
      {-3.0, "-3"},
      {-0.0, "0"},
      {0.1, "0.1"},
      {2.5e20, "2.5e+20"},
      {missing_value(), "."},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(xjsympn(xalanch(nullptr), "SYSRANDOM", 9, c.value, 'G'), 0);
    EXPECT_EQ(read_symbol("SYSRANDOM"), c.expected) << c.value;
  }
}

TEST(HostSymbols, BadArgumentsAreRefused) {
  struct Case {
    const char* name;
    int name_len;
    char scope;
    int expected;
  };
  const Case cases[] = {
      {"", 0, 'G', kSymBadArgument},
      {"        ", 8, 'G', kSymBadArgument},
      {"9LIVES", -1, 'G', kSymBadArgument},
      {"A-B", -1, 'G', kSymBadArgument},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456", -1, 'G', kSymBadArgument},  // 33 characters
      {nullptr, 0, 'G', kSymBadArgument},
      {"OK", -1, 'X', kSymBadArgument},
      {"SYSJOBID", -1, 'G', kSymNotFound},  // read-only
  };
  for (const Case& c : cases) {
    EXPECT_EQ(xjsympc(xalanch(nullptr), c.name, c.name_len, "v", 1, c.scope), c.expected)
        << (c.name ? c.name : "null");
  }
  EXPECT_EQ(xjsympc(nullptr, "OK", -1, "v", 1, 'G'), kSymBadArgument);
  char* value = reinterpret_cast<char*>(1);
  EXPECT_EQ(xjsymgc(xalanch(nullptr), "NEVER_SET_SYMBOL", -1, &value, nullptr), kSymNotFound);
  EXPECT_EQ(value, nullptr);
  EXPECT_EQ(xjsymgc(xalanch(nullptr), "9BAD", -1, &value, nullptr), kSymBadArgument);
  xjsymfr(xalanch(nullptr), nullptr);  // allowed
}

TEST(HostSymbols, EverySessionHandleGivesTheOneTable) {
  int handle = 0;
  EXPECT_EQ(xalanch(nullptr), xalanch(&handle));
}

TEST(HostSymbols, SysjobidIsTheProcessOrFixedUnderGeneric) {
  EXPECT_EQ(xoptbst("GENERIC", 0), 0);
  EXPECT_EQ(read_symbol("SYSJOBID"), std::to_string(::getpid()));
  EXPECT_EQ(xoptbst("GENERIC", 1), 0);
  EXPECT_EQ(read_symbol("SYSJOBID"), "0");
}

class SymbolsInPrograms : public DriverTest {};

// What the system does: symbols set by a procedure are read by the code it submits, and a
// status that the submitted code sets is read back by the procedure, also when that code runs
// on another thread.
TEST_F(SymbolsInPrograms, SymbolsCrossBetweenHostAndProgram) {
  XJSYMTAB* table = xalanch(nullptr);
  ASSERT_EQ(xjsympc(table, "RESLIB1", 7, "WORK", 4, 'G'), 0);
  ASSERT_EQ(xjsympc(table, "CCNVAR", -1, "2", -1, 'G'), 0);
  int rc = -1;
  std::thread task([&] {
    rc = platform::run_program_text(
        "%put lib=&RESLIB1 n=&ccnvar.;\n%let _ORLP_ = STATUS=SUCCESSFUL;\n");
  });
  task.join();
  EXPECT_EQ(rc, 0);
  EXPECT_NE(log().find("lib=WORK n=2"), std::string::npos) << log();
  EXPECT_EQ(read_symbol("_ORLP_").substr(7, 10), "SUCCESSFUL");
}

}  // namespace
}  // namespace qor::testing

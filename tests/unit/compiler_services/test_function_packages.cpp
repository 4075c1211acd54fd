// Compiled subroutines of a session stored in a function package (rsxlib, rsxfca, cmpsubl):
// the units a session defines, what a store refuses, and a failed store that leaves the
// catalog as it was.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host/compiler.h"
#include "host/library.h"
#include "host/lists.h"
#include "platform/library/fault_hooks.h"

namespace qor::testing {
namespace {

CMPTEXT text_of(const char* s) {
  auto n = static_cast<std::uint16_t>(std::strlen(s));
  return CMPTEXT{n, n, const_cast<char*>(s)};
}

class FunctionPackages : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          ("qor_fnpkg_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
    ASSERT_EQ(xhlasn2("PKLIB   ", dir.c_str(), -1, nullptr), 0);
    ASSERT_EQ(cmpints(&s), 0);
    for (const char* st : {"function twice(x);", "return(2 * x);", "endsub;",
                           "subroutine swap(a, b);", "outargs a, b;", "t = a; a = b; b = t;",
                           "endsub;", "y = twice(3);"})
      ASSERT_EQ(cmpprss(&s, st, 0, nullptr, nullptr), 0) << st;
  }
  void TearDown() override {
    platform::library::clear_faults();
    cmpends(&s);
    (void)xhldas2("PKLIB   ");  // cleanup
    std::filesystem::remove_all(dir);
  }
  void* open_package(const char* name) {
    CMPTEXT t = text_of(name);
    CMPTEXT* d[1] = {&t};
    return rsxlib(d, 1, s.program);
  }
  bool exists(const char* entry, const char* type) {
    XLHANDLE* cat = nullptr;
    if (xlopen("PKLIB   ", "FUNCS", -1, kXlInput, &cat) != 0) return false;
    bool found = xlmfind(cat, entry, -1, type) == 0;
    xlclose(cat);
    return found;
  }
  std::filesystem::path dir;
  CMPSESS s{};
};

TEST_F(FunctionPackages, UnitsOfTheSessionInOrder) {
  std::vector<std::string> got;
  for (CMPSUBDEF* u = cmpsubl(s.program); u; u = u->next)
    got.push_back(std::string(u->name, u->name_len) + " " + u->kind + " " +
                  std::to_string(u->first) + " " + std::to_string(u->count));
  EXPECT_EQ(got, (std::vector<std::string>{"TWICE F 0 3", "SWAP S 3 6"}));
}

TEST_F(FunctionPackages, StoresRefusedWithAReason) {
  void* catalog_only = open_package("PKLIB.FUNCS");
  void* package = open_package("PKLIB.FUNCS.TOOLS");
  struct Case {
    const char* what;
    void* handle;
    const char* name;
  } cases[] = {{"a catalog is not a package", catalog_only, "TWICE"},
               {"no handle", nullptr, "TWICE"},
               {"not defined here", package, "NOSUCH"},
               {"no name", package, ""}};
  for (const Case& c : cases) EXPECT_NE(rsxfca(c.handle, c.name, -1, s.program), 0) << c.what;
  EXPECT_FALSE(exists("TOOLS", "FUNDCL  "));
  EXPECT_EQ(rsxfca(package, "twice", -1, s.program), 0);
  EXPECT_TRUE(exists("TWICE", "CMPSUB  "));
  EXPECT_TRUE(exists("TOOLS", "FUNDCL  "));
}

// A store whose write fails changes neither the subroutine nor the package.
TEST_F(FunctionPackages, FailedStoreLeavesTheCatalogAsItWas) {
  void* package = open_package("PKLIB.FUNCS.TOOLS");
  ASSERT_EQ(rsxfca(package, "TWICE", -1, s.program), 0);
  platform::library::fail_next(platform::library::Fault::Write);
  EXPECT_NE(rsxfca(package, "SWAP", -1, s.program), 0);
  EXPECT_FALSE(exists("SWAP", "CMPSUB  "));
  // A later store works and the package lists both.
  ASSERT_EQ(rsxfca(package, "SWAP", -1, s.program), 0);
  CMPSESS other{};
  ASSERT_EQ(cmpints(&other), 0);
  CMPTEXT lib = text_of("PKLIB.FUNCS");
  CMPTEXT* libs[1] = {&lib};
  ASSERT_NE(rsxlib(libs, 1, other.program), nullptr);
  for (const char* st : {"p = 1; q = 2;", "call swap(p, q);", "r = twice(q);"})
    ASSERT_EQ(cmpprss(&other, st, 0, nullptr, nullptr), 0) << st;
  ASSERT_EQ(cmpprss(&other, kCmpEndMarker, 0, nullptr, nullptr), kCmpEnded);
  char work[64] = {};
  ASSERT_EQ(cmppdv(0, work, 0, other.program), 0);
  ASSERT_EQ(cmpfrun(other.program), 0);
  auto value = [&](const char* n) {
    return *static_cast<double*>(cmppdva(cmpsyms(n, -1, other.program), nullptr, nullptr));
  };
  EXPECT_EQ(value("P"), 2);
  EXPECT_EQ(value("R"), 2);
  cmpends(&other);
}

// The subroutine names the package lists (its "funcs" sublists' EntryNme items), as a process
// that opens the catalog afresh reads them.
std::vector<std::string> package_lists(const char* entry) {
  std::vector<std::string> names;
  XLHANDLE* cat = nullptr;
  if (xlopen("PKLIB   ", "FUNCS", -1, kXlInput, &cat) != 0) return names;
  XLMEMBER* m = nullptr;
  SLPOOL* pool = slpool_new(2);
  SLIST* list = nullptr;
  slnewl(pool, 0, &list);
  if (xlmopen(cat, entry, -1, "FUNDCL  ", kXlInput, nullptr, &m) == 0) {
    if (afrdlst(m, list, nullptr, 0) == 0) {
      int funcs = 0;
      SLIST* f = slgnl(list, "funcs", -1, &funcs) == 0 ? slistp(nullptr, funcs) : nullptr;
      for (int i = 1; f && i <= slnitm(f); ++i) {
        int sub = 0;
        char name[64] = {};
        int n = 0;
        if (slitml(f, i, &sub) == 0 &&
            slgnc(slistp(nullptr, sub), "EntryNme", -1, name, sizeof name, &n) == 0)
          names.emplace_back(name, static_cast<std::size_t>(n));
      }
    }
    (void)xlmclos(m, 0);
  }
  slpool_free(pool);
  xlclose(cat);
  return names;
}

// The package write fails after the subroutine's entry is written in the same transaction:
// the transaction is rolled back, and a process that opens the catalog afresh finds neither the
// subroutine nor a package that lists it.
TEST_F(FunctionPackages, FailureInTheMiddleOfTheTransactionRollsBack) {
  void* package = open_package("PKLIB.FUNCS.TOOLS");
  ASSERT_EQ(rsxfca(package, "TWICE", -1, s.program), 0);
  platform::library::fail_after(platform::library::Fault::Write, 1);
  EXPECT_NE(rsxfca(package, "SWAP", -1, s.program), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    bool ok = !exists("SWAP", "CMPSUB  ") && exists("TWICE", "CMPSUB  ") &&
              package_lists("TOOLS") == std::vector<std::string>{"TWICE"};
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the reader saw a half store";
}

// The process that stores is killed inside the package's transaction, after both rows are
// written and before the commit: the catalog, opened afresh, is as it was before the store.
TEST_F(FunctionPackages, ProcessKilledInsideTheTransactionLeavesTheCatalogAsItWas) {
  void* package = open_package("PKLIB.FUNCS.TOOLS");
  ASSERT_EQ(rsxfca(package, "TWICE", -1, s.program), 0);
  std::filesystem::path paused = dir / "paused";
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    platform::library::set_write_pause(true, [&] { std::ofstream(paused) << "1\n"; });
    rsxfca(package, "SWAP", -1, s.program);
    _exit(3);  // the pause holds until the process is killed
  }
  bool reached = false;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!reached && std::chrono::steady_clock::now() < deadline) {
    reached = std::filesystem::exists(paused);
    if (!reached) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(reached) << "the store did not reach its commit";
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_FALSE(exists("SWAP", "CMPSUB  "));
  EXPECT_TRUE(exists("TWICE", "CMPSUB  "));
  EXPECT_EQ(package_lists("TOOLS"), std::vector<std::string>{"TWICE"});
  // The catalog is not left locked: the store works now.
  EXPECT_EQ(rsxfca(package, "SWAP", -1, s.program), 0);
  EXPECT_EQ(package_lists("TOOLS"), (std::vector<std::string>{"TWICE", "SWAP"}));
}

}  // namespace
}  // namespace qor::testing

// What procedure COMPILE stores, read back in another process: a program saved with MODEL=
// loaded and run through the model functions, and a package of compiled subroutines whose
// entries hold the documented items and compile into a new session.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/compiler.h"
#include "host/library.h"
#include "host/lists.h"
#include "host/missing.h"

namespace qor::testing {
namespace {

// Wraps a C string without copying it, so the string must outlive the CMPTEXT. Both length fields
// get the same 16-bit length, and the cast is there because the text field is not const.
CMPTEXT text_of(const char* s) {
  auto n = static_cast<std::uint16_t>(std::strlen(s));
  return CMPTEXT{n, n, const_cast<char*>(s)};
}

// Runs a program with the qor command in the directory, as a separate process; its status.
int run_qor(const std::filesystem::path& dir, const std::string& program) {
  // The stream is a temporary that closes at the end of this statement, so the program is fully on
  // disk before the command reads it.
  std::ofstream(dir / "step.qor") << program;
  // The command changes into the directory first, which makes the programs' libname store '.'
  // point there; what the run prints goes to step.out beside it.
  std::string command = "cd '" + dir.string() + "' && QOR_MODULE_PATH='" + QOR_BINARY_DIR +
                        "/lib' '" + QOR_BINARY_DIR + "/bin/qor' --generic step.qor >step.out 2>&1";
  return std::system(command.c_str());
}

// Gives each test its own directory and an open compiler session. A test first lets run_qor fill
// the directory, then calls assign to reach the same files from this process.
class StoredOutputs : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep runs going on at the same time out of each other's
    // directory.
    dir = std::filesystem::temp_directory_path() /
          ("qor_cmpout_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
    ASSERT_EQ(cmpints(&s), 0);
  }
  void TearDown() override {
    // The session ends before its library is released, and the directory is removed last, when
    // neither uses it any more.
    cmpends(&s);
    (void)xhldas2("STORE   ");  // cleanup
    std::filesystem::remove_all(dir);
  }
  // Uses the name STORE, as the child programs do, so entry names such as STORE.MODELS.MARGIN mean
  // the same in both processes.
  void assign() { ASSERT_EQ(xhlasn2("STORE   ", dir.c_str(), -1, nullptr), 0); }
  std::filesystem::path dir;
  CMPSESS s{};
};

TEST_F(StoredOutputs, ModelSavedByOneProcessRunsInAnother) {
  ASSERT_EQ(run_qor(dir, "libname store '.';\n"
                         "proc compile model=store.models.margin label='Margin model';\n"
                         "  margin = price * (1 - cost) + bonus;\n"
                         "run;\n"
                         "proc compile outlib=store.more model=short;\n"
                         "  short = 2 * x;\n"
                         "run;\n"),
            0);
  assign();
  CMPTEXT lib = text_of("STORE.MORE");
  CMPTEXT* libs[1] = {&lib};
  // SHORT is requested below by a one-level name; STORE.MORE, set here as the library, is the
  // catalog it was saved in. MARGIN carries its full name.
  ASSERT_NE(rsxlib(libs, 1, s.program), nullptr);
  CMPMODEL shorter{nullptr, text_of("SHORT"), nullptr};
  // The two requests are linked, margin pointing to shorter, so a single cmpmodl call fills in
  // both function pointers. Its success value is nonzero, unlike that of most calls here.
  CMPMODEL margin{&shorter, text_of("STORE.MODELS.MARGIN"), nullptr};
  ASSERT_NE(cmpmodl(&s, &margin), 0);
  ASSERT_NE(margin.function, nullptr);
  ASSERT_NE(shorter.function, nullptr);
  // Arguments follow the order in which the variables appear in the model: price, cost, bonus. The
  // first case is 100 * (1 - 0.25) + 3 = 78.
  struct Case {
    CMPFUNC* fn;
    std::vector<double> args;
    double expected;
  } cases[] = {{margin.function, {100, 0.25, 3}, 78}, {margin.function, {10, 0, 0}, 10},
               {shorter.function, {21}, 42}};
  for (Case& c : cases) {
    // Must hold before the loop, which takes the address of one args element for each declared
    // argument.
    ASSERT_EQ(c.fn->nargs, static_cast<int>(c.args.size()));
    // The slots receive addresses, not values, so args has to stay unchanged in place until
    // cmpfncn returns.
    for (int i = 0; i < c.fn->nargs; ++i) c.fn->blocks[0].slots[i] = &c.args[i];
    double result = 0;
    ASSERT_EQ(cmpfncn(c.fn, 0, &result, missing_value()), 0);
    EXPECT_EQ(result, c.expected);
  }
}

// The package entry lists each subroutine; each CMPSUB entry holds its signature and source.
TEST_F(StoredOutputs, PackageEntriesHoldSignatureAndSource) {
  ASSERT_EQ(run_qor(dir, "libname store '.';\n"
                         "proc compile outlib=store.funcs package=tools;\n"
                         "  function label(code $, n) $ 12;\n"
                         "    return(cats(code, n));\n"
                         "  endsub;\n"
                         "  subroutine bump(x, y);\n"
                         "    outargs y;\n"
                         "    y = x + 1;\n"
                         "  endsub;\n"
                         "run;\n"),
            0);
  assign();
  SLPOOL* pool = slpool_new(4);
  SLIST* package = nullptr;
  slnewl(pool, 0, &package);
  ASSERT_EQ(slfile('R', "STORE.FUNCS.TOOLS.FUNDCL", -1, slid(package), nullptr), 0);
  // Sublists are read as an integer identifier, which slistp turns into a list pointer; ARGS below
  // is reached the same way.
  int funcs = 0;
  ASSERT_EQ(slgnl(package, "funcs", -1, &funcs), 0);
  SLIST* f = slistp(nullptr, funcs);
  ASSERT_EQ(slnitm(f), 2);
  // The line count covers the opening and closing statements: LABEL has function, return and
  // endsub, so 3. OUTARGS shows up as "N OUT" in the signature of y.
  struct Case {
    const char* name;
    const char* unit;
    const char* result;  // "" none
    std::vector<std::pair<std::string, std::string>> args;
    std::size_t lines;
  } cases[] = {{"LABEL", "FUNCTION", "$ 12", {{"CODE", "$"}, {"N", "N"}}, 3},
               {"BUMP", "SUBROUTINE", "", {{"X", "N"}, {"Y", "N OUT"}}, 4}};
  for (const Case& c : cases) {
    int id = 0;
    ASSERT_EQ(slgnl(f, c.name, -1, &id), 0) << c.name;
    char buf[256] = {};
    int n = 0;
    EXPECT_EQ(slgnc(slistp(nullptr, id), "EntryNme", -1, buf, sizeof buf, &n), 0);
    EXPECT_EQ(std::string(buf, n), c.name);
    SLIST* sub = nullptr;
    slnewl(pool, 0, &sub);
    std::string full = std::string("STORE.FUNCS.") + c.name + ".CMPSUB";
    ASSERT_EQ(slfile('R', full.c_str(), -1, slid(sub), nullptr), 0) << full;
    auto text = [&](SLIST* l, const char* item) {
      char t[256] = {};
      int len = 0;
      (void)slgnc(l, item, -1, t, sizeof t, &len);  // absent, the default stands
      return std::string(t, len);
    };
    EXPECT_EQ(text(sub, "UNIT"), c.unit);
    EXPECT_EQ(text(sub, "RESULT"), c.result);
    EXPECT_EQ(text(sub, "CURRENT"), "TOOLS");
    int args_id = 0;
    ASSERT_EQ(slgnl(sub, "ARGS", -1, &args_id), 0);
    SLIST* args = slistp(nullptr, args_id);
    // Together with the lookup of each name below, the equal count rules out extra arguments.
    ASSERT_EQ(slnitm(args), static_cast<int>(c.args.size()));
    for (const auto& [name, value] : c.args) EXPECT_EQ(text(args, name.c_str()), value) << name;
    std::size_t lines = 0;
    // The source lines are separate items sharing the name SOURCE, so they are counted by walking
    // positions, which start at 1.
    for (int i = 1; i <= slnitm(sub); ++i) {
      char nm[16] = {};
      slitmn(sub, i, nm, sizeof nm);
      if (std::string(nm) == "SOURCE") ++lines;
    }
    EXPECT_EQ(lines, c.lines) << c.name;
  }
  slpool_free(pool);
  // A session with the package as its library compiles calls of both.
  CMPTEXT lib = text_of("STORE.FUNCS.TOOLS");
  CMPTEXT* libs[1] = {&lib};
  ASSERT_NE(rsxlib(libs, 1, s.program), nullptr);
  // Statements are fed one at a time and each returns 0; the end marker is the one that returns
  // kCmpEnded. The call of bump stores 41 + 1 in z through its output argument.
  for (const char* st : {"length t $ 12;", "t = label('AB', 7);", "call bump(41, z);"})
    ASSERT_EQ(cmpprss(&s, st, 0, nullptr, nullptr), 0) << st;
  ASSERT_EQ(cmpprss(&s, kCmpEndMarker, 0, nullptr, nullptr), kCmpEnded);
  char work[64] = {};
  ASSERT_EQ(cmppdv(0, work, 0, s.program), 0);
  ASSERT_EQ(cmpfrun(s.program), 0);
  // The program wrote z in lower case, but the symbol is looked up as Z.
  double* z = static_cast<double*>(cmppdva(cmpsyms("Z", 1, s.program), nullptr, nullptr));
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(*z, 42);
}

}  // namespace
}  // namespace qor::testing

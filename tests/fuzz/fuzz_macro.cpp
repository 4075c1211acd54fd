// Fuzz driver for the macro resolver and the program splitter: for a bounded time, sets
// macro variables to mutated values (references, && chains, quotes, names that refer to
// each other) and resolves mutated statements, and splits mutated program texts (comments,
// quotes, DATALINES). Resolution must stay within its size limit. Usage:
// fuzz_macro [seconds] [seed]
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/program/driver.h"
#include "platform/program/macro_symbols.h"
#include "tests/fuzz/fuzz_util.h"

using namespace qor;
using namespace qor::platform;

namespace {

const char* const kNames[] = {"a", "b", "d", "ab", "lib", "x1"};

const char* const kSeeds[] = {
    "&a", "&&a&b", "&&&d&&&d", "&lib..&ab", "'&a' \"&b\"", "&x1.&x1.z", "& && &&& &",
    "data &lib..out; set &&a&b; run;", "%let a = &b&b;", "a", "ab", "/* &a */ x = &a;",
    "datalines;\n1 &a\n;\n", "&a&a&a&a&a&a&a&a",
};

std::vector<std::string> corpus() {
  std::vector<std::string> c(std::begin(kSeeds), std::end(kSeeds));
  std::error_code ec;
  std::filesystem::path dir = std::filesystem::path(QOR_SOURCE_DIR) / "tests/programs";
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
    if (e.path().extension() != ".qor" || e.path().filename().string().rfind("driver_", 0))
      continue;
    std::ifstream in(e.path());
    std::stringstream ss;
    ss << in.rdbuf();
    c.push_back(ss.str());
  }
  return c;
}

}  // namespace

int main(int argc, char** argv) {
  fuzz::Budget budget = fuzz::start("fuzz_macro", argc, argv);
  std::vector<std::string> c = corpus();
  std::mt19937 rng(budget.seed);
  long runs = 0, too_long = 0;
  while (budget.left()) {
    for (const char* n : kNames)
      if (rng() % 3 == 0) set_macro_variable(n, fuzz::mutate(c[rng() % c.size()], rng, c, 4000));
    std::string text = fuzz::mutate(c[rng() % c.size()], rng, c, 8000);
    std::string out;
    ++runs;
    if (!resolve_macro_references(text, 1, &out)) ++too_long;
    if (out.size() > kLongestResolvedStatement) {
      std::printf("fuzz_macro: a resolved statement of %zu bytes\n", out.size());
      return 1;
    }
    if (rng() % 4 == 0) split_program(text);
    clear_message_events();
  }
  std::printf("fuzz_macro: %ld statements, %ld past the size limit\n", runs, too_long);
  return 0;
}

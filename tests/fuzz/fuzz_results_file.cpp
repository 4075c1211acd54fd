// Fuzz driver for the results utility file reader: for a bounded time, cuts and mutates sound
// members (a work vector, adjustment counts, factor names and carried output variables) and
// reads them as one file and as the parts of a merge; every outcome must be a clean result,
// never a crash, an allocation sized by a damaged count or an overflowing sum.
// Usage: fuzz_results_file [seconds] [seed]
#include <cstring>

#include "run/driver/results_file.h"
#include "tests/fuzz/fuzz_util.h"
#include "tests/unit/run/results_definitions.h"

using namespace qor;

namespace {

// A delta-gamma analysis, a Monte Carlo simulation and a scenario simulation.
std::vector<ResultsAnalysis> analyses() {
  ResultsAnalysis dg;
  dg.number = 1;
  dg.name = "DG";
  dg.kind = 2;
  dg.work_length = 8;
  dg.work.assign(8, 7);
  dg.factors = {"F1", "F2"};
  dg.state_count = 3;
  dg.stored_end = 3;
  ResultsAnalysis mc;
  mc.number = 2;
  mc.name = "MC";
  mc.kind = 7;
  mc.simulation = 1;
  mc.horizons = 2;
  mc.cases = 2;
  mc.replications = 10;
  mc.end_replication = 10;
  mc.adjustments = {{1, 2}, {3, 4}};
  mc.outvar_count = 1;
  mc.outvars.resize(1);
  ResultsAnalysis sc;
  sc.number = 3;
  sc.name = "SC";
  sc.kind = 8;
  sc.simulation = 2;
  sc.horizons = 1;
  sc.cases = 1;
  sc.adjustments = {{5}};
  return {dg, mc, sc};
}

std::string member(const std::vector<ResultsAnalysis>& a, int part, int parts) {
  ResultsHeader h;
  h.state_counter = h.state_count = 13;
  h.analysis_part = part;
  h.analysis_parts = parts;
  std::vector<unsigned char> b = encode_results_file(h, a);
  return std::string(b.begin(), b.end());
}

}  // namespace

int main(int argc, char** argv) {
  fuzz::Budget budget = fuzz::start("fuzz_results_file", argc, argv);
  std::mt19937 rng(budget.seed);
  fuzz::TempLibrary library("FUZZRES");
  if (!library.ok()) return 1;
  const std::vector<ResultsAnalysis> written = analyses();
  std::vector<std::string> corpus = {member(written, 1, 1), member(written, 1, 2),
                                     member(written, 2, 2)};
  const std::string first = library.dir() + "/sutil_1_2.put";
  const std::string second = library.dir() + "/sutil_2_2.put";
  long runs = 0, read = 0;
  while (budget.left()) {
    std::string bytes = corpus[rng() % corpus.size()];
    if (rng() % 4 == 0) bytes.resize(rng() % (bytes.size() + 1));
    if (rng() % 8) bytes = fuzz::mutate(bytes, rng, corpus);
    std::ofstream(first, std::ios::binary | std::ios::trunc) << bytes;
    std::ofstream(second, std::ios::binary | std::ios::trunc) << corpus[1 + rng() % 2];
    ++runs;
    bool merging = rng() % 2 == 0;
    std::vector<std::string> paths = {first};
    std::vector<std::string> names = {"SUTIL_1_2"};
    if (merging) {
      paths.push_back(second);
      names.push_back("SUTIL_2_2");
    }
    // Sizing adopts what the file says; loading then checks the same files against it.
    ResultsRun run;
    run.analyses = definitions_of(written);
    if (read_results_parts(paths, names, &run, 1, merging) == 0 &&
        read_results_parts(paths, names, &run, 0, merging) == 0)
      ++read;
  }
  std::printf("fuzz_results_file: %ld members, %ld read\n", runs, read);
  return 0;
}

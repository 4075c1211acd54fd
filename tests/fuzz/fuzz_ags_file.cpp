// Fuzz driver for the aggregation utility file reader: for a bounded time, cuts and mutates
// sound AGS members and merges them; every outcome must be a clean result (a refused member
// or merged cells), never a crash or a read past the caller's buffers.
// Usage: fuzz_ags_file [seconds] [seed]
#include <cstring>

#include "engine/rskcon.h"
#include "host/pool.h"
#include "results/aggregation.h"
#include "records/execution_block.h"
#include "tests/fuzz/fuzz_util.h"

using namespace qor;

namespace {

constexpr std::uint32_t kValueLength = 24;

int roll_up(RSKCON*, unsigned char* target, unsigned char* source, int, int) {
  target[0] = static_cast<unsigned char>(target[0] + source[0]);
  return 0;
}

// A sound member of cells cells with a key of key_length bytes (0: no key blocks).
std::string member(std::uint32_t key_length, std::uint32_t cells) {
  AgsHeader h{};
  std::memcpy(h.title, "Aggregation utility file", 24);
  std::memcpy(h.version, "JW 4.1  ", 8);
  std::memcpy(h.states, "STATES  ", 8);
  std::memcpy(h.values, "VALUES  ", 8);
  std::memcpy(h.set, "AGS     ", 8);
  h.analysis_part = h.analysis_parts = h.portfolio_part = h.portfolio_parts = 1;
  h.key_length = key_length;
  h.value_length = kValueLength;
  h.cell_count = cells;
  unsigned char b[kAgsHeaderSize];
  ags_encode_header(h, b);
  std::string out(reinterpret_cast<char*>(b), kAgsHeaderSize);
  for (std::uint32_t i = 0; i < cells; ++i) {
    if (key_length > 0) out += "WEIC" + std::string(key_length, static_cast<char>('a' + i));
    out += "DONE" + std::string(kValueLength, static_cast<char>(i));
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  fuzz::Budget budget = fuzz::start("fuzz_ags_file", argc, argv);
  std::mt19937 rng(budget.seed);
  fuzz::TempLibrary library("FUZZAGS");
  if (!library.ok()) return 1;
  std::vector<std::string> corpus = {member(0, 1), member(16, 3), member(8, 0)};
  RSKCON con{};
  RSKEXEC exec{};
  exec.host_pool = xmpoolc(65536, 65536, 2);
  con.exec = &exec;
  unsigned char whole[kValueLength] = {};
  AggregationInput input{2, {'F', 'U', 'Z', 'Z', 'A', 'G', 'S', ' '}, 1};
  long runs = 0, merged = 0;
  const std::string path = library.dir() + "/ags.qor7bput";
  while (budget.left()) {
    std::string bytes = corpus[rng() % corpus.size()];
    if (rng() % 4 == 0) bytes.resize(rng() % (bytes.size() + 1));
    if (rng() % 8) bytes = fuzz::mutate(bytes, rng, corpus);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    ++runs;
    // The whole-portfolio merge reads value blocks only; a keyed merge without an aggregation
    // is read through the low-level reader with the key length of the member it came from.
    AggregationRun run{};
    run.inputs = &input;
    run.input_count = 1;
    run.result_length = kValueLength;
    run.whole_cell = whole;
    if (rskgrpr(&con, &run, nullptr, roll_up) == 0) ++merged;
    RSKAGF d{};
    std::memcpy(d.libref, "FUZZAGS ", 8);
    std::memcpy(d.member, "AGS", 3);
    d.member_length = 3;
    unsigned char key[16], values[kValueLength];
    d.key_length = 16;
    d.value_length = kValueLength;
    d.key_source = key;
    d.value_source = values;
    if (rskago(&con, &d, kAgsInput) == 0) {
      if (rskag0(&con, &d) == 0 && ags_check(&d) == 0)
        for (int i = 0; i < 100000 && rskag1(&con, &d) == 0; ++i) {
        }
      rskagc(&con, &d);
    }
  }
  xmpoold(exec.host_pool);
  std::printf("fuzz_ags_file: %ld members, %ld merged\n", runs, merged);
  return 0;
}

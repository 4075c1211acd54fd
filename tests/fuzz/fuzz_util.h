// Shared parts of the fuzz drivers: the time budget and seed from the command line, a byte
// mutator (flips, inserts, deletes, splices of other inputs, truncation, runs of one byte,
// overwritten 16/32/64-bit words) and a quiet log. Each driver is a plain program that runs
// for a bounded time; any crash, sanitizer report or hang fails its test.
#pragma once
#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/kernel/log_sink.h"
#include "platform/library/librefs.h"
#include "platform/program/driver.h"

namespace qor::fuzz {

struct Budget {
  double seconds = 10;
  unsigned seed = 0;
  std::chrono::steady_clock::time_point end;
  bool left() const { return std::chrono::steady_clock::now() < end; }
};

// Reads "[seconds] [seed]", prints them, and sends the log and listing to /dev/null.
inline Budget start(const char* name, int argc, char** argv) {
  Budget b;
  b.seconds = argc > 1 ? std::atof(argv[1]) : 10;
  b.seed = argc > 2 ? static_cast<unsigned>(std::atol(argv[2])) : std::random_device{}();
  std::printf("%s: %.0f seconds, seed %u\n", name, b.seconds, b.seed);
  std::fflush(stdout);
  std::FILE* sink = std::fopen("/dev/null", "w");
  platform::set_log_stream(sink);
  platform::set_listing_stream(sink);
  b.end = std::chrono::steady_clock::now() +
          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
              std::chrono::duration<double>(b.seconds));
  return b;
}

// One to four mutations of s; others are spliced in from the corpus.
inline std::string mutate(std::string s, std::mt19937& rng, const std::vector<std::string>& corpus,
                          std::size_t max_size = 1 << 16) {
  int rounds = 1 + static_cast<int>(rng() % 4);
  for (int r = 0; r < rounds; ++r) {
    std::size_t n = s.size();
    std::size_t pos = n ? rng() % (n + 1) : 0;
    switch (rng() % 9) {
      case 0: if (n) s[rng() % n] ^= static_cast<char>(1u << (rng() % 8)); break;
      case 1: s.insert(pos, 1, static_cast<char>(rng())); break;
      case 2: if (n) s.erase(rng() % n, 1 + rng() % 8); break;
      case 3: if (!corpus.empty()) {
          const std::string& o = corpus[rng() % corpus.size()];
          std::size_t from = o.empty() ? 0 : rng() % o.size();
          s.insert(pos, o.substr(from, 1 + rng() % 64));
        }
        break;
      case 4: s.resize(pos); break;
      case 5: s.insert(pos, std::string(1 + rng() % 64, static_cast<char>(rng()))); break;
      case 6: if (n >= 8) {  // an interesting word over 8 bytes: counts, lengths, offsets
          static const std::uint64_t kWords[] = {0, 1, 0x7f, 0xff, 0xffff, 0x7fffffff,
                                                 0x80000000, 0xffffffff, 1ull << 61,
                                                 0x7fffffffffffffff, ~0ull};
          std::uint64_t w = kWords[rng() % (sizeof kWords / sizeof kWords[0])];
          std::memcpy(&s[rng() % (n - 7)], &w, 1u << (1 + rng() % 3));
        }
        break;
      case 7: if (n) s[rng() % n] = "\"'();&%*/\\\0\n "[rng() % 13]; break;
      default: if (n) { std::size_t a = rng() % n; s.insert(pos, s.substr(a, 1 + rng() % 32)); } break;
    }
  }
  if (s.size() > max_size) s.resize(max_size);
  return s;
}

// A fresh directory assigned to libref for the life of the object.
class TempLibrary {
 public:
  explicit TempLibrary(const char* libref) {
    std::string base = std::filesystem::temp_directory_path().string() + "/qorfuzz-XXXXXX";
    std::vector<char> dir(base.begin(), base.end());
    dir.push_back(0);
    if (::mkdtemp(dir.data()) && platform::assign_libref(libref, dir.data()) == 0)
      dir_ = dir.data();
  }
  ~TempLibrary() {
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  bool ok() const { return !dir_.empty(); }
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
};

// The statements of the program tests' steps (without their DATA or PROC statement); only
// those of one procedure when proc is given.
inline std::vector<std::string> program_test_statements(const std::string& proc = "") {
  std::vector<std::string> out;
  std::error_code ec;
  std::filesystem::path dir = std::filesystem::path(QOR_SOURCE_DIR) / "tests" / "programs";
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
    if (e.path().extension() != ".qor") continue;
    std::ifstream in(e.path());
    std::stringstream ss;
    ss << in.rdbuf();
    for (const platform::ProgramItem& item : platform::split_program(ss.str()))
      if (item.is_step && (proc.empty() || item.step.name == proc))
        for (std::size_t i = 1; i < item.step.statements.size(); ++i)
          out.push_back(item.step.statements[i].text);
  }
  return out;
}

}  // namespace qor::fuzz

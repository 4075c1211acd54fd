// Helpers shared by the benchmarks that write data sets: the row count (QOR_BENCH_ROWS
// overrides the default), elapsed seconds, and a fresh temporary library.
#pragma once
#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/library/librefs.h"

namespace qor::bench {

inline std::int64_t row_count() {
  const char* s = std::getenv("QOR_BENCH_ROWS");
  return s ? std::atoll(s) : 10'000'000;
}

inline double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Makes a new folder under the temporary directory and assigns it as libref BENCH; returns
// its path. The caller removes the folder when done.
inline std::string temporary_library() {
  std::string base = std::filesystem::temp_directory_path().string() + "/qorbench-XXXXXX";
  std::vector<char> buf(base.begin(), base.end());
  buf.push_back(0);
  std::string dir = ::mkdtemp(buf.data());
  qor::platform::assign_libref("BENCH", dir);
  return dir;
}

}  // namespace qor::bench

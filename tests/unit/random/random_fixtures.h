// Shared by the random-number tests: a stream that frees itself, a pool for the generators that
// take one, and a reader for the reference CSV files of tests/reference/random_streams.py.
#pragma once
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/pool.h"
#include "support/random_streams.h"

namespace random_test {

struct StreamFree {
  void operator()(qor::ZRNDSTREAM* s) const { qor::zrndfre(s); }
};
using Stream = std::unique_ptr<qor::ZRNDSTREAM, StreamFree>;

inline Stream make_stream(std::uint32_t seed) { return Stream(qor::zrndalo(seed)); }

struct PoolFree {
  void operator()(qor::QORPOOL* p) const { qor::xmpoold(p); }
};
using Pool = std::unique_ptr<qor::QORPOOL, PoolFree>;

inline Pool make_pool() { return Pool(qor::xmpoolc(4096, 4096, 0)); }

// Rows of a reference CSV file (header skipped), each as text cells.
inline std::vector<std::vector<std::string>> read_reference(const std::string& name) {
  std::ifstream in(std::string(QOR_SOURCE_DIR) + "/tests/reference/" + name);
  std::vector<std::vector<std::string>> rows;
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::vector<std::string> row;
    std::stringstream ss(line);
    std::string cell;
    while (std::getline(ss, cell, ',')) row.push_back(cell);
    rows.push_back(row);
  }
  return rows;
}

}  // namespace random_test

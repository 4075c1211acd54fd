// Data sets for the navigator tests, written by DATA steps into WORK, and a capture of the log
// and listing so that internal-error texts and the dump can be checked.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "graphs/graph_instance.h"
#include "platform/kernel/log_sink.h"
#include "platform/program/driver.h"

namespace qor::testing_graphs {

inline std::string read_all(std::FILE* f) {
  std::fflush(f);
  std::rewind(f);
  std::string out;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
  return out;
}

// Redirects the log and the listing to temporary files while it lives.
class Capture {
 public:
  Capture() : log_(std::tmpfile()), listing_(std::tmpfile()) {
    platform::set_log_stream(log_);
    platform::set_listing_stream(listing_);
    platform::reset_internal_error_count();
  }
  ~Capture() {
    platform::set_log_stream(stderr);
    platform::set_listing_stream(stdout);
    std::fclose(log_);
    std::fclose(listing_);
  }
  std::string log() { return read_all(log_); }
  std::string listing() { return read_all(listing_); }

 private:
  std::FILE* log_;
  std::FILE* listing_;
};

inline void make(const std::string& program) {
  ASSERT_EQ(platform::run_program_text(program), 0) << program;
}

// Opens WORK.member; BY variables and X variables named by blanks-separated lists.
inline int open_nav(ZBYNAV** nav, const std::string& member, int exclusion = 0) {
  return zbynavo(nav, "WORK    ", static_cast<short>(member.size()), member.c_str(), exclusion,
                 nullptr);
}

// A member name as the graph callers pass it: blank-padded, with its full length.
inline RSKGNAME graph_name(const char* text) {
  RSKGNAME n;
  std::memset(n.name, ' ', sizeof n.name);
  std::memcpy(n.name, text, std::strlen(text));
  n.length = 32;
  return n;
}

inline int role(ZBYNAV* nav, const std::string& name, int r, int type = 3, int required = 1) {
  return zbynavv(nav, static_cast<short>(name.size()), name.c_str(), type, r, required, nullptr);
}

}  // namespace qor::testing_graphs

// The JWCODE writer tests' output file: runs a writer with a writer context whose output is a
// fresh temporary file, and gives back the file's text.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "host/files.h"
#include "proccode/writer.h"

namespace qor::testing {

// Runs f(ctx) on a context with run context con and a fresh output file; *rc gets f's result.
template <class F>
std::string written_file(RSKCON* con, F f, int* rc) {
  char path[] = "/tmp/jwcode_writerXXXXXX";
  int fd = mkstemp(path);
  close(fd);
  char fileref[9] = "        ";
  SRCCTX ctx{};
  ctx.con = con;
  EXPECT_EQ(xxrasgn(fileref, path, -1), 0);
  EXPECT_EQ(xxropen(fileref, kXxOutput, kLongestRecord, &ctx.file), 0);
  *rc = f(&ctx);
  (void)xxclose(ctx.file);
  (void)xxrdasg(fileref);  // cleanup
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  std::remove(path);
  return s.str();
}

}  // namespace qor::testing

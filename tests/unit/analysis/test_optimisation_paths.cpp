// The data set a bounds or linear-constraints path names: library and member, WORK when the
// path names no library, and the paths that name no data set.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "analysis/portfolio_optimisation.h"

namespace qor {
namespace {

TEST(OptimisationPaths, LibraryAndMember) {
  struct Case {
    const char* path;
    bool ok;
    const char* libref;  // blank padded to 8
    const char* member;
  } cases[] = {
      {"work.bnds", true, "work    ", "bnds"},
      {"  BNDS  ", true, "        ", "BNDS"},
      {"mylib.lincon_data", true, "mylib   ", "lincon_data"},
      {"", false, "", ""},
      {"   ", false, "", ""},
      {"lib.", false, "", ""},
      {".member", false, "", ""},
      {"a.b.c", false, "", ""},
      {"toolonglib.m", false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ConstraintDataset d;
    const bool ok = constraint_dataset_path(&d, c.path, static_cast<int>(std::strlen(c.path)), 2);
    EXPECT_EQ(ok, c.ok);
    if (!ok) continue;
    EXPECT_EQ(d.kind, 2);
    EXPECT_EQ(std::string(d.libref, 8), c.libref);
    EXPECT_EQ(std::string(d.member, static_cast<std::size_t>(d.member_length)), c.member);
  }
}

}  // namespace
}  // namespace qor

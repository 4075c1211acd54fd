// Utility files: block writes and reads at byte positions, with the written length growing to
// max(length, position + n).
#include <cstring>
#include <string>

#include "host/pool.h"
#include "library_fixture.h"
#include "support/utility_file.h"

namespace qor {
namespace {

// Gives each test a pool and a utility file that is not yet open. The file object comes from the
// pool, so teardown closes and deletes it before the pool goes, and the library fixture is taken
// down last.
struct UtilityFiles : LibraryFixture {
  QORPOOL* pool = nullptr;
  utilfile* f = nullptr;
  void SetUp() override {
    LibraryFixture::SetUp();
    pool = xmpoolc(4096, 4096, 0);
    ASSERT_NE(pool, nullptr);
    f = new_utilfile(pool, "TLIB    ", "work", 1);
    ASSERT_NE(f, nullptr);
  }
  void TearDown() override {
    (void)close_utilfile(f);  // each test checks the closes it makes; this one only frees
    delete_utilfile(pool, f);
    xmpoold(pool);
    LibraryFixture::TearDown();
  }
};

TEST_F(UtilityFiles, WrittenLengthAndPositions) {
  ASSERT_EQ(open_utilfile(f), 0);
  // Mode 3 allows both reading and writing; the state test below sets 1 for write-only.
  EXPECT_EQ(f->mode, 3);
  // Opening an open file returns 1, distinct from the 2 of a failed open.
  EXPECT_EQ(open_utilfile(f), 1);
  const char a[] = "AAAAAAAA", b[] = "BBBBBBBB", c[] = "CCCCCCCC";
  char buf[32];
  // The calls run while the array is being initialized, in the order of its rows; the loop later
  // compares the saved codes. Writing 8 bytes at 12 gives max(16, 20) = 20, while a write at 17
  // lies beyond 16 and is refused with the length unchanged.
  struct Case {
    const char* what;
    int rc;
    int expect;
    double length_after;
  };
  // Run in order: each case sees the file the previous ones left.
  const Case cases[] = {
      {"8 bytes at 0", utility_write(f, a, 8, 0), 0, 8},
      {"8 bytes at 8", utility_write(f, b, 8, 8), 0, 16},
      {"read 16 at 0", utility_read(f, buf, 16, 0), 0, 16},
      {"read 8 at 9 passes the end", utility_read(f, buf, 8, 9), 1, 16},
      {"write at 17 leaves a gap", utility_write(f, c, 8, 17), 1, 16},
      {"overwrite 8 at 0 keeps 16", utility_write(f, c, 8, 0), 0, 16},
      {"overwrite across the end", utility_write(f, a, 8, 12), 0, 20},
      {"append at 20", utility_write(f, b, 4, 20), 0, 24},
      {"n = 0 writes nothing", utility_write(f, a, 0, 0), 0, 24},
      {"null buffer reads nothing", utility_read(f, nullptr, 8, 0), 0, 24},
  };
  double length = 0;
  for (const auto& cs : cases) {
    EXPECT_EQ(cs.rc, cs.expect) << cs.what;
    length = cs.length_after;
  }
  // The length is compared once, after all calls, with the 24 of the last row.
  EXPECT_EQ(f->length, length);
  ASSERT_EQ(utility_read(f, buf, 24, 0), 0);
  // Bytes 0-7 are from the overwrite at 0, 8-11 are what is left of the B block, 12-19 come from
  // the write at 12 and 20-23 from the append.
  EXPECT_EQ(std::string(buf, 24), "CCCCCCCCBBBBAAAAAAAABBBB");
}

TEST_F(UtilityFiles, StateChecksAndHostFailures) {
  char buf[8] = "1234567";
  EXPECT_EQ(utility_write(f, buf, 8, 0), 2) << "not open";
  EXPECT_EQ(utility_read(f, buf, 8, 0), 2) << "not open";
  EXPECT_EQ(utility_write(nullptr, buf, 8, 0), 2);
  EXPECT_EQ(close_utilfile(f), 0) << "closing a closed file";
  EXPECT_EQ(close_utilfile(nullptr), 1);
  EXPECT_EQ(open_utilfile(nullptr), 2);
  platform::library::fail_next(platform::library::Fault::Open);
  EXPECT_EQ(open_utilfile(f), 2);
  // A failed open leaves the object closed, so the same object can be opened again.
  EXPECT_EQ(f->open, 0);
  ASSERT_EQ(open_utilfile(f), 0);
  ASSERT_EQ(utility_write(f, buf, 8, 0), 0);
  platform::library::fail_next(platform::library::Fault::Write);
  EXPECT_EQ(utility_write(f, buf, 8, 8), 2);
  EXPECT_EQ(f->length, 8) << "a failed write leaves the length";
  // The mode is changed directly to reach the write-only check, then put back before the close.
  f->mode = 1;
  EXPECT_EQ(utility_read(f, buf, 8, 0), 2) << "write-only";
  f->mode = 3;
  EXPECT_EQ(close_utilfile(f), 0);
  EXPECT_TRUE(std::filesystem::exists(path("work.qor7butl")));
}

TEST_F(UtilityFiles, UnassignedLibraryIsNotOpened) {
  utilfile* g = new_utilfile(pool, "NOLIB   ", "work", 1);
  ASSERT_NE(g, nullptr);
  // Creating the object does not check the library; only the open does.
  EXPECT_EQ(open_utilfile(g), 2);
  EXPECT_EQ(g->open, 0);
  char buf[4] = "abc";
  EXPECT_EQ(utility_write(g, buf, 3, 0), 2);
  // The teardown knows only f, so g is deleted here while the pool still exists.
  delete_utilfile(pool, g);
}

}  // namespace
}  // namespace qor

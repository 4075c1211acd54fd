// The block checksums of utility members: whatever the order of the writes (appends, overwrites,
// holes, updates of a member written before), a member reads back as written and is not taken
// for damaged; a changed byte refuses the block it lies in when it is read, a changed trailer
// refuses the member at its open, and members with the one checksum of an earlier version are
// still read and checked.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/library.h"
#include "library_fixture.h"
#include "platform/data/dataset_file.h"

namespace qor {
namespace {

using MemberSums = LibraryFixture;
constexpr long kBlock = 1 << 16;

// A write of n bytes of a pattern at a position (-1: where the last call left the member).
struct Write {
  long position;
  long n;
  int seed;
};

std::string pattern(long n, int seed) {
  std::string s(static_cast<std::size_t>(n), ' ');
  for (long i = 0; i < n; ++i)
    s[static_cast<std::size_t>(i)] = static_cast<char>('a' + (i * 7 + seed) % 26);
  return s;
}

XCREQ request(int mode) {
  XCREQ req{};
  std::memcpy(req.libref, "TLIB    ", 8);
  req.member = "Sums";
  req.member_len = 4;
  std::memcpy(req.member_type, "UTILITY ", 8);
  req.mode = mode;
  return req;
}

// Applies the writes to the member (opened in mode) and to the model of its bytes.
void apply(int mode, const std::vector<Write>& writes, std::string* model) {
  XCREQ req = request(mode);
  XCFILE* f = nullptr;
  ASSERT_EQ(xcopen(&req, &f), 0);
  long at = 0;
  for (const Write& w : writes) {
    if (w.position >= 0) {
      ASSERT_EQ(xcpoint(f, w.position), 0);
      at = w.position;
    }
    const std::string bytes = pattern(w.n, w.seed);
    ASSERT_EQ(xcwrite(f, bytes.data(), w.n), 0);
    if (model->size() < static_cast<std::size_t>(at + w.n))
      model->resize(static_cast<std::size_t>(at + w.n), '\0');
    model->replace(static_cast<std::size_t>(at), bytes.size(), bytes);
    at += w.n;
  }
  ASSERT_EQ(xcclose(f), 0);
}

// The member's bytes as an input member gives them, read in pieces of n bytes.
std::string read_back(long n, int* rc) {
  XCREQ req = request(kXcInput);
  XCFILE* f = nullptr;
  *rc = xcopen(&req, &f);
  if (*rc != 0) return {};
  std::string out(static_cast<std::size_t>(n), '\0'), all;
  long got = 0;
  while ((*rc = xcread(f, out.data(), n, &got)) == 0)
    all.append(out.data(), static_cast<std::size_t>(got));
  if (*rc == kHostEnd) *rc = 0;
  (void)xcclose(f);
  return all;
}

std::string file_bytes(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
void put_file(const std::string& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

TEST_F(MemberSums, EveryOrderOfWritesReadsBackAsWritten) {
  const long b = kBlock;
  struct Case {
    const char* what;
    std::vector<Write> written;  // a new member
    std::vector<Write> updated;  // then opened for update
  } cases[] = {
      {"empty", {}, {}},
      {"small appends", {{0, 1000, 1}, {-1, 70000, 2}, {-1, 3, 3}, {-1, 160000, 4}}, {}},
      {"one write of whole blocks", {{0, 2 * b, 5}}, {}},
      {"overwrite inside the block being filled", {{0, b + 500, 6}, {b + 10, 20, 7}}, {}},
      {"overwrite reaching past the end", {{0, b + 500, 6}, {b + 400, 300, 8}}, {}},
      {"overwrite of an earlier block", {{0, 3 * b + 9, 9}, {100, 50, 10}, {-1, 10, 11}}, {}},
      {"a hole before the end", {{0, 1000, 12}, {5000, 100, 13}}, {}},
      {"a hole of whole blocks", {{0, 10, 14}, {3 * b + 7, 100, 15}}, {}},
      {"a later block first", {{2 * b + 5, 100, 16}, {0, 2 * b + 105, 17}}, {}},
      {"a later block first, then filled short",
       {{2 * b + 5, 100, 18}, {0, b + 20, 19}, {-1, b - 20, 20}},
       {}},
      {"bytes of the next block before the block being filled ends",
       {{kBlock + 100, 50, 27}, {0, kBlock, 28}, {kBlock + 500, 10, 29}},
       {}},
      {"update: appended", {{0, b + 77, 21}}, {{b + 77, b + 5, 22}}},
      {"update: written in the middle", {{0, 3 * b, 23}}, {{b - 5, 10, 24}}},
      {"update: nothing written", {{0, 2 * b + 1, 25}}, {{0, 0, 0}}},
      {"update of an empty member", {}, {{0, 10, 26}}},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(path("sums.qor7butl"));
    std::string model;
    apply(kXcOutput, c.written, &model);
    if (!c.updated.empty()) apply(kXcUpdate, c.updated, &model);
    for (long piece : {1000L, kBlock + 3}) {
      int rc = -1;
      EXPECT_EQ(read_back(piece, &rc), model) << c.what;
      EXPECT_EQ(rc, 0) << c.what;
    }
    const std::size_t blocks = (model.size() + kBlock - 1) / kBlock;
    const std::string stored = file_bytes(path("sums.qor7butl"));
    ASSERT_EQ(stored.size(), model.size() + 8 * blocks + 32) << c.what;
    EXPECT_EQ(stored.compare(stored.size() - 32, 8, "QORUSUM2"), 0) << c.what;
  }
}

TEST_F(MemberSums, AChangedByteRefusesItsBlockAndAChangedTrailerTheMember) {
  std::string model;
  apply(kXcOutput, {{0, 3 * kBlock + 100, 1}}, &model);
  const std::string intact = file_bytes(path("sums.qor7butl"));
  const std::size_t table = model.size();
  struct Case {
    const char* what;
    std::size_t offset;  // of the byte changed
    bool open_refused;   // the input open refuses the member
    long readable;       // else: the bytes read before the refusal
  } cases[] = {
      {"a byte of block 2", 2 * kBlock + 17, false, 2 * kBlock},
      {"a byte of the last block", 3 * kBlock + 99, false, 3 * kBlock},
      {"the hash of block 1", table + 8 + 3, true, 0},
      {"the checksum", intact.size() - 16, true, 0},
      {"the length", intact.size() - 24, true, 0},
      {"the block count", intact.size() - 8, true, 0},
  };
  for (const Case& c : cases) {
    std::string bytes = intact;
    bytes[c.offset] = static_cast<char>(bytes[c.offset] ^ 0x20);
    put_file(path("sums.qor7butl"), bytes);
    XCREQ req = request(kXcInput);
    XCFILE* f = nullptr;
    const int opened = xcopen(&req, &f);
    if (c.open_refused) {
      EXPECT_EQ(opened, kHostDamaged) << c.what;
      continue;
    }
    ASSERT_EQ(opened, 0) << c.what;
    std::string out(static_cast<std::size_t>(kBlock), '\0');
    long got = 0, read = 0;
    int rc = 0;
    while ((rc = xcread(f, out.data(), 4096, &got)) == 0) read += got;
    EXPECT_EQ(rc, kHostDamaged) << c.what;
    EXPECT_EQ(read + got, c.readable) << c.what;
    // The intact first block is refused too once the member is known damaged.
    ASSERT_EQ(xcpoint(f, 0), 0);
    EXPECT_EQ(xcread(f, out.data(), 10, &got), kHostDamaged) << c.what;
    (void)xcclose(f);
    // An update checks every block before anything is written.
    req = request(kXcUpdate);
    EXPECT_EQ(xcopen(&req, &f), kHostDamaged) << c.what;
  }
}

// A member of the earlier version: its bytes and a trailer of one checksum over all of them.
TEST_F(MemberSums, MembersWithOneChecksumAreReadAndCheckedWhole) {
  const std::string bytes = pattern(2 * kBlock + 300, 3);
  std::uint64_t sum = 0;
  for (std::size_t at = 0, i = 0; at < bytes.size(); at += kBlock, ++i) {
    const std::size_t n = std::min<std::size_t>(kBlock, bytes.size() - at);
    sum += platform::data::row_hash(static_cast<std::int64_t>(i),
                                    reinterpret_cast<const unsigned char*>(bytes.data() + at), n);
  }
  std::string trailer = "QORUSUM1" + std::string(16, '\0');
  const std::uint64_t length = bytes.size();
  std::memcpy(trailer.data() + 8, &length, 8);
  std::memcpy(trailer.data() + 16, &sum, 8);
  put_file(path("sums.qor7butl"), bytes + trailer);
  int rc = -1;
  EXPECT_EQ(read_back(5000, &rc), bytes);
  EXPECT_EQ(rc, 0);
  // Updated, it is written with block checksums and reads back the same.
  std::string model = bytes;
  apply(kXcUpdate, {{10, 5, 4}}, &model);
  EXPECT_EQ(read_back(5000, &rc), model);
  EXPECT_EQ(rc, 0);
  std::string damaged = bytes + trailer;
  damaged[kBlock + 1] ^= 0x01;
  put_file(path("sums.qor7butl"), damaged);
  XCREQ req = request(kXcInput);
  XCFILE* f = nullptr;
  EXPECT_EQ(xcopen(&req, &f), kHostDamaged);
}

}  // namespace
}  // namespace qor

// The memory of a pricing block: carved pieces are aligned, apart and writable, a carve past the
// reservation gives null, a reset carves the same pieces again, and a larger reservation
// replaces a smaller one.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "run/pricing/block_memory.h"

namespace qor {
namespace {

// Piece sizes that stand for the whole reservation and for one byte more than it (a reservation
// may be rounded up to whole pages).
constexpr std::size_t kWhole = SIZE_MAX, kMore = SIZE_MAX - 1;

TEST(BlockMemory, CarvesAlignedPiecesApartUntilTheReservationIsFull) {
  struct Case {
    const char* what;
    std::size_t reserve;
    std::vector<std::size_t> pieces;
    int carved;  // the pieces carved before the first null
  };
  const Case cases[] = {
      {"small pieces of odd sizes", 4096, {1, 3, 17, 100, 8}, 5},
      {"the whole reservation, then a byte", 1 << 20, {kWhole, 1}, 1},
      {"a piece larger than the reservation", 5000, {kMore}, 0},
      {"a byte, then the whole reservation", 5000, {1, kWhole}, 1},
      {"large pieces over several large pages", 9u << 20, {3u << 20, 3u << 20, 2u << 20}, 3},
      {"nothing reserved", 0, {8}, 0},
  };
  for (const Case& c : cases) {
    BlockMemory memory;
    if (c.reserve > 0) {
      ASSERT_TRUE(memory.reserve(c.reserve)) << c.what;
    }
    std::vector<unsigned char*> got;
    int carved = 0;
    for (std::size_t n : c.pieces) {
      if (n == kWhole) n = memory.reserved();
      if (n == kMore) n = memory.reserved() + 1;
      auto* at = static_cast<unsigned char*>(memory.carve(n));
      if (!at) break;
      ++carved;
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(at) % 64, 0u) << c.what;
      // Every byte is writable and no later piece overlaps an earlier one.
      std::memset(at, carved, n);
      for (unsigned char* before : got) EXPECT_NE(before, at) << c.what;
      got.push_back(at);
    }
    EXPECT_EQ(carved, c.carved) << c.what;
    for (std::size_t k = 0; k < got.size(); ++k)
      EXPECT_EQ(got[k][0], static_cast<unsigned char>(k + 1)) << c.what << ", piece " << k;
  }
}

TEST(BlockMemory, AResetCarvesTheSamePiecesAgainAndALargerReservationReplaces) {
  BlockMemory memory;
  ASSERT_TRUE(memory.reserve(1 << 16));
  void* first = memory.carve(1000);
  void* second = memory.carve(2000);
  memory.reset();
  EXPECT_EQ(memory.carve(1000), first);
  EXPECT_EQ(memory.carve(2000), second);
  // A smaller or equal reservation keeps what is reserved; a larger one gives a whole new one.
  EXPECT_TRUE(memory.reserve(1000));
  EXPECT_GE(memory.reserved(), std::size_t{1} << 16);
  ASSERT_TRUE(memory.reserve(std::size_t{5} << 20));
  EXPECT_GE(memory.reserved(), std::size_t{5} << 20);
  auto* whole = static_cast<unsigned char*>(memory.carve(std::size_t{5} << 20));
  ASSERT_NE(whole, nullptr);
  std::memset(whole, 7, std::size_t{5} << 20);
  EXPECT_EQ(whole[(std::size_t{5} << 20) - 1], 7);
}

}  // namespace
}  // namespace qor

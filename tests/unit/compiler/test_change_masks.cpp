// Change masks: a pricing action reruns when its dependency mask meets the state's change mask,
// or when everything runs.
#include <gtest/gtest.h>

#include <cstdint>

#include "compiler/change_masks.h"

namespace qor {
namespace {

TEST(ChangeMasks, MasksMeet) {
  const std::uint32_t dep[3] = {0x1, 0x0, 0x80000000u};
  const std::uint32_t none[3] = {0x2, 0xFFFFFFFFu, 0x7FFFFFFFu};
  const std::uint32_t last[3] = {0x0, 0x0, 0x80000000u};
  EXPECT_EQ(change_masks_meet(0, dep, none, 3), 0);
  EXPECT_EQ(change_masks_meet(0, dep, last, 3), 1);
  EXPECT_EQ(change_masks_meet(0, dep, last, 2), 0);  // only the words given count
  EXPECT_EQ(change_masks_meet(1, dep, none, 3), 1);  // run-all
  EXPECT_EQ(change_masks_meet(0, nullptr, last, 3), 0);
}

}  // namespace
}  // namespace qor

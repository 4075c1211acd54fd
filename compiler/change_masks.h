// Change masks of market states: whether an instrument type's pricing depends on an item the
// state changed. (Value slots of two state rows compare with state_value_changed.)
#pragma once
#include <cstdint>

namespace qor {

// 1 when run_all is set or the action's dependency mask and the state's change mask share a
// bit in any of their `words` 32-bit words; else 0.
int change_masks_meet(int run_all, const std::uint32_t* dependency_mask,
                      const std::uint32_t* change_mask, int words);

}  // namespace qor

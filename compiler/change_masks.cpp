// Comparing change masks.
#include "compiler/change_masks.h"

namespace qor {

int change_masks_meet(int run_all, const std::uint32_t* dependency_mask,
                      const std::uint32_t* change_mask, int words) {
  if (run_all) return 1;
  if (!dependency_mask || !change_mask) return 0;
  for (int i = 0; i < words; ++i)
    if (dependency_mask[i] & change_mask[i]) return 1;
  return 0;
}

}  // namespace qor

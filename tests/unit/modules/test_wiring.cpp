// What the build wires together by hand and nothing else checks: every slot through which the
// lower floors call the higher ones is filled once the vectors are loaded, and every method of
// the Risk interface that is meant to run has a body (so none answers "not available" by an
// oversight).
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>

#include "components/risk_component.h"
#include "engine/higher_routines.h"
#include "modules/vectors/higher_routines.h"

namespace qor {
namespace {

TEST(Wiring, EveryHigherRoutineSlotIsFilled) {
  fill_higher_routines();
  // The table holds routine pointers only, one machine word each.
  static_assert(sizeof(HigherRoutines) % sizeof(void*) == 0);
  std::array<std::uintptr_t, sizeof(HigherRoutines) / sizeof(void*)> slots{};
  std::memcpy(slots.data(), &higher, sizeof higher);
  for (std::size_t i = 0; i < slots.size(); ++i)
    EXPECT_NE(slots[i], 0u) << "slot " << i << " of the higher routines is not filled";
}

TEST(Wiring, EveryRiskMethodMeantToRunHasABody) {
  int bodies = 0;
  for (const RskSlot& slot : risk_slots()) {
    const bool has_body = risk_body(slot.slot) != nullptr;
    if (slot.kind == kLater) {
      EXPECT_TRUE(has_body) << slot.name << " (slot " << slot.slot << ") has no body";
      ++bodies;
    } else if (slot.kind == kNoBody) {
      EXPECT_FALSE(has_body) << slot.name << " (slot " << slot.slot
                             << ") has a body but is listed as not available";
    }
  }
  EXPECT_GT(bodies, 0);
}

}  // namespace
}  // namespace qor

// The execution block's bookkeeping of lagged risk-factor values (the engine's lag services
// in engine/lag_values.h fill it).
#pragma once
#include <cstdint>

namespace qor {

// Lag kinds of a lagged factor in the current analysis.
constexpr int kLagNotRecorded = 0, kLagSimulated = 1, kLagDerived = 2;

// The execution block's lag bookkeeping, cleared as a whole. Index 0 is kind 1 (simulated),
// index 1 kind 2 (derived). The time lists and the factors' rows live in the lag working
// vector of the project working pool.
struct LagBookkeeping {
  std::int64_t factors[2];     // lagged factors of each kind
  double* times[2];            // dates recorded (time list 1 starts the working vector)
  std::int64_t recorded[2];    // dates recorded in each time list
  unsigned char recording[2];  // the kind is recorded
  std::int64_t row_length[2];  // room of each time list and row: the path length minus 1
};

}  // namespace qor

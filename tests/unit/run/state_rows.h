// A market-state data set of given rows, for the tests that read states back.
#pragma once
#include <cstddef>
#include <vector>

#include "run/driver/state_phase.h"

namespace qor::testing {

struct StateRows {
  std::vector<StateRow> rows;
  std::size_t next = 0;
  static int read(RSKCON*, void* source, StateRow* row) {
    auto* self = static_cast<StateRows*>(source);
    if (self->next >= self->rows.size()) return 1;
    *row = self->rows[self->next++];
    return 0;
  }
};

}  // namespace qor::testing

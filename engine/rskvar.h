// The variable record: its leading fields (name, kind, role, roll-up, computation type).
// The variables' own services complete the record behind these fields.
#pragma once
#include <cstdint>

#include "engine/names.h"

namespace qor {

struct RSKVAR {
  RSKVAR* next;  // the environment's definition-order list
  RSKNAME name;
  std::int32_t kind;
  std::int32_t role;
  std::int32_t rollup;
  std::int32_t comptype;  // computation type
};

}  // namespace qor

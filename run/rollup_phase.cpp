#include "run/cell_phases.h"

namespace qor {

int rskrun3(RSKCON*) { return 0; }

}  // namespace qor

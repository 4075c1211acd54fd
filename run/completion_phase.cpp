#include "run/cell_phases.h"

namespace qor {

int rskrun4(RSKCON*) { return 0; }

}  // namespace qor

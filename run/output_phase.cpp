#include "run/output_phase.h"

namespace qor {

int rskrun5(RSKCON*) { return 0; }

}  // namespace qor

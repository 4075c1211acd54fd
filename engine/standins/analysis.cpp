// Stand-ins for the instrument statistics' values and the gap rows of a cell, which the
// instrument statistics and the cash-flow analysis replace: nothing to write yet.
#include "engine/standins/analysis.h"

namespace qor {

int output_simplegap(RSKCON*, unsigned char*) { return 0; }

}  // namespace qor

// Stand-ins for the instrument statistics' values and the gap rows of a cell, which the
// instrument statistics and the cash-flow analysis replace: nothing to write yet.
#include "analysis/analysis_pending.h"

namespace qor {

int rsasta5(RSKCON*, unsigned char*) { return 0; }
int output_simplegap(RSKCON*, unsigned char*) { return 0; }

}  // namespace qor

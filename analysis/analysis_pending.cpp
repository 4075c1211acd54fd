// Stand-in for the gap rows of a cell, which the cash-flow analysis replaces: nothing to write
// yet.
#include "analysis/analysis_pending.h"

namespace qor {

int output_simplegap(RSKCON*, unsigned char*) { return 0; }

}  // namespace qor

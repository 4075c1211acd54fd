// Stand-ins for the analysis routines that the output phase of a run calls outside the kinds'
// dispatch: the instrument statistics' values of a cell (rsasta5) and the asset/liability gap
// rows of a cell (output_simplegap). Replaced by the instrument statistics and the cash-flow
// analysis; until then no run has instrument statistics or an open gap output, and there is
// nothing to write.
#pragma once

namespace qor {

struct RSKCON;

// Writes the asset/liability gap rows of the cell; 0.
int output_simplegap(RSKCON* con, unsigned char* cell);

}  // namespace qor

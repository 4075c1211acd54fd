// Stand-in for the analysis routine that the output phase of a run calls outside the kinds'
// dispatch: the asset/liability gap rows of a cell (output_simplegap). Replaced by the
// cash-flow analysis; until then no run has an open gap output, and there is nothing to write.
#pragma once

namespace qor {

struct RSKCON;

// Writes the asset/liability gap rows of the cell; 0.
int output_simplegap(RSKCON* con, unsigned char* cell);

}  // namespace qor

// The pass over a run's stored results that collects the levels of an output data set's
// classification columns (a cube needs them before it is defined): each analysis' kind re-runs
// the output of its stored results and hands every row to the caller's action in place of
// rskput.
#pragma once

#include "analysis/deterministic_states.h"

namespace qor {

struct RSKCON;
struct RSKOUTD;

// For each analysis of the run that has not failed, in order: the output record starts from
// its initial image with the analysis' name, type text and part 0, then its kind re-runs the
// rows of the descriptor's kind from the analysis' part of cell (delta-gamma for COMBINE, SENS
// and SENS2; scenario for COMBINE and SCEN; P/L curve for COMBINE and PLCURVE; P/L surface for
// COMBINE and PLSURF; delta-normal for COMBINE, SUMMARY and DVAR; the simulations and
// optimisation for COMBINE and SIMSTAT; cash flow by its mode; position equivalents once for
// COMBINE and SUMMARY; mark-to-market and current exposure nothing). SUMMARY adds the level of
// the analysis summary row. The largest code; an unknown kind is an internal error and 1.
[[nodiscard]] int analyses_levels(RSKCON* con, unsigned char* cell, RSKOUTD* descriptor, RowWriter action);

}  // namespace qor

// The levels of an output's cube dimensions: the columns of cube role 1 (ResultName,
// AnalysisName, SimulationCase, OutputVariable, Name, ... as the kind and option HCUBSTYLE
// make them dimensions) and of role 3 (_Total_) get a value set each, filled from every row
// the run's stored results give for the descriptor's kind (the analyses re-run their output
// into the sets instead of the data set), before the cube table is defined.
#pragma once

namespace qor {

struct RSKCON;
struct RSKOUTD;
struct HcubOutput;

// Collects the levels into the block's dimension levels; 0, or the code of the walk (an
// analysis kind without its re-processing gives "analysis kind not available", 598/2898) or
// of a value set. The output record is left as it was.
[[nodiscard]] int get_levels(RSKCON* con, RSKOUTD* descriptor, HcubOutput* h);

}  // namespace qor

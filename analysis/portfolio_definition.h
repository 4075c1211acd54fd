// The simulation under a portfolio optimisation: looked up by name when the optimisation is
// defined and again before every run, its options, dates and lists copied into the
// optimisation's definition so that the optimisation simulates exactly as it would.
#pragma once

#include "engine/analysis_kinds.h"
#include "records/analysis_record.h"

namespace qor {

struct RSKCON;

// The simulation sub-kind of an underlying analysis kind: 7 → 1 (model), 6 → 2 (covariance),
// 8 → 3 (historical), 9 → 4 (user states); 0 for any other kind.
int optimisation_sub_kind(int underlying_kind);

// Looks up the optimisation's simulation (loading it when it is stored but not loaded) and
// copies its evaluation dates, output variables, categories and simulation options; the
// optimisation's own horizons, when it has any, replace the simulation's. 598/8125 when the
// simulation is not defined, 598/8315 when it is not a simulation kind, 598/8128 when it has
// more than one output variable; 1 then, else 0.
[[nodiscard]] int resolve_optimisation_base(RSKCON* con, RSKANL* a);

// Puts the optimisation's own horizons in its simulation fields (count, list, largest).
void use_optimisation_horizons(RSKANL* a);

// The resolution of a processing structure's optimisation before a run builds its structures.
[[nodiscard]] int rsaportg(RSKCON* con, AnalysisProcessing* aps);

}  // namespace qor

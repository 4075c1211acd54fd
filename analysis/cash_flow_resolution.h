// The base analysis of a cash-flow analysis, resolved before every run: the mode its base's
// kind gives, the base's options and dates, and copies of the base's lists.
#pragma once

#include "records/analysis_record.h"
#include "engine/analysis_kinds.h"

namespace qor {

struct RSKCON;

// Cash-flow modes.
constexpr int kCashTraditional = 0, kCashScenario = 1, kCashEffectiveDuration = 2,
              kCashPartialDurations = 3, kCashCovariance = 4, kCashHistorical = 5,
              kCashUserStates = 6, kCashModel = 7, kCashBaseNamed = 99;

// Resolves the base analysis of a cash-flow analysis whose mode names one: the mode follows
// the base's kind (scenario, or one of the simulations), a scenario's default perturbation
// type or a simulation's options come over, the base's dates fill a missing evaluation date,
// and the base's risk-factor and output-variable lists (with the category lists of a
// simulation) are copied afresh, so that a base changed since the last run is seen as it
// stands now. The underlying kind follows the mode. 0, or 1 after a message.
[[nodiscard]] int resolve_base_analysis(RSKCON* con, RSKANL* a);
// Copies a simulation's options, interval, missing-value adjustment and pivot into a (the
// names get buffers of their own).
void copy_simulation_options(RSKCON* con, RSKANL* a, const RSKANL* base);
// The same for the analysis of a processing structure, before a run builds its structures.
[[nodiscard]] int rsacflg(RSKCON* con, AnalysisProcessing* aps);

}  // namespace qor

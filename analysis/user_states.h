// Simulation from user-supplied market states (analysis kind 9): the states come from a data
// set of levels (or, for a source of market data type 7, changes) of the risk factors.
// Consecutive observations form replications, matched to the analysis' horizons by position,
// by date or by horizon value (MATCH).
#pragma once
#include <cstdint>

#include "analysis/simulation_kernel.h"
#include "engine/market_data_readers.h"

namespace qor {

// Match modes.
constexpr int kMatchNone = 0, kMatchDate = 1, kMatchHorizon = 2;

// What the kind keeps between its phases: the state reader (open from phase 0 to the end of
// phase 1), the interval, the horizon dates of MATCH DATE, the observation in hand and the
// per-factor adjustment counts.
struct UserStatesLayout {
  RSKMDS reader;
  bool reader_open;
  // How the generator reads the states: rewind (rskmds0) and the next state with its date and
  // horizon (rskmds3); tests give their own.
  int (*rewind)(RSKCON* con, RSKMDS* mds, double date);
  int (*next)(RSKCON* con, RSKMDS* mds, double* date, double* horizon);
  ZINTERVAL interval;
  std::int32_t match;
  bool changes;  // the source holds changes (market data type 7)
  std::int32_t factor_count;
  double* horizon_dates;  // horizon_count
  double* observation;    // factor_count: the values of the state read
  std::int32_t* adjusted; // factor_count
};

UserStatesLayout* user_states_layout(const AnalysisProcessing* aps);
// The kind's work taken for a structure with the reader's routines in place, and the
// observation and adjustment vectors of a layout whose factor count is set (false: no room).
UserStatesLayout* take_user_states_layout(RSKCON* con, AnalysisProcessing* aps);
bool allocate_observation(RSKCON* con, UserStatesLayout* u);

// A factor's value in a user-supplied state: from the base value b and the observation's value
// v (a change when changes is set), absolute for an INTERVAL factor, relative otherwise, with
// the stress as multiplier or exponent. With adjustmis 1 a value that cannot be formed is the
// base value and *adjusted is set (a base value that is missing or not positive stays missing).
double user_state_value(double b, double v, bool changes, bool interval_level, double stress,
                        int adjustmis, bool* adjusted);

[[nodiscard]] int rsassm0(RSKCON* con, AnalysisProcessing* aps, RSKANL* anl);
[[nodiscard]] int rsassm1(RSKCON* con, AnalysisProcessing* aps);
// Closes the state data set the layout opened, when no state generation closed it (states
// read back, a run that ended before its states); nothing when it is closed.
void close_user_states(RSKCON* con, AnalysisProcessing* aps);
[[nodiscard]] int rsassmg(RSKCON* con, AnalysisProcessing* aps, SimulationSink sink, int sim_case);

// The generator's pieces. A replication's horizon state from the observation in hand (or a
// missing state when no_observation is set): the sink's code, 0 for a replication of another
// analysis part, 1 for an unsupported ADJUSTMIS.
[[nodiscard]] int updateRiskFactors(RSKCON* con, AnalysisProcessing* aps, SimulationSink sink,
                                    int sim_case, int replication, int horizon, int no_observation,
                                    int* adjusted);
// Matches the observation (its date or horizon; missing or negative: none) to the horizons
// from *horizon on, leaving *horizon at the first horizon not yet served; the code of the last
// updateRiskFactors call.
[[nodiscard]] int matchDate(RSKCON* con, AnalysisProcessing* aps, SimulationSink sink, int sim_case,
                            int replication, int* horizon, const double* horizon_dates, double date,
                            std::int32_t* counters);
[[nodiscard]] int matchHorizon(RSKCON* con, AnalysisProcessing* aps, SimulationSink sink,
                               int sim_case, int replication, int* horizon,
                               double observation_horizon, std::int32_t* counters);

}  // namespace qor

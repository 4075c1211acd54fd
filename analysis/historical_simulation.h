// Historical simulation (analysis kind 8): the changes of a time series' windows applied to
// today's values. Phase 0 counts the usable observations and lays the simulation out, phase 1
// hands the generator to the simulation kernel, and the generator walks the series segment by
// segment through a ring of the last M observations (M the largest horizon).
#pragma once
#include <cstdint>

#include "analysis/simulation_kernel.h"
#include "engine/market_data_readers.h"

namespace qor {

// How the generator reads the series: rewind to a date (rskmds0), the next observation
// (rskmds1) and the restart after a gap (rskmds7); tests give their own.
struct SeriesReading {
  int (*rewind)(RSKCON* con, RSKMDS* mds, double date);
  int (*next)(RSKCON* con, RSKMDS* mds, double* date);
  int (*restart)(RSKCON* con, RSKMDS* mds);
};

// What the kind keeps between its phases: the time-series reader (open from phase 0 to the
// end of phase 1), the interval, the date range, and the ring of M snapshots of the factors'
// values (factor_count doubles each, in the order of the analysis' factor list).
struct HistoricalLayout {
  RSKMDS reader;
  bool reader_open;
  SeriesReading reading;
  ZINTERVAL interval;
  double start_date, end_date;
  std::int32_t window;  // M, the largest horizon
  std::int32_t factor_count;
  double* snapshots;       // window x factor_count
  std::int32_t* adjusted;  // per factor: values replaced by the base value
  unsigned char overlap;
};

// The kind's work taken for a structure with the reader's routines in place (null when there
// is no room).
HistoricalLayout* take_historical_layout(RSKCON* con, AnalysisProcessing* aps);
// The ring and save area of a layout whose window and factor count are set; false when there
// is no room.
bool allocate_ring(RSKCON* con, HistoricalLayout* h);

// The kind's work of a structure (null before phase 0 or for another kind).
HistoricalLayout* historical_layout(const AnalysisProcessing* aps);

// The largest value a ratio may scale and the smallest value a ratio may have.
constexpr double kRatioFloor = 1.491668147e-154;
constexpr double kRatioCeiling = 1.3407807929942597e152;

// Why a factor's new value could not be formed.
enum class ChangeFailure : int { kNone, kMissing, kNotPositive, kOverflow, kPower };

// The value of a factor with base value b after the historical change from x (the window's
// base observation) to y (its end point): absolute changes (new - old) x stress for an
// INTERVAL factor, relative changes (new / old) ^ stress otherwise. Missing when the change
// cannot be formed; why goes to *failure.
double historical_value(double b, double x, double y, bool interval_level, double stress,
                        ChangeFailure* failure);

[[nodiscard]] int rsahsm0(RSKCON* con, AnalysisProcessing* aps, RSKANL* anl);
[[nodiscard]] int rsahsm1(RSKCON* con, AnalysisProcessing* aps);
// Closes the series the layout opened, when no state generation closed it (states read back,
// a run that ended before its states); nothing when it is closed.
void close_historical_series(RSKCON* con, AnalysisProcessing* aps);
[[nodiscard]] int rsahsmg(RSKCON* con, AnalysisProcessing* aps, SimulationSink sink, int sim_case);

}  // namespace qor

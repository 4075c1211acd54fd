// Lagged risk-factor values: a lagged factor's value is a vector over the points of its lag
// time grid (point 0 now, point j the value t_j years before the state's date). The run reads
// the history before the base date once, simulation analyses record their paths, every
// completed market state recomputes the vectors, and compiled methods ask for any lag.
#pragma once
#include <cstdint>
#include <string>

#include "records/lag_bookkeeping.h"

namespace qor {

struct RSKCON;
struct RSKVAR;
struct AnalysisProcessing;


// Builds the run's time line and reads the history of the lagged factors; 0, or the history
// read's failure code after 598/1961.
[[nodiscard]] int rsklagr(RSKCON* con);
// Clears the recording: the bookkeeping and the lag fields of every lagged factor; 0.
int rsklagc(RSKCON* con);
// Sets up the recording of an analysis's paths; 0, or 1 when memory is short.
[[nodiscard]] int rsklagh(RSKCON* con, AnalysisProcessing* analysis);
// Records the state date and the current values of the factors of lag kind 2 (kind 2), or of
// kind 1 (any other kind); 0.
int rsklagi(RSKCON* con, int kind);
// Recomputes every lag vector of the state being built when its date lies after the base
// date; 0.
int rsklagu(RSKCON* con);
// The value of a lagged factor lag years before the date of a market-state block (null: the
// state being built); 0, or 1 with a missing value when a date is missing or the lag lies
// before the grid. A lag beyond the grid gives a missing value and 0.
[[nodiscard]] int rsklagv(RSKCON* con, RSKVAR* var, const void* block, double lag, double* out);

// The date y years before base: rounded down, with one second of tolerance.
double find_date_by_year(double base, double years);

// A date in the run context's date format (DATE of its width), leading blanks dropped.
std::string date_text(RSKCON* con, double date);

}  // namespace qor

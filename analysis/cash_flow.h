// The cash-flow analysis (kind 13): durations, convexities, interest income and bucketed cash
// flows computed by the instrument cash-flow processing, in the base state (traditional), with
// its own partial-duration states, or over the states of a scenario or simulation analysis
// named as its base, whose phase routines it calls. Also the asset/liability gap rows of a cell
// and the post-processing of the gap data set when the run's outputs close.
#pragma once
#include <cstdint>

#include "analysis/deterministic_states.h"
#include "engine/analysis_kinds.h"
#include "engine/rskvar.h"

namespace qor {

struct RSKCON;
struct RSKOUTD;

// The partial-duration part of a result cell: the sum of base values, then per factor the
// duration numerator (-dV/dx) and the convexity numerator (d2V/dx2).
constexpr int kPartialDurationDoubles = 2;
// Its size in bytes for a number of factors (a size, not a status).
inline int partial_duration_area(int factors) { return 8 + 16 * factors; }

// Marks a cash-flow output variable: role 204, output flag, counted once per run (scalar or
// its elements), and its name appended to the analysis' output-variable list unless there.
// 0, or 1 when the list cannot grow.
[[nodiscard]] int add_cf_var(RSKCON* con, RSKANL* anl, RSKVAR* v);
// Makes a bucket variable an array over the run's bucket grid when the run has buckets and its
// element count differs from the bucket count; 0, or 1 when the elements cannot be built.
[[nodiscard]] int prepare_bucket(RSKCON* con, AnalysisProcessing* aps, RSKVAR* v);

// One factor's contribution to a cell from the base value and the two shifted values: the
// duration (V- - V+) / 2h and the convexity s / h^2 (0 when s is negligible beside the base
// value).
void partial_duration_terms(double v0, double up, double down, double h, double* duration,
                            double* convexity);

[[nodiscard]] int rsacfl0(RSKCON* con, AnalysisProcessing* aps, RSKANL* anl);
[[nodiscard]] int rsacfl1(RSKCON* con, AnalysisProcessing* aps);
[[nodiscard]] int partdur1(RSKCON* con, AnalysisProcessing* aps);
[[nodiscard]] int rsacfl2(RSKCON* con, AnalysisProcessing* aps, unsigned char* area, int first,
                          int last);
// Phase 2 of partial durations: the instrument's shifted values into the cell. Always 0.
int partdur2(RSKCON* con, AnalysisProcessing* aps, unsigned char* area);
[[nodiscard]] int rsacfl3(RSKCON* con, AnalysisProcessing* aps, unsigned char* to,
                          unsigned char* from, int mode, int initialised);
// The roll-up of the partial-duration sums (mode 1 is the ratio pass) under the aggregation's
// value-weighting mode: 0 adds the sums, otherwise each source sum divided by |its base value|
// is added.
void roll_up_duration(double* to, const double* from, int factors, int mode, int initialised,
                      std::uint32_t weighting);
// The value weighting of a cell by cash-flow mode (scenario, partial durations, simulation).
[[nodiscard]] int rsacflw(RSKCON* con, AnalysisProcessing* aps, unsigned char* area, int flag);
[[nodiscard]] int rsacfl4(RSKCON* con, AnalysisProcessing* aps, unsigned char* area);
[[nodiscard]] int rsacfl5(RSKCON* con, AnalysisProcessing* aps, unsigned char* area,
                          RSKOUTD* descriptor);
// The duration ratios of a cell: every later entry divided by |base value sum|, missing when
// the base sum is missing or too small. 0.
int process_dur(double* cell, int factors);
[[nodiscard]] int output_compdur(RSKCON* con, AnalysisProcessing* aps, unsigned char* area,
                                 RSKOUTD* d);
[[nodiscard]] int output_compdur2(RSKCON* con, AnalysisProcessing* aps, unsigned char* area,
                                  RSKOUTD* d);

// The level rows of stored results (a pass that re-processes them) by mode: partial durations
// (PARTIALDUR, COMBINE) and the simulations (COMBINE, SIMSTAT); the scenario mode's are the
// scenario kind's (the caller's). 0 or the writer's code; 1 for effective duration.
[[nodiscard]] int rsacfll(RSKCON* con, AnalysisProcessing* aps, unsigned char* area,
                          RowWriter write, RSKOUTD* d);
[[nodiscard]] int output_compdur3(RSKCON* con, AnalysisProcessing* aps, RowWriter write,
                                  RSKOUTD* d);

// The asset/liability gap rows of a cell; 0, or 1 after an internal error.
[[nodiscard]] int output_simplegap(RSKCON* con, unsigned char* cell, RSKOUTD* d);
// The same with the writer of each row.
[[nodiscard]] int gap_rows(RSKCON* con, unsigned char* cell, RSKOUTD* d, RowWriter write);

}  // namespace qor

// The scenario analysis (kind 5): one market state made from the base state by perturbing the
// named risk factors, and per cell and output variable the six sums of the scenario (P/L, its
// positive and negative parts, the scenario value and its positive and negative parts), rolled
// up over the cross-classification and written as SCEN (and COMBINE) rows.
#pragma once
#include <cstdint>

#include "analysis/deterministic_states.h"
#include "engine/analysis_kinds.h"

namespace qor {

struct RSKCON;
struct RSKOUTD;
struct RSKVAR;

// The six slots of a scenario value block.
enum ScenarioSlot : int {
  kScenPl, kScenPositivePl, kScenNegativePl, kScenValue, kScenPositiveValue,
  kScenNegativeValue, kScenSlots
};

// Sets all six slots of a block to v.
void set_scenval(double* block, double v);
// Adds one instrument's value x with base b into a block (weighted: only the value sums).
void addValueToResult(double* block, double x, double b, bool weighted);
// Combines a source block into a destination block: kind 0 plainly, 1 divided by |divisor|,
// 2 divided by a positive divisor (divisors indexed by slot; 3, 4 and 5 are read).
void aggregateResults(double* d, const double* s, int kind, const double* divisors);

// The perturbed value of a factor of value v by type (1 val, 2 abs, 3 rel, 4 std) and amount
// a, with the factor's standard deviation sigma (for std) and whether it is measured on an
// interval scale. *status: 0 done, 1 std without a positive standard deviation (v kept), 2 an
// unknown type.
double perturbed_value(int type, double v, double a, double sigma, bool interval, int* status);

[[nodiscard]] int rsascn0(RSKCON* con, AnalysisProcessing* aps, RSKANL* anl);
[[nodiscard]] int rsascn1(RSKCON* con, AnalysisProcessing* aps);
// Phase 2, the roll-up and the value weighting of a scenario cell; each answers 0.
int rsascn2(RSKCON* con, AnalysisProcessing* aps, unsigned char* area, int first, int last);
int rsascn3(RSKCON* con, AnalysisProcessing* aps, unsigned char* to, unsigned char* from,
            int mode, int initialised);
int scen_process_vw(RSKCON* con, AnalysisProcessing* aps, unsigned char* area, int fx_only);
[[nodiscard]] int rsascn4(RSKCON* con, AnalysisProcessing* aps, unsigned char* area);
[[nodiscard]] int postprice_scn_run(RSKCON* con, AnalysisProcessing* aps, unsigned char* area);
// The rows of a cell (SCEN or COMBINE), one per output variable, written by the simulation
// layout's row writer (rskput without one).
[[nodiscard]] int rsascn5(RSKCON* con, AnalysisProcessing* aps, unsigned char* area,
                          RSKOUTD* descriptor);
// The same rows handed to write in place of rskput (the cube-level pass over stored results).
[[nodiscard]] int rsascn5(RSKCON* con, AnalysisProcessing* aps, unsigned char* area,
                          RowWriter write, RSKOUTD* descriptor);

}  // namespace qor

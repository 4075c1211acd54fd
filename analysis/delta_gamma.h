// Delta-gamma analysis (kind 2, "sens"): each factor shifted up and down by a small step, the
// first and second finite differences of every instrument's value summed over the cells,
// optionally theta (the run's date variable as a factor) and the cross gammas of every pair.
// The phase routines of the kind and its row writers (SENS, SENS2, COMBINE, SUMMARY).
#pragma once

#include "records/analysis_record.h"
#include "analysis/deterministic_states.h"
#include "engine/analysis_kinds.h"

namespace qor {

struct RSKCON;
struct RSKOUTD;

constexpr int kSensitivityLabel = 5602;

// The gamma of one factor from s = (V+ - V0) + (V- - V0): 0 when |s| / |V0| is below 1e-15
// (|s| itself when |V0| < 1 and the ratio would overflow), else s / h^2. The cross gamma uses
// the same test with its numerator and divisor.
double dg_second_difference(double s, double v0, double divisor);
bool dg_negligible(double s, double v0);

// Phase 0: the run factor list (the date variable last), the cell part and the work array.
[[nodiscard]] int rsadel0(RSKCON* con, AnalysisProcessing* aps, RSKANL* anl);
// Phase 1: base, factor +h / -h, theta +-1 / +-3 days, cross pairs, date pairs.
[[nodiscard]] int rsadel1(RSKCON* con, AnalysisProcessing* aps);
// Phase 2: one instrument's deltas, gammas and cross gammas into the cell.
[[nodiscard]] int rsadel2(RSKCON* con, AnalysisProcessing* aps, unsigned char* area, int first,
                          int last);
// Rows: SENS, SENS2, SUMMARY (factor values become the deltas) and COMBINE.
[[nodiscard]] int rsadel5(RSKCON* con, AnalysisProcessing* aps, unsigned char* area, RSKOUTD* d);
// The phases with nothing to do for deltas and gammas (6 to 8); each answers 0.
int rsadel6(RSKCON* con, AnalysisProcessing* aps, unsigned char* area, RSKOUTD* d);
int rsadel7(RSKCON* con, AnalysisProcessing* aps, unsigned char* area, RSKOUTD* d);
int rsadel8(RSKCON* con, AnalysisProcessing* aps, unsigned char* area, RSKOUTD* d);
// The level rows of stored results, by the output kind (3, 5 or 6), each handed to write. 0,
// or 1 for another kind.
[[nodiscard]] int rsadel9(RSKCON* con, AnalysisProcessing* aps, unsigned char* area,
                          RowWriter write, RSKOUTD* d);
// The level rows of SENS, SENS2 and COMBINE; each answers 0 (a row the writer loses is
// reported by the writer and fails the output at its close).
int get_levels_sens(RSKCON* con, AnalysisProcessing* aps, RowWriter write, RSKOUTD* d);
int get_levels_sens2(RSKCON* con, AnalysisProcessing* aps, RowWriter write, RSKOUTD* d);
int get_levels_combine(RSKCON* con, AnalysisProcessing* aps, RowWriter write, RSKOUTD* d);

}  // namespace qor

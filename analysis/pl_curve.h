// P/L curve analysis (kind 3, "plcurve"): each factor alone moves over a grid of values, one
// market state per point; per point and cell the six sums of value and P/L. And the P/L
// surface analysis (kind 4, "plsurface"): each pair of factors moves over a two-dimensional
// grid. The phase routines of both kinds and their rows (PLCURVE, PLSURF, COMBINE).
#pragma once

#include "records/analysis_record.h"
#include "analysis/deterministic_states.h"
#include "engine/analysis_kinds.h"

namespace qor {

struct RSKCON;
struct RSKOUTD;

constexpr int kPlCurveLabel = 5606;
constexpr int kPlSurfaceLabel = 5607;

[[nodiscard]] int rsaplc0(RSKCON* con, AnalysisProcessing* aps, RSKANL* anl);
[[nodiscard]] int rsaplc1(RSKCON* con, AnalysisProcessing* aps);
// Phase 2: the instrument's values at the grid points into the cell; 0.
int rsaplc2(RSKCON* con, AnalysisProcessing* aps, unsigned char* area, int first, int last);
[[nodiscard]] int rsaplc5(RSKCON* con, AnalysisProcessing* aps, unsigned char* area, RSKOUTD* d);
// The rows of stored results, each handed to write in place of rskput.
[[nodiscard]] int rsaplc5(RSKCON* con, AnalysisProcessing* aps, unsigned char* area,
                          RowWriter write, RSKOUTD* d);

[[nodiscard]] int rsapls0(RSKCON* con, AnalysisProcessing* aps, RSKANL* anl);
[[nodiscard]] int rsapls1(RSKCON* con, AnalysisProcessing* aps);
// Phase 2 over the surface's points; 0.
int rsapls2(RSKCON* con, AnalysisProcessing* aps, unsigned char* area, int first, int last);
[[nodiscard]] int rsapls5(RSKCON* con, AnalysisProcessing* aps, unsigned char* area, RSKOUTD* d);
[[nodiscard]] int rsapls5(RSKCON* con, AnalysisProcessing* aps, unsigned char* area,
                          RowWriter write, RSKOUTD* d);

// The point range [lo, hi) of run part p of P over n points.
void part_points(int n, int part, int parts, int* lo, int* hi);

}  // namespace qor

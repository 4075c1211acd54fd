// Position-equivalent analysis (kind 12, "poseq"): each instrument's delta to one benchmark
// factor by a central difference, summed over the cells and divided by the benchmark divisor
// d = (-1 / (1 + x))^(T - 1), T the benchmark time. The phase routines of the kind.
#pragma once

#include "records/analysis_record.h"
#include "engine/analysis_kinds.h"

namespace qor {

struct RSKCON;
struct RSKOUTD;

constexpr int kPositionEquivalentLabel = 5604;

// The divisor of a benchmark factor of value x and benchmark time t; 0, or the power's
// nonzero status (a negative base with a non-integer power).
[[nodiscard]] int poseq_divisor(double x, double t, double* divisor);

[[nodiscard]] int rsapeq0(RSKCON* con, AnalysisProcessing* aps, RSKANL* anl);
[[nodiscard]] int rsapeq1(RSKCON* con, AnalysisProcessing* aps);
// Phases 2 to 5 (the cell's sums, the roll-up, the completion, the rows); each answers 0.
int rsapeq2(RSKCON* con, AnalysisProcessing* aps, unsigned char* area, int first, int last);
int rsapeq3(RSKCON* con, AnalysisProcessing* aps, unsigned char* to, unsigned char* from,
            int mode, int initialised);
int rsapeq4(RSKCON* con, AnalysisProcessing* aps, unsigned char* area);
int rsapeq5(RSKCON* con, AnalysisProcessing* aps, unsigned char* area, RSKOUTD* d);

}  // namespace qor

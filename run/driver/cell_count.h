// The aggregation of a run over its cross-classification: defining the aggregation structure
// before pricing and, with option NOTES on, noting how many cells it can reach and how much
// memory they take.
#pragma once

namespace qor {

struct RSKCON;
struct RSKPRJ;
struct RSKCCS;

// Defines the run's aggregation from its cross-classification (nothing without one) and notes
// the estimate. 0, or the code of the aggregation definition.
[[nodiscard]] int rskrung(RSKCON* con, RSKPRJ* project);

// Notes the estimate of the cells of the cross-classification for a portfolio of instruments
// instruments (598/4122, 7813, 4123); nothing below one instrument or with NOTES off.
void report_max_cells(RSKCON* con, RSKCCS* ccs, RSKPRJ* project, double instruments);

// Adds to *total, for each variable i from start on that is not used, min(x / level(i), cap),
// and recurses over the variables after i with i marked used: the cells of every smaller
// subset of the variables whose product of level counts is x (the empty one included).
void count_cells(int n, int start, const double* levels, unsigned char* used, double cap,
                 double x, double* total);

// The cells one crossing of n variables with more than one level adds to the estimate: every
// non-empty subset of its variables contributes min(product of its level counts, cap).
double crossing_cells(int n, const double* levels, double cap);

// The estimate's memory in kilobytes: floor((cell size * cells + 511.9) / 1024), at least 1.
long cell_kilobytes(int cell_size, double cells);

}  // namespace qor

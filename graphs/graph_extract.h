// The plot data of the current BY group: curves, surfaces, densities, simulation statistics,
// risk-factor importance and their courses over time, written into the DISPLAY lists of a graph.
#pragma once

#include "graphs/graph_actions.h"

namespace qor {

// Codes of the extractions besides the navigator's: no observation, every value missing.
constexpr int kGraphNoObservations = 50, kGraphAllMissing = 51;

// The scale of a column: a power of 1000 near its largest absolute value; missing when the
// column has no value.
double getscale(int count, const double* column);
bool rskg_unset_scale(double scale);

[[nodiscard]] int mbynavg(SLPOOL* pool, RSKGRAF* graph, RSKGMSG* message);
[[nodiscard]] int mbynavg_plc(SLPOOL* pool, ZBYNAV* nav, const SLIST* dispvars, SLIST* coords,
                              double* scale);
[[nodiscard]] int mbynavg_pls(SLPOOL* pool, ZBYNAV* nav, const SLIST* dispvars, SLIST* coords,
                              int* nxvals, int* nzvals, double* scale);
[[nodiscard]] int mbynavg_d(SLPOOL* pool, ZBYNAV* nav, const SLIST* simdens, SLIST* coords,
                            double* scale);
[[nodiscard]] int mbynavg_s(SLPOOL* pool, ZBYNAV* nav, const SLIST* simstat, double scale,
                            SLIST* stats, SLIST* limits, char* disttype);
[[nodiscard]] int mbynavg_h(SLPOOL* pool, ZBYNAV* nav, const SLIST* simrfim, SLIST* vlist,
                            SLIST* hlist);
[[nodiscard]] int mbynavg_stat(SLPOOL* pool, ZBYNAV* nav, const SLIST* simstat, SLIST* coords,
                               SLIST* stats, RSKGNAME* simpart, char* disttype, double* scale);
[[nodiscard]] int mbynavg_sens(SLPOOL* pool, ZBYNAV* nav, const SLIST* simrfim, RSKGNAME* simpart,
                               char* disttype, SLIST* hlist, int* nhvals, double* hmax);

}  // namespace qor

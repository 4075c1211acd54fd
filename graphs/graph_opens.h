// Opening the result data sets of a graph by kind: the navigators over the primary data set and
// the related ones of the same library, the roles of the listed variables, the BY lists of the
// information list, the choices of a simulation display and the first plot data.
#pragma once

#include <string>

#include "graphs/graph_instance.h"

namespace qor {

[[nodiscard]] int open_pl(SLPOOL* pool, RSKGRAF* graph);
// The text a failed open of a graph answers. When a data set of the graph could not be opened,
// its cause (library not assigned, no such member, not a data set, damaged, no observations, too
// few variables) is logged as a numbered message and answered as "ERROR: " and its text.
std::string rskg_open_failure(const RSKGRAF* graph);
[[nodiscard]] int open_pdf(SLPOOL* pool, RSKGRAF* graph);
[[nodiscard]] int open_sim(SLPOOL* pool, RSKGRAF* graph);
[[nodiscard]] int open_add(SLPOOL* pool, RSKGRAF* graph, int kind);
// Gives the listed variables a role (0 BY, 1 plot) and completes their descriptions; 1 when
// descriptions of variables the data set lacks were dropped.
[[nodiscard]] int mbynavvd(SLPOOL* pool, ZBYNAV* nav, SLIST* descs, int role);
[[nodiscard]] int mbynavvb(SLPOOL* pool, ZBYNAV* nav, SLIST* byinfo);
[[nodiscard]] int mbynavb(SLPOOL* pool, RSKGRAF* graph);
[[nodiscard]] int simtime_pseudomap(SLPOOL* pool, RSKGRAF* graph, const SLIST* descs);
// The text of a choice of a simulation display into buffer (width bytes): its length.
int simtime_pseudo(const char* analysis, int analysis_length, const char* simcase, int case_length,
                   const char* part, int part_length, const char* result, int result_length,
                   int width, char* buffer);

}  // namespace qor

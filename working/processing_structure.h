// The analyses of a project run: one processing structure per analysis of the project, the
// result cell that the phases fill (a head, the instrument-statistics blocks, each analysis'
// part, the base-case output-variable slots), the building of the structures, the
// result-layout phase with its allocations, and the output kinds each analysis kind enables.
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/analysis_kinds.h"
#include "engine/analysis_run_layout.h"
#include "records/execution_block.h"

namespace qor {

struct RSKCON;
struct RSKPRJ;
struct RSKVAR;
struct RunOptionsRecord;

// The layout record of the run, taken from the run's pool at first use; null (after 598/2797)
// when there is no room or no execution block.
AnalysisRunLayout* analysis_layout(RSKCON* con);

// The run options record of the running run (null when no run options record is set).
RunOptionsRecord* run_options_record(RSKCON* con);

// Builds the processing structures of the project's analyses in the order of its list; an
// analysis that is not in the environment (598/1305) or whose outputs cannot be set up
// (598/2739) gets none. 0, or the largest code met; a cash-flow analysis whose base cannot be
// resolved ends the step with 1 at once.
[[nodiscard]] int rskruna(RSKCON* con, RSKPRJ* project);

// Enables the output data set kinds and column groups of the analysis kind; 0, or 1 for a
// kind that has no outputs of its own to enable (reported as an internal error).
[[nodiscard]] int find_analysis_output(RSKCON* con, AnalysisProcessing* aps);

// The result-layout phase: each analysis lays out its part of the result cell, the base-case
// output variables get their slots, and the result cell, the per-state pricing arrays and
// (when the run computes its states) the market-state buffer are allocated. 0 or the largest
// code.
[[nodiscard]] int rskrun0(RSKCON* con, RSKPRJ* project);

// Step by step: each usable structure's part of the cell laid out by build (the kind's
// layout routine in a run), the failed ones counted; then one 8-byte slot per base-case
// output variable. Each part and slot starts at the cell size reached, rounded up to 4.
using PartBuilder = int (*)(RSKCON* con, AnalysisProcessing* aps);
[[nodiscard]] int lay_out_parts(RSKCON* con, PartBuilder build);
void lay_out_slots(AnalysisRunLayout* layout);

// Flags the structure's risk factors with class bit c (class 3: only the market variables
// carried in the states) and marks its output variables as needed by pricing.
void flag_risk_factors(RSKCON* con, AnalysisProcessing* aps, int factor_class);

// The market block's risk factors as the outputs see them, each with the factor classes the
// analyses flagged (bit 2 delta-gamma, 3 simulated, 4 delta-normal), and whether the date
// variable is a delta-gamma factor. 0, or 1 when the list cannot be allocated.
[[nodiscard]] int publish_output_factors(RSKCON* con);

// Records the base-case output variables of the environment; 0, or 1 when a record cannot be
// allocated.
[[nodiscard]] int define_outvar0(RSKCON* con);

// The allocations of the layout phase; each 0, or 99 (allocate_buffer: 1) after its message
// with both failure flags set.
[[nodiscard]] int allocate_results_cell(RSKCON* con, RSKPRJ* project);
[[nodiscard]] int allocate_pricing(RSKCON* con, RSKPRJ* project);
[[nodiscard]] int allocate_buffer(RSKCON* con, RSKPRJ* project);

// Marks a structure failed (it stays failed for the rest of the run).
inline void mark_failed(AnalysisProcessing* aps) { aps->failed = 1; }

}  // namespace qor

// The analyses of a project run: one processing structure per analysis of the project, the
// result cell that the phases fill (a head, the instrument-statistics blocks, each analysis'
// part, the base-case output-variable slots), the building of the structures, the
// result-layout phase with its allocations, and the output kinds each analysis kind enables.
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/analysis_kinds.h"
#include "engine/symbol_table.h"
#include "records/execution_block.h"

namespace qor {

struct RSKCON;
struct RSKPRJ;
struct RSKVAR;
struct RunOptionsRecord;

// The head of a result cell. A field that holds the missing value is not accumulated.
struct ResultCellHead {
  std::int32_t instruments;
  std::int32_t missing;
  double value_total;
  double exposure_total;
  double positive_exposure_total;
  double mitigation_deduction;
  double positive_value_total;
  double negative_value_total;
  double minimum_value;
  double maximum_value;
  double value_sum;
  double value_sum_of_squares;
};
constexpr int kCellHeadSize = 88;
constexpr int kStatisticBlockSize = 64;
static_assert(sizeof(ResultCellHead) == kCellHeadSize);

// One output variable evaluated in the base case, with its slot in the result cell.
struct BaseOutputVariable {
  BaseOutputVariable* next;  // in the order of definition
  std::int16_t name_length;
  char name[32];
  RSKVAR* variable;
  std::int32_t element_offset;  // 0, or 8 * (element - 1) for an array element
  std::int32_t slot_offset;     // in the result cell, set when the slots are laid out
  std::int16_t label_length;
  char* label;  // label_text
  char label_text[256];
};
constexpr int kBaseOutputBlock = 16;  // records taken at a time
constexpr int kBaseOutputNames = 19;  // expected names of the table

// What a run keeps of its analyses: the list of processing structures, the result-cell layout,
// the base-case output variables, the widest names the outputs need and the two state
// counters of the state phase.
struct AnalysisRunLayout {
  AnalysisProcessing* head;
  AnalysisProcessing* tail;
  std::int32_t count;
  AnalysisProcessing* records;  // the block of count records
  std::int32_t cell_head_size;
  std::int32_t cell_size;
  std::int32_t statistics;     // instrument statistics of the run
  void* statistic_run;         // their entries (analysis/instrument_statistics.h)
  unsigned char* cell;         // the run's result cell (no cross-classification)
  std::int32_t failed_layouts;  // structures that failed the layout phase
  std::int32_t widest_analysis_name, widest_factor_name, widest_factor_label;
  std::int32_t widest_identifier;  // grown by a sensitivity's row prefix
  unsigned char simulation;        // a simulation kind runs
  unsigned char sens_row_identity;
  std::int32_t sens_rows;  // SENS rows numbered so far (their identifiers)
  // Base-case output variables: the table of their names, the records in order, and the
  // free records of the last block taken.
  RSKTBL outvar_table;
  void* outvar_free;  // the table's free nodes
  BaseOutputVariable* outvars_head;
  BaseOutputVariable* outvars_tail;
  std::int32_t outvar_count;
  BaseOutputVariable* outvar_spare;
  std::int32_t outvar_spare_count;
  std::int32_t outvar_name_max, outvar_label_max;
  // The run state number counter (states numbered so far; the state slot counter is the
  // block's count of completed states) and the reader of the state data set, when open.
  std::int32_t run_states;
  struct StateRowReader* state_reader;
  struct RSKGRP* aggregation;  // the run's aggregation over its cross-classification
  // The simulations' output-variable information records, shared by name across the run
  // (analysis/simulation_kernel.h).
  struct SimOutVarInfo* simulation_outvars;
};

// The layout record of the run, taken from the run's pool at first use; null (after 598/2797)
// when there is no room or no execution block.
AnalysisRunLayout* analysis_layout(RSKCON* con);

// The run options record of the running run (null when no run options record is set).
RunOptionsRecord* run_options_record(RSKCON* con);

// Builds the processing structures of the project's analyses in the order of its list; an
// analysis that is not in the environment (598/1305) or whose outputs cannot be set up
// (598/2739) gets none. 0, or the largest code met; a cash-flow analysis whose base cannot be
// resolved ends the step with 1 at once.
int rskruna(RSKCON* con, RSKPRJ* project);

// Enables the output data set kinds and column groups of the analysis kind; 0, or 1 for a
// kind that has no outputs of its own to enable (reported as an internal error).
int find_analysis_output(RSKCON* con, AnalysisProcessing* aps);

// The result-layout phase: each analysis lays out its part of the result cell, the base-case
// output variables get their slots, and the result cell, the per-state pricing arrays and
// (when the run computes its states) the market-state buffer are allocated. 0 or the largest
// code.
int rskrun0(RSKCON* con, RSKPRJ* project);

// Step by step: each usable structure's part of the cell laid out by build (the kind's
// layout routine in a run), the failed ones counted; then one 8-byte slot per base-case
// output variable. Each part and slot starts at the cell size reached, rounded up to 4.
using PartBuilder = int (*)(RSKCON* con, AnalysisProcessing* aps);
int lay_out_parts(RSKCON* con, PartBuilder build);
void lay_out_slots(AnalysisRunLayout* layout);

// Flags the structure's risk factors with class bit c (class 3: only the market variables
// carried in the states) and marks its output variables as needed by pricing.
void flag_risk_factors(RSKCON* con, AnalysisProcessing* aps, int factor_class);

// The market block's risk factors as the outputs see them, each with the factor classes the
// analyses flagged (bit 2 delta-gamma, 3 simulated, 4 delta-normal), and whether the date
// variable is a delta-gamma factor. 0, or 1 when the list cannot be allocated.
int publish_output_factors(RSKCON* con);

// Records the base-case output variables of the environment; 0, or 1 when a record cannot be
// allocated.
int define_outvar0(RSKCON* con);

// The allocations of the layout phase; each 0, or 99 (allocate_buffer: 1) after its message
// with both failure flags set.
int allocate_results_cell(RSKCON* con, RSKPRJ* project);
int allocate_pricing(RSKCON* con, RSKPRJ* project);
int allocate_buffer(RSKCON* con, RSKPRJ* project);

// Marks a structure failed (it stays failed for the rest of the run).
inline void mark_failed(AnalysisProcessing* aps) { aps->failed = 1; }

}  // namespace qor

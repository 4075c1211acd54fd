// The records of what a run keeps of its analyses: the head of the result cell, the base-case
// output variables and the run's layout record. The analyses and the run build them
// (working/processing_structure.h); the engine and the results read them.
#pragma once
#include <cstdint>

#include "engine/analysis_kinds.h"
#include "engine/symbol_table.h"

namespace qor {

struct RSKVAR;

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
constexpr int kStateNamesEntry = 65;  // a stored state's entry: flag, Name, Name2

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
  // The states this run stored, by run state number, with the factors each moves: entries of
  // kStateNamesEntry bytes (a stored flag, Name and Name2 blank padded), grown as states are
  // stored; null until the first.
  unsigned char* state_names;
  std::int32_t state_names_room;
  struct RSKGRP* aggregation;  // the run's aggregation over its cross-classification
  // The simulations' output-variable information records, shared by name across the run
  // (analysis/simulation_kernel.h).
  struct SimOutVarInfo* simulation_outvars;
};

}  // namespace qor

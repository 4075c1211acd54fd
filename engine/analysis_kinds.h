// Analysis families decided from an analysis definition (its kind, the underlying kind of a
// cash-flow analysis, the sub-kind of an optimisation), the output-variable and category
// counts, and the exposure-type test of a variable.
#pragma once

#include "records/analysis_record.h"
#include "engine/names.h"
#include "engine/rskvar.h"
#include "support/numeric/calendar_intervals.h"

namespace qor {

struct VariableListNode;
struct ActiveActions;

// The fields of the run's analysis processing structure that the engine reads.
struct AnalysisProcessing {
  AnalysisProcessing* next;
  RSKANL* analysis;
  int extra_output;  // nonzero: one more output variable
  // What the recording of lagged values and the state outputs read.
  VariableListNode* factors;   // the analysis's risk factors
  ActiveActions* actions;      // its market-state transformations
  int horizons;                // path length in horizons
  int model_time_points;       // path length in model time points
  unsigned char write_states;  // its market states go to the second state output
  // The per-state change masks of a simulation (one mask of the change-mask length per
  // state): unconditional and repricing; the state-value rows they compare (base row, row
  // step, step count), the replication offset of a Monte Carlo analysis and the divisor of
  // the run part that maps other replications to their reference position.
  unsigned char* uncond_masks;
  unsigned char* rep_masks;
  std::int64_t base_row, row_step, step_count;
  std::int64_t replication_offset, replication_divisor;
  // What the run driver and the phase dispatch keep of every analysis: its 1-based number in
  // the run, the label message of its states and rows (598/n), the project, the failure state
  // (1: every later phase skips it), its part of the result cell, its run factor list (the
  // layout phase points factors at its head), its output-variable table, the post-price work
  // of the roll-up, the range of its market states in the run and in the stored state data
  // set, its state slots and the replication of the first kind-2 row read back.
  std::int32_t number;
  std::int32_t label_message;
  struct RSKPRJ* project;
  std::int32_t failed;
  std::int32_t area_offset;
  std::int32_t area_size;
  VariableList run_factors;
  std::int32_t outvar_count;
  void* outvars;
  void* post_slots;
  void** post_vector;
  std::int32_t post_count;
  std::int32_t post_exposure_count;
  std::int32_t first_state;
  std::int32_t state_count;
  std::int64_t stored_first, stored_end;
  std::int32_t first_slot;
  std::int32_t slot_count;
  std::int32_t first_kind2_replication;
  // What the results utility file hands on besides: the work vector (work_length bytes; null
  // when the kind keeps none), the first conditional replication, the replication and case
  // counts of a simulation, the part's replication range (end exclusive), the missing-value
  // adjustment counts (cases vectors of horizons counts, null until read), the states-read
  // flag of the definition, and the carried output variables' saved records (44 bytes each).
  std::int32_t work_length;
  unsigned char* work;
  std::int32_t first_conditional;
  std::int32_t replications, cases;
  std::int64_t first_replication, end_replication;
  std::int32_t* adjustments;
  unsigned char states_read;
  std::int32_t carried_count;
  unsigned char* carried;
  // The simulation kernel's layout of a simulation kind (null for the other kinds).
  struct SimulationLayout* simulation;
  // The model-based state generator's state (kinds 7 and 15; null otherwise).
  struct ModelSimulation* model;
  // The portfolio optimisation's own record (kind 17; null otherwise).
  struct OptimisationRun* optimisation;
};

struct RSKVAR;
struct RSKCON;

// Predicates (1 or 0) and counts of an analysis: they answer a value, not a status, so they
// are not nodiscard.
int is_montecarlo_based_simulation(const RSKANL* a);
int is_scenario_based_simulation(const RSKANL* a);
int is_simulation(const RSKANL* a);
int is_sensitivity(const RSKANL* a);
int is_scenario(const RSKANL* a);
int is_mtm(const RSKANL* a);
int number_of_outvars(RSKCON* con, const RSKANL* a);
int number_of_categories(const RSKANL* a);
// 1 when the variable's computation type is 3 or its name is one of the exposure names
// exactly (case counts).
int is_exposure_type_variable(RSKCON* con, const RSKVAR* var);

}  // namespace qor

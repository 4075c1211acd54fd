// The output phase of a project run: one "Analysis Summary" row per completed cell and the rows
// of every analysis in every output data set the run enabled, cell by cell in the order of the
// cross-classification's crossings, with the cube writers' marks around each crossing.
#pragma once
#include <cstdint>

#include "results/output_datasets.h"

namespace qor {

struct RSKCON;
struct RSKEXEC;
struct RSKOUT;
struct RSKOUTD;
struct AnalysisProcessing;

// What the phase keeps for the run (hung from the execution block, taken from the run's pool
// at first use): the cells written, the cell being written, the worst code of the cells the
// aggregation visits, the descriptors whose definition failed (by slot) and the analysis the
// rows name while one is current.
struct OutputPhaseFields {
  std::int64_t cells;
  unsigned char* current_cell;
  int visit_code;
  unsigned char definition_failed[kOutputDescriptorSlots];
  OutputAnalysisInfo current;
};

// The output object the run writes its results to: the result role's, else the block's own.
RSKOUT* run_result_output(RSKEXEC* x);

// The phase's fields of the run; null (after 598/2797) without an execution block or room.
OutputPhaseFields* output_phase_fields(RSKCON* con);

// Phase 5; the largest code.
[[nodiscard]] int rskrun5(RSKCON* con);

// The run's analyses as the outputs size their AnalysisName and ResultName columns: each
// analysis's name, number and label, and for a simulation its category and replication counts
// and its longest output-variable name; SIMRFIM, defined before the cells are completed, sizes
// its columns from it too. 1 when there is no room for the table.
[[nodiscard]] int describe_output_analyses(RSKCON* con);

// Defines the analysis output data sets, each when enabled, in the fixed order; a set failure
// flag of the execution block stops the definitions at once. The largest code.
[[nodiscard]] int open_analysis_output(RSKCON* con);

// Writes one completed cell: its summary row and every open analysis output. The largest code.
[[nodiscard]] int output_results(RSKCON* con, unsigned char* cell);

// One output data set, every usable analysis in turn; the largest code.
[[nodiscard]] int output_datafile(RSKCON* con, unsigned char* cell, RSKOUTD* descriptor);

// One analysis in one output data set: the record named and dated for it, the cell summary
// copied, then the kind's output routine for the descriptor's kind. A failure marks the
// analysis failed (598/2739).
[[nodiscard]] int output_analysis(RSKCON* con, RSKOUTD* descriptor, AnalysisProcessing* aps,
                                  unsigned char* cell);

// The output routines of the simulation and optimisation kinds by output kind; 0 for an
// output kind they do not write.
[[nodiscard]] int output_simulation(RSKCON* con, AnalysisProcessing* aps, unsigned char* part,
                                    RSKOUTD* descriptor);
[[nodiscard]] int output_optimization(RSKCON* con, AnalysisProcessing* aps, unsigned char* part,
                                      RSKOUTD* descriptor);

// The cube marks around a crossing: pass 1 before it (the cube writer finds the crossing's
// hierarchy), pass 2 after it (it closes the crossing's table), for every open output that
// has a cube writer. The largest code.
[[nodiscard]] int hcub_mark(RSKCON* con, int pass);
[[nodiscard]] int hcub_mark_call(RSKCON* con, RSKOUTD* descriptor, int pass);
[[nodiscard]] int hcub_mark1(RSKCON* con);
[[nodiscard]] int hcub_mark2(RSKCON* con);

// The date the rows of an analysis carry.
double output_state_date(RSKCON* con, const AnalysisProcessing* aps);

}  // namespace qor

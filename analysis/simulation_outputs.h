// The output rows of a simulation analysis: the risk-factor statistics after state generation
// (SIMRFS), one statistics row per case, horizon and output variable (SIMSTAT, COMBINE), the
// density rows (SIMDENS), the replication rows (SIMVALUE), the importance rows (SIMRFIM), the
// fields of the run summary, and the enumeration of the values of the classification columns.
#pragma once

#include "analysis/simulation_statistics.h"

namespace qor {

struct RSKCON;
struct RSKOUTD;
struct AnalysisProcessing;

// value / |base| x 100; missing when either is missing, base is 0, or the quotient overflows.
double percent(double value, double base);

// Adds the output record as one row of a descriptor's data set (rskput in a run).
using SimulationRowWriter = int (*)(RSKCON* con, RSKOUTD* descriptor);
struct SimulationWriter {
  SimulationRowWriter write;
};

// Risk-factor statistics after generation; 0 or 1.
[[nodiscard]] int rsasimf(RSKCON* con, AnalysisProcessing* aps);
// The six SIMRFS rows of one case and horizon; 0.
int output_rf_statistics(RSKCON* con, AnalysisProcessing* aps, RfChangeRecord* records,
                         RSKOUTD* descriptor);
// Statistics rows into SIMSTAT or COMBINE.
[[nodiscard]] int rsasim5(RSKCON* con, AnalysisProcessing* aps, unsigned char* area,
                          RSKOUTD* descriptor);
// One statistics row (a SimulationAction: a the writer, b the descriptor); 0 or 1.
[[nodiscard]] int output_stats(RSKCON* con, AnalysisProcessing* aps, double* block, void* a,
                               void* b);
// Density rows into SIMDENS.
[[nodiscard]] int rsasim6(RSKCON* con, AnalysisProcessing* aps, unsigned char* area,
                          RSKOUTD* descriptor);
[[nodiscard]] int output_density(RSKCON* con, AnalysisProcessing* aps, double* block, void* a,
                                 void* b);
// The summary fields of case 0 and the first horizon; 0.
int rsasim7(RSKCON* con, AnalysisProcessing* aps, unsigned char* area, RSKOUTD* descriptor);
// Replication rows into SIMVALUE; the code of the last output_reps.
[[nodiscard]] int rsasim9(RSKCON* con, AnalysisProcessing* aps, unsigned char* area,
                          RSKOUTD* descriptor);
// The SIMVALUE rows of one output variable; 0 (a row the writer loses fails the output at its
// close).
int output_reps(RSKCON* con, AnalysisProcessing* aps, unsigned char* area, RSKOUTD* descriptor);
// One SIMRFIM row per risk factor in rank order; 0.
int output_rf_sens(RSKCON* con, AnalysisProcessing* aps, RfImportanceRecord** sorted,
                   const RfChangeRecord* changes, RSKOUTD* descriptor);
// Calls action once for every row that output kind writes from the stored results (COMBINE
// and SIMSTAT: the statistics rows; SIMDENS: the density rows; SIMRFIM: one per risk factor),
// so that each classification column's levels are exactly its rows' values; 0 or 1.
using SimulationLevelAction = int (*)(RSKCON* con, RSKOUTD* descriptor);
[[nodiscard]] int rsasiml(RSKCON* con, AnalysisProcessing* aps, unsigned char* area,
                          SimulationLevelAction action, RSKOUTD* descriptor);

// Fills the run's table of output-variable statistics (read by OUTV_ELEM) from the statistics
// of a case and horizon of an area: one entry per output variable, with the value of
// replication `replication` as the post-variable methods see it (missing for a replication
// below 0); 0, or 1 without room.
[[nodiscard]] int simulation_outv_statistics(RSKCON* con, AnalysisProcessing* aps,
                                             unsigned char* area, int sim_case, int horizon,
                                             int replication = -1);

}  // namespace qor

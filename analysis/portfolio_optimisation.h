// Portfolio optimisation (analysis kind 17): the book is simulated as its underlying
// simulation would simulate it; then the cells of the first crossing become the decision
// variables and, for every case, horizon and frontier point, the weights that optimise the
// objective measure under the constraint measure are found, rolled up the cross-classification
// and written as the OPTSUM and OPTVALUE rows.
#pragma once
#include <cstdint>

#include "analysis/optimisation_datasets.h"
#include "analysis/simulation_kernel.h"

namespace qor {

struct RSKCON;
struct RSKOUTD;

// A bounds (kind 2) or linear-constraints (kind 1) data set the definition names, or one of
// the linear-programming data sets: its path as the user gave it, the library and member it
// names, and whether it was found.
struct ConstraintDataset {
  std::int32_t open;
  std::int32_t open_error;
  std::int32_t kind;  // 1 linear constraints, 2 bounds
  char path[80];
  std::int32_t path_length;
  char libref[9];  // NUL-terminated, blank for WORK
  char member[33];
  std::int32_t member_length;
};

// Splits "LIB.MEMBER" (or "MEMBER", in WORK) into the reference; false when the path names no
// member.
bool constraint_dataset_path(ConstraintDataset* d, const char* path, int length, int kind);

// One optimisation cell: its node in the hash chain and the cell list, its current weight,
// its key (that of the aggregation cell) and its index.
struct OptimisationCell {
  OptimisationCell* chain;
  OptimisationCell* next;
  double weight;
  const unsigned char* key;
  std::int32_t index;
};

struct OptimisationCellInfo {
  std::int32_t key_length;
  std::int32_t hash_size;
  double total;  // the sum of the current values of the cells
  OptimisationCell* list;
  OptimisationCell** index;  // n nodes by cell index
  OptimisationCell** hash;   // hash_size chain heads
};

// The usable states, expected returns and state returns of one case and horizon.
struct OptimisationStatus {
  std::int32_t good;
  unsigned char failed;
  unsigned char* flags;  // one per state: 1 not usable
  double* expected;      // n
  double* returns;       // states x n, cell index fastest
};

// The current and optimal measures of one case and horizon, per frontier point.
struct OptimisationResult {
  unsigned char* success;
  double cur_objective;
  double* opt_objective;
  double cur_constraint;
  double* opt_constraint;
  double* values;  // the frontier points' constraint values
};

// What the kind keeps of a run besides the simulation layout.
struct OptimisationRun {
  std::int32_t n;
  std::int32_t failed_count;
  OptimisationCellInfo* info;
  OptimisationStatus* status;    // cases x horizons, horizon fastest
  OptimisationResult* results;   // the same
  std::int32_t block_size;       // one case's optimisation block
  std::int32_t area_offset;      // of the optimisation area in the analysis' part of a cell
  std::int32_t* part_offsets;    // per horizon, in a block
  std::int32_t* part_sizes;
  ConstraintDataset lincon, bounds;
  unsigned char has_lincon, has_bounds;
  unsigned char debug;
  std::int32_t problem_kind;  // 1 to 6
  std::int32_t percentile_definition;
  double alpha;
  std::int32_t cases, horizons, states;
  std::int32_t* points;    // frontier points per horizon
  double** values;         // per horizon, its constraint values
  unsigned char** cells;   // n result cells by cell index
  double* work;            // one double per state
  SimOutVar* variable;     // the output variable the returns come from
  std::int32_t variable_kind;
  unsigned char optsum_written;
};

// The kind's record of a structure (null before phase 0).
OptimisationRun* optimisation_run(const AnalysisProcessing* aps);

// The status and result records of a case and horizon.
OptimisationStatus* optimisation_status(OptimisationRun* o, int sim_case, int horizon);
OptimisationResult* optimisation_result(OptimisationRun* o, int sim_case, int horizon);
// The optimisation part of a case and horizon in a result cell (whole cell): optimal weights,
// buy and sell amounts, p doubles each.
double* optimisation_part(const AnalysisProcessing* aps, unsigned char* cell, int sim_case,
                          int horizon);
// The same in the analysis' own part of a cell.
double* optimisation_part_of_area(const AnalysisProcessing* aps, unsigned char* area, int sim_case,
                                  int horizon);

// The pair data of a case and horizon as the statistics read them.
OptimisationPair optimisation_pair(const OptimisationRun* o, const OptimisationStatus* st);

// Stores the optimal weights x[0 .. n) of frontier point j (missing: all missing) and the buy
// and sell amounts they imply in every optimisation cell's block.
void store_frontier_point(AnalysisProcessing* aps, int sim_case, int horizon, int j,
                          const double* x);

// ---- The phases ---------------------------------------------------------------------------

[[nodiscard]] int rsaport0(RSKCON* con, AnalysisProcessing* aps, RSKANL* anl);
[[nodiscard]] int rsaport1(RSKCON* con, AnalysisProcessing* aps);
[[nodiscard]] int rsaport2(RSKCON* con, AnalysisProcessing* aps, unsigned char* cell, int first,
                           int last);
[[nodiscard]] int optstra(RSKCON* con, void* argument, int n, int key_length);
[[nodiscard]] int optsceng(RSKCON* con, void* argument, unsigned char* cell, int k,
                           const unsigned char* key);
[[nodiscard]] int rsaport4(RSKCON* con, AnalysisProcessing* aps);
// The roll-up of the optimisation parts of a cell, case by case and horizon by horizon (a
// failed one is left out). Always 0.
int roll_up_optres(RSKCON* con, unsigned char* destination, unsigned char* source, int mode,
                   int seen);
[[nodiscard]] int rsaport5(RSKCON* con, AnalysisProcessing* aps, unsigned char* area,
                           RSKOUTD* output);
[[nodiscard]] int rsaport6(RSKCON* con, AnalysisProcessing* aps, unsigned char* area,
                           RSKOUTD* output);

// The finish step of one optimisation: the cells of the first crossing visited with optstra
// and optsceng, then rsaport4. 0 or the failing code.
[[nodiscard]] int optimise_analysis(RSKCON* con, AnalysisProcessing* aps);

// ---- The solvers --------------------------------------------------------------------------

[[nodiscard]] int optlp(RSKCON* con, AnalysisProcessing* aps, const LinearConstraints* constraints,
                        double* lower, double* upper);
[[nodiscard]] int optznlo(RSKCON* con, AnalysisProcessing* aps,
                          const LinearConstraints* constraints, const double* lower,
                          const double* upper);

// ---- The data sets ------------------------------------------------------------------------

// Checks that a constraint data set can be opened for reading; 0, or 99 after the host error.
[[nodiscard]] int condso(RSKCON* con, ConstraintDataset* d);
// Reads a bounds data set into lower and upper (n doubles each, missing where not given) or a
// linear-constraints data set into constraints; 0 or 1.
[[nodiscard]] int readbounds(RSKCON* con, AnalysisProcessing* aps, ConstraintDataset* d,
                             double* lower, double* upper);
[[nodiscard]] int readlincon(RSKCON* con, AnalysisProcessing* aps, ConstraintDataset* d,
                             LinearConstraints* constraints);
// The optimisation cell of the key of the class values read (−1: none).
int getindex(const OptimisationCellInfo* info, const unsigned char* key);

// Writes WORK.LPIN from the rows; 0 or 1.
[[nodiscard]] int lpdataprep(RSKCON* con, const std::vector<SparseRow>& rows);
// Runs the linear-programming step on WORK.LPIN; the submission code.
[[nodiscard]] int lprun(RSKCON* con);
// Reads the status, WORK.LPPOUT into solution (n + 1 doubles: VAR, then the weights) and
// WORK.LPDOUT's objective (observation 1) and frontier row (observation 3); 0 or 1.
[[nodiscard]] int lppost(RSKCON* con, int n, double* solution, double* objective,
                         double* constraint, std::string* status);
// Deletes WORK.LPIN, LPPOUT and LPDOUT.
void lpdatadel(RSKCON* con);

}  // namespace qor

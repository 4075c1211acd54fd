// The roll-up and completion phases of a project run: phase 3 normalises value-weighted
// results, runs the post-price methods on each cell and rolls cells into one another; phase 4
// completes each cell's statistics, runs the post-var methods and lets every analysis finish.
// Also the summary of a completed cell that the output rows carry.
#pragma once
#include <cstdint>

namespace qor {

struct RSKCON;
struct RSKEXEC;
struct OutputRecord;
struct AnalysisProcessing;
struct ThreadControlBlock;
struct BaseOutputVariable;
struct ResultCellHead;
struct RSKPRJ;

// The summary of a completed cell, as the output record carries it: the counts as doubles,
// the value and exposure totals, mean, standard deviation and extremes of the base values.
struct CellSummary {
  double instruments;                                 // NInst
  double missing;                                     // NMissing
  double non_missing;                                 // InstN: instruments - missing
  double value_total;                                 // MtM
  double exposure_total;                              // Exposure
  double positive_exposure_total;                     // ExpNoNet
  double mitigation_deduction;                        // Collateral
  double positive_value_total;                        // PositiveMtM
  double negative_value_total;                        // NegativeMtM
  double mean, standard_deviation, minimum, maximum;  // InstMean, InstStd, InstMin, InstMax
};

// The summary of a cell (its head, completed or not).
CellSummary cell_summary(const unsigned char* cell);
// Copies a summary into the fields of an output record.
void copy_cell_summary(const CellSummary& summary, OutputRecord* record);

// One slot of a post-method binding table: a program variable by name, the value bound to it
// and the addresses it reaches in compiled program copy 0 (null when the program has none):
// the variable itself and its "value" and "MtM" members.
struct PostBinding {
  const char* name;
  std::int32_t name_length;
  double value;
  double* plain;
  double* value_member;
  double* mtm_member;
};

// The bindings of one kind of post method (post-price or post-var) for the head of a cell:
// the slots of the bound inputs (the two leading "_VALUE_" and "EXPOSURE", then one per
// base-case output variable the methods do not compute), the output variables they compute
// with their program addresses, and the methods' worker block when they need their own.
struct PostMethodTable {
  PostBinding* slots;
  std::int32_t slot_count;
  std::int32_t slot_room;
  BaseOutputVariable** outputs;  // the computed variables, null-terminated
  double** output_addresses;     // their addresses in the program (null when absent)
  std::int32_t output_count;
  ThreadControlBlock* worker;
};

// What phases 3 and 4 keep for the run (hung from the execution block, taken from the run's
// pool at first use): the binding tables of the post methods, the analysis whose post-price
// variables are bound, the run's normalisation switch, the cumulative cash-flow vectors of
// the post-var methods and the summary of the cell completed last.
struct CellPhaseState {
  std::int32_t post_price;  // the run has post-price methods
  std::int32_t post_var;    // the run has post-var methods
  // 1: the post-price methods see weighted output variables divided by their weight.
  std::int32_t normalise;
  PostMethodTable price;
  PostMethodTable var;
  AnalysisProcessing* bound_analysis;
  double** cumulative_cash_flows;  // per analysis in run order; null for none
  std::int32_t cumulative_count;
  CellSummary summary;
};

// The run's record; null (after 598/2797) when there is no room or no execution block.
CellPhaseState* cell_phase_state(RSKCON* con);
// The project of the running run (the driver's, else that of the first analysis).
RSKPRJ* cell_phase_project(RSKCON* con);
// Marks an analysis failed by a step of these phases and reports it (598/2739).
void fail_analysis(AnalysisProcessing* aps);

// Phase 3; 0 or the largest code.
[[nodiscard]] int rskrun3(RSKCON* con);
// Phase 4; 0 or the largest code.
[[nodiscard]] int rskrun4(RSKCON* con);

// Rolls one cell into another (mode 0: a cell of instruments; 1 and 2: the aggregation's
// special passes for value- and exposure-weighted variables); the largest code.
[[nodiscard]] int roll_up_analysis(RSKCON* con, unsigned char* to, unsigned char* from, int mode,
                     int initialised);
void roll_up_head(RSKCON* con, unsigned char* to, const unsigned char* from, int mode,
                  int initialised);
// Normalises the value-weighted results of one cell (flag set: exposure-weighted only); the
// largest code.
[[nodiscard]] int process_vw(RSKCON* con, unsigned char* cell, int flag);
void process_vw_head(RSKCON* con, unsigned char* cell, int flag);
// Runs the post-price methods on one cell; the largest code.
[[nodiscard]] int postprice_run(RSKCON* con, unsigned char* cell);
[[nodiscard]] int postprice_head(RSKCON* con, unsigned char* cell);
// Sets up the post-price tables of the run and its analyses; 0, or 1 after 598/2797.
[[nodiscard]] int prepare_postprc(RSKCON* con);
// Binds the program variables of an analysis' post-price work; 0, or 1.
[[nodiscard]] int init_postprice(RSKCON* con, AnalysisProcessing* aps);
// Switches the post-price actions on (1) or off (0) in program copy 0.
void mark_postprc(RSKCON* con, int on);
// Binds the named program variable and its ".MtM" and ".value" members into a slot.
void lookup_syms_pp(RSKCON* con, const char* name, int length, PostBinding* slot);

// Completes one cell; the largest code.
[[nodiscard]] int complete_analysis(RSKCON* con, unsigned char* cell);
// Phase 4 after the outputs are defined; the last code.
[[nodiscard]] int finish_analysis(RSKCON* con);
// Runs the post-var methods on one completed cell; 0, or the failing run's code.
[[nodiscard]] int postvar_head(RSKCON* con, unsigned char* cell);
// Binds a cell into the program variables of a head table, runs the post methods of a kind
// ('R' post-price, 'V' post-var) and stores the variables they compute back into the cell;
// 0, or the failing run's code after 670/3624.
[[nodiscard]] int run_post_head(RSKCON* con, unsigned char* cell, PostMethodTable& table, char kind);
// Takes the tables of one kind of post method from the run's pool: the input slots (with room
// for the leading and trailing bound variables) and the computed variables with their
// addresses; 0, or 1 after 598/2797 with the labels.
[[nodiscard]] int allocate_post_table(RSKCON* con, PostMethodTable& table, int inputs, int outputs,
                        const char* label, const char* vector_label);
// Switches the post-var actions on (1) or off (0) in program copy 0.
void mark_postvar(RSKCON* con, int on);

// The mean and standard deviation of n values from their sum and sum of squares: on return
// *sum holds the mean and *squares the standard deviation (VARDEF 2 divides by n - 1). 0, or
// 1 when either is missing.
[[nodiscard]] int rsastd(RSKCON* con, double n, double* sum, double* squares);

}  // namespace qor

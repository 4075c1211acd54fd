// The simulation kernel shared by the Monte Carlo and scenario-based simulation kinds: the
// layout of an analysis' simulation data in a result cell (case -> horizon -> variable block),
// the state sink the kinds' generators call once per state, phase 2 (one instrument's values
// into the replication slots), the roll-up and ratio passes, completion, the output-variable
// table and the value date of a horizon.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/analysis_kinds.h"
#include "support/numeric/calendar_intervals.h"
#include "support/numeric/horizon_dates.h"

namespace qor {

struct RSKCON;
struct RSKVAR;

constexpr int kMaxReplications = 100000000;
constexpr double kTinyDivisor = 1.110223024625157e-16;  // 2^-53

// Flags of an output-variable information record.
constexpr unsigned char kOutVarPl = 0x80;
constexpr unsigned char kOutVarExposure = 0x40;
constexpr unsigned char kOutVarLabelFromVariable = 0x20;
constexpr unsigned char kOutVarPerInstrument = 0x10;

// The statistics record at the start of every variable block (filled in completion).
struct SimulationStatistics {
  std::int32_t replications;
  std::int32_t valid;
  double mean, std, skewness, kurtosis;
  double min, max, median;
  double var, es;
  double lower, upper;
  double unassigned;
  double tail_index, extreme_quantile, extreme_shortfall;
  double percentiles[21];
};

// The output-variable information record, shared run-wide by name.
struct SimOutVarInfo {
  SimOutVarInfo* next;
  std::int16_t name_length;
  char name[32];
  RSKVAR* variable;
  std::int32_t value_offset;
  std::int16_t label_length;
  char* label;
  char label_text[256];
  unsigned char flags;
  // The value at risk of the variable in the summary row of the cell being written (missing
  // until an analysis computes it); the SUMMARY column "aR_<name>" reads it.
  double at_risk;
};

// One output variable of a simulation, in table order, with what the phases read of it.
struct SimOutVar {
  std::int16_t name_length;
  char name[32];
  SimOutVarInfo* info;
  std::int32_t value_offset;  // element displacement in doubles (element - 1)
  std::int32_t block_offset;  // in the horizon record
  std::int32_t block_size;
  // Resolved for the phases: the double of a pricing record that holds the value (-1: none),
  // the weighting code (0, 1 position value, 2 exposure), the type code, Return, and the
  // post-method kind of a post-variable output.
  std::int32_t record_index;
  std::int32_t weighting;
  std::int32_t type_code;
  unsigned char is_return;
  std::int32_t post_kind;
};

// One generator call (case), with the per-horizon counts the generator may attach.
struct CasePass {
  CasePass* next;
  std::int32_t* horizon_counts;
};

struct SimulationLayout;
// Completes a state the sink has identified: the market state stored, the change masks set.
// 0 or a code; the kernel's own is the run's (rskmktu and the masks), tests give their own.
using StateCompleter = int (*)(RSKCON* con, AnalysisProcessing* aps, std::int64_t state,
                               int replication, int horizon, bool reference);
// Resolves the actions of a case with the analysis' own action area in force; 0 or a code.
using CaseResolver = int (*)(RSKCON* con, AnalysisProcessing* aps);
// A risk factor's value in the stored state of a case, replication and horizon (missing when
// the state or the factor's place in it is unknown).
using FactorStateReader = double (*)(RSKCON* con, AnalysisProcessing* aps, int factor,
                                     int sim_case, int replication, int horizon);

// The kernel's part of an analysis processing structure.
struct SimulationLayout {
  std::int32_t pl, exposure, ret;
  std::int32_t has_categories;
  std::int32_t outvar_count;
  std::int32_t conditional, marginal;  // accepted categories
  char* case_names;                    // 32 characters per case
  std::int32_t produced;               // replications produced
  std::int32_t valid_blocks;           // blocks of the cell being completed with a valid value
  std::int32_t reported_no_value;      // 598/2688 was written for the analysis
  double stress;
  CasePass* passes;
  CasePass* passes_tail;
  ZINTERVAL interval;
  std::int32_t statistics_offset, statistics_size;
  std::int32_t density_points;
  std::int32_t density_offset, density_size;  // size 0: density output off
  std::int32_t replications;
  std::int32_t values_offset, values_size;
  std::int32_t sensitivity_count, sensitivity_offset, sensitivity_size;
  std::int32_t block_size;
  std::int32_t pl_offset, pl_size;              // -1: no P/L block
  std::int32_t exposure_offset, exposure_size;  // -1: no Exposure block
  std::int32_t horizon_count;
  std::int32_t* horizons;
  std::int32_t horizon_offset;
  std::int32_t horizon_record;
  std::int32_t exposure_vector_offset;  // -1: none
  std::int32_t cases;
  std::int32_t data_offset;
  std::int32_t case_block;
  double* sort_work;
  double* density_work;
  std::int32_t factor_count;
  RSKVAR** factors;     // the analysis' risk factors in run order
  double* weights;      // their simulation weights, then the weight of _date_
  double* base_values;  // their base values
  SimOutVar* outvars;
  std::int32_t outvar_room;
  SimOutVar* current;
  unsigned char* case_masks[2];
  std::int32_t first_quantile_warnings;
  double* cumulative_cash;
  std::int64_t first_replication, end_replication, first_state, end_state;
  std::int32_t states_per_horizon;
  // Replications dealt out to the analysis parts in turn (the data-driven kinds): a part holds
  // the states of every stride-th replication from first_replication on; 0 or 1: a part holds
  // a range of replications.
  std::int32_t replication_stride;
  // What the sink keeps: the case, replication and horizon of the state in progress (while
  // results are walked: of the block in hand, with the count the generator attached for its
  // horizon), the reference state of the part, and whether states are replayed from stored
  // ones.
  std::int32_t current_case, current_replication, current_horizon;
  std::int32_t current_count;
  std::int64_t reference_state;
  unsigned char replay;
  // The bucket dates of a cash-flow simulation with buckets (bucket_count of them).
  std::int32_t bucket_count;
  double* bucket_dates;
  StateCompleter complete;
  CaseResolver resolve;
  // The statistics' state: the bootstrap control (null when off), the risk-factor change
  // records (cases x horizons x factors), the importance records (horizons x output variables
  // x factors) with their sort vector, the pointer work vector of the cut points, the reader
  // of a factor's value in a stored state, the cells completed so far and the completion pass.
  struct SimBootstrap* bootstrap;
  struct SimBootstrap* bootstrap_room;  // the control's storage, kept between cells
  struct RfChangeRecord* rf_changes;
  struct RfImportanceRecord* rf_importance;
  struct RfImportanceRecord** rf_sort;
  double** rf_pointers;
  double* rf_values;
  FactorStateReader read_factor;
  std::int32_t cells_completed;
  std::int32_t pass;
  unsigned char* current_area;  // the area whose rows are being written
  struct OutputStatisticsTable* outv_table;  // what OUTV_ELEM reads of this analysis
  // Writes one row of an output (null: rskput); tests collect the rows instead.
  int (*row_writer)(RSKCON* con, struct RSKOUTD* descriptor);
  // The post-method bindings of the analysis (analysis/post_methods.h), made once, and the
  // runner of the compiled post methods (null: program copy 0; tests give their own).
  struct PostBindings* post_bindings;
  int (*post_runner)(RSKCON* con, char kind);
};

// ---- Layout and arithmetic (no run needed) ------------------------------------------------

// Lays out the variable blocks, horizon record and case block from the replication count, the
// output variables (their P/L and Exposure flags), the density and importance switches and
// the exposure vector switch; data_offset is where the simulation data begin.
void simulation_block_layout(SimulationLayout* s, bool density, bool importance,
                             bool exposure_vector, std::int32_t data_offset);
// The size of an analysis' simulation data: cases x case block.
std::int64_t simulation_data_size(const SimulationLayout* s);

// Case, replication and horizon of an analysis' local state.
struct SimStatePosition {
  std::int32_t sim_case, replication, horizon;
};
SimStatePosition simulation_state_position(const SimulationLayout* s, std::int64_t state);

// The variable block of a case, horizon and output variable in an analysis' part of a cell.
double* simulation_block(const SimulationLayout* s, unsigned char* area, int sim_case, int horizon,
                         const SimOutVar* v);
// The replication values of a block.
double* simulation_values(const SimulationLayout* s, double* block);
// The exposure vector of a case and horizon (null when the layout has none).
double* simulation_exposure_vector(const SimulationLayout* s, unsigned char* area, int sim_case,
                                   int horizon);
// Sets every replication value and exposure vector entry of an area to 0 and every statistics
// record to missing (an area is cleared before its first instrument).
void simulation_clear_area(const SimulationLayout* s, unsigned char* area);

// What phase 2 reads of the priced states: the pricing record of local state 0 and the
// doubles per record, the Exposure and cash indexes in a record (-1: none), the instrument's
// base record (for the base values of unweighted variables; null: none) and base value.
struct SimPricedStates {
  const double* records;
  std::int64_t record_doubles;
  std::int32_t exposure_index;
  std::int32_t cash_index;
  const double* base_record;
  double base_value;
};
// Adds the values of local states first to last into the area: one pass over the states and
// the variable blocks.
void simulation_accumulate(const SimulationLayout* s, unsigned char* area,
                           const SimPricedStates& in, int first, int last);
// The same for the instruments ins[0 .. count) over the same local states, in turn: the bits
// of adding each in that order, several of them read side by side.
void simulation_accumulate_many(const SimulationLayout* s, unsigned char* area,
                                const SimPricedStates* const* ins, int count, int first, int last);

// The simulation sums of the instruments of a pricing block, held while their later steps run
// and then added area by area and state range by state range, each on a worker of its own.
// Every sum still takes its instruments in the order they came, so the bits are those of adding
// each instrument's states at once. Nothing reads the areas while sums wait.
struct SimulationDeferral {
  using Task = void (*)(void* argument, int task, int thread);
  using Runner = void (*)(int tasks, int threads, Task task, void* argument);
  Runner runner = nullptr;  // runs tasks over threads; null: the calling task adds every range
  int threads = 1;

  // The current instrument's processed records (states of them, valid until the drain), or
  // null: only an instrument whose records are offered has sums that wait.
  void offer(const double* records, std::int64_t states);
  // Holds the sum of local states first..last of an analysis (its states from first_slot on in
  // the records); false when it cannot wait, and the caller adds it after a drain.
  bool hold(const SimulationLayout* s, unsigned char* area, std::int64_t first_slot,
            const SimPricedStates& in, int first, int last);
  // Adds every held sum; none is held after.
  void drain();
  // The same in steps, for a caller that runs the tasks among other work: the count of tasks
  // (0: nothing held), each then run once as add_task(this, task, thread) on any thread, and
  // drained() once they all ran. Nothing may be held between the steps.
  int drain_tasks();
  static void add_task(void* argument, int task, int thread) { add_range(argument, task, thread); }
  void drained();

 private:
  struct Held {
    const SimulationLayout* s;
    unsigned char* area;
    SimPricedStates in;
    std::size_t base;  // its copy of the instrument's base record in bases_
    int group;         // its area's place in areas_
    int first, last;
  };
  static void add_range(void* argument, int range, int thread);
  std::vector<Held> held_;
  std::vector<double> bases_;
  std::vector<unsigned char*> areas_;  // the areas of the held sums, in the order they came
  const double* records_ = nullptr;
  std::int64_t states_ = 0;
  std::int64_t end_ = 0;  // one past the last local state of any held sum
  std::int64_t range_ = 0;   // the local states of one range of the drain
  std::int64_t ranges_ = 1;  // the ranges of each area
};

// The roll-up of one area into another (modes 0, 1, 2) with the run's base value b, whether
// the run nets exposures and its weighting bits.
void simulation_roll_up(const SimulationLayout* s, unsigned char* to, unsigned char* from, int mode,
                        int initialised, double b, bool net, std::uint32_t bits);
// The ratio pass of one area with its base value; 0, or 1 when the P/L block is missing and
// fx_only is not set.
[[nodiscard]] int simulation_ratios(const SimulationLayout* s, unsigned char* area, double base,
                                    int fx_only);

// The bucket dates of a cash-flow simulation at a value date: the run's fixed dates as they
// are, or the value date and then each bucket's own interval and count after it; count dates.
struct CashFlowRun;
void simulation_bucket_dates(const CashFlowRun* run, double value_date, double* out);

// ---- Run routines -------------------------------------------------------------------------

// The kernel's part of a structure (null before phase 0).
SimulationLayout* simulation_layout(const AnalysisProcessing* aps);
// Points every output-variable entry of the run's simulation layouts at its variable's slot of
// the pricing results vector, once that vector is laid out (the cash-flow measures get theirs
// after the analyses' layouts); an entry whose variable has no slot reads nothing.
void place_outvar_slots(RSKCON* con);
// Publishes the run's output variables to the output columns: the base-case output variables
// (their SUMMARY columns), then the simulations' output variables that are not among them, each
// flagged state-dependent when a simulation computes it per state, with its at-risk value.
// 0, or 1 when memory ran out.
[[nodiscard]] int publish_simulation_entries(RSKCON* con);
// Sets every published entry's at-risk value missing (before a summary row is gathered).
void clear_simulation_at_risk(RSKCON* con);

// A state generator and the sink it calls.
using SimulationSink = int (*)(RSKCON* con, AnalysisProcessing* aps, int sim_case, int replication,
                               int horizon);
using SimulationGenerator = int (*)(RSKCON* con, AnalysisProcessing* aps, SimulationSink sink,
                                    int sim_case);

[[nodiscard]] int rsasim0(RSKCON* con, AnalysisProcessing* aps, RSKANL* anl, int nreps);
[[nodiscard]] int rsasim1(RSKCON* con, AnalysisProcessing* aps, SimulationGenerator generator);
[[nodiscard]] int rsasimx(RSKCON* con, AnalysisProcessing* aps, int sim_case, int replication,
                          int horizon);
[[nodiscard]] int rsasim2(RSKCON* con, AnalysisProcessing* aps, unsigned char* cell, int first,
                          int last);
[[nodiscard]] int rsasim3(RSKCON* con, AnalysisProcessing* aps, unsigned char* to,
                          unsigned char* from, int mode, int initialised);
[[nodiscard]] int sim_process_vw(RSKCON* con, AnalysisProcessing* aps, unsigned char* cell,
                                 int fx_only);
[[nodiscard]] int rsasim4(RSKCON* con, AnalysisProcessing* aps, unsigned char* cell);

// Calls action on every case, horizon and output variable of an area after setting the
// identification of each; the largest code.
using SimulationAction = int (*)(RSKCON* con, AnalysisProcessing* aps, double* block, void* a,
                                 void* b);
[[nodiscard]] int process_simulations(RSKCON* con, SimulationAction action, AnalysisProcessing* aps,
                                      unsigned char* cell, void* a, void* b);
// The run-wide identification of the current case: SimulationMode and SimulationCategory.
void set_output_ids(RSKCON* con, AnalysisProcessing* aps, int sim_case);
// The mode text of a case: "Unconditional", "Conditional", "Marginal" or "**Error**".
const char* simulation_mode_text(const SimulationLayout* s, int sim_case);

// Builds the output-variable table; 0 or 1.
[[nodiscard]] int rsaoutv(RSKCON* con, AnalysisProcessing* aps, RSKANL* anl, int pl, int exp,
                          int ret);
// What getOutVarInfo answers: the record found, made (both done), or none for want of memory.
enum OutVarInfoResult : int { kOutVarInfoFound = 0, kOutVarInfoMade = 1, kOutVarInfoNoMemory = 2 };
// Finds or creates the information record of an entry; an OutVarInfoResult.
[[nodiscard]] int getOutVarInfo(RSKCON* con, SimOutVar* entry, RSKVAR* variable, int offset,
                                int label_message);

// Sets the run's current value date for a horizon of n intervals.
void rskincValDate(RSKCON* con, AnalysisProcessing* aps, int n);
// The value date of horizon n (rskincValDate), also the _date_ of the output rows written for
// that horizon until the output phase restores the run's own valuation date.
void output_horizon_date(RSKCON* con, AnalysisProcessing* aps, int n);
// The bucket dates of the current analysis (a cash-flow simulation with buckets) at the run's
// value date.
void get_buck_date(RSKCON* con);
// The bucket date of an output row: rows of the elements of CFBucket and CumBucket take the
// bucket dates in turn within a horizon (*active 1, *index the next date, starting again after
// the last); rows of other variables leave the column alone (*active 0).
struct OutputRecord;
void output_buck_date(RSKCON* con, RSKVAR* variable, OutputRecord* row, int* active, int* index);

// Whether factor f is the category member m or, for an array member, one of its elements.
bool category_member_covers(const RSKVAR* m, const RSKVAR* f);

// The weight of risk factor i of the current case (the last index is _date_).
double simulation_weight(const AnalysisProcessing* aps, int i);

}  // namespace qor

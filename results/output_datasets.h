// Output data sets of a run: the numbered output kinds with their names, labels and forms, the
// descriptor of one open output data set, the output observation record every output binds its
// columns to, and the routines that define an output (rskputd, define_variables) and write
// its observations (rskput).
#pragma once
#include <cstdint>

#include "engine/names.h"
#include "engine/output_routines.h"
#include "records/output_dataset.h"

namespace qor {

struct RSKCON;
struct RSKGRP;
struct RSKVAR;
struct XODS;
struct XVPUT;

// Output data set kinds.
enum OutputKind : std::int32_t {
  kOutInstvals = 1, kOutMktrates = 2, kOutCombine = 3, kOutSummary = 4, kOutSens = 5,
  kOutSens2 = 6, kOutPlcurve = 7, kOutPlsurf = 8, kOutScen = 9, kOutDvar = 10,
  kOutInstcfs = 11, kOutPartialdur = 12, kOutSimstat = 21, kOutSimdens = 22, kOutSimrfim = 23,
  kOutSimrfs = 24, kOutSimstate = 25, kOutSimvalue = 26, kOutSimreps = 27, kOutOptsum = 31,
  kOutOptvalue = 32, kOutOptreslt = 33, kOutErrors = 90, kOutMktstate = 91, kOutAllprice = 92,
  kOutShocks = 93, kOutModcov = 94, kOutAllcashflow = 95, kOutCashflow = 96, kOutAlgaps = 97,
  kOutFixed = 98, kOutCholesky = 99, kOutStatesA = 101, kOutStatesV = 102, kOutStates = 103,
  kOutAllpriceA = 111, kOutAllpriceS = 112, kOutAllpriceP = 114, kOutAllpriceV = 115,
  kOutValues = 116,
};

// Output modes of a descriptor.
enum OutputMode : std::int32_t {
  kOutModeNone = 0, kOutModeDataset = 1, kOutModeView = 2, kOutModeNoColumns = 3,
};

// One row of the kind table: the name, the name of a split run with how many part numbers it
// carries (0: none, 2: the analysis pair, 4: both pairs), the label message (598/n), the form
// and whether option HCUBS gives it a cube table.
struct OutputKindInfo {
  std::int32_t code;
  const char* name;
  const char* split_name;
  std::int32_t split_numbers;
  std::int32_t label;
  std::int32_t mode;  // kOutModeDataset, kOutModeView or kOutModeNoColumns
  bool cube;
};

// The row of a kind; null for a code that names no kind.
const OutputKindInfo* output_kind_info(int kind);
// 1 for the kinds whose rows carry result names.
int writes_result_name(int kind);

// The analysis and portfolio parts of a split run (a, A, p, P).
struct OutputRunParts {
  std::int32_t analysis_part, analysis_parts, portfolio_part, portfolio_parts;
};

// The member name of a kind into name (room 33, NUL-terminated); its length, 0 for an
// unknown kind. parts null: no run-part record. analysis_number and analysis_name serve
// MODCOV, FIXED and CHOLESKY.
int output_dataset_name(int kind, const OutputRunParts* parts, int analysis_number,
                        const char* analysis_name, char* name);

// The width of the label columns (Label, Label2 and the output variables' labels): a label is
// put in the record cut there before a character that would not fit whole, so that the column
// never holds part of one.
constexpr int kLabelColumnWidth = 40;

// The output observation record: one row of every output data set of a run. Character fields
// are blank padded; numbers hold the missing value when unset.
struct OutputRecord {
  double inst_number, state_number;
  char inst_id[256], inst_type[32], inst_source[32];
  double base_date, eval_date, eval_datetime;
  double mtm, positive_mtm, negative_mtm, value, base_case_value, pl, pl_pct, return_value;
  char type_word[32];
  double analysis_number, analysis_part, result_number, x, y;
  char analysis_type[32], analysis_name[32];
  char result_name[256];
  char total[16];
  char objective_name[32], constraint_name[32];
  double ninst, nmissing, inst_n, inst_mean, inst_std, inst_min, inst_max;
  char name[32], name2[32];
  char label[256], label2[256];
  double factor1, factor2, sensitivity, gamma;
  double var, es, var_u, var_l, var_pct, var_pct_u, var_pct_l;
  double tail_index, var_evt, cond_expected_loss;
  double xar, xar_u, xar_l, xar_pct, xar_pct_u, xar_pct_l;
  double ncells, constraint_rhs, cur_objective, cur_constraint, opt_objective, opt_constraint,
      buy_amount, buy_percent, sell_amount, sell_percent, cur_weight, opt_weight, cur_value,
      opt_value;
  double position_equivalent;
  double duration, convexity, mod_duration, mod_convexity, interest_ie;
  double exposure, exp_no_net, collateral, returned_value, holding, short_position,
      al_position;
  char currency[3];
  double native_value, fx_rate;
  double nrep, n, nmiss, nadjust, mean, std, skewness, kurtosis, min, max, median;
  double percentiles[20];  // the first has no column
  double quintile, decile, exposure_quintile, exposure_decile;
  double simulation_case, simulation_replication, simulation_time;
  char output_variable[32];
  char output_variable_label[256];
  char simulation_category[32];
  char simulation_mode[32];
  double profit, pdf, cdf, cdf_adj, ri, corr, rank;
  double importance[39];  // C1-C4, G1-G5, H1-H5, D11-D55
  double i, z;
  double bucket_date, bucket_amount, cumulative_bucket_amount;
  // The positive and negative parts of a scenario's P/L and value and their percentages.
  double positive_pl, negative_pl, positive_value, negative_value, pos_pl_pct, neg_pl_pct;
};

// Resets a record: blanks and missing values, the total word "_TOTAL_".
void init_output_record(OutputRecord* record);
// The record's analysis type text: message 598/n (at most 32 characters); a bad number is an
// internal error.
void set_analysis_type(RSKCON* con, OutputRecord* record, int number);


// A market state as the outputs name it (the run keeps the current one, and one for the
// analysis records of STATES_A). Indexes count from 0; negative: none.
struct OutputStateRecord {
  std::int32_t index;
  char analysis_name[32];
  std::int32_t analysis_number;
  std::int32_t type_message;  // 598/n of the analysis type; 0 none
  std::int32_t part;
  char name[32], name2[32];  // the factors a curve or surface moves; blank when none
  std::int32_t replication, simulation_case, simulation_time;
};

// One analysis of the run as the outputs see it: its name, whether it simulates, its
// category and replication counts and its longest output-variable name.
struct OutputAnalysisInfo {
  char name[32];
  std::int32_t number;
  std::int32_t result_message;
  unsigned char simulation;
  std::int32_t categories, replications, longest_output_variable;
};

// The current instrument as the outputs read it.
struct OutputInstrument {
  std::int32_t number;
  char id[256];
  std::int32_t id_length;  // 0: the run has no InstID variable
  char type[32], source[32];
  double value, returned_value, fx_rate, exposure, holding, collateral, native_value;
  std::int32_t short_position, al_position;
  unsigned char collateral_flag;
  unsigned char pricing_failed;
  char currency[3];
};

// One statistic of the project: its output name (or its own name), the name of its kind and
// where the run keeps its value.
struct OutputStatisticColumn {
  char name[32];
  std::int32_t name_length;
  char kind_name[32];
  std::int32_t kind_length;
  double* value;
};

// A factor of the market block with the selection bits that the run's result layout sets:
// bit 2 the factors of the delta-gamma analyses, bit 3 the simulated factors, bit 4 the factors
// of the delta-normal analyses.
struct OutputFactor {
  RSKVAR* variable;
  std::uint32_t selection;
};

// One entry of the run's list of output variables of the simulation.
struct OutputSimulationEntry {
  char name[32];
  std::int32_t name_length;
  char label[256];
  std::int32_t label_length;
  RSKVAR* variable;
  std::int32_t offset;  // doubles after the variable's value
  unsigned char excluded, summary, state_dependent;
  double* at_risk;  // the at-risk value of the entry
};

// The cash-flow fields of the run that the cash-flow item columns bind to.
struct OutputCashFlowFields {
  double number, mat_date, ret_mat_amount, disc_amount, mat_amount, rep_date, ret_rep_amount,
      rep_amount, note, yield;
};

// A cash-flow leg: its name and where its date, amount and note lie.
struct OutputCashFlowLeg {
  char name[32];
  std::int32_t name_length;
  double* date;
  double* amount;
  double* note;
};

constexpr int kOutputDescriptorSlots = 48;

// The run's output state: one descriptor per kind, the observation record and its initial
// image, and what the outputs read of the run (flags, parts, the current analysis and state).
struct OutputRunState {
  RSKOUTD descriptors[kOutputDescriptorSlots];
  OutputRecord record;
  OutputRecord initial;
  OutputRunParts parts;
  unsigned char split;        // parts holds a run-part record
  unsigned char class_active;  // the run aggregates over a cross-classification
  unsigned char simulation, datetime_run, classification, collateral, statistics;
  std::int32_t bucket_mode;  // the project's cash-flow bucket setting (0 none, 1, 2, 3)
  char currency[3];  // the run's reporting currency, for the currency labels
  double base_date, valuation_date;
  double valuation_datetime;  // missing unless the run values at date-times
  std::int32_t pricing_errors;
  // Widths the portfolio and the environment give the variable-length columns.
  std::int32_t inst_id_width, inst_type_width, inst_source_width, output_variable_width,
      output_label_width, factor_name_width, factor_label_width;
  OutputAnalysisInfo* analyses;
  std::int32_t analysis_count;
  const OutputAnalysisInfo* current_analysis;  // null: none
  std::int32_t current_part;
  std::int32_t model_analyses;  // the model analyses of the run so far: MODCOV's number
  OutputStateRecord state, analysis_state;
  OutputInstrument instrument;
  // What the column families read: the run's aggregation (its class variables), the project's
  // statistics, the market block's factors, the factors of the current analysis (FIXED,
  // CHOLESKY), the simulation's output variables, the cash-flow fields and legs.
  RSKGRP* aggregation;
  OutputStatisticColumn* statistic_list;
  std::int32_t statistic_count;
  OutputFactor* factors;
  std::int32_t factor_count;
  RSKVAR** analysis_factors;
  std::int32_t analysis_factor_count;
  OutputSimulationEntry* simulation_entries;
  std::int32_t simulation_entry_count;
  OutputCashFlowFields cash_flow;
  OutputCashFlowLeg* legs;
  std::int32_t leg_count;
  unsigned char date_factor;     // the valuation date is a factor of the run
  unsigned char array_factors;   // states carry array factors
  unsigned char all_outputs;     // the run computes every output variable
  unsigned char state_outputs;   // the run has state-dependent simulation outputs
  double run_datetime;  // when the run started (host date-time); 0 until the run sets it
  // The output columns that variables need, counted by setup_output: scalars and array
  // elements of the output role (computed outputs), and of the other roles.
  std::int32_t output_scalars, other_scalars, output_elements, other_elements;
};

// The run's output state, from the execution block; null without one.
OutputRunState* output_run_state(RSKCON* con);

// The descriptor of a kind in the run's output state; null for the view kinds and unknown
// codes. MODCOV, FIXED and CHOLESKY share one.
RSKOUTD* output_descriptor(OutputRunState* state, int kind);

// Defines and opens one output data set of a kind in output's library. *out receives the
// descriptor (it stays null for views). 0, or the code of the failing step after its message.
[[nodiscard]] int rskputd(RSKCON* con, RSKOUTD** out, RSKOUT* output, int kind);
// Sets the result name fields of the record for the descriptor's current result number.
void rskputr(RSKCON* con, RSKOUTD* descriptor);
// The width of the ResultName column over the analyses of the run.
int get_max_result_name_length(RSKCON* con, RSKOUTD* descriptor);
// The 19 percentile column names in order, e.g. "P_005", "P_975".
const char* percentile_name(int index);
// Closes a descriptor's data set (discard 1 drops it) and marks it closed: 0, or 1 when the
// kept rows could not be stored (after the host's message), or when a row could not be written
// (the data set is then dropped).
[[nodiscard]] int close_output_dataset(RSKCON* con, RSKOUTD* descriptor, int discard);

struct ArchiveState;
struct CodePiece;

// The generated views of the simulated values' replications (SIMREPS) and the optimisation
// result (OPTRESLT) in the output's library, submitted when rskputd opens them.
void create_sim_reps(RSKCON* con, RSKOUT* output);
void create_opt_result(RSKCON* con, RSKOUT* output);

// Closes one output data set: one that received no observation (MODCOV aside) is deleted with
// its form entries; any other is closed and, with an active archive, appended to it.
void rskputc(RSKCON* con, ArchiveState* archive, RSKOUTD* descriptor);
// Discards an open output data set and removes the form entries of its kind from its output.
void delete_data_set(RSKCON* con, RSKOUTD* descriptor);
// Closes every output data set of the run in the fixed order, with the class-variable list
// file of the aggregation in the output's library and the archive of option ARCHIVE; the
// descriptors and the observation record are cleared after. 0, or kRcFailure when a step after
// the closes failed: the class-variable list not written (598/9779), the archive not opened,
// or the generated post-processing of OPTVALUE or ALGAPS or the gap graphs refused.
[[nodiscard]] int rskoutc(RSKCON* con, RSKOUT* output);
// Counts the output columns that the variables of the used instrument types and the requested
// output variables need, builds the initial image of the output observation record and resets
// the record from it; 0.
int setup_output(RSKCON* con);

// Reports an internal error of the run: only the first ten reach the host's report.
void output_internal_error(RSKCON* con, const char* fmt, ...);

}  // namespace qor

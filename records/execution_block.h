// The execution block of a run (RSKEXEC): one record per run context, reset at the start of
// every run. It holds what the engine's market-data, state and compiled-program services read
// and write during a run, and the run's working-memory layouts: the instrument buffers, the
// market state vectors with their change flags, the pricing results vector with its result
// slots and post-processing flags, the thread control vector and the memory counters.
#pragma once
#include <cstddef>
#include <cstdint>

#include "records/instrument_setup.h"
#include "records/lag_bookkeeping.h"
#include "records/market_state.h"
#include "records/names.h"
#include "records/run_timer.h"

namespace qor {

struct RSKCON;
struct RSKCLS;
struct RSKCCS;
struct RSKOPT;
struct RSKVAR;
struct CMPPGM;
struct NameListNode;
struct QORPOOL;

// A worker block of the run's thread control vector as the method compiler reads it.
struct RSKWORKER {
  std::int32_t index;  // the worker's index: its program copy
  CMPPGM* program;     // its program copy, null until the run hands one over
  void* market;        // its current market-state buffer
  void* values;        // its current instrument value row
};

// A vector a worker walks through: start, cursor and step in bytes.
struct WalkedVector {
  unsigned char* start;
  unsigned char* cursor;
  std::int64_t step;
};

// One block of the thread control vector. Block 0 belongs to the calling task, blocks 1 to
// the worker count to the workers.
struct ThreadControlBlock {
  std::int32_t ordinal;  // -1 in block 0
  unsigned char running;
  unsigned char fatal;
  CMPPGM* program;  // the worker's compiled program copy
  std::int32_t slice_states;
  std::int32_t slice_first;
  std::int32_t current_state;
  WalkedVector states;    // the market state buffer, step pdvsize
  WalkedVector results;   // the pricing results vector, step one record
  WalkedVector actions;   // the per-state action codes (4-byte entries)
  WalkedVector statuses;  // the per-state status bytes
  WalkedVector pairs;     // block 0 only: the two-double area of copy 0
  std::int32_t priced;
  std::int32_t skipped;
  double elapsed;  // seconds of pricing
  // The exchange-rate curve that REGISTER_FX registered for the instrument this task prices.
  RSKVAR* registered_fx;
  // The program runs that failed in this slice for the current instrument (the calling task
  // reports them in state order) and the date of the state the worker prices.
  std::int32_t failures;
  double state_date;
  // States of this worker priced in batch runs (over the run).
  std::int32_t batched;
  // States this worker skipped in the current pricing pass: a slice that skipped none has no
  // row that takes another state's price.
  std::int32_t pass_skipped;
};

// One node of the result slot list: the variable that owns one double of a pricing record.
struct ResultSlotNode {
  ResultSlotNode* next;
  RSKVAR* owner;
  std::intptr_t words[4];
};

// The timing record of one instrument type ("instruments timing counts").
struct TypeTiming {
  RSKCLS* type;
  std::int32_t instruments, priced, cached, failed;
  double elapsed;
};

// The layout of one instrument type: its number in the run, its total size and its checksum.
// third_flag is the type's third layout flag (after quadratic value and cash flows).
struct TypeLayout {
  std::int32_t number;
  std::int32_t size;
  std::uint32_t checksum;
  unsigned char third_flag;
};

// The memory counters, in the order of the memory report.
enum MemoryCounter : int {
  kMemAnalysisResults,
  kMemInstrumentBuffers,
  kMemMarketStates,
  kMemStateVectors,
  kMemCounterparty,
  kMemMitigation,
  kMemReadBuffers,
  kMemStateGeneration,
  kMemPricing,
  kMemModelSimulation,
  kMemCovariance,
  kMemParameterMatrices,
  kMemProjectVariables,
  kMemResultCells,
  kMemCounterCount
};

// The thread-kernel pool of a run ("RADA PROJECT WORKING POOL"): its third word destroys it,
// its fourth allocates.
struct ProjectPoolObject {
  void* reserved[2];
  void (*destroy)(ProjectPoolObject* pool);
  void* (*allocate)(ProjectPoolObject* pool, std::size_t size, int flags);
};

// A list of the run's risk-factor transformations: head, tail and count.
struct TransformationList {
  void* head;
  void* tail;
  std::int32_t count;
};

// Base-case pricing and the statements that price or rate in the base case (PRICE, GETRATES):
// their market data readers, the current instrument's base values, the counters and the saved
// market states of a multi-row current-values source. Reset with the execution block.
struct BaseCaseFields {
  struct RSKMDS* current_values;  // reader of open type 1
  struct RSKMDS* volatility;      // reader of open type 5
  double stored_base_price;       // the instrument's stored base price
  double base_case_value;         // the base price skipped states take
  double base_exposure2;          // second copy of the base exposure
  double base_fx_rate;
  double further_base;
  double* base_fx_pointer;  // the base exchange rate of the instrument, or null
  double current_date;
  double run_start;
  double cached_quantity;  // cache mode: the cached instrument's position
  std::int32_t cached_short, cached_sign;
  std::int32_t base_pricings;     // base pricings of the run
  std::int32_t base_case_mode;    // 1 while the base case is priced
  std::int32_t program_failures;  // failed program runs (messages for the first 10)
  std::int32_t invalid_statuses;
  std::int32_t price_failures;  // PRICE: instruments that did not price
  std::int32_t rows;            // PRICE: rows of the current-values source
  unsigned char* saved_states;  // PRICE: one market state vector per row when rows > 1
  unsigned char currency_given, no_price_observations, keep_negative_exposure, cache_mode;
  unsigned char fx_registration, fx_registered;
  // While hold_observations is set, the base pricing keeps its price observations here
  // (observations_held) for write_base_observations to write later, in the instrument's turn.
  unsigned char hold_observations, observations_held;
  std::int32_t held_fx_flag;
  double held_value, held_exposure, held_raw, held_fx;
  // The base values as the observations found them: stored price, base case value, the
  // second base exposure, and the setup's base exposure and unit price.
  double held_before[5];
};

// What the project run driver keeps for the whole run (reset with the execution block): the
// project and option block it runs with, the run's start and date, its reporting currency, the
// input data list, the four output-object roles and the phase times of the summary.
enum PhaseTime : int {
  kTimePreparation,
  kTimeStates,
  kTimePricing,
  kTimeAggregation,
  kTimeCompletionOutput,
  kTimeAfterPricing,
  kTimeWholeRun,
  kPhaseTimes
};
struct RunDriverFields {
  struct RSKPRJ* project;
  double start_datetime;  // the run's start (host date-time)
  double run_date[2];     // the "as of" date, kept twice
  char currency[3];       // the reporting currency code
  struct RSKCUR* currency_entry;
  unsigned char currency_given;  // the caller gave the reporting currency
  NameListNode* input_data;
  struct RSKOUT* outputs[4];  // by output-object role - 1 (results/output_objects.h)
  double phase_times[kPhaseTimes];
  // Cash flows of the run: the cash-flow flag (ALLCASHFLOW rows are written) and whether the
  // run's cash-flow output is active.
  unsigned char cash_flow_flag;
  unsigned char cash_flow_output;
  // Instruments handled by the pricing passes, and states priced or taken over.
  std::int64_t instruments_handled;
  std::int64_t states_priced;
  std::int64_t states_taken_over;
  // A portfolio's mitigations could not all be applied (a data source that cannot be opened
  // or applied, an instrument without a position): the run's exposures are not the mitigated
  // ones, so the run ends nonzero once its outputs are written.
  unsigned char mitigation_failed;
  // The open portfolio file of the entry being priced (null: the pricing pass opens the
  // entry's file itself for the pass).
  struct RSKTRA* portfolio;
  // Seconds the pricing passes spent pricing states (rskexec). While debugging, the count of
  // instruments presented by the portfolio file above gates rskexec's debug note.
  double pricing_seconds;
  // What the driver keeps of its run besides these fields (run/run_driver.cpp); null outside
  // a project run.
  struct RunDriverState* state;
};

struct RSKEXEC {
  void* filter_area;  // the evaluation area handed to compiled position filters
  // The run's own portfolio files (path names), checked instead of the project's when present.
  std::int32_t portfolio_count;
  RSKPNAME* portfolio_files;
  RSKCCS* cross_class;  // the run's cross-classification; null when the project names none
  // The run's market data source names: the project's list, or the one given to PRICE or
  // GETRATES.
  NameListNode* sources_head;
  NameListNode* sources_tail;
  std::int32_t error_reports;  // positioning read faults logged so far (10 at most)
  std::int32_t gap_reports;    // time-series gaps logged so far (5 at most)
  std::size_t working_memory;  // bytes taken from the run's working pool
  // Market states. Each block of the buffer, like the current-state and base-case areas,
  // starts with a state header; the variables' cells lie at their buffer offsets.
  double base_date;
  double state_date;
  double* date_cell;  // the state's date in the current-state area, or null
  unsigned char* current_area;
  unsigned char* base_area;
  std::int64_t area_size;
  MarketStateHeader* header;  // the header of the current-state area
  MarketStateHeader header_template;
  std::int64_t check_value;
  unsigned char* state_vectors;  // the market-state buffer ("market state vectors")
  std::int64_t state_count;      // blocks the buffer holds
  std::int64_t states_completed;
  std::int64_t store_slot;
  // Two change-flag sets of change_flag_bytes each, the second the current state's, and the
  // area that receives a copy of the current set after each state.
  unsigned char* change_flags;
  std::int32_t change_flag_bytes;
  unsigned char* saved_change_flags;
  struct RSKFX* rates_head;  // the exchange rates in use, linked through their run link
  std::int32_t bad_rates;
  std::int32_t bad_indexes;
  struct ActiveActions* active_actions;  // the market-state transformations and their activity
  StoredStateHeader stored;              // the header values of a state read back
  std::int16_t analysis_counter;
  std::int16_t stored_analysis;
  unsigned char states_read_back;
  unsigned char states_kept;
  std::int32_t force_resolution;  // nonzero: rebuild the action list for every state
  struct RSKOUTD* outputs[2];     // written after each state when open
  // Lagged values: the history reader (open type 3), whether any lagged factor is used, and
  // the recording of simulated paths.
  struct RSKMDS* lag_reader;
  unsigned char lag_history;
  LagBookkeeping lag;
  // The market-state vectors, vector_length doubles each.
  double* values;
  double* stds;
  double* rows;
  double* template_values;
  std::int32_t vector_length;
  // The thread control vector and what a per-state run of the compiled program reads besides
  // the current-state area: the worker blocks, their count, the per-worker flag, the base-case
  // run flag and the state stamp (it changes when the market state changes).
  RSKWORKER* workers;
  std::int32_t worker_count;
  unsigned char per_worker;
  unsigned char base_case;
  double state_stamp;
  // The timer record whose totals the timer calibration reads, and the names of the current
  // project and run that closed timers record.
  RSKTIMER timer;
  RSKNAME project_name;
  RSKNAME run_name;
  // Every transformation runs in every state; the change mask of the base case
  // (change_flag_bytes long, null until the base case is resolved).
  unsigned char run_all;
  unsigned char* base_change_flags;

  // ---- Working memory of the run (reset by rskmem0) ----
  std::int32_t failure;  // 1: a run structure is missing or a worker failed
  void* analyses;        // the run's analysis processing structures
  std::int32_t analysis_count;
  std::int32_t exposure;         // slot Exposure
  std::int32_t macaulay;         // slots MacaulayDur, MacaulayCnvx
  std::int32_t modified;         // slots ModifiedDur, ModifiedCnvx
  std::int32_t income;           // slot IntIncome
  std::int32_t bucket_mode;      // 1 CFBucket, 2 CumBucket, 3 both
  std::int32_t keep_unadjusted;  // eight more bytes per pricing record
  // Instrument variables: two copies of instvar_size bytes.
  std::int32_t instvar_size;
  unsigned char* instvar_current;
  unsigned char* instvar_initial;
  // The pricing results vector: (priced_states + 2) records of record_size bytes.
  std::int32_t record_size;
  unsigned char* results;
  unsigned char* result_record1;
  std::int32_t xpdvsize;
  std::int32_t pdvsize;
  // Copies 0 to 5 of the market state vector, in the block's field order.
  unsigned char* pdv0;
  unsigned char* pdv1;
  unsigned char* pdv3;
  void* pdv_unused;
  unsigned char* pdv2;
  unsigned char* pdv4;
  unsigned char* pdv5;
  std::int32_t pair_slots;
  std::int32_t pair_bytes;
  std::int32_t pair_offset;
  double* pair_area;
  // The thread control vector: block 0 and blocks 1 onward.
  ThreadControlBlock* worker_blocks;
  std::int32_t workers_in_use;
  std::int32_t threaded;
  ThreadControlBlock* main_block;
  // The instruments buffer, sized for the largest instrument type.
  unsigned char* instruments;
  std::int32_t instruments_size;
  TypeLayout* type_layouts;  // one per instrument type, by its number
  RSKCLS* current_type;
  // The two risk factor change masks, mask_words 32-bit words (mask_bytes bytes) each.
  unsigned char* change_masks;
  std::int32_t mask_words;
  std::int32_t mask_bytes;
  std::int32_t changing_variables;
  RSKOPT* options;
  std::int32_t state_number;
  std::int32_t market_states;
  unsigned char* state_buffer;
  char descriptor_tag[4];  // "RADA"
  unsigned char* descriptor;
  std::int32_t header_length;  // 36
  unsigned char* header_area;
  std::int32_t first_slot_offset;
  unsigned char* first_slot;
  std::int32_t priced_states;
  std::int32_t record_doubles;
  double* first_state_record;
  double* first_state_value;
  std::int32_t* action_codes;
  unsigned char* status_bytes;
  void* output;
  std::int32_t output_variables;
  std::uint32_t weighting_bits;
  unsigned char net_exposure;
  double base_value;
  std::int32_t cf_scalars;
  std::int32_t cf_elements;
  double base_date_value;
  double date_value;
  std::int32_t date_offset;
  double* date_address;
  // The pricing work vector: workers times quadratic factors doubles.
  double* work_vector;
  std::int32_t work_factors;
  std::int32_t internal_errors;  // only the first 10 are issued
  ResultSlotNode* slots_head;
  ResultSlotNode* slots_tail;
  std::int32_t slot_count;  // doubles after _Value_ and Exposure
  unsigned char* post_flags[5];
  std::int32_t full_state;
  std::int32_t type_count;
  unsigned char instrument_timing;  // the engine option for instrument timing, for this run
  TypeTiming* timings;
  TypeTiming* current_timing;
  void* run_options;
  std::int32_t memory[kMemCounterCount];  // bytes, by MemoryCounter
  RSKVAR* constant;                       // holds the constant 1.0
  // The buffers of Quad_Value and Cash_Flows: two copies each and what was allocated.
  unsigned char* dg_copies[2];
  std::int32_t dg_allocated;  // bytes of one copy
  std::int32_t dg_factors;
  unsigned char* cf_copies[2];
  std::int32_t cf_allocated;
  std::int32_t cf_count;
  // The project working pools of the run.
  QORPOOL* host_pool;
  ProjectPoolObject* kernel_pool;
  // Instrument set-up of the run: the current instrument's position and currency fields, the
  // reporting currency and the message counters.
  InstrumentSetup setup;
  // The run's risk-factor selection is active: a market variable with its risk-factor mark
  // is then state-resident.
  unsigned char rf_selection;
  // Free-list anchors of the instrument types' reference tables and of their entries.
  void* reference_free[2];
  // The project variables buffer.
  unsigned char* project_variables;
  std::int32_t project_variables_size;
  std::int32_t rate_count;        // entries of the run's exchange-rate list in the market state
  std::int32_t aggregation_cell;  // bytes of an aggregation cell; nonzero: an aggregation is active
  // The run's actions and their count; the two lists of risk-factor transformations (the
  // base-case list and the per-state list) and the list the transformation step runs: the
  // first, unless a step points it at the other for its own run.
  void* action_list;
  std::int32_t action_count;
  TransformationList transformations[2];
  TransformationList* active_transformations;
  // The run's output data sets: their descriptors, observation record and run information.
  struct OutputRunState* output_state;
  BaseCaseFields base_pricing;
  // Run-time built-ins of user methods: the counters of their limited messages (shared by the
  // workers, updated atomically), the exchange-rate registration flag (the current
  // instrument's cash flows need a rate), the run state ('R' while post-price methods run) and
  // the output-variable statistics and post-price values that OUTV_ELEM reads.
  std::int32_t builtin_messages[4];
  unsigned char fx_registration;
  char run_state;
  // Set when a counterparty type's method uses the cash-flow built-ins (CASHFLOW, CASH_FLOW):
  // the run's scoring reads cash flows.
  unsigned char cpty_cashflow_method;
  struct OutputStatisticsTable* output_statistics;
  struct OutputStatisticsTable* post_price_values;
  // The analyses of the run, their result-cell layout and the state counters of the state
  // phase (run/processing_structure.h); allocated from the run's pool by the analysis build.
  struct AnalysisRunLayout* layout;
  // Cash flows of the run: settings, work areas, legs, row buffers and message counters
  // (run/cashflows.h); null when the run processes none. Notes of negative MAT_POWER and
  // MAT_EXP arguments so far.
  struct CashFlowRun* cash_flows;
  std::int32_t matrix_notes;
  // The market-state reader of the run and the fields it fills (null until opened).
  struct MarketStateReader* state_reader;
  // The run prices every state individually: no state takes over another state's price.
  unsigned char price_every_state;
  // The project run driver's own fields.
  RunDriverFields run;
  // The driver's set-up of the run's cash flows (run/run_setup.h); null until set up.
  struct RunSetupState* run_setup;
  // The pricing passes' cache, instrument range and counters (run/pricing_phase.h).
  struct PricingPass* pricing;
  // The roll-up and completion phases' own record (run/cell_phases.h); null until used.
  struct CellPhaseState* cell_phases;
  // The output phase's fields (run/output_phase.h); null until the phase runs.
  struct OutputPhaseFields* output_phase;
  // The simulation sums that wait while the instruments of a pricing block are rolled in
  // (analysis/simulation_kernel.h); null while every sum is added at once.
  struct SimulationDeferral* simulation_deferral;
};

}  // namespace qor

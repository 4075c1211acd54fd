// The pricing phase of a project run: one pricing pass over the instruments of a portfolio
// entry, each priced in every market state of the run (or its values read back from an earlier
// run) and rolled into the result cells. Also the pass's same-instrument cache, its run-part
// instrument range and its progress notes.
#pragma once
#include <cstdint>

namespace qor {

struct RSKCON;
struct RSKEXEC;
struct RSKCLS;
struct RSKTRA;
struct PortfolioEntry;
struct AnalysisProcessing;

// The last instrument priced, kept so that an identical next instrument takes over its prices.
struct PricingCache {
  char type_name[32];           // blank padded
  unsigned char base_priced;    // the cached instrument's base pricing succeeded
  char counterparty_id[256];    // blank when the type has no such variable
  char netting_set_id[256];
  char al_type[256];
  char currency[256];
  double collateral;     // missing when the type has no such variable
  double maturity_date;  // likewise
  double dates[4];
  // The values of the type variables that pricing reads, one after the other, and where each
  // variable's value came from; both grown from the project working pool.
  unsigned char* values;
  std::int32_t values_length, values_capacity;
  const void** sources;
  std::int32_t source_count, source_capacity;
};

// The instruments a run part prices: numbers first to last (1-based) of the file's N.
struct RunPartRange {
  unsigned char restricted;
  std::int64_t first, last;
  std::int32_t part, parts;
  std::int64_t before_first;
};

// What the clock of the progress notes and the steps of an instrument go through; tests put
// their own in place. Null members take the run's services.
struct PricingPassServices {
  int (*rewind)(RSKCON* con, RSKTRA* handle);                         // rsktra0
  int (*read_instrument)(RSKCON* con, RSKTRA* handle, RSKCLS** type);  // rsktra1
  int (*complete_instrument)(RSKCON* con);                            // rsktrax
  int (*run_actions)(RSKCON* con, RSKCLS* type, int block);           // rskexab
  int (*price_base)(RSKCON* con);                                     // rskexpr
  double (*clock)();  // seconds, for the time limit of the progress notes
};
// Installs services for the following passes (null: the run's own).
void set_pricing_pass_services(const PricingPassServices* services);

// The state of the run's pricing passes, hung from the execution block. The cache and the
// counters of the run live as long as the run; the rest is reset by every pass.
struct PricingPass {
  PricingCache cache;
  // In a merge of portfolio parts: the type of the last instrument filed for mitigation by the
  // passes of the earlier parts (kept from pass to pass).
  RSKCLS* mitigation_type;
  std::int32_t cache_takeovers;  // instruments priced from the cache in this pass
  unsigned char same;            // the current instrument is priced from the cache
  RunPartRange range;
  // Pass flags: the current instrument's currency is not the reporting currency; it is a
  // mitigant; its exposures roll up with their sign; its values are read back; its base
  // pricing failed; the pass prices the base case only.
  unsigned char currency_flag, mitigant, exposure_sign, values_read, base_failed, base_only;
  std::int32_t errors;     // instruments that could not be read or priced
  // Class variables found missing from instrument types (598/1165): reported, not counted
  // among the instruments that failed.
  std::int32_t missing_class_variables;
  std::int64_t handled;    // instruments handled in this pass
  std::int64_t read;       // instruments read
  std::int64_t in_file;    // the file's instrument count
  // The instrument types checked in this pass for the class variables: reported for a missing
  // one, or found to lack none.
  RSKCLS** reported;
  std::int32_t reported_count, reported_capacity;
  // The (instrument type, output variable) pairs whose missing value was reported (670/3675):
  // two entries a pair.
  const void** missing_outvars;
  std::int32_t missing_outvar_count, missing_outvar_capacity;
  // Progress notes: the step P, instruments since the last note, notes written, the time the
  // last instrument reached the note check.
  std::int64_t step;
  std::int64_t since_note;
  std::int32_t notes;
  double last_check;
  double cell_number;  // the cell the aggregation gave the last instrument rolled in
  unsigned char missing_noted;  // the current instrument's missing base value was noted
  // The worker blocks' counters when the pass started.
  std::int64_t priced_before, taken_before;
  double busy_before, pass_start, pricing_before;
};

// The pass state of the run, taken from the run's pool at first use; null after 598/2797.
PricingPass* pricing_pass(RSKCON* con);

// One pricing pass over the entry; 0, the largest code of the instrument steps, 1 on a fatal
// condition, or -1 when no instrument was handled.
[[nodiscard]] int rskrun2(RSKCON* con, PortfolioEntry* entry);

// Sets the run-part instrument range of the pass (and of the run's portfolio handle) from the
// run options and the entry.
void reset_positions(RSKEXEC* x, PortfolioEntry* entry);
// Run part k of n of a file of in_file instruments (n <= 1: the whole file).
RunPartRange run_part_range(double in_file, int part, int parts);

// The same-instrument cache: 1 when the current instrument equals the cached one; storing the
// current one; pricing the states (0, or 1 on failure) and pricing from the cache.
int same_instru(RSKCON* con);
void cache_instru(RSKCON* con);
[[nodiscard]] int price_states(RSKCON* con, int same);
void cache_rskexec(RSKCON* con);

// The pass's own steps over its portfolio file (the installed services or the run's), and the
// current instrument's identifier without trailing blanks (its length).
[[nodiscard]] int pass_rewind(RSKCON* con, RSKTRA* handle);
[[nodiscard]] int pass_read_instrument(RSKCON* con, RSKTRA* handle, RSKCLS** type);
[[nodiscard]] int pass_complete_instrument(RSKCON* con);
// The current instrument's identifier (*text) and its length: a value.
int pass_instrument_id(RSKCON* con, const char** text);
// The current instrument's identity in the rows the outputs write (number, id, type, source).
void pass_output_identity(RSKCON* con, const RSKTRA* handle, const RSKCLS* type);

// Rolls the current instrument into its cells; the largest code.
[[nodiscard]] int run_analysis(RSKCON* con, RSKCLS* type, std::int32_t* errors);
// The per-cell routine handed to the aggregation (type: the instrument's RSKCLS).
[[nodiscard]] int perform_analysis(RSKCON* con, void* type, unsigned char* cell);
// The local state range of an analysis: 0, or 1 when its states lie outside the run's.
[[nodiscard]] int get_range(RSKCON* con, AnalysisProcessing* aps, int* first, int* last);
// Binds the cash-flow symbols of every program copy to the run's cash-flow work records; 0,
// or 1 (670/3561 when a required symbol is missing, or after an allocation failure).
[[nodiscard]] int get_cf_sym(RSKCON* con);
// Adds the worker blocks' counters of the pass to the run's.
void get_counts(RSKCON* con);

// Progress of a pass: counts one instrument and writes 598/2735 when the step or the time
// limit is reached.
void progress_note(RSKCON* con, PricingPass* pass);

}  // namespace qor

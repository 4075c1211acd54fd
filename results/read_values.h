// Reading stored prices back: a run that names the prices of an earlier run as its price input
// fills its value table for each instrument from the position (ALLPRICE_P) and value
// (ALLPRICE_V) data sets of every analysis part of that run, in place of pricing.
#pragma once
#include <cstdint>
#include <vector>

namespace qor {

struct RSKCON;
struct RSKCLS;
struct RSKGRP;
struct RSKVAR;
struct XODS;
struct XVSEL;

// One stored price data set opened for reading: its member, binding, end-of-data flag and a
// record read but not yet consumed.
struct StoredPriceReader {
  XODS* dataset;
  XVSEL* selection;
  char member[33];
  std::int32_t member_length;
  unsigned char held;
  unsigned char ended;
};

// The readers of one analysis part: the position reader with the identity it reads, and the
// value reader with its own state and instrument numbers and the row its values land in
// (the width of a value-table row; copied into the row that consumes the record).
struct PricePartReaders {
  StoredPriceReader position;
  double inst_number;
  char inst_id[32];
  char inst_type[32];
  StoredPriceReader value;
  double state_number;
  double value_inst_number;
  unsigned char* row;
};

// An entry of the run's price-output variable list: the column it is stored under (an array
// element under its element name) and the byte offset of its slot in a value-table row.
struct PriceOutputEntry {
  char name[32];
  std::int32_t name_length;
  std::int32_t offset;
  unsigned char excluded;
  unsigned char price_output;   // the variable has the price-output mark
  unsigned char state_measure;  // a cash-flow measure the states of the run need read back
  const RSKVAR* variable;       // the variable, where the entry names one of its doubles
  std::int32_t element;         // 1-based element of an array variable; 0 for a scalar
};

// An analysis of the run as the reading walks it: its kind, its cash-flow tool (kind 13) and
// its states: from first on, count of them (a simulation: outer count times replications,
// the replications innermost).
struct PriceAnalysis {
  std::int32_t kind;
  std::int32_t cash_flow_tool;
  std::int64_t first_state;
  std::int64_t state_count;
};

// What the reading uses of the run: its value table, laid out as the pricing results (the base
// row, a second base row, then the row of state s at s + 2; row_width bytes each, doubles at
// value_offset and exposure_offset), the base value and exposure (two copies each), the
// current instrument with its identity and flags, the instrument area and its template, its
// analyses, its aggregation (the class variables of the position data sets land in its key
// buffer) and its counters.
struct PriceReadRun {
  unsigned char* rows;
  std::int32_t row_width;
  std::int64_t states;
  std::int32_t value_offset;
  std::int32_t exposure_offset;
  double base_value[2];
  double base_exposure[2];
  double instrument_number;  // the run's instrument-number slot
  std::int32_t current_instrument;
  char inst_id[256];
  std::int32_t inst_id_length;
  char inst_type[32];
  RSKCLS* instrument_type;
  unsigned char* instrument_area;
  const unsigned char* instrument_template;
  std::int32_t instrument_size;
  unsigned char current_exposure;  // the run has a current-exposure analysis
  unsigned char collateral;        // the current instrument's collateral amount is not zero
  unsigned char netting_present;
  const PriceAnalysis* analyses;
  std::int32_t analysis_count;
  const PriceOutputEntry* outputs;
  std::int32_t output_count;
  RSKGRP* aggregation;
  std::int32_t skipped;
  std::int32_t failure;
};

// A price input of the run (an input entry of kind 1): the library and name of the stored
// prices (for an input split into analysis parts a format with two integer directives, as
// "ALLPRICE_%i_%i_1_1"), its analysis parts with their readers, and where the reading stands.
struct PriceInput {
  char libref[8];
  std::int16_t name_length;
  char name[32];
  std::int32_t analysis_parts;
  std::int32_t current_part;
  PricePartReaders* parts;  // max(1, analysis_parts) blocks
  std::int64_t state_counter;
  unsigned char* target_row;
  std::int32_t last_part;  // the part that supplied the last state (0-based)
  PriceReadRun* run;
};

// The cash-flow measures (durations, convexities, interest income, bucket amounts) that hold a
// slot of the run's pricing records, one entry per double: the ALLPRICE_V column it is stored
// under (an array element as name_i) and its byte offset in a record. Only a run with a
// cash-flow analysis that computes durations in its market states (pricing computes them from
// each state's flows) has any: its value rows carry them, so that a run merged from those
// values finds each state's measures.
std::vector<PriceOutputEntry> value_row_measures(RSKCON* con);

// Opens and sets up the readers of every part: 0, 1 when a data set cannot be opened, 2 when a
// set-up failed.
[[nodiscard]] int rskgdso_pos(RSKCON* con, PriceInput* input);
// Fills the value table for the run's current instrument: 0 done, -1 the instrument is not in
// the stored prices or its type is not known (skip it), 1 failure.
[[nodiscard]] int read_values(RSKCON* con, PriceInput* input);
// Closes every reader, position reader first per part: 0, or the 1-based number of the first
// reader that could not be closed.
[[nodiscard]] int rskgdsc_pos(RSKCON* con, PriceInput* input);

}  // namespace qor

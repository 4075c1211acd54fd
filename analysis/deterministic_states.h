// What the deterministic analysis kinds (delta-gamma, position equivalents, P/L curves and
// surfaces) share in their phases: the finite-difference shift of a factor, a factor's value
// in the working state, storing a state and restoring the base, the analysis' part of a run
// split into parts, and the current instrument's value in one of the analysis' states.
#pragma once
#include <cstdint>

#include "engine/analysis_kinds.h"
#include "engine/dataset_columns.h"  // put_text

namespace qor {

struct RSKCON;
struct RSKVAR;
struct RSKOUTD;

// The writer of one row of an output data set: rskput, or the action of a pass over stored
// results that only collects the rows' levels.
using RowWriter = int (*)(RSKCON* con, RSKOUTD* descriptor);

// The shift parameters of a run: EPSILON and HLWBND of the run's option block, each replaced
// by its default (1e-4, 1e-6) when missing, zero or above 1.
struct ShiftParameters {
  double epsilon;
  double lower;
};
ShiftParameters shift_parameters(RSKCON* con);
// The parameters from the two option values as given.
ShiftParameters shift_parameters(double epsilon, double hlwbnd);
// The shift of a factor of value x: |x * epsilon|, raised to the lower bound when smaller.
double factor_shift(double x, const ShiftParameters& p);

// The factor's value cell in the working state (null when it has none).
double* factor_cell(RSKVAR* v);
// The factor's value in the working state; missing when it has no cell.
double factor_value(RSKVAR* v);

// Marks a factor as changed in the state being built, or clears the mark.
void mark_changed(RSKVAR* v, bool changed);
// Stores the working state as the next state of the run and counts its number. 0 or 1.
[[nodiscard]] int store_analysis_state(RSKCON* con);
// Writes the analysis record of the state about to be stored to STATES_A when the run writes
// it: the number of that state, the analysis and its part, and the factors the state moves
// (first and second; null: blank).
void write_analysis_record(RSKCON* con, const AnalysisProcessing* aps, const RSKVAR* first,
                           const RSKVAR* second);
// Advances the run's state number by count states that this run part does not store.
void skip_state_numbers(RSKCON* con, int count);
// Notes that the run stored state number state (counted from 0) moving the factors name and
// name2 (32 characters each, blank padded; null: blank). 0, or 1 when memory is short.
[[nodiscard]] int note_stored_state(RSKCON* con, std::int64_t state, const char* name,
                                    const char* name2);
// The factors stored state number state moves (Name then Name2, 64 characters); null when
// the run did not store that state.
const char* stored_state_names(RSKCON* con, std::int64_t state);
// Restores the working state from the base copy.
void restore_base_state(RSKCON* con);
// The run's state number counter (states numbered so far).
std::int32_t run_state_number(RSKCON* con);

// This run's analysis part p of P (1 of 1 when the run is not split).
struct AnalysisPart {
  int part;
  int parts;
};
AnalysisPart analysis_part(RSKCON* con);

// The current instrument's value in the analysis' local state k (0 its first state); missing
// when the state has no stored price.
double instrument_state_value(RSKCON* con, const AnalysisProcessing* aps, int k);

// The analysis' part of a result cell as doubles.
inline double* cell_doubles(unsigned char* area) { return reinterpret_cast<double*>(area); }

// Adds a value into a cell sum: a missing sum stays missing, a missing value makes it missing.
void add_or_missing(double& sum, double value);

}  // namespace qor

namespace qor {
// The record's first (second) factor name and label columns from a variable.
void put_factor_names(char* name, char* label, const RSKVAR* v);
}  // namespace qor

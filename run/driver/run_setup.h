// What the project run driver sets up for a run besides its phases: the cash-flow settings
// with the time-bucket cut points, the cash-flow work areas and legs that the pricing's
// cash-flow routines read (run/cashflows.h), and the layout of the _Cashflow_ work variable.
// Hung from the execution block (RSKEXEC::run_setup); it lives in the run's pool and goes with
// it (release_run_setup).
#pragma once
#include <cstdint>
#include <string>

#include "compiler/method_text.h"
#include "engine/names.h"
#include "working/cashflows.h"
#include "support/numeric/calendar_intervals.h"

namespace qor {

struct RSKCON;
struct RSKEXEC;
struct OutputCashFlowLeg;

// Byte offsets of the _Cashflow_ variable's value for a limit of n flows: a 16-byte head
// (count and yield) and eight vectors of n doubles: dates, amounts, bucket dates, second
// amounts, fourth values, present values, converted and converted second amounts (the base
// case's saved flows). The variable's two further buffers hold the work area (present
// values, converted and converted second amounts: 24n bytes) and the times (8n bytes).
struct CashFlowVariableLayout {
  std::int64_t head, dates, amounts, bucket_dates, second_amounts, fourth, present_values,
      converted, converted_second, size, work_size, times_size;
};
CashFlowVariableLayout cash_flow_variable_layout(std::int64_t n);

// The settings and areas the driver sets up for the run's cash flows.
struct RunSetupState {
  // The project's settings: distribution (split weight; missing prorates), flow limit and
  // the bucket-by-repricing flag; asset/liability cash flows are asked for.
  double distribution;
  std::int32_t flow_limit;
  unsigned char bucket_by;
  unsigned char asset_liability;
  // Time buckets: the grid's name, the cut points and a zeroed vector of the same count, and
  // for relative buckets the interval and count of every cut point after the first.
  RSKNAME grid_name;
  std::int32_t cut_count;
  double* cut_points;
  double* cut_second;
  ZINTERVAL* intervals;
  double* interval_counts;
  // The cash-flow run the pricing reads (RSKEXEC::cash_flows points at it), its work records
  // (constructed in place: they own row buffers) and their count.
  CashFlowRun cash_flows;
  CashFlowWork* work;
  std::int32_t work_count;
  std::int32_t capacity;  // flows per instrument the work areas hold
  // Legs: their counters, the base-case leg buffer (legs x capacity x 3 doubles, shared by
  // every work record), the output records and the values they point at.
  std::int32_t leg_count;
  std::int32_t* leg_counters;
  double* base_legs;
  OutputCashFlowLeg* leg_outputs;
  double* leg_values;
};

// Whether a name is given: not null, not empty and not blank.
bool name_given(const NameHead* name);
// Whether a library reference (8 characters, blank or NUL padded) is blank or null.
bool blank_library_ref(const char* libref);
// Whether a directory (a full path) is, or lies in, the current environment's output folder:
// an output library whose folder lies there is recorded by the environment under the folder's
// name. True when the environment has no output folder of its own (temporary or second).
bool in_environment_folder(const RSKCON* con, const std::string& directory);

// Where an output library lies: its upper-cased reference (trailing blanks dropped), and its
// full path split into the parent directory and the last component.
struct OutputLibrary {
  std::string libref, directory, name;
};
// 0 with out filled when the library reference (8 characters, blank padded) is assigned, else
// 1 (out->libref still set).
[[nodiscard]] int output_library_location(const char* libref, OutputLibrary* out);

// The driver's set-up state of the running run; made (zeroed, in the run's pool) on first
// use. Null without an execution block or pool (598/2797 when the pool has no room).
RunSetupState* run_setup_state(RSKCON* con);

// Ends the work records that the set-up constructed (their row buffers) and forgets the
// state; called before the run's pools go.
void release_run_setup(RSKEXEC* x);

}  // namespace qor

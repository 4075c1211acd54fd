// Instrument cash flows in every priced state and in the base case: yield to maturity,
// present values, Macaulay duration and convexity, interest income, buckets, conversion into
// the reporting currency (along the exchange-rate curve REGISTER_FX registered in the pricing
// task's thread control block), legs, and the rows of the
// CASHFLOW output, which each worker buffers and the calling task writes in state order.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qor {

struct RSKCON;
struct RSKEXEC;
struct RSKOUTD;
struct RSKVAR;
struct ThreadControlBlock;
struct ZINTERVAL;

// The flow vectors of an instrument whose type carries cash flows (those of one program copy),
// or of the Cash_Flows buffer. Optional vectors are null when the type has none.
struct CashFlowVectors {
  double* count;  // the instrument's cash-flow count value (missing counts as -1)
  double* dates;
  double* amounts;
  double* bucket_dates;
  double* second_amounts;
  double* interest;
  double* fourth;  // only saved and written
  double* fill;    // the fill flag, on when positive
  std::int32_t capacity;
};

// One leg: its flow count variable and its three vectors (of one program copy), the count the
// last state recorded, and the saved base-case count and vectors (capacity doubles each).
struct CashFlowLeg {
  double* count;
  double* dates;
  double* amounts;
  double* third;
  std::int32_t capacity;
  std::int32_t flows;
  std::int32_t saved_flows;
  double* saved_dates;
  double* saved_amounts;
  double* saved_third;
};

// One row of the CASHFLOW output (missing values where a row has nothing).
struct CashFlowRow {
  std::int64_t order;  // the state's position in the run (-1: the base case) for the merge
  double state_number;
  double date;  // the reference date
  double yield;
  double flow;  // flow number, from 1
  double flow_date, amount, present_value, bucket_date, second_amount, fourth;
  double converted, converted_second;
  // The legs' date, amount and third value at this row: three doubles per leg.
  std::vector<double> legs;
};

// The CASHFLOW rows one worker produced, in the order it produced them.
struct CashFlowRowBuffer {
  std::vector<CashFlowRow> rows;
};

// Writes one row to the CASHFLOW output; 0, or nonzero to stop writing.
using CashFlowRowWriter = int (*)(RSKCON* con, RSKOUTD* descriptor, const CashFlowRow& row);

// What one worker (block 0: the calling task) owns for cash flows: the _Cashflow_ work
// variable (times, present values, converted amounts and converted second amounts), its
// bucket boundaries, the flow vectors and legs of its program copy and its buffered rows.
struct CashFlowWork {
  std::int32_t capacity;
  double* times;
  double* present_values;
  double* converted;
  double* converted_second;
  double* boundaries;  // bucket_count dates
  CashFlowVectors instrument;
  // Its copy of the dates and amounts of the Cash_Flows buffer (count source 1): the shared
  // buffer is read-only while workers run and may hold its doubles unaligned.
  CashFlowVectors buffer;
  CashFlowLeg* legs;  // leg_count legs
  CashFlowRowBuffer rows;
};

// The base-case flows saved for states whose price is taken over.
struct CashFlowSaved {
  std::int32_t count;
  double yield;
  double* dates;
  double* amounts;
  double* bucket_dates;
  double* second_amounts;
  double* fourth;
  double* present_values;
  double* converted;
  double* converted_second;
  double rate;  // the base exchange rate
};

// Limit of each family of cash-flow messages: 40 are reported, the 41st gives the limit note.
constexpr std::int32_t kCashFlowMessageLimit = 40;
// Days of a year of flow times, and the smallest gap or rate the cash-flow routines tell from 0.
constexpr double kCashFlowDaysPerYear = 365.25;
constexpr double kCashFlowEpsilon = 1.1102230246251565e-16;

// The run's cash-flow settings and areas, reached from the execution block. The work records
// own their row buffers: the run constructs them (they are not zero-filled records).
struct CashFlowRun {
  // Buckets: mode (as the execution block's), boundaries, fixed or recomputed from each
  // state's date by bucket_count intervals and counts; the split weight (missing: linear); and
  // whether the converted second amounts are bucketed at the bucket dates.
  std::int32_t bucket_count;
  const double* fixed_boundaries;
  unsigned char relative;
  const ZINTERVAL* intervals;
  const double* interval_counts;
  double split_weight;
  unsigned char bucket_second;
  // Legs per program copy and the work of each thread control block (index 0 the calling
  // task, i + 1 worker i).
  std::int32_t leg_count;
  CashFlowWork* work;
  std::int32_t work_count;
  // The base case: the cash-flow count of the last base pricing and the saved flows.
  std::int32_t base_count;
  CashFlowSaved saved;
  // How rows reach the output (null: the run's output record and rskput).
  CashFlowRowWriter writer;
  // Messages of a bad flow count (670/3556) and of PV_CASHFLOW (670/3603, 3611, 3612) so far;
  // counted atomically by the workers.
  std::int32_t count_messages;
  std::int32_t pv_messages;
  // The priced states whose cash flows failed since the calling task last took them
  // (cash_flow_failures_taken); counted atomically by the workers.
  std::int32_t failed_states;
  // A type name for the messages in place of the current instrument type's (null: that type).
  const char* type_name;
  std::int32_t type_name_length;
};

// Counts a priced state whose cash flows failed (process_cashflow answered nonzero); a worker
// may call it.
void note_failed_state(CashFlowRun* run);
// 1 when a priced state's cash flows failed since the last call, else 0; the calling task
// takes the count when a pricing pass is merged.
[[nodiscard]] int cash_flow_failures_taken(CashFlowRun* run);

// Counts one occasion of a limited message family: true for the first 40; the 41st issues the
// family's limit note (670/limit_number with the limit) once. Without a counter: always true.
bool cash_flow_occasion(std::int32_t* counter, int limit_number);

// y0 + (x - x0)(y1 - y0)/(x1 - x0); missing when y0 or y1 is missing.
double interpolate(double y0, double y1, double x0, double x1, double x);

// The rate of the curve at time t (years): the first rate at or before the first time, the
// last after the last time, else interpolated between the two points around t.
double curve_rate(const double* rates, const double* times, int points, double t);

// The cash-flow settings of the execution block's run; null when it has none.
CashFlowRun* cash_flow_run(RSKCON* con);

// The flow count of the instrument's own cash flows in the work record of the task that
// prices (the worker, else the calling task): the cell of its program copy's count symbol;
// null when the run's methods name no cash-flow symbol.
const double* instrument_flow_count(RSKCON* con, const ThreadControlBlock* worker);

// Converts every leg's amounts in place along the curve (rates null: the instrument's rate
// applies to every flow) and records each leg's count.
void process_cf_legs(CashFlowRun* run, CashFlowLeg* legs, double reference_date,
                     double instrument_rate, const double* rates, int last_point,
                     const double* times);

// Writes the base-case flows saved for a state whose price was taken over; 0. With a worker
// the rows are buffered in the worker's work for the calling task's flush_cashflow_rows.
[[nodiscard]] int output_baseCF(RSKCON* con, std::int64_t state, double state_date,
                                RSKOUTD* descriptor, ThreadControlBlock* worker = nullptr);

// Buffers the rows of one state's flows in work: the larger of n and every leg's count, the
// values scaled by the quantity (present values also by the exchange rate), the legs' values
// from the given legs, or from the saved base legs when saved_legs is set.
void output_cashflow(CashFlowRun* run, CashFlowWork* work, std::int64_t order,
                     double state_number, double reference_date, double yield, int n,
                     const CashFlowVectors& flows, const double* present_values,
                     const double* converted, const double* converted_second, double rate,
                     double quantity, bool saved_legs);

// Writes the rows the workers buffered, merged in state order (a state's rows keep their
// order), then empties the buffers; 0, or the writer's first nonzero result.
[[nodiscard]] int flush_cashflow_rows(RSKCON* con, CashFlowWork* work, int work_count,
                                      RSKOUTD* descriptor, CashFlowRowWriter writer);

// A yield curve as the built-ins value flows on it: its name and currency, and m vertices
// with their times in years and their values in the state being priced.
struct CashFlowCurve {
  const char* name;
  std::int32_t name_length;
  char currency[3];
  std::int32_t points;
  const double* times;
  const double* values;
};

// The present value of n flows on the curve at the state's date: undated flows and flows at or
// before the date count undiscounted, later ones at exp(-t ln(1 + r)) with the curve's rate r
// at their time (no discount below a rate of 1.1e-16). With currencies (3 characters a flow)
// each dated flow must be in the curve's currency. 0 (*pv set; missing for n = 0), 1 a
// missing vertex time or value, 2 a flow in another currency (*bad_flow: its number from 1),
// 3 the curve has no vertices or times.
[[nodiscard]] int pv_cashflow(const CashFlowCurve& curve, int n, const double* dates,
                              const double* amounts, const char* currencies, double date,
                              double* pv, int* bad_flow = nullptr);

// The curve of a currency in the curve set of that name (an ARRAY reference variable whose
// table is keyed by currency codes); null when there is none. The code is matched in capitals.
RSKVAR* cshflwc(RSKCON* con, const char* set, int set_length, const char* code);

// The run-time routines cshflw (N_CASH_FLOWS, CASHFLOW, CASH_FLOW, CF_VERTICES) and rskpvcf
// (PV_CASHFLOW) are declared with the other built-ins in compiler/run_routines.h.

// process_cashflow is declared at the end of this header.

// What process_cashflow answers: done, or the flow count is missing or out of range (after
// 670/3556: no flow is processed). A flow that cannot be discounted is not a failure: its
// present value is missing (which the discount factor's range rules out).
enum CashFlowStatus : int {
  kCashFlowsDone = 0,
  kCashFlowsBadCount = 1,
};

// Processes the current instrument's cash flows in one priced state (state -1: the base case):
// yield, durations and convexities, interest income, buckets, conversion and the CASHFLOW rows.
// A CashFlowStatus.
[[nodiscard]] int process_cashflow(RSKCON* con, ThreadControlBlock* worker, double reference_date,
                                   double* price, double* scale, double* duration,
                                   double* convexity, double* income, int boundaries,
                                   double* cf_bucket, double* cum_bucket, std::int64_t state,
                                   int fx_flag, double* fx_rate, int count_source,
                                   RSKOUTD* descriptor);

}  // namespace qor

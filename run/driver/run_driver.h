// The project run driver: runs one project of the open risk environment from the preparation
// through the states, the pricing, the roll-up, the completion and the outputs to the clean-up.
#pragma once

namespace qor {

struct RSKCON;
struct RSKPRJ;
struct NameHead;
struct NameListNode;
struct OptionRecord;
struct RunOptionsRecord;

// Runs the project. Name lists may be null; a null currency or name means "take the
// project's"; libref is 8 characters, in and out. 0 when the run completed, else the code of
// the step that ended it.
[[nodiscard]] int rskrun(RSKCON* con, RSKPRJ* project, double date, const char* currency,
           const NameHead* output_name, const NameHead* output_path, OptionRecord* options,
           NameListNode* sources, int run_reports, const NameHead* run_name,
           RunOptionsRecord* record, char* libref);

// The run's output object in the given role (1 market states, 2 position values, 3
// aggregation, 4 result): defined, loaded, opened and its properties written; 0 or 1.
[[nodiscard]] int create_outobj(RSKCON* con, RSKPRJ* project, char* libref, const NameHead* output_path,
                  const NameHead* output_name, double run_date, NameListNode* input_data,
                  int run_reports, int role);
// The project's cash-flow settings, the asset/liability cross-classification and the time
// bucket cut points; 0 or 1.
[[nodiscard]] int get_cf_setting(RSKCON* con, RSKPRJ* project);
// The buffers of the run's cash flows and of its cash-flow legs; 0 or 1.
[[nodiscard]] int prepare_cashflow(RSKCON* con);
[[nodiscard]] int prepare_cf_legs(RSKCON* con);
// Points every cash-flow work record (the calling task's and each worker's) at the storage of
// the cash-flow symbols of its program copy: the instrument's flow count, dates and amounts
// (required), its optional vectors and fill flag, and the legs' counts and vectors. A copy
// whose symbol has no storage gets its own from the run's pool. 0 (also when the compiled
// methods name no cash-flow symbol: the flows then come from the Cash_Flows buffer), 1 when a
// required symbol is missing in a copy, 2 after an allocation failure (598/2797).
[[nodiscard]] int bind_cash_flow_symbols(RSKCON* con);
// Whether the compiled methods give the instrument's repricing amounts (_CASHFLOW_.REPAMT),
// which CFBUCKETBY=REPRICING buckets.
bool names_repricing_amounts(RSKCON* con);
// Marks the exchange rates from the run's currencies into the reporting currency as needed.
void flag_fx_spot(RSKCON* con);
// The run summary listing; times holds the seven phase times (PhaseTime order).
void print_summary(RSKCON* con, const double* times);

struct RSKTRA;
struct PortfolioEntry;

// The open portfolio file of a portfolio entry of the running project (null when the entry
// has none or no run is going on). The entry of a pricing pass has its file in the
// execution block's run fields while the pass runs.
RSKTRA* entry_portfolio(RSKCON* con, const PortfolioEntry* entry);

// The system-option group of an option record (the session's current options): what a run's
// own option block takes from it before the run.
void refresh_system_options(const OptionRecord& from, OptionRecord* to);

// A test seam: while set, the step of the run whose failure is reported with message
// 598/step_message takes the probe's result as its code when that is nonzero (the phases are
// known by 2725 states, 2726 pricing, 2727 roll-up, 2728 completion, 2729 outputs).
using RunStepProbe = int (*)(int step_message);
void set_run_step_probe(RunStepProbe probe);

// The number of cash-flow legs the run's compiled methods name (0 without a compile session):
// the run has legs to prepare (prepare_cf_legs) when it is positive.
int cash_flow_legs(RSKCON* con);

}  // namespace qor

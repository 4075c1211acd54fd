// The statement handlers of procedure RADA and the dispatcher that runs them: every handler
// takes the run context and one parsed statement node and returns 0 or a failure code.
#pragma once
#include "host/procparse.h"

namespace qor {

struct RSKCON;
struct OptionRecord;
struct RunOptionsRecord;
struct NameListNode;
struct NameHead;

// Runs one statement: normalises its name, prints the trace line, runs the deferred builds it
// needs and calls its handler. The handler's result; 1 for an unknown statement. A nonzero
// result marks the run context's statement-failed word.
[[nodiscard]] int rspstmt(RSKCON* con, RSKSTMT* stmt);

// The access code that a definition statement asks for. Flags 2 to 7 and 16 to 19 are read
// only when the statement has access options (access_options); the guest adds 0x07.
int get_security_access(RSKCON* con, const RSKSTMT* stmt, bool access_options);
// Applies the option list of slots 20 to 23 of an option record to an option block; 0.
int get_options(RSKCON* con, RSKSTMT* stmt, OptionRecord* options);
// The same for the OPTIONS= of a PROJECT statement: a session option written there (KEEPLIB,
// OPTIMIZE, PRGSNOTE, MAXTHREADS, ...) is kept, and the user is told that runs take the
// session's (670/3667).
[[nodiscard]] int get_project_options(RSKCON* con, RSKSTMT* stmt, OptionRecord* options,
                                      const RSKNAME& project);

// The time unit of a unit code: 1 days, 2 weeks, 3 months, 5 hours; every other code (0
// included) is years, 4.
int get_time_unit(int code);

using StatementHandler = int (*)(RSKCON* con, RSKSTMT* stmt);

int environment_stmt(RSKCON* con, RSKSTMT* stmt);
int use_stmt(RSKCON* con, RSKSTMT* stmt);
int setpath_stmt(RSKCON* con, RSKSTMT* stmt);
int setoptions_stmt(RSKCON* con, RSKSTMT* stmt);
int import_stmt(RSKCON* con, RSKSTMT* stmt);
int convert_stmt(RSKCON* con, RSKSTMT* stmt);
int trace_stmt(RSKCON* con, RSKSTMT* stmt);
int debug_stmt(RSKCON* con, RSKSTMT* stmt);
int delete_stmt(RSKCON* con, RSKSTMT* stmt);
int print_stmt(RSKCON* con, RSKSTMT* stmt);
int counterparty_stmt(RSKCON* con, RSKSTMT* stmt);
int counterpartydata_stmt(RSKCON* con, RSKSTMT* stmt);
int mitigation_stmt(RSKCON* con, RSKSTMT* stmt);
int mitigationdata_stmt(RSKCON* con, RSKSTMT* stmt);

// DECLARE (0, or 1 when a group failed), one group of it (group 0 to 7: instrument, risk
// factor, reference, output, project, state, counterparty, mitigation; the largest failure
// code of its items) and ARRAY (the largest failure code of its arrays).
[[nodiscard]] int declare_stmt(RSKCON* con, RSKSTMT* stmt);
int declare_variables(RSKCON* con, RSKSTMT* stmt, int group);
int array_stmt(RSKCON* con, RSKSTMT* stmt);
// The data-set READ and WRITE statements of variables, reference maps, categories, arrays
// and instrument types: 0 or the locating or family service's failure code.
[[nodiscard]] int readvars_stmt(RSKCON* con, RSKSTMT* stmt);
int readrefs_stmt(RSKCON* con, RSKSTMT* stmt);
int readcategories_stmt(RSKCON* con, RSKSTMT* stmt);
int readarrays_stmt(RSKCON* con, RSKSTMT* stmt);
int readtypes_stmt(RSKCON* con, RSKSTMT* stmt);
int writevars_stmt(RSKCON* con, RSKSTMT* stmt);
int writerefs_stmt(RSKCON* con, RSKSTMT* stmt);
int writecategories_stmt(RSKCON* con, RSKSTMT* stmt);
int writearrays_stmt(RSKCON* con, RSKSTMT* stmt);
int writetypes_stmt(RSKCON* con, RSKSTMT* stmt);
int instrument_stmt(RSKCON* con, RSKSTMT* stmt);
int rfcategory_stmt(RSKCON* con, RSKSTMT* stmt);
int currencies_stmt(RSKCON* con, RSKSTMT* stmt);
int instdata_stmt(RSKCON* con, RSKSTMT* stmt);
int marketdata_stmt(RSKCON* con, RSKSTMT* stmt);
int sources_stmt(RSKCON* con, RSKSTMT* stmt);
int read_stmt(RSKCON* con, RSKSTMT* stmt);

// The run statements and the list readers they share with PROJECT. Each reader empties the
// caller's list, appends every name of the slot's list that names an existing object (an
// unknown one is reported) and gives 0, 1 when a name was unknown, or 99 when a node could
// not be had.
int runproject_stmt(RSKCON* con, RSKSTMT* stmt);
int price_stmt(RSKCON* con, RSKSTMT* stmt);
int getrates_stmt(RSKCON* con, RSKSTMT* stmt);
int project_stmt(RSKCON* con, RSKSTMT* stmt);
int scenario_stmt(RSKCON* con, RSKSTMT* stmt);
int sensitivity_stmt(RSKCON* con, RSKSTMT* stmt);
int plcurve_stmt(RSKCON* con, RSKSTMT* stmt);
int plsurface_stmt(RSKCON* con, RSKSTMT* stmt);
int simulation_stmt(RSKCON* con, RSKSTMT* stmt);
int potexp_stmt(RSKCON* con, RSKSTMT* stmt);
int deltanormal_stmt(RSKCON* con, RSKSTMT* stmt);
int curexposure_stmt(RSKCON* con, RSKSTMT* stmt);
int mtmanalysis_stmt(RSKCON* con, RSKSTMT* stmt);
int poseq_stmt(RSKCON* con, RSKSTMT* stmt);
int cashflow_stmt(RSKCON* con, RSKSTMT* stmt);
int optimization_stmt(RSKCON* con, RSKSTMT* stmt);
int nloptions_stmt(RSKCON* con, RSKSTMT* stmt);
int report_stmt(RSKCON* con, RSKSTMT* stmt);
int runwebreport_stmt(RSKCON* con, RSKSTMT* stmt);
int runqorfile_stmt(RSKCON* con, RSKSTMT* stmt);
int submit_stmt(RSKCON* con, RSKSTMT* stmt);
int findfile_stmt(RSKCON* con, RSKSTMT* stmt);
[[nodiscard]] int get_rftrans(RSKCON* con, const RSKSLOT* slot, NameListNode** head,
                              NameListNode** tail);
[[nodiscard]] int get_filters(RSKCON* con, const RSKSLOT* slot, NameListNode** head,
                              NameListNode** tail);
[[nodiscard]] int get_idslist(RSKCON* con, const RSKSLOT* slot, NameListNode** head,
                              NameListNode** tail, const char* statement);
// kind 1 post-var methods, 2 post-price methods, 0 project methods; context names the
// statement or project in the message.
[[nodiscard]] int get_prmlist(RSKCON* con, const RSKSLOT* slot, NameListNode** head,
                              NameListNode** tail, const NameHead* context, int kind);
[[nodiscard]] int get_postvarlist(RSKCON* con, const RSKSLOT* slot, NameListNode** head,
                                  NameListNode** tail, const NameHead* context);
[[nodiscard]] int get_postprclist(RSKCON* con, const RSKSLOT* slot, NameListNode** head,
                                  NameListNode** tail, const NameHead* context);
// Fills a run options record from the run-part options of a RUNPROJECT statement: every check
// runs and reports; 0, or 1 when a check failed or memory ran out.
[[nodiscard]] int get_rpb_options(RSKCON* con, RunOptionsRecord* record, const RSKSTMT* stmt);
int counterparty_stmt(RSKCON* con, RSKSTMT* stmt);
int counterpartydata_stmt(RSKCON* con, RSKSTMT* stmt);
int mitigation_stmt(RSKCON* con, RSKSTMT* stmt);
int mitigationdata_stmt(RSKCON* con, RSKSTMT* stmt);

// The handler of a statement keyword (upper case, without blanks); null when none.
StatementHandler statement_handler(const char* name, int length);

// Definitions of statistics sets, cross-classifications, transformation sets, time grids,
// parameter matrices and named filters.
int statistics_stmt(RSKCON* con, RSKSTMT* stmt);
int crossclass_stmt(RSKCON* con, RSKSTMT* stmt);
int rftrans_stmt(RSKCON* con, RSKSTMT* stmt);
int timegrid_stmt(RSKCON* con, RSKSTMT* stmt);
int parameter_stmt(RSKCON* con, RSKSTMT* stmt);
int filter_stmt(RSKCON* con, RSKSTMT* stmt);

}  // namespace qor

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
// Applies the option list of slots 20 to 23 of an option record to an option block:
// kOptionSet, or kOptionRefused when the setter refused one (reported; it keeps its value and
// the others are applied).
[[nodiscard]] int get_options(RSKCON* con, RSKSTMT* stmt, OptionRecord* options);
// The same for the OPTIONS= of a PROJECT statement: a session option written there (KEEPLIB,
// OPTIMIZE, PRGSNOTE, MAXTHREADS, ...) is kept, and the user is told that runs take the
// session's (670/3667).
[[nodiscard]] int get_project_options(RSKCON* con, RSKSTMT* stmt, OptionRecord* options,
                                      const RSKNAME& project);

// The time unit of a unit code: 1 days, 2 weeks, 3 months, 5 hours; every other code (0
// included) is years, 4.
int get_time_unit(int code);

using StatementHandler = int (*)(RSKCON* con, RSKSTMT* stmt);

[[nodiscard]] int environment_stmt(RSKCON* con, RSKSTMT* stmt);
[[nodiscard]] int use_stmt(RSKCON* con, RSKSTMT* stmt);
// SETPATH reports each path it cannot use and goes on: always 0.
int setpath_stmt(RSKCON* con, RSKSTMT* stmt);
[[nodiscard]] int setoptions_stmt(RSKCON* con, RSKSTMT* stmt);
[[nodiscard]] int import_stmt(RSKCON* con, RSKSTMT* stmt);
[[nodiscard]] int convert_stmt(RSKCON* con, RSKSTMT* stmt);
[[nodiscard]] int trace_stmt(RSKCON* con, RSKSTMT* stmt);
// Always 0.
int debug_stmt(RSKCON* con, RSKSTMT* stmt);
[[nodiscard]] int delete_stmt(RSKCON* con, RSKSTMT* stmt);
[[nodiscard]] int print_stmt(RSKCON* con, RSKSTMT* stmt);
[[nodiscard]] int counterparty_stmt(RSKCON* con, RSKSTMT* stmt);
[[nodiscard]] int counterpartydata_stmt(RSKCON* con, RSKSTMT* stmt);
[[nodiscard]] int mitigation_stmt(RSKCON* con, RSKSTMT* stmt);
[[nodiscard]] int mitigationdata_stmt(RSKCON* con, RSKSTMT* stmt);

// DECLARE (0, or 1 when a group failed), one group of it (group 0 to 7: instrument, risk
// factor, reference, output, project, state, counterparty, mitigation; the largest failure
// code of its items) and ARRAY (the largest failure code of its arrays).
[[nodiscard]] int declare_stmt(RSKCON* con, RSKSTMT* stmt);
[[nodiscard]] int declare_variables(RSKCON* con, RSKSTMT* stmt, int group);
[[nodiscard]] int array_stmt(RSKCON* con, RSKSTMT* stmt);
// The data-set READ and WRITE statements of variables, reference maps, categories, arrays
// and instrument types: 0 or the locating or family service's failure code.
[[nodiscard]] int readvars_stmt(RSKCON* con, RSKSTMT* stmt);
[[nodiscard]] int readrefs_stmt(RSKCON* con, RSKSTMT* stmt);
[[nodiscard]] int readcategories_stmt(RSKCON* con, RSKSTMT* stmt);
[[nodiscard]] int readarrays_stmt(RSKCON* con, RSKSTMT* stmt);
[[nodiscard]] int readtypes_stmt(RSKCON* con, RSKSTMT* stmt);
[[nodiscard]] int writevars_stmt(RSKCON* con, RSKSTMT* stmt);
[[nodiscard]] int writerefs_stmt(RSKCON* con, RSKSTMT* stmt);
[[nodiscard]] int writecategories_stmt(RSKCON* con, RSKSTMT* stmt);
[[nodiscard]] int writearrays_stmt(RSKCON* con, RSKSTMT* stmt);
[[nodiscard]] int writetypes_stmt(RSKCON* con, RSKSTMT* stmt);
[[nodiscard]] int instrument_stmt(RSKCON* con, RSKSTMT* stmt);
[[nodiscard]] int rfcategory_stmt(RSKCON* con, RSKSTMT* stmt);
[[nodiscard]] int currencies_stmt(RSKCON* con, RSKSTMT* stmt);
[[nodiscard]] int instdata_stmt(RSKCON* con, RSKSTMT* stmt);
[[nodiscard]] int marketdata_stmt(RSKCON* con, RSKSTMT* stmt);
[[nodiscard]] int sources_stmt(RSKCON* con, RSKSTMT* stmt);
[[nodiscard]] int read_stmt(RSKCON* con, RSKSTMT* stmt);

// The run statements and the list readers they share with PROJECT. Each reader empties the
// caller's list, appends every name of the slot's list that names an existing object (an
// unknown one is reported) and gives 0, 1 when a name was unknown, or 99 when a node could
// not be had.
[[nodiscard]] int runproject_stmt(RSKCON* con, RSKSTMT* stmt);
[[nodiscard]] int price_stmt(RSKCON* con, RSKSTMT* stmt);
[[nodiscard]] int getrates_stmt(RSKCON* con, RSKSTMT* stmt);
[[nodiscard]] int project_stmt(RSKCON* con, RSKSTMT* stmt);
[[nodiscard]] int scenario_stmt(RSKCON* con, RSKSTMT* stmt);
[[nodiscard]] int sensitivity_stmt(RSKCON* con, RSKSTMT* stmt);
[[nodiscard]] int plcurve_stmt(RSKCON* con, RSKSTMT* stmt);
[[nodiscard]] int plsurface_stmt(RSKCON* con, RSKSTMT* stmt);
[[nodiscard]] int simulation_stmt(RSKCON* con, RSKSTMT* stmt);
[[nodiscard]] int potexp_stmt(RSKCON* con, RSKSTMT* stmt);
[[nodiscard]] int deltanormal_stmt(RSKCON* con, RSKSTMT* stmt);
[[nodiscard]] int curexposure_stmt(RSKCON* con, RSKSTMT* stmt);
[[nodiscard]] int mtmanalysis_stmt(RSKCON* con, RSKSTMT* stmt);
[[nodiscard]] int poseq_stmt(RSKCON* con, RSKSTMT* stmt);
[[nodiscard]] int cashflow_stmt(RSKCON* con, RSKSTMT* stmt);
[[nodiscard]] int optimization_stmt(RSKCON* con, RSKSTMT* stmt);
[[nodiscard]] int nloptions_stmt(RSKCON* con, RSKSTMT* stmt);
[[nodiscard]] int report_stmt(RSKCON* con, RSKSTMT* stmt);
[[nodiscard]] int runwebreport_stmt(RSKCON* con, RSKSTMT* stmt);
[[nodiscard]] int runqorfile_stmt(RSKCON* con, RSKSTMT* stmt);
[[nodiscard]] int submit_stmt(RSKCON* con, RSKSTMT* stmt);
// Says where the file was found, or that it was not (a note): always 0.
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
[[nodiscard]] int counterparty_stmt(RSKCON* con, RSKSTMT* stmt);
[[nodiscard]] int counterpartydata_stmt(RSKCON* con, RSKSTMT* stmt);
[[nodiscard]] int mitigation_stmt(RSKCON* con, RSKSTMT* stmt);
[[nodiscard]] int mitigationdata_stmt(RSKCON* con, RSKSTMT* stmt);

// The handler of a statement keyword (upper case, without blanks); null when none.
StatementHandler statement_handler(const char* name, int length);

// Definitions of statistics sets, cross-classifications, transformation sets, time grids,
// parameter matrices and named filters.
[[nodiscard]] int statistics_stmt(RSKCON* con, RSKSTMT* stmt);
[[nodiscard]] int crossclass_stmt(RSKCON* con, RSKSTMT* stmt);
[[nodiscard]] int rftrans_stmt(RSKCON* con, RSKSTMT* stmt);
[[nodiscard]] int timegrid_stmt(RSKCON* con, RSKSTMT* stmt);
[[nodiscard]] int parameter_stmt(RSKCON* con, RSKSTMT* stmt);
[[nodiscard]] int filter_stmt(RSKCON* con, RSKSTMT* stmt);

}  // namespace qor

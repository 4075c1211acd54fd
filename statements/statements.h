// The statement handlers of procedure RADA and the dispatcher that runs them: every handler
// takes the run context and one parsed statement node and returns 0 or a failure code.
#pragma once
#include "host/procparse.h"

namespace qor {

struct RSKCON;
struct OptionRecord;

// Runs one statement: normalises its name, prints the trace line, runs the deferred builds it
// needs and calls its handler. The handler's result; 1 for an unknown statement. A nonzero
// result marks the run context's statement-failed word.
int rspstmt(RSKCON* con, RSKSTMT* stmt);

// The access code that a definition statement asks for. Flags 2 to 7 and 16 to 19 are read
// only when the statement has access options (access_options); the guest adds 0x07.
int get_security_access(RSKCON* con, const RSKSTMT* stmt, bool access_options);
// Applies the option list of slots 20 to 23 of an option record to an option block; 0.
int get_options(RSKCON* con, RSKSTMT* stmt, OptionRecord* options);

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
int declare_stmt(RSKCON* con, RSKSTMT* stmt);
int declare_variables(RSKCON* con, RSKSTMT* stmt, int group);
int array_stmt(RSKCON* con, RSKSTMT* stmt);
// The data-set READ and WRITE statements of variables, reference maps, categories, arrays
// and instrument types: 0 or the locating or family service's failure code.
int readvars_stmt(RSKCON* con, RSKSTMT* stmt);
int readrefs_stmt(RSKCON* con, RSKSTMT* stmt);
int readcategories_stmt(RSKCON* con, RSKSTMT* stmt);
int readarrays_stmt(RSKCON* con, RSKSTMT* stmt);
int readtypes_stmt(RSKCON* con, RSKSTMT* stmt);
int writevars_stmt(RSKCON* con, RSKSTMT* stmt);
int writerefs_stmt(RSKCON* con, RSKSTMT* stmt);
int writecategories_stmt(RSKCON* con, RSKSTMT* stmt);
int writearrays_stmt(RSKCON* con, RSKSTMT* stmt);
int writetypes_stmt(RSKCON* con, RSKSTMT* stmt);

// The handler of a statement keyword (upper case, without blanks); null when none.
StatementHandler statement_handler(const char* name, int length);

}  // namespace qor

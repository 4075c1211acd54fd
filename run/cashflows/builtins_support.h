// What the run-time routines of the built-ins of user methods share: the calling copy's thread
// control block and market state block, the run's failure flag and the counters of the limited
// messages (both shared by the workers and updated atomically), argument readers and writers,
// reference re-resolution and the output-variable statistics that OUTV_ELEM reads.
#pragma once
#include <cstdint>
#include <string>

#include "host/compiler.h"
#include "records/output_statistics.h"

namespace qor {

struct RSKCON;
struct RSKEXEC;
struct RSKVAR;
struct RSKLPARGH;
struct ThreadControlBlock;

// The limited-message counters of the execution block, one per built-in.
enum BuiltinCounter : int {
  kCountPmxelem,
  kCountRlag,
  kCountRegisterFx,
  kCountGetFxSpot,
};
// Occasions 1 to 40 give their message, the 41st the limit note, later ones nothing.
constexpr int kBuiltinMessageLimit = 40;

// Statistics of one element of an output variable ("NAME_i"): the values OUTV_ELEM selects by
// keyword, in the order of kOutputStatisticKeywords.
extern const char* const kOutputStatisticKeywords[kOutputStatistics];

// The not-set missing value that derivative slots start with.
double not_set_value();
bool is_not_set(double v);
// Missing in the sense of the built-ins: any NaN.
bool missing_number(double v);

// The thread control block of the task that runs a program copy: the calling task's in the
// base case or without a program per worker, else the worker's. Null when there is none.
ThreadControlBlock* copy_block(RSKEXEC* exec, int copy);
// The market state block the built-ins read for a copy: the main block's state in the base
// case, the worker's current state with a program per worker, else null (the variables'
// current storage).
const unsigned char* state_block(RSKCON* con, int copy);
// A variable's current value: its cell in the state block, or its storage.
double current_value(RSKCON* con, const RSKVAR* var, const unsigned char* block);

// The exchange-rate curve REGISTER_FX registered for the instrument a copy prices (null:
// none), and the clearing of every task's registration before the next instrument.
RSKVAR* registered_fx_curve(RSKEXEC* exec, int copy);
void clear_registered_fx(RSKEXEC* exec);

// The run's failure flag, read and set atomically.
bool run_failed(RSKCON* con);
void set_run_failed(RSKCON* con);

// Counts an occasion of a limited message; true when its message is to be given. The 41st
// occasion gives 598/1974 with the count and the built-in's name (GET_FX_SPOT: 598/1739).
bool limited_occasion(RSKCON* con, BuiltinCounter counter, const char* builtin);

// The text of a character argument without trailing blanks.
std::string argument_text(const CMPARG& arg);
double argument_number(const CMPARG& arg);
bool argument_given(const CMPARGS* args, int i);
// Sets a numeric result; stores a character result blank padded or truncated.
void set_number_result(CMPARGS* args, double v);
void set_text_result(CMPARG& result, const char* text, int length);
// Writes a character argument back (blank padded or truncated to its length).
void store_text_argument(CMPARG& arg, const char* text, int length);

// The call-site record of the calling copy; null when the check left none.
RSKLPARGH* site_record(const CMPCALL* call, const CMPARGS* args);
// The variable a call-site record names for the current instrument: the record's own variable,
// or for a reference what it refers to in the current instrument type. Null when it cannot be
// resolved (the failure flag is then set).
RSKVAR* resolve_reference(RSKCON* con, RSKLPARGH* record);
// The program variable whose storage a by-name argument is; null when none.
const CMPSYM* argument_symbol(CMPPGM* program, const CMPARG& arg);
// A blank-padded 32-character name without its trailing blanks.
std::string padded_name(const char* field);

}  // namespace qor

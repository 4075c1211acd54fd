// Mitigation in runs: the mitigation methods' set-up and actions, the buffers through which a
// method sees an exposure and a mitigant, the positions that keep every priced instrument's
// values of all states in a position file, the application of the mitigation rows of an
// input source state by state, and the mitigation output data set (ALLMITIGATION).
#pragma once
#include <cstdint>

#include "host/pool.h"
#include "records/credit_config.h"

namespace qor {

struct RSKCON;
struct RSKTRN;
struct VariableListNode;

// ---- Run records ----------------------------------------------------------------------------

// A mitigation record holding that type (callers pass none), or null; frees it.
mitrecord* new_mit(QORPOOL* pool, mittype* type);
// Frees; always 0.
int delete_mit(QORPOOL* pool, mitrecord* record);
// An output over the data set, without an observation record yet; frees it and its data set.
mitoutds* new_mit_out_ds(QORPOOL* pool, dataset* output);
int delete_mit_out_ds(QORPOOL* pool, mitoutds* out);
// A position with its own copy of the name, or null when any argument is missing; frees the
// name and the record.
mitposition* new_position(QORPOOL* pool, const char* name, positionfile* file);
int delete_position(QORPOOL* pool, mitposition* position);
// A position file over the utility file (null when the pool or the file is missing); frees
// the utility file description and the record.
positionfile* new_position_file(QORPOOL* pool, const char* name, utilfile* file);
int delete_position_file(QORPOOL* pool, positionfile* file);

// ---- Set-up, buffers and actions ------------------------------------------------------------

// The mitigation container of the run, or null.
mitcon* mitigation_container(RSKCON* con);
// Loads and translates the method of every type and marks its arguments; 0, or the failing
// translation's code.
[[nodiscard]] int rskrsvmitigation(RSKCON* con);
// Makes the buffers and generates the action of every type with a loaded method; the largest
// code, 1 when the buffers cannot be made.
[[nodiscard]] int rskgenmitigation(RSKCON* con);
// K, L and the buffers, then the storage of every container variable; 0, or 1 when memory is
// short. The four system variables are found by name in the system-variable table, whatever
// built the container.
[[nodiscard]] int create_mit_buffer(RSKCON* con);

// ---- Positions --------------------------------------------------------------------------------

// Bytes of one position's block: (K + 1) records of L bytes and K + 1 per-state values.
double position_block_bytes(const mitcon* m);
// The position of an id with both of its blocks read into its buffers; null when the id has no
// position (no message) or after 598/301 when the block cannot be read.
mitposition* read_position(mitcon* m, const char* id);
// Writes the position's records and per-state values at its block; 0, or 1 after 598/301.
[[nodiscard]] int write_position(mitcon* m, mitposition* position);
// 0, or 2 when the utility file is missing or fails.
[[nodiscard]] int open_position_file(positionfile* file);
[[nodiscard]] int close_position_file(positionfile* file);

// ---- Applying the rows of an input source -----------------------------------------------------

// Applies the mitigation rows of every data source of the input source; 0 or 1.
[[nodiscard]] int rskrunmitigation(RSKCON* con, const char* input_source);
// Applies the rows of one data source; 0, or 1 when a method run fails.
[[nodiscard]] int exec_mits_in_dataset(RSKCON* con, mitdataset* ds);
// The current mitigation filled for the row just read; null after a message.
mitrecord* get_mit(RSKCON* con, mitdataset* ds, dataset_obs* obs);
// 1 when a mitigation variable that the method reads is not one of the record's type (598/317
// for each when there is a record); 0 otherwise.
[[nodiscard]] int mitigation_compare_vars_args(RSKTRN* method, mitrecord* record,
                                               mitcon* container);
// The INST_INIT and INST_TERM blocks of the row's method; 0, or 1 after 598/309 or 598/311.
[[nodiscard]] int runmitigationinit(RSKCON* con, mitrecord* record);
[[nodiscard]] int runmitigationterm(RSKCON* con, mitrecord* record);
// One state of the row: state 1 the base case, state s market state s - 1; 0, or 1 when the
// method run fails.
[[nodiscard]] int mitigatestate(RSKCON* con, mitrecord* record, int state);
// The two halves of a state around the method run. Begin: the exposure's and mitigant's
// records of state s become the current ones, the mitigant's stored (negated) adjusted value
// is handed over as its positive amount P, and _MITIGANT_VAL_ takes P when its per-state value
// is 0. End: _ADJEXPOSURE_ below 0 (or not a number) becomes 0, the mitigant's remaining
// amount is stored negated, and both records go back to state s.
void mitigation_begin_state(mitcon* m, int state);
void mitigation_end_state(mitcon* m, int state);
// The records of state s (1 the base case) in a buffer of all states: the run's value buffer
// keeps two base records before the market states.
int state_record_index(int state);

// ---- Output ---------------------------------------------------------------------------------

// The observation record of the output: EXPOSUREID, MITIGANTID, EXPOSURE, ADJEXPOSURE,
// MITIGANT_VAL, MITIGANT_ADJVAL and the output variables (role 204) of the list that the
// methods use; null when memory is short.
dataset_obs* build_output_obs(RSKCON* con, VariableListNode* variables);
// Opens the output's data set (row counter reset); 0, or 2.
[[nodiscard]] int open_mit_out_dataset(mitoutds* out);
// Writes the row of the state just applied; 0, or 3 when the write fails (598/301): the
// mitigation goes on, and the close drops the data set rather than store it with the row missing.
[[nodiscard]] int write_mitigation_output(mitcon* m);
// Stores the output's data set; 0, kRcWrite after 598/2528 when a row was lost (the data set
// is dropped, the one stored before stays), or kRcFailure when the close failed.
[[nodiscard]] int close_mit_out_dataset(mitoutds* out);

}  // namespace qor

// Counterparty scoring in runs: the scoring methods' set-up and actions, the buffers of the
// scored states, the scoring of every counterparty of an input source in the base case and in
// every market state (kept per data source in a score utility file), and the look-up of an
// instrument's counterparty while pricing, which brings back its data and scores.
#pragma once
#include <cstdint>

#include "host/pool.h"
#include "records/credit_config.h"
#include "support/hash_table.h"

namespace qor {

struct RSKCON;
struct RSKTRN;
struct dataset_obs;

namespace vector381 {
constexpr int kSlotCloseCptyDs = 346;
constexpr int kSlotOpenCptyInput = 377;
constexpr int kSlotOpenCptyOutput = 378;
constexpr int kSlotRskrsvcpty = 385;
}  // namespace vector381

// The look-up messages of a run that are issued before the note that stops them.
constexpr int kCptyLookupMessages = 40;

// The counterparties of one scored data source: the table keyed by the blank-padded,
// upper-case id (fixed key length), and the entries, items and ids it links, one per
// observation, all from the scoring pool.
struct cptyscored {
  cptyscored* next;
  cptydataset* source;
  hash_table* table;
  cptyentry* entries;
  hash_item* items;
  char* ids;
  std::int64_t count;
};

// The counterparty container of the run: present and marked valid, else null.
cptycon* scoring_container(RSKCON* con);

// The run context's scoring pool, made on first use (598/2795 when it cannot be); the scored
// tables and the score output of a pricing pass live in it until the pass's clean-up.
QORPOOL* scoring_pool(RSKCON* con);

// Loads and translates the scoring method of every type and marks its arguments read; 0, or
// the failing translation's code.
[[nodiscard]] int rskrsvcpty(RSKCON* con);
// Sets the execution block's marker when a type's loaded method uses the cash-flow built-ins.
void mark_cpty_cashflow_methods(RSKCON* con);
// Marks the instrument variables that reference counterparty variables read and kept; 0.
int resolve_cpty_ref_vars(RSKCON* con);
// Makes the buffers and generates the action of every type with a loaded method; the largest
// code, 1 when the buffers cannot be made.
[[nodiscard]] int rskgencpty(RSKCON* con);
// The current state record, the all-states buffer and the storage of every container
// variable; 0, or 1 when memory is short.
[[nodiscard]] int create_cpty_buffer(RSKCON* con);

// Scores every counterparty of every data source of the input source; 0 or 1.
[[nodiscard]] int rskruncpty(RSKCON* con, const char* input_source);
// The data source's score file (WORK, CPTYUTIL or its part-numbered name, with the data
// source's position when the source has several), opened; 0, or 2.
[[nodiscard]] int open_cpty_output(RSKCON* con, cptydataset* ds, int position = 1, int count = 1);
// Opens the data source's data set through the search path; 0, 1 when it cannot be located, 2
// when it does not open.
[[nodiscard]] int open_cpty_input(RSKCON* con, cptydataset* ds);
// Closes the data source's data set and score file; 0, or 2.
[[nodiscard]] int close_cpty_ds(cptydataset* ds);
// Scores every observation of the data source; 0, or 1 or 2 after a message.
[[nodiscard]] int score_cptys_in_dataset(RSKCON* con, cptydataset* ds);
// One run of the MAIN block of the entry's method for the base case or for market state s,
// whose record is copied into the all-states buffer; 0, or 1 when the run fails.
[[nodiscard]] int scorebasecase(RSKCON* con, cptyentry* entry);
[[nodiscard]] int scorestate(RSKCON* con, cptyentry* entry, int state);
// The INST_INIT and INST_TERM blocks of the entry's method; 0, or 1 after 598/7712 or 7709.
[[nodiscard]] int runcptyinit(RSKCON* con, cptyentry* entry);
[[nodiscard]] int runcptyterm(RSKCON* con, cptyentry* entry);
// The entry of the observation just read (its id upper-cased, its type found), entered in the
// data source's scored table; null after a message.
cptyentry* get_cpty(RSKCON* con, cptydataset* ds, dataset_obs* obs);
// The observation record of the data source's open data set: without a mapping, every column
// named like a counterparty variable (COUNTERPARTYTYPE for CPTYTYPE, COUNTERPARTYID for
// CPTYID) is mapped first (598/7740 for others); then every mapped input variable is bound.
// Null after 598/7718.
dataset_obs* build_input_obs(RSKCON* con, cptydataset* ds);
// The counterparty of an id (blank padded to the id length, upper case), found in any scored
// data source in data-source order, with its data reread and its scores loaded into the
// all-states buffer; null after a message (at most 40 a run, then 598/7757 once).
cptyentry* read_cpty(RSKCON* con, const char* id);
// 1 when a counterparty variable that the method reads is not one of the entry's type (or
// there is no entry); 0 otherwise.
[[nodiscard]] int cpty_compare_cptyvars_args(RSKTRN* method, cptyentry* entry, cptycon* container);
// Binds every counterparty reference of the instruments' methods to the target the current
// counterparty's values select; 0.
int load_cpty_ref_vars(RSKCON* con);
// Resolves one counterparty reference for the current instrument and binds it to the compiled
// program; 0 or 1 (reported as the instrument's references are). Defined by the run's pricing
// (run/pricing/instrument_dependencies.cpp).
[[nodiscard]] int bind_cpty_reference(RSKCON* con, const CptyReference* reference);
// Numbers to missing and other storage to zero bytes; 0.
int cpty_zero_vars(cptycon* container);

// The record of run state n (1 onward) of the current counterparty (its length in *length),
// or null when no counterparty is scored by state.
const void* scoring_state_record(RSKCON* con, long long run_state, int* length);
// The current state record into which pricing copies a state's record; workers share it, so
// a run with scored states prices them on the calling task.
void* scoring_current_record(RSKCON* con, int worker);

}  // namespace qor

// Stand-in for the run driver's services that the engine calls. Replaced by the run
// (execution block and working memory, portfolio files, instrument dependency resolution);
// its execution block takes over from the one declared here. Portfolio-file objects are the
// run's own (run/portfolio_objects.h).
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/lag_values.h"
#include "engine/market_state_buffer.h"
#include "engine/names.h"
#include "run/portfolio_objects.h"
#include "support/run_timers.h"

namespace qor {

struct RSKCON;
struct RSKENV;
struct SLIST;
struct RSKOBJF;
struct NameHead;
struct NameListNode;
struct CMPPGM;
struct CMPCALL;
struct CMPARGS;
struct CMPSYM;
struct RSKCMP;
struct RSKVAR;
struct RSKCCS;

// A worker block of the run's thread control vector: the fields the method compiler uses.
struct RSKWORKER {
  std::int32_t index;  // the worker's index: its program copy
  CMPPGM* program;     // its program copy, null until the run hands one over
  void* market;        // its current market-state buffer
  void* values;        // its current instrument value row
};

// The execution block's worker blocks as the method compiler reads them: the number of worker
// blocks the run allocated (at least 1) and whether each worker runs its own program copy
// (the per-worker flag).
int rskexec_workers(RSKCON* con);
bool rskexec_per_worker(RSKCON* con);

// The fields of the execution block that the engine reads and writes; the run owns the rest
// of the record.
struct RSKEXEC {
  void* filter_area;  // the evaluation area handed to compiled position filters
  // The run's own portfolio files (path names), checked instead of the project's when present.
  std::int32_t portfolio_count;
  RSKPNAME* portfolio_files;
  RSKCCS* cross_class;  // the run's cross-classification; null when the project names none
  // The run's market data source names: the project's list, or the one given to PRICE or
  // GETRATES.
  NameListNode* sources_head;
  NameListNode* sources_tail;
  std::int32_t error_reports;  // positioning read faults logged so far (10 at most)
  std::int32_t gap_reports;    // time-series gaps logged so far (5 at most)
  std::size_t working_memory;  // bytes taken from the run's working pool
  // Market states. Each block of the buffer, like the current-state and base-case areas,
  // starts with a state header; the variables' cells lie at their buffer offsets.
  double base_date;
  double state_date;
  double* date_cell;  // the state's date in the current-state area, or null
  unsigned char* current_area;
  unsigned char* base_area;
  std::int64_t area_size;
  MarketStateHeader* header;  // the header of the current-state area
  MarketStateHeader header_template;
  std::int64_t check_value;
  unsigned char* state_vectors;  // the market-state buffer ("market state vectors")
  std::int64_t state_count;      // blocks the buffer holds
  std::int64_t states_completed;
  std::int64_t store_slot;
  // Two change-flag sets of change_flag_bytes each, the second the current state's, and the
  // area that receives a copy of the current set after each state.
  unsigned char* change_flags;
  std::int32_t change_flag_bytes;
  unsigned char* saved_change_flags;
  struct RSKFX* rates_head;  // the exchange rates in use, linked through their run link
  std::int32_t bad_rates;
  std::int32_t bad_indexes;
  struct ActiveActions* active_actions;  // the market-state transformations and their activity
  StoredStateHeader stored;              // the header values of a state read back
  std::int16_t analysis_counter;
  std::int16_t stored_analysis;
  unsigned char states_read_back;
  unsigned char states_kept;
  std::int32_t force_resolution;  // nonzero: rebuild the action list for every state
  struct RSKOUTD* outputs[2];     // written after each state when open
  // Lagged values: the history reader (open type 3), whether any lagged factor is used, and
  // the recording of simulated paths.
  struct RSKMDS* lag_reader;
  unsigned char lag_history;
  LagBookkeeping lag;
  // The market-state vectors, vector_length doubles each.
  double* values;
  double* stds;
  double* rows;
  double* template_values;
  std::int32_t vector_length;
  // The thread control vector and what a per-state run of the compiled program reads besides
  // the current-state area: the worker blocks, their count, the per-worker flag, the base-case
  // run flag and the state stamp (it changes when the market state changes).
  RSKWORKER* workers;
  std::int32_t worker_count;
  unsigned char per_worker;
  unsigned char base_case;
  double state_stamp;
  // The timer record whose totals the timer calibration reads, and the names of the current
  // project and run that closed timers record.
  RSKTIMER timer;
  RSKNAME project_name;
  RSKNAME run_name;
  // Every transformation runs in every state; the change mask of the base case
  // (change_flag_bytes long, null until the base case is resolved).
  unsigned char run_all;
  unsigned char* base_change_flags;
};

// The thread-kernel pool of a run ("RADA PROJECT WORKING POOL"): its third word destroys it.
struct ProjectPoolObject {
  void* reserved[2];
  void (*destroy)(ProjectPoolObject* pool);
  void* (*allocate)(ProjectPoolObject* pool, std::size_t size, int flags);
};

// Run-time routines of the built-ins whose work belongs to pricing: PMXELEM, RLAG, _DGVAL,
// _LINTRANS, the cash-flow routines, SET_DER, OUTV_ELEM, PV_CASHFLOW, REGISTER_FX,
// GET_FX_SPOT, ANALYSIS_INFO, MLEVEL, MAT_POWER and MAT_EXP. Each is called by the compiled
// program with the call record, the arguments, the calling copy and its data area.
int rskpme(CMPCALL* call, CMPARGS* args, CMPPGM* program, void* pdv, void* second);
int rsklgn(CMPCALL* call, CMPARGS* args, CMPPGM* program, void* pdv, void* second);
int rskdgv(CMPCALL* call, CMPARGS* args, CMPPGM* program, void* pdv, void* second);
int rskltv(CMPCALL* call, CMPARGS* args, CMPPGM* program, void* pdv, void* second);
int cshflw(CMPCALL* call, CMPARGS* args, CMPPGM* program, void* pdv, void* second);
int rskderc(CMPCALL* call, CMPARGS* args, CMPPGM* program, void* pdv, void* second);
int rskoutve(CMPCALL* call, CMPARGS* args, CMPPGM* program, void* pdv, void* second);
int rskpvcf(CMPCALL* call, CMPARGS* args, CMPPGM* program, void* pdv, void* second);
int rskregfx(CMPCALL* call, CMPARGS* args, CMPPGM* program, void* pdv, void* second);
int rskgetfx(CMPCALL* call, CMPARGS* args, CMPPGM* program, void* pdv, void* second);
int rskant(CMPCALL* call, CMPARGS* args, CMPPGM* program, void* pdv, void* second);
int rskmlvl(CMPCALL* call, CMPARGS* args, CMPPGM* program, void* pdv, void* second);
int rskmpw(CMPCALL* call, CMPARGS* args, CMPPGM* program, void* pdv, void* second);
int rskmexp(CMPCALL* call, CMPARGS* args, CMPPGM* program, void* pdv, void* second);

// Installs RUN_SCORE into a program (check rskscr0, run-time routine rskgscr); 0, or the
// host's result after 598/3410.
int install_scorefunc(RSKCMP* block, CMPPGM* program);
int rskscr0(CMPCALL* call, CMPSYM** args, int n);
int rskgscr(CMPCALL* call, CMPARGS* args, CMPPGM* program, void* pdv, void* second);

// The variable a reference variable refers to for the current instrument and state, or null.
RSKVAR* rskrefv(RSKCON* con, RSKVAR* reference);

// Takes size cleared bytes from the run's working pool and adds them to the execution block's
// working-memory total; null when there is no pool or no room (the caller reports it).
void* working_allocate(RSKCON* con, std::size_t size);

// Copies the two utility members of a portfolio file (the FILENAME and INFONAME items of its
// TFILE list) from the output directory of source to that of target, each written beside its
// target and renamed into place; a member that was never written is not copied. With from_v6
// the information member takes the file's name followed by "Info" (replacing characters 29 to
// 32 of a longer name) and the list's INFONAME says so. The stand-in copies the members as
// they are: records of the version-6 format are rewritten once the portfolio files land.
// 0, or 1 when a name is not a member name or a copy fails.
int import_portfolio_files(RSKCON* con, RSKENV* source, RSKENV* target, SLIST* list, int from_v6);

}  // namespace qor

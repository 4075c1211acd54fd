// Stand-in for the run driver's services that the engine calls. Replaced by the run
// (execution block and working memory, portfolio files, instrument dependency resolution);
// its execution block takes over from the one declared here.
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/lag_values.h"
#include "engine/market_state_buffer.h"
#include "engine/names.h"

namespace qor {

struct RSKCON;
struct RSKOBJF;
struct NameHead;
struct NameListNode;
struct CMPPGM;
struct RSKCCS;

// The object entry of the portfolio file of that name, or null.
RSKOBJF* rsktdf(RSKCON* con, const NameHead* name);

// The execution block's worker blocks as the method compiler reads them: the number of worker
// blocks the run allocated (at least 1), whether each worker runs its own program copy (the
// per-worker flag), and the program of worker block i (null when the run has none).
int rskexec_workers(RSKCON* con);
bool rskexec_per_worker(RSKCON* con);
CMPPGM* rskexec_program(RSKCON* con, int worker);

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
};

// Takes size cleared bytes from the run's working pool and adds them to the execution block's
// working-memory total; null when there is no pool or no room (the caller reports it).
void* working_allocate(RSKCON* con, std::size_t size);

}  // namespace qor

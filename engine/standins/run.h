// Stand-in for the run driver's services that the engine calls. Replaced by the run
// (execution block and working memory, portfolio files, instrument dependency resolution);
// its execution block takes over from the one declared here.
#pragma once
#include <cstddef>
#include <cstdint>

namespace qor {

struct RSKCON;
struct RSKOBJF;
struct NameHead;
struct NameListNode;
struct CMPPGM;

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
  // The run's market data source names: the project's list, or the one given to PRICE or
  // GETRATES.
  NameListNode* sources_head;
  NameListNode* sources_tail;
  std::int32_t error_reports;  // positioning read faults logged so far (10 at most)
  std::int32_t gap_reports;    // time-series gaps logged so far (5 at most)
  std::size_t working_memory;  // bytes taken from the run's working pool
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

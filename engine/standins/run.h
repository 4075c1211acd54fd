// Stand-in for the run driver's services that the engine calls. Replaced by the run
// (execution block and working memory, portfolio files, instrument dependency resolution).
#pragma once

namespace qor {

struct RSKCON;
struct RSKOBJF;
struct NameHead;
struct CMPPGM;

// The object entry of the portfolio file of that name, or null.
RSKOBJF* rsktdf(RSKCON* con, const NameHead* name);

// The execution block's worker blocks as the method compiler reads them: the number of worker
// blocks the run allocated (at least 1), whether each worker runs its own program copy (the
// per-worker flag), and the program of worker block i (null when the run has none).
int rskexec_workers(RSKCON* con);
bool rskexec_per_worker(RSKCON* con);
CMPPGM* rskexec_program(RSKCON* con, int worker);

}  // namespace qor

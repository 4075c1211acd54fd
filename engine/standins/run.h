// Stand-in for the run driver's services that the engine calls. Replaced by the run
// (portfolio files, instrument dependency resolution); the execution block and the
// portfolio-file objects are the run's own (run/execution_block.h, run/portfolio_objects.h).
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/lag_values.h"
#include "engine/market_state_buffer.h"
#include "engine/names.h"
#include "run/execution_block.h"
#include "run/market_rates.h"
#include "run/price_statement.h"
#include "run/results_file.h"
#include "run/run_driver.h"
#include "run/portfolio_access.h"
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


// The execution block's worker blocks as the method compiler reads them: the number of worker
// blocks the run allocated (at least 1) and whether each worker runs its own program copy
// (the per-worker flag).
int rskexec_workers(RSKCON* con);
bool rskexec_per_worker(RSKCON* con);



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

// Processes the current instrument's cash flows in one priced state (state -1: the base case):
// yield, durations and convexities, interest income, buckets, conversion and the CASHFLOW rows.
// 0, or the status of the last discount computation (run/cashflows.cpp).
struct ThreadControlBlock;
struct RSKOUTD;
int process_cashflow(RSKCON* con, ThreadControlBlock* worker, double reference_date,
                     double* price, double* scale, double* duration, double* convexity,
                     double* income, int boundaries, double* cf_bucket, double* cum_bucket,
                     std::int64_t state, int fx_flag, double* fx_rate, int count_source,
                     RSKOUTD* descriptor);

}  // namespace qor

// The run's routines that the method compiler installs and the compiled built-ins call while a
// run prices: declared here, below the run, and defined by the run.
#pragma once

namespace qor {

struct CMPARGS;
struct CMPCALL;
struct CMPPGM;
struct RSKCON;
struct RSKVAR;

// The variable a reference variable refers to for the current instrument (its target in the
// current type's reference table), or null.
RSKVAR* rskrefv(RSKCON* con, RSKVAR* reference);

// The execution block's worker blocks as the method compiler reads them: the number of worker
// blocks the run allocated (at least 1) and whether each worker runs its own program copy
// (the per-worker flag).
int rskexec_workers(RSKCON* con);
bool rskexec_per_worker(RSKCON* con);
// Run-time routines of the built-ins whose work belongs to pricing: PMXELEM, RLAG, _DGVAL,
// _LINTRANS, the cash-flow routines, SET_DER, OUTV_ELEM, PV_CASHFLOW, REGISTER_FX,
// GET_FX_SPOT, ANALYSIS_INFO, MLEVEL, MAT_POWER and MAT_EXP. Each is called by the compiled
// program with the call record, the arguments, the calling copy and its data area.
[[nodiscard]] int rskpme(CMPCALL* call, CMPARGS* args, CMPPGM* program, void* pdv, void* second);
[[nodiscard]] int rsklgn(CMPCALL* call, CMPARGS* args, CMPPGM* program, void* pdv, void* second);
[[nodiscard]] int rskdgv(CMPCALL* call, CMPARGS* args, CMPPGM* program, void* pdv, void* second);
[[nodiscard]] int rskltv(CMPCALL* call, CMPARGS* args, CMPPGM* program, void* pdv, void* second);
[[nodiscard]] int cshflw(CMPCALL* call, CMPARGS* args, CMPPGM* program, void* pdv, void* second);
// SET_DER and MLEVEL answer 0 always; the other run-time routines answer 0, or 1 after a
// message.
int rskderc(CMPCALL* call, CMPARGS* args, CMPPGM* program, void* pdv, void* second);
[[nodiscard]] int rskoutve(CMPCALL* call, CMPARGS* args, CMPPGM* program, void* pdv, void* second);
[[nodiscard]] int rskpvcf(CMPCALL* call, CMPARGS* args, CMPPGM* program, void* pdv, void* second);
[[nodiscard]] int rskregfx(CMPCALL* call, CMPARGS* args, CMPPGM* program, void* pdv, void* second);
[[nodiscard]] int rskgetfx(CMPCALL* call, CMPARGS* args, CMPPGM* program, void* pdv, void* second);
[[nodiscard]] int rskant(CMPCALL* call, CMPARGS* args, CMPPGM* program, void* pdv, void* second);
// MLEVEL, the measurement level of a variable as a text; always 0 (an argument that names no
// variable answers an empty level).
int rskmlvl(CMPCALL* call, CMPARGS* args, CMPPGM* program, void* pdv, void* second);
[[nodiscard]] int rskmpw(CMPCALL* call, CMPARGS* args, CMPPGM* program, void* pdv, void* second);
[[nodiscard]] int rskmexp(CMPCALL* call, CMPARGS* args, CMPPGM* program, void* pdv, void* second);

}  // namespace qor

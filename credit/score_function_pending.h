// Stand-in for the RUN_SCORE built-in of counterparty methods, which the counterparty scoring
// replaces.
#pragma once

namespace qor {

struct CMPARGS;
struct CMPCALL;
struct CMPPGM;
struct CMPSYM;
struct RSKCMP;

// Installs RUN_SCORE into a program (check rskscr0, run-time routine rskgscr); 0, or the
// host's result after 598/3410.
int install_scorefunc(RSKCMP* block, CMPPGM* program);
int rskscr0(CMPCALL* call, CMPSYM** args, int n);
int rskgscr(CMPCALL* call, CMPARGS* args, CMPPGM* program, void* pdv, void* second);

}  // namespace qor

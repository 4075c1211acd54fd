// Installation of the engine's built-ins into a compile session, in a fixed order: each with
// its declared arguments and result, its user data (the compiler block, or for the action
// built-ins the address of the block's action-slot table, which moves when it grows), its
// compile-time check, its run-time routine and its option word; then RUN_SCORE.
#include "compiler/builtins.h"
#include "compiler/run_routines.h"
#include "credit/score_models.h"
#include "engine/higher_routines.h"
#include "host/log.h"
#include "records/rskcmp.h"

namespace qor {
namespace {

constexpr int kEngineSet = 598;

constexpr CMPTYPE kNone{1, 0, 0, 0, 0};
constexpr CMPTYPE kNum{2, 0, 0, 0, 0};
constexpr CMPTYPE kChar{3, 0, 0, 0, 0};
constexpr CMPTYPE kCharRef{3, 0x20, 0, 0, 0};
constexpr CMPTYPE kNumArrayRef{2, 0x28, 0, 0, 0};

enum UserData { kBlock, kSlotTable };

struct Builtin {
  const char* name;
  int nargs;
  CMPTYPE args[6];
  CMPTYPE result;
  UserData user;
  CMPCHECK check;
  CMPRUN run;
  int option;
  // A run-time routine that the run defines (compiler/run_routines.h): its slot, read when the
  // built-in is installed, so a call goes straight to the routine.
  CMPRUN HigherRoutines::*slot = nullptr;
};

const Builtin kBuiltins[] = {
    {"PMXELEM", 0, {}, kNone, kBlock, &rskpme0, nullptr, 0x1000, &HigherRoutines::rskpme},
    {"RLAG", 0, {}, kNum, kBlock, &rsklgn0, nullptr, 0x1000, &HigherRoutines::rsklgn},
    {"_ARRU", 3, {kNum, kNumArrayRef, kNum}, kNone, kSlotTable, nullptr, &rskarru, 0},
    {"_RESET", 2, {kNum, kNum}, kNone, kSlotTable, &rskref0, &rskrset, 0},
    {"_TRACE", 4, {kCharRef, kCharRef, kNum, kCharRef}, kNone, kBlock, nullptr, &rsktrc, 0},
    {"_TRACECHECK", 1, {kNum}, kNum, kBlock, nullptr, &rsktrcc, 0},
    {"_DGVAL", 2, {kNum, kNum}, kNum, kSlotTable, nullptr, nullptr, 0, &HigherRoutines::rskdgv},
    {"_LINTRANS", 1, {kNum}, kNone, kSlotTable, nullptr, nullptr, 0, &HigherRoutines::rskltv},
    {"N_CASH_FLOWS", 0, {}, kNum, kBlock, &cshflw0, nullptr, 0, &HigherRoutines::cshflw},
    {"CASHFLOW",
     4,
     {kNum, kNum, kCharRef, kNum},
     kNone,
     kBlock,
     &cshflw0,
     nullptr,
     0x1000,
     &HigherRoutines::cshflw},
    {"CASH_FLOW",
     4,
     {kNum, kNum, kCharRef, kNum},
     kNone,
     kBlock,
     &cshflw0,
     nullptr,
     0x1000,
     &HigherRoutines::cshflw},
    {"CF_VERTICES",
     6,
     {kNum, kCharRef, kCharRef, kCharRef, kNum, kNum},
     kNone,
     kBlock,
     &cshflw0,
     nullptr,
     0,
     &HigherRoutines::cshflw},
    {"SET_DER",
     5,
     {kNum, kNum, kCharRef, kCharRef, kNum},
     kNone,
     kBlock,
     &rskder0,
     nullptr,
     0x1000,
     &HigherRoutines::rskderc},
    {"PV_CASHFLOW", 0, {}, kNum, kBlock, &rskpvcf0, nullptr, 0x1000, &HigherRoutines::rskpvcf},
    {"REGISTER_FX", 0, {}, kNone, kBlock, &rskregfx0, nullptr, 0x1000, &HigherRoutines::rskregfx},
    {"GET_FX_SPOT",
     1,
     {kChar},
     kNum,
     kBlock,
     &rskgetfx0,
     nullptr,
     0x0080,
     &HigherRoutines::rskgetfx},
    {"OUTV_ELEM",
     3,
     {kChar, kChar, kNum},
     kNum,
     kBlock,
     &rskoutv0,
     nullptr,
     0,
     &HigherRoutines::rskoutve},
    {"ANALYSIS_INFO",
     2,
     {kCharRef, kCharRef},
     kNone,
     kBlock,
     &rskant0,
     nullptr,
     0,
     &HigherRoutines::rskant},
    {"MLEVEL",
     1,
     {kNum},
     CMPTYPE{3, 0x20, 0, 0, 0},
     kBlock,
     &rskmlvl0,
     nullptr,
     0,
     &HigherRoutines::rskmlvl},
    {"MAT_POWER", 0, {}, kNone, kBlock, &rskmpw0, nullptr, 0x1000, &HigherRoutines::rskmpw},
    {"MAT_EXP", 0, {}, kNone, kBlock, &rskmexp0, nullptr, 0x1000, &HigherRoutines::rskmexp},
};

}  // namespace

int install_builtins(RSKCMP* block, CMPPGM* program) {
  for (const Builtin& b : kBuiltins) {
    void* user = b.user == kSlotTable ? static_cast<void*>(&block->slots) : block;
    CMPRUN run = b.slot ? higher.*b.slot : b.run;
    // Where a check accepts more arguments than are declared, the check counts them.
    if (!run || cmpinst(b.name, b.nargs, b.nargs ? b.args : nullptr, &b.result, user, b.check, run,
                        b.option, program) != 0) {
      xpmlog(kEngineSet, 3410, b.name);
      return 1;
    }
  }
  return install_scorefunc(block, program);
}

}  // namespace qor

// The nonlinear optimiser's bridge module (qornlobr) as the engine drives it: a bridge block
// holding the module's routine table, its options and its monitor, all typed. The engine
// loads the module with wiloadv, gets its entry with viidb2g, calls the entry with a zeroed
// bridge block (which fills the routine table, options and monitor), registers its callbacks
// in the routine table, sets the options and runs; its term routine ends the block.
#pragma once
#include <cstdint>

namespace qor {

struct NloBridge;

// Callbacks of the engine: each reads the current point from the monitor and writes what it
// computes there; 0.
using NloCallback = int (*)(NloBridge* bridge);
// The linear-constraint row callback: the row's n coefficients and right-hand side (equality
// rows first; every other row reads coefficients·x >= rhs).
using NloLinconCallback = int (*)(NloBridge* bridge, int row, double* coefficients, double* rhs);

// The routine table in the order the engine uses it.
struct NloRoutines {
  int (*reset)(NloBridge* bridge);                        // a new problem, same module
  int (*apply_options)(NloBridge* bridge, const char* text);  // an NLOPTIONS text
  int (*initialise)(NloBridge* bridge);
  NloLinconCallback lincon;
  NloCallback objective, gradient, hessian, constraint, jacobian;
  int (*run)(NloBridge* bridge);  // the optimiser's result: negative when it failed
  // Ends the bridge: gives back what the entry made and clears the block's pointers into it.
  int (*term)(NloBridge* bridge);
};

// Callback mask bits.
constexpr unsigned kNloObjective = 2, kNloGradient = 4, kNloHessian = 8, kNloBounds = 0x40,
                   kNloLinear = 0x80, kNloNonlinear = 0x100, kNloJacobian = 0x200;

// Technique codes of the options.
constexpr int kNloNmsimp = 14, kNloNmsim2 = 15, kNloQuanew = 10, kNloTrureg = 2, kNloCongra = 13;

struct NloOptions {
  unsigned mask = 0;
  unsigned flags = 0;
  int mode = 0;
  bool bounds = false, linear = false, nonlinear = false;
  int technique = 0;  // 0: none set
  int n = 0;
  int linear_rows = 0, equality_rows = 0;
  int nonlinear_count = 0, nonlinear_equalities = 0;
  double* x0 = nullptr;  // the initial point; the solution on return
  double* lower = nullptr;
  double* upper = nullptr;
  void* comm = nullptr;  // the engine's communication block
  // Stopping criteria (NLOPTIONS MAXITER=, MAXFUNC=, GCONV=/FCONV=, XCONV=; 0: default).
  int max_iterations = 0;
  double ftol = 0, xtol = 0;
};

struct NloMonitor {
  double f = 0;                  // the objective value
  double* gradient = nullptr;    // n doubles
  double* constraints = nullptr; // one per nonlinear constraint
  double* jacobian = nullptr;    // nonlinear count × n
  double* x = nullptr;           // the current point (n doubles)
  double* hessian = nullptr;     // dense n × n
  long objective_evaluations = 0, gradient_evaluations = 0, hessian_evaluations = 0;
  int print_level = 0;
  const char* technique_used = "";  // the technique the run used (for the log)
};

struct NloBridge {
  NloRoutines* routines = nullptr;
  NloOptions* options = nullptr;
  void* reserved = nullptr;
  void* module = nullptr;  // the module handle of wiloadv
  NloMonitor* monitor = nullptr;
  void* state = nullptr;  // the module's own
};

// The bridge's routine vector (level 14, vector 521).
constexpr std::uint32_t kNloBridgeKey = 0xE0209;
constexpr int kNloBridgeVector = 521;

// The entry of a bridge module: fills the bridge block; 0, or nonzero when it cannot serve.
using NloEntry = int (*)(NloBridge* bridge);

// Loads module `name` (its control block's entry runs once and exports the module's vector);
// the module handle, or null after logging why. mode and flags are kept for the callers'
// forms (mode 3, flags 1, 0, 1) and not otherwise read.
void* wiloadv(const char* name, int mode, int flag1, int flag2, int flag3);
// The entry of a loaded bridge module (slot 1 of its vector), or null.
NloEntry viidb2g(void* handle);

}  // namespace qor

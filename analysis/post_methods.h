// Post-variable and post-price methods of the simulations (and the bindings the scenario
// analysis shares): the user's POSTVAR and POSTPRICE programs run once per case, replication
// and horizon of a cell over program variables bound to the cell's values and statistics, and
// what they compute becomes the replication values of new output variables.
#pragma once
#include <cstdint>

namespace qor {

struct RSKCON;
struct AnalysisProcessing;
struct ResultCellHead;
struct SimOutVar;

// The ten suffixed program variables of an ordinary output variable, in binding order.
enum PostSuffix : int {
  kPostMtm, kPostVar, kPostVarL, kPostVarU, kPostMean, kPostStd, kPostMin, kPostMax,
  kPostMedian, kPostValue, kPostSuffixes
};

// One ordinary output variable's binding: its program prefix, its base value in the current
// cell and the addresses of the ten suffixed names in program copy 0 (null when the program
// has no such variable).
struct PostVarEntry {
  const char* name;
  std::int32_t length;
  std::int32_t outvar;  // the entry's index in the output-variable table
  double base;
  double* at[kPostSuffixes];
};

// An analysis' bindings, made once: the entries, the program address of each post output
// (indexed like the output-variable table; null for ordinary variables and for outputs the
// program does not have) and the bound run-level variables.
struct PostBindings {
  PostVarEntry* entries;
  std::int32_t count;
  double** outputs;
  double* horizon;
  double* date;
  double* cumcf;
  // 1: the post-price methods see weighted variables per unit of their weight (the run's
  // normalisation switch, set by the roll-up).
  std::int32_t per_unit;
  // What OUTV_ELEM reads in the post-price state: MTM and VALUE of every ordinary variable.
  struct OutputStatisticsTable* price_table;
};

// The prefix of an output variable's program names: "_VALUE_" for P/L, "_RETURN_" for Return,
// otherwise its own name.
const char* post_prefix(const SimOutVar* v, int* length);

// Binds the ten suffixed names of a prefix into an entry.
void lookup_syms(RSKCON* con, const char* prefix, int length, PostVarEntry* entry);
// The analysis' bindings, made at the first call and kept; every post output is set missing.
// Null when the run has no compiled program or no room (the preparation ends silently).
PostBindings* init_postvar(RSKCON* con, AnalysisProcessing* aps);
// The entries' base values for the cell whose head is given.
void set_crossclass_postvar(RSKCON* con, AnalysisProcessing* aps, const ResultCellHead* head);
// The variable's base value in a cell: the base-case output slot of its name; missing when the
// run has none.
double cell_base_value(RSKCON* con, const ResultCellHead* head, const SimOutVar* v);

// The cumulative cash flow at value date v from bucket dates d[0..n) and their amounts:
// cumulative false sums the per-bucket amounts (CFBucket), true reads the cumulative ones
// (CumBucket). Missing when nothing applies in cumulative mode.
double cumulative_cash_flow(bool cumulative, double v, const double* d, const double* amount,
                            int n);
// The cumulative cash flow of every horizon of the cell into the analysis' vector; 0, or 1
// after the internal error when the bucket variable or the vector is missing.
[[nodiscard]] int set_cumcf_postvar(RSKCON* con, AnalysisProcessing* aps,
                                    const ResultCellHead* head);

// A replication's value as the post-variable methods see it (X.value): the base value plus
// the replication's change for value-like variables; the replication's own value for
// Exposure, Return, variables weighted by value and type codes 3 and above.
double postvar_value(const SimOutVar& v, double rep, double base);

// Binds replication r of case c and horizon h of an area (the horizon's interval count, value
// date and cumulative cash flow).
void set_vars_postvar(RSKCON* con, AnalysisProcessing* aps, unsigned char* area, int c, int r,
                      int h, double horizon, double date, double cumcf);
// Stores the post-variable outputs of replication r of case c and horizon h.
void save_vars_postvar(RSKCON* con, AnalysisProcessing* aps, const ResultCellHead* head,
                       unsigned char* area, int c, int r, int h);
// Sets every bound statistic and value of the entries to missing.
void finish_postvar(RSKCON* con, AnalysisProcessing* aps);
// Runs the post-variable methods over one cell's part; nothing (0) without post-variable
// actions; the largest code (a failing state is reported with 670/3623 and the run goes on).
[[nodiscard]] int postvar_run(RSKCON* con, AnalysisProcessing* aps, unsigned char* area);

// Binds replication r of case c and horizon h for the post-price methods; the position value
// and exposure of the replication come back for the store.
void set_vars_postprc(RSKCON* con, AnalysisProcessing* aps, unsigned char* area, int c, int r,
                      int h, double horizon, double base, double* position, double* exposure);
void save_vars_postprc(RSKCON* con, AnalysisProcessing* aps, const ResultCellHead* head,
                       unsigned char* area, int c, int r, int h, double position,
                       double exposure);
// Runs the post-price methods over one cell's part of a simulation; the largest code (670/3624
// for a failing state).
[[nodiscard]] int postprice_sim_run(RSKCON* con, AnalysisProcessing* aps, unsigned char* area);

// Whether the run has post-variable ('V') or post-price ('R') actions to run.
bool has_post_methods(RSKCON* con, char kind);
// Switches the post-variable (post-price) actions on (1) or off (0) in program copy 0.
void mark_postvar(RSKCON* con, int on);
void mark_postprc(RSKCON* con, int on);
// Runs the compiled program once in copy 0 with the actions of a kind ('V' post-variable, 'R'
// post-price) switched on; 0, or the failing run's code.
[[nodiscard]] int run_post_program(RSKCON* con, char kind);

}  // namespace qor

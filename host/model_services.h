// The host's model procedure service (routine vector 247, appendage QORMODLA): model entries
// (members SOURCE, MODEL, MODSPEC/MODPARMS and MODOUT under one catalog entry), their fit,
// printing, the pivoted Cholesky factorisation, and the model workspace that simulates fitted
// models one period at a time.
#pragma once
#include <cstdint>

namespace qor {

struct SLIST;
struct CMPSESS;
struct QORPOOL;
struct XODS;
struct CMPLIST;

constexpr std::uint32_t kModelServicesKey = 0x700F7;  // level 7, routine vector 247
constexpr int kModelServicesVector = 247;
constexpr int kModelMessageLine = 200;  // bytes of a caller's message line

// Slot numbers of routine vector 247.
namespace model_slot {
constexpr int moddprn = 0, modfsl = 1, modcholp = 2, modintl = 3, modresl = 4, modendl = 5,
              modinit = 6, modmung = 7, modlist = 8, simnsu = 9, modcdfr = 10, modruni = 11,
              modsolv = 12, modul = 13, modperr = 14, modpobs = 15, modpxrc = 16, modsime = 17,
              modend = 18, modmem = 19, modmemp = 20, modlagu = 21, modlgsv = 22, modlgrs = 23;
constexpr int count = 24;
}  // namespace model_slot

// Prints the model stored in the catalog entry named entry ("library.catalog.model.type" or
// "catalog.model.type" in WORK; length bytes) to the listing: its equations, roles and, for a
// fitted model, the fit's tables. 0, or nonzero after a numbered message when the entry is
// missing or its fit results are damaged.
[[nodiscard]] int moddprn(const char* entry, int length, void* output);

// Fits the model that a model list describes (first item the sublist MODSPEC) and
// completes the list with MODSPEC.RESULTS. message_line (kModelMessageLine bytes, may be null)
// receives the text of a failure's message, blank filled. The model block, when given, is the
// compile session (CMPSESS) of the model editor's run: when it holds a checked program, that
// program's equations are fitted instead of the MODELFILE member's. The reserved word is not
// read; options (192, 128) never open a screen. 0, or nonzero after a numbered message.
[[nodiscard]] int modfsl(SLIST* list, char* message_line, void* model_block, int reserved,
                         int options);

// Pivoted Cholesky factorisation of a symmetric matrix of order n held as a packed lower
// triangle (row i holds i + 1 elements), factored in place: P'AP = LL' with pivots[k] the
// 0-based row of A taken as the k-th pivot. Columns from the rank on are zero except for the
// residual diagonal. tolerance below 0: LAPACK's default. Returns n minus the rank.
// (A value, not a status.)
int modcholp(int n, double tolerance, int* pivots, double* packed);

// The model editor's compile run on its model block (a compile session of routine vector 139):
// start, start anew, end. 0, or 1 with the message's text in message_text (kModelMessageLine
// bytes, may be null).
[[nodiscard]] int modintl(CMPSESS* block, char* message_text);
[[nodiscard]] int modresl(CMPSESS* block, char* message_text);
[[nodiscard]] int modendl(CMPSESS* block, char* message_text);

// ---- The model workspace: fitted models simulated one period at a time ----

// A model variable: its name and the cell the models read and write. The cell starts as the
// variable's own storage; a caller may point it at its own 8 bytes (the models then read and
// write that value in place). role 1 endogenous, 2 exogenous.
struct MODVAR {
  char name[33];
  int role;
  double* cell;
  double own;
  int lag;  // the deepest lag the models read of it
};

// A parameter of a model block: its estimate and the value the models use.
struct MODPARM {
  char name[33];
  double estimate;
  double value;
};

// The distribution of one stochastic equation's errors (error setting 2 and above): maps an
// error e to the empirical quantile of the equation's residuals at Phi(e / scale).
struct MODDIST {
  double (*cdf)(double x, const MODDIST* d);
  double (*inverse)(double p, const MODDIST* d);
  double scale;
  int count;
  double* sorted;  // the residuals, ascending (modcdfr sorts them)
};

// One fitted model: q stochastic equations, r error draws (r = q: the loading matrix is null),
// k parameters with their packed covariance (null when none), one distribution record per
// equation (null for Gaussian errors).
struct MODBLOCK {
  int q;
  int r;
  double* loading;
  int k;
  MODPARM* parms;
  double* parm_cov;
  MODDIST* dist;
};

// The model engine that modmung makes: the caller's fields first, then the error series.
struct MODWS;
struct MODENGINE {
  MODWS* workspace;
  void* run_program;
  void* run_context;
  void* data_callback;
  void* bindings;
  void* interval;
  double start_date;
  double current_date;
  double first_date;
  int n;               // error series
  int m;               // series that take a draw (nonzero factor diagonal)
  double* scatter;     // n: draws placed by series
  double* factor;      // packed lower triangle of order n: Cholesky factor of the covariance
  double* wishart;
  void* wishart_generator;
  int* index_map;      // null: series i at position i
  int parm_shocks;
  int parm_shocks_pending;
  int history_needed;
  QORPOOL* pool;
  long lag_snapshot;
};

// The workspace block (12 words, zeroed by the caller's allocation, filled by modinit).
struct MODWS {
  void* impl;          // the host's state
  int error;           // nonzero after a failure
  int nvars;
  MODVAR* vars;
  int nblocks;
  MODBLOCK* blocks;
  int nequations;      // stochastic equations, in block order
  double* errors;      // their errors for the next modsolv
  int nparms;
  int update_count;
  void* spare[2];
  // Nonzero while a history before the simulation runs: cmprun keeps the values that an
  // observation gives the endogenous variables and computes only those it leaves missing.
  int history;
  CMPLIST* dependent;  // modlist: the endogenous variables
  CMPLIST* exogenous;  // modlist: the variables the models read and do not compute
};

// Starts a workspace: 0, or 1 for a null one.
[[nodiscard]] int modinit(MODWS* ws);
// Reads the fitted models named (lib.cat.entry.MODPARMS or cat.entry.MODPARMS), builds their
// blocks and variables and the error covariance: the COVDATA data set when given (_NAME_ and
// one column per endogenous variable), else with 0 < lambda < 1 the residuals' covariance
// weighted lambda^(T - t), else the fits' Sigma; modcov (a data set name lib.mem, may be null)
// receives the covariance used. Error setting k >= 2 gives each stochastic equation an
// empirical distribution (at least k residuals). The engine comes from the pool; null after a
// numbered message.
MODENGINE* modmung(const char* const* names, int* count, const char* date_var,
                   const char* data_name, XODS* covdata, const char* modcov, QORPOOL* pool,
                   void* interval, int error_setting, double lambda, MODWS* ws);
// The steps of a simulation; each answers 0, or 1 when the workspace is not ready (null, not
// started, or out of memory for its lists). modlist lists the variables' roles; simnsu prepares
// the solve (lag rings), setting ws->error when it fails; modruni starts a replication (error
// flag and counters reset); modsolv solves one period with ws->errors, then steps the lags;
// modul ends a solved period's updates.
[[nodiscard]] int modlist(MODWS* ws);
[[nodiscard]] int simnsu(MODWS* ws);
[[nodiscard]] int modruni(MODWS* ws);
[[nodiscard]] int modsolv(MODWS* ws, int option);
[[nodiscard]] int modul(MODWS* ws);
// Sorts a distribution record's residuals; always 0, so it is not nodiscard.
int modcdfr(MODWS* ws, MODDIST* d);
// Log writers (the workspace's errors, the variables' values, a run code) and the releases of
// the solve's memory and of the workspace: 1 only for a null workspace, nothing for a caller
// to do about it, so they are not nodiscard.
int modperr(MODWS* ws);
int modpobs(MODWS* ws);
int modpxrc(MODWS* ws, int code);
int modsime(MODWS* ws);
int modend(MODWS* ws);
void* modmem(MODWS* ws, long bytes);      // zeroed bytes owned by the workspace
void* modmemp(QORPOOL* pool, long bytes); // zeroed bytes from a pool
// Lag state: the values the lags of the models will read, stepped after a history period
// whose values are in the cells (modlagu), saved whole (modlgsv: a handle, 0 on failure) and
// restored (modlgrs: 0, or 1 for an unknown handle).
[[nodiscard]] int modlagu(MODWS* ws);
[[nodiscard]] long modlgsv(MODWS* ws);
[[nodiscard]] int modlgrs(MODWS* ws, long snapshot);

// ---- The workspace program: compiler services over a workspace's fitted models ----
// cmpchck: the program is ready to run (models read, variables listed with storage); 0, or 1
// after a numbered message with ws->error set. cmprun: computes one observation's equations
// from the cells, the lags and ws->errors without stepping the lags (in a history run,
// ws->history set, an endogenous variable that holds a value keeps it); 0, or 1 when the
// workspace is not ready. cmpexlg (after a history observation) and cmpexl1 (between cases)
// step the lag queues with the cells' values. cmplgsv saves the lag state whole (a handle, 0
// on failure); cmplgrs restores it (0, or 1 for an unknown handle). cmpcdep: 1 when an
// equation reads variable `var` (its index in ws->vars), only through a lag when through_lag
// is nonzero, else 0. The prints write the equations (cmppprg), what each equation reads
// (cmppdep), the counts of the program (cmppsts) and of each model (cmppsbt) to the log; they
// and cmpcdep (a value) are not nodiscard.
[[nodiscard]] int cmpchck(MODWS* ws);
[[nodiscard]] int cmprun(MODWS* ws);
[[nodiscard]] int cmpexlg(MODWS* ws);
[[nodiscard]] int cmpexl1(MODWS* ws);
[[nodiscard]] long cmplgsv(int reserved, MODWS* ws);
[[nodiscard]] int cmplgrs(long snapshot, MODWS* ws);
int cmpcdep(MODWS* ws, int var, int through_lag);
int cmppprg(MODWS* ws);
int cmppdep(MODWS* ws);
int cmppsts(MODWS* ws);
int cmppsbt(MODWS* ws);

// Lists of the program's variables (count, capacity, elements, spare), their storage owned by
// the workspace (modmem). cmplsta starts an empty list with room for capacity elements;
// cmplst appends an element; cmplstx appends it unless it is there; cmplstc makes `to` a copy
// of `from`; cmplstd removes from `list` every element of `remove`. 0, or 1 when memory runs
// out or an argument is null.
struct CMPLIST {
  int count;
  int capacity;
  MODVAR** items;
  void* spare;
};
[[nodiscard]] int cmplsta(MODWS* ws, CMPLIST* list, int capacity);
[[nodiscard]] int cmplst(MODWS* ws, CMPLIST* list, MODVAR* var);
[[nodiscard]] int cmplstx(MODWS* ws, CMPLIST* list, MODVAR* var);
[[nodiscard]] int cmplstc(MODWS* ws, CMPLIST* to, const CMPLIST* from);
int cmplstd(CMPLIST* list, const CMPLIST* remove);  // allocates nothing: 1 only for a null list

}  // namespace qor

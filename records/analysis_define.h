// The define services of analyses: the definition record (define, clear, free), the kinds'
// define routines that normalise what they are given (draws, horizons, seeds, dates, flags),
// and the risk-factor, output-variable and category lists of a definition.
#pragma once

#include <string>

#include "records/analysis_record.h"

namespace qor {

struct RSKCON;
struct RSKOBJF;
struct NameHead;

constexpr int kObjAnalysis = 34;
constexpr int kMaxDraws = 100000000;
constexpr int kDefaultSeed = 54321;

// The object entry of the analysis of that name (inherited environments searched), or null.
// Its record is null while the definition is stored but not loaded.
RSKOBJF* rskanl(RSKCON* con, const NameHead* name);
// Defines (or redefines) the analysis of a name: registers it in the current environment with
// its description (null or empty: none) unless existing is given, clears the record it has or
// takes a zeroed one. 0 with *out, or 1.
[[nodiscard]] int rskanld(RSKCON* con, RSKOBJF** out, const NameHead* name,
                          const NameHead* description, RSKOBJF* existing);
// Gives back the record's lists and zeroes it.
void rskanlc(RSKCON* con, RSKANL* a);
// Clears the record and puts it on the free list.
void rskanlf(RSKCON* con, RSKANL* a);
// Prints the definition to the procedure output.
void rskanlp(RSKCON* con, RSKANL* a);
// The label of an analysis kind: its code table label, mark-to-market's own label (kind 1 has
// no row), "*unknown*" for a kind the table does not know.
std::string analysis_kind_label(RSKCON* con, int kind);

// Makes the risk-factor and output-variable lists of a cash-flow analysis copies of its base
// analysis' lists (with the category lists too when with_categories), giving back the copies
// an earlier resolution made: each resolution sees the base as it stands, and clearing either
// analysis gives back only its own entries. 0, or 1 when memory runs out (the lists copied so
// far stay).
[[nodiscard]] int copy_base_lists(RSKCON* con, RSKANL* cash_flow, const RSKANL* base,
                                  bool with_categories);

// Risk factors: rsafaca 0 appended, -1 already there, 1 no memory; the others 0 or 1.
[[nodiscard]] int rsafaca(RSKCON* con, RSKANL* a, const NameHead* name);
[[nodiscard]] int rsafacp(RSKCON* con, RSKANL* a, const NameHead* name, double amount, int type);
[[nodiscard]] int rsafacg(RSKCON* con, RSKANL* a, const NameHead* name, double lower, double upper,
                          int points, int type);
[[nodiscard]] int rsafacs(RSKCON* con, RSKANL* a, const NameHead* first, double lower1,
                          double upper1, int points1, int type1, const NameHead* second,
                          double lower2, double upper2, int points2, int type2);
// Appends a name to the conditional (0), marginal (1) or output-variable (2) list; 0 or 1.
[[nodiscard]] int rsasimb(RSKCON* con, RSKANL* a, const NameHead* name, int flag);

// The simulation option setter shared by the simulation kinds; 0 or 1.
struct SimulationArgs {
  int pl, exposure, ret;
  const NameHead* inputds;  // null: none
  const ZINTERVAL* interval;  // null: the interval stays
  double start_date, end_date;
  int horizon_count;
  const int* horizons;
  int draws, seed, generator;
  double stress;
  int error_model, t_df, shock_cov;
  double wishart;
  int shock_parms;
  double parms_stress, lambda;
  int adjustmis;
};
[[nodiscard]] int rsasima(RSKCON* con, RSKANL* a, const SimulationArgs& s);

[[nodiscard]] int rsamtma(RSKCON* con, RSKANL* a);
[[nodiscard]] int rsacexa(RSKCON* con, RSKANL* a);
[[nodiscard]] int rsaplca(RSKCON* con, RSKANL* a);
[[nodiscard]] int rsaplsa(RSKCON* con, RSKANL* a);
[[nodiscard]] int rsascna(RSKCON* con, RSKANL* a, int default_type);
[[nodiscard]] int rsadela(RSKCON* con, RSKANL* a, int theta, int vega, int cross_gamma, int numeric,
                          const NameHead* insttype, const NameHead* instid);
[[nodiscard]] int rsapeqa(RSKCON* con, RSKANL* a, const NameHead* benchmark, double time);
[[nodiscard]] int rsacfla(RSKCON* con, RSKANL* a, int mode, int bucket_type, int duration,
                          const NameHead* name, double eval_date, double more_date);
[[nodiscard]] int rsadvra(RSKCON* con, RSKANL* a, const NameHead* source,
                          const ZINTERVAL* interval);
// Covariance (kind 6), model (7, with the COVDATA name), historical (8) and user-state (9)
// simulations: each sets its kind and hands its options to the setter.
[[nodiscard]] int rsacsma(RSKCON* con, RSKANL* a, SimulationArgs s, int pivot);
[[nodiscard]] int rsamsma(RSKCON* con, RSKANL* a, SimulationArgs s, int pivot,
                          const NameHead* covdata);
[[nodiscard]] int rsahsma(RSKCON* con, RSKANL* a, SimulationArgs s, int overlap);
[[nodiscard]] int rsassma(RSKCON* con, RSKANL* a, SimulationArgs s, int match);
// Portfolio optimisation; the arrays are copied. 0, or 1 after a message.
struct OptimisationArgs {
  const NameHead* simulation;
  int objective, constraint;
  int horizon_count;
  const int* horizons;
  int value_count;
  const double* values;
  int constraint_count;
  const int* element_totals;
  const NameHead* lincon;
  const NameHead* bounds;
  int variable_kind;
};
[[nodiscard]] int rsaporta(RSKCON* con, RSKANL* a, const OptimisationArgs& o);

}  // namespace qor

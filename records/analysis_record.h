// The analysis definition record RSKANL: one named object of an environment (kind 34) with its
// kind, dates, risk factors, output variables, categories and the options of its kind. The
// statement handlers, the environment store's analysis lists and the front ends fill it through
// the define services of analysis/analysis_define.h.
#pragma once

#include "records/names.h"
#include "support/numeric/calendar_intervals.h"

namespace qor {

// One risk factor of a definition: scenario perturbations and P/L grids keep their settings.
struct AnalysisFactor {
  AnalysisFactor* link;
  RSKNAME name;
  double upper;  // scenario: the perturbation amount; P/L grids: the upper end
  double lower;
  int points;
  int type;  // perturbation type, 2 (absolute) when not given
  unsigned char active;
};

// Simulation options of kinds 6, 7, 8, 9 and 15 (and of cash-flow and optimisation analyses
// that copy them).
struct SimulationOptions {
  int pl, exposure, ret;
  int draws;
  int seed;
  int generator;
  double start_date, end_date;
  RSKNAME inputds;
  int horizon_count;
  int* horizons;  // ascending, distinct, each at least 1 (from the environment pool)
  int largest_horizon;
  double stress;
  int overlap;
  int match;  // 1 date, 2 horizon, else none
  int error_model;
  int t_df;
  int shock_cov;
  double wishart;
  int shock_parms;
  double parms_stress;
  double lambda;
  RSKPNAME covdata;
};

// Portfolio optimisation (kind 17).
struct OptimisationOptions {
  RSKNAME simulation;
  int variable_kind;  // 1 value, 2 return
  int objective;      // 1 return, 2 standard deviation, 3 expected shortfall, 4 at-risk
  int constraint;     // 0 none, else as the objective
  int horizon_count;
  int* horizons;
  int constraint_count;
  int* element_totals;  // running totals of the constraints' element counts
  double* values;       // element_totals[constraint_count - 1] values
  RSKNAME lincon, bounds;
};

struct RSKANL {
  RSKANL* link;  // next free record
  RSKNAME name;
  int kind;  // 1..17: 7 Monte Carlo, 13 cash flow, 15 potential exposure, 17 optimisation
  int underlying_kind;  // the simulation kind of a cash-flow analysis (also read for optimisations)
  int sub_kind;         // of an optimisation
  double eval_date;     // EVALDATE, missing when not given
  double more_date;     // MOREDATE
  AnalysisFactor* factors_head;
  AnalysisFactor* factors_tail;
  int factor_count;
  NameListNode* outvars_head;
  NameListNode* outvars_tail;
  int outvar_weighting;
  int outvar_count;
  // Sensitivity.
  int theta, vega, cross_gamma, numeric_derivatives;
  RSKNAME insttype, instid;
  // Scenario.
  int default_perturbation;
  // Position equivalents: the benchmark time.
  double* benchmark_time;
  SimulationOptions sim;
  ZINTERVAL interval;  // compared with a market data source's; filled from it when empty
  NameListNode* categories_head[2];  // conditional, marginal
  NameListNode* categories_tail[2];
  int category_counts[2];
  int adjustmis;
  int pivot;
  // Cash flow.
  RSKNAME base_analysis;
  int cf_mode;  // 0 traditional, 2 effective duration, 3 partial durations, 99 base named
  int duration;     // 0 none, 1 Macaulay, 2 modified
  int base_default_type;
  int bucket_type;  // 0 none, 1 simple, 2 cumulative, 3 both
  OptimisationOptions opt;
  int stat_counts[3];
};

}  // namespace qor

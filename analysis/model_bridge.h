// The model engine bridge: opens a model workspace of the host's model services for the
// models of an analysis, binds the models' variables to the working market state, runs the
// history before the simulation start once and keeps its lag state, solves one period per call
// with a replication's shocks (correlated errors, random parameters, random error covariance)
// and ends the workspace with its memory report.
#pragma once
#include <cstdint>

#include "host/model_services.h"
#include "support/numeric/calendar_intervals.h"

namespace qor {

struct RSKCON;
struct XODS;
struct ZWISHGEN;

// The data callback: the exogenous data of a date into the working state. 0 data in place, -1
// the date is skipped, 2 an error.
using ModelDataCallback = int (*)(double date, RSKCON* con);
// The address callback: the address of an environment variable's value in the working state,
// or null when the name is not a variable.
using ModelAddressCallback = void* (*)(const char* name, int length, void* spare, RSKCON* con);

// What the state generator hands the bridge to set up an engine.
struct ModelEngineParms {
  const char* const* names;  // lib.catalog.model.MODPARMS of each model
  int count;                 // in and out
  ModelDataCallback data;
  double start_date;
  RSKCON* con;
  XODS* covdata;        // covariance data set of the model errors, or null
  const char* modcov;   // the data set that receives the covariance used (lib.mem), or null
  void* run_program;
  ZINTERVAL* interval;  // in and out: the interval of the periods
  unsigned char trace[2];  // bit 3 of trace[0]: detailed prints of the workspace program
  void* libraries;
  int library_count;
  double wishart;       // degrees of freedom of the random error covariance; 0 none
  int parm_shocks;
  int error_setting;
  double first_date;    // first observation of the exogenous series
  double lambda;
  CMPLIST dependent, exogenous, other;  // out
  int m;                                 // out: draws per period
  int pivot;
  int psdmethod;
};

// What the bridge keeps of a replication beside the engine (in the workspace's first spare
// word): the history length, the observation number and count, the equation count, the
// models' interval, and whether the first period after a reset seeds the lags.
struct ModelRunRecord {
  int history_periods;
  double observation;
  int observations;
  int report_limit;
  int report_count;
  ZINTERVAL interval;
  int seed_lags;
  int lagged;  // the models read some variable through a lag
  int memory_report;
  QORPOOL* workspace_pool;
};

MODENGINE* rskamti(ModelEngineParms* parms);
[[nodiscard]] int rskamte(ModelAddressCallback get_addr, MODENGINE* engine);
[[nodiscard]] int rskamtr(MODENGINE* engine);
double rskamts(MODENGINE* engine, double* draws);
// Ends the engine: reports the run's held-back errors and, when asked, the storage it used,
// frees it and answers the bytes it used (a value, not a status).
long rskamtd(MODENGINE* engine, const char* name, int length);
void rskastl(MODENGINE* engine);
[[nodiscard]] int rskainf(MODENGINE* engine, int request, int* count);

// Callbacks exported for the host's model service.
extern "C" {
__attribute__((visibility("default"))) int montere(MODENGINE* engine);
__attribute__((visibility("default"))) double rskacdf(MODENGINE* engine, int variable, double x);
__attribute__((visibility("default"))) double rskacdfi(MODENGINE* engine, int variable, double p);
}

// The distribution record of the block that holds error position `variable` (null when the
// block has none); *position receives the position, -1 when it is not in the list.
MODDIST* get_cdf(int variable, const MODBLOCK* blocks, int block_count, int series,
                 int* position);
// Runs the workspace program for a date: 0, -1 the date is skipped, or a run or data code.
[[nodiscard]] int monterun(MODENGINE* engine, double date, int copy_back);
[[nodiscard]] int loadpdv(MODENGINE* engine, double date);
// The equation errors of a period from the draws z (n of them, placed by series): e = L z,
// spread over the blocks' equations through their loading matrices.
void gen_ran(const double* factor, double* z, int n, const MODBLOCK* blocks, int block_count,
             double* errors, const int* index_map);
// Random parameters: each block with a parameter factor P takes w[0..k-1] = P w[0..k-1] and
// the values estimate + w; w advances by k for every block, with or without a factor.
void shock_parameters(MODBLOCK* blocks, int block_count, double* w);
// The m draws of a period spread over the n series: a series whose factor diagonal is 0
// takes none. z itself when m = n, else the engine's scatter vector.
double* scatter_draws(MODENGINE* engine, double* z);
// v = L v in place for a packed lower triangle of order n.
void mult_chol(int n, const double* packed, double* v);
double probnorm(double x);
// One memory report line: nothing below 1 byte, message N + 30 under a kilobyte, else message N
// with the kilobytes rounded to the nearest (halves down). Returns the message printed, or 0.
int model_table(int number, long bytes);

// A date as the interval services take it: date-time intervals (codes 2 to 24) count seconds.
double interval_units(const ZINTERVAL* interval, double date);
double interval_date(const ZINTERVAL* interval, double units);
// The start of the interval n intervals after the one that holds date.
double next_interval(const ZINTERVAL* interval, double date, double n);

}  // namespace qor

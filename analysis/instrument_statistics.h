// Instrument statistics of a project (the statistics set it names: SUM, MEAN, WGTMEAN, N, MIN,
// MAX, STD, WGT over instrument variables): set-up, accumulation per instrument into its
// cell, roll-up, completion and the values of the output rows; with the plain cell sum of an
// analysis' part (rsasum) that the deterministic kinds roll up with. The mean and standard
// deviation helper rsastd is the completion phase's (run/cell_phases.h).
#pragma once
#include <cstdint>

#include "records/analysis_record.h"
#include "engine/analysis_kinds.h"

namespace qor {

struct RSKCON;
struct RSKPRJ;
struct RSKVAR;

// The accumulator of one statistic in a cell: eight doubles.
struct StatisticAccumulator {
  double n;  // -1 marks it invalid
  double minimum, maximum;
  double sum;             // then the mean
  double sum_of_squares;  // then the standard deviation
  double weight_total;
  double weighted_sum;  // then the weighted mean
  double spare;
};
static_assert(sizeof(StatisticAccumulator) == 64);

// Statistic codes.
enum StatisticCode : int {
  kStatSum = 1, kStatMean = 2, kStatWgtMean = 3, kStatN = 4, kStatMin = 5, kStatMax = 6,
  kStatStd = 7, kStatWgt = 9,
};

// One accepted statistic of the run.
struct StatisticRunEntry {
  RSKNAME name;  // the result name (or the variable's)
  int code;
  RSKVAR* variable;
  double* value;  // the variable's current value
  double output;  // the completed figure for the output rows
};

// The statistics of a run, kept by the run's analysis layout.
struct StatisticRun {
  StatisticRunEntry* entries;
  int count;
  int vardef;  // the VARDEF option of the run
};

// Sets up the statistics the project names; the count is kept in the run's layout. 0 or 1.
[[nodiscard]] int rsasta0(RSKCON* con, RSKPRJ* project);
// The current instrument into the cell's accumulators (weight: its base value). 0.
int rsasta2(RSKCON* con, unsigned char* cell);
// Rolls the source cell's accumulators into the destination's. 0.
int rsasta3(RSKCON* con, unsigned char* destination, unsigned char* source);
// Completes the cell's figures. 0.
int rsasta4(RSKCON* con, unsigned char* cell);
// The cell's figures into the entries' output values. 0.
int rsasta5(RSKCON* con, unsigned char* cell);

// The pure steps, on one accumulator (vardef: the VARDEF option).
void statistic_accumulate(StatisticAccumulator* a, int code, double x, double weight);
void statistic_roll_up(StatisticAccumulator* to, const StatisticAccumulator* from, int code);
void statistic_complete(StatisticAccumulator* a, int code, int vardef);
double statistic_output(const StatisticAccumulator* a, int code);

// Adds the analysis' part of the source cell into the destination: a missing destination
// stays missing, a missing source makes it missing. 0.
int rsasum(RSKCON* con, AnalysisProcessing* aps, RSKANL* anl, unsigned char* destination,
           unsigned char* source);
// The same as the roll-up step of the phase dispatch (parts of the cells already offset).
int rsasum_part(RSKCON* con, AnalysisProcessing* aps, unsigned char* to, unsigned char* from,
                int mode, int initialised);

}  // namespace qor

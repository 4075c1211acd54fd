// Bootstrap resampling: multinomial resamples of a record source (optionally weighted), a
// statistic evaluated on each, and order statistics of the replicates as confidence limits.
// Resamples and replicates live in anonymous utility members, so neither n nor B is bounded by
// memory. Kinds: percentile, studentized with the routine's standard errors, studentized with
// standard errors of a nested bootstrap, and that nested (inner) bootstrap itself.
#pragma once
#include <cstdint>

#include "host/library.h"
#include "host/pool.h"
#include "support/numeric/random.h"

namespace qor {

struct ZBOOTITER;
using ZBOOTITERFN = int (*)(ZBOOTITER* iterator);
// The statistic routine: fills statistics (p doubles) and, for the studentized kind with the
// routine's errors, errors (p doubles) from the resample; 0 or nonzero on failure.
using ZBOOTSTATFN = int (*)(ZBOOTITER* resample, void* user, double* statistics, double* errors);

constexpr long kBootRecordsPerBuffer = 1024;
constexpr int kBootMaxLevels = 10;
constexpr std::int32_t kBootDefaultSeed = 123456;

enum : unsigned char {
  kBootPercentile = 0,
  kBootStudentized = 1,  // standard errors from the statistic routine
  kBootDouble = 2,       // standard errors from a nested bootstrap
  kBootInner = 3,        // the nested bootstrap: replicate means and standard deviations only
};

// A record iterator over a file of fixed records of doubles. The five routines return 0 or a
// host status. The bootstrap's iterators are set up by init_iter; a caller's data source may
// be any iterator that fills record on next and keeps total (and weight) current.
struct ZBOOTITER {
  ZBOOTITERFN restart;   // rewind for reading
  ZBOOTITERFN next;      // the next record into record
  ZBOOTITERFN wrestart;  // rewind for writing; total back to 0
  ZBOOTITERFN wnext;     // append record
  ZBOOTITERFN wend;      // write the records still waiting
  XCFILE* file;
  long left;       // records left in the read buffer
  long read;       // records delivered since restart
  long index;      // next record in the read buffer, or records waiting in the write buffer
  double* buffer;  // per_buffer records
  long per_buffer;
  long buffer_bytes;
  double* record;  // the current record
  long doubles;    // doubles per record
  long record_bytes;
  long total;           // records in the file
  double* weight;       // data source only: the current record's weight (null: weights 1)
  double total_weight;  // data source only: the sum of the weights (0: equal weights)
};

// The control block (caller storage). The caller sets kind, replications, inner_replications,
// nstat, levels, probabilities, centre and scale (as the kind needs them), source, user,
// routine and seed; zbooti fills the rest.
struct ZBOOTCTL {
  unsigned char kind;
  int replications;        // B
  int inner_replications;  // B of the nested bootstrap (kind 2)
  int nstat;               // p
  double* stat;            // p: the statistics of the current resample
  double* errors;          // p: standard errors
  double* centre;          // p: centre of studentization (kinds 1, 2), replicate means (kind 3)
  double* scale;           // p: scale of the studentized limits (kind 1 given, kind 2 computed)
  int levels;              // q, at most kBootMaxLevels
  double* probabilities;   // q
  double* limits;          // p x q, level-major: limits[level * p + j]
  int ranks[kBootMaxLevels];
  ZBOOTITER* source;
  void* user;
  ZBOOTSTATFN routine;
  ZBOOTITER* resample;
  ZBOOTCTL* nested;
  ZBOOTITER* statistics;  // the B statistic vectors
  QORPOOL* pool;
  std::int32_t seed;  // zranuni state; 0 takes kBootDefaultSeed at preparation
};

// Prepares the block: 0; 1 for a null block, p < 1, q outside 1 .. 10, an unknown kind, no
// data source or one without records, no statistic routine, or a vector the kind needs that
// is null; 2 when memory is short or a utility member cannot be opened (nothing is kept).
[[nodiscard]] int zbooti(ZBOOTCTL* control);
// Runs the bootstrap: 0; 1 for an unprepared block or when the nested bootstrap fails; 3 when a
// record iterator fails; 4 when the statistic routine fails; 5 when a standard error is not
// positive (kinds 1 and 2).
[[nodiscard]] int zboot(ZBOOTCTL* control);
// Closes the utility members (the nested block's too), destroys the pool and clears the block;
// 0, so it is not nodiscard. Null or unprepared blocks are ignored.
int zbootf(ZBOOTCTL* control);

// Sets up an iterator for records of iterator->doubles doubles from the pool, on a fresh
// anonymous utility member: 0, the host status of a failed open, or 2 when memory is short.
[[nodiscard]] int init_iter(ZBOOTITER* iterator, QORPOOL* pool);
[[nodiscard]] int restart(ZBOOTITER* iterator);
[[nodiscard]] int next(ZBOOTITER* iterator);  // kHostEnd after the last record
[[nodiscard]] int wrestart(ZBOOTITER* iterator);
[[nodiscard]] int wnext(ZBOOTITER* iterator);
[[nodiscard]] int wend(ZBOOTITER* iterator);
// Sorts every column of the iterator's file ascending on its own (missing values first); the
// iterator is left rewound. 0, or 2 when the file cannot be read or written.
[[nodiscard]] int sort(ZBOOTITER* iterator);

}  // namespace qor

// Sample quantiles: the positions of a p-quantile among n sorted values under
// the library's definitions, distribution-free confidence intervals of a
// population quantile as a pair of order statistics, and a one-pass walk of a
// frequency list for many percentiles with normal-theory and distribution-free
// limits and the mode.
#pragma once
#include <cstdint>

namespace qor {

// One distinct value of the data (built and owned by the caller, ascending by
// value).
struct ZFREQNODE {
  ZFREQNODE *next;     // next larger value; null at the end
  ZFREQNODE *previous; // written by zuniqnt during its walk
  std::int32_t frequency;
  double *weight; // summed weight of this value (weighted definition only)
  double value;
};

// Summary of the data read by zuniqnt.
struct ZSAMPSUM {
  double n; // count
  double mean;
  double stddev;
  double weight; // total weight W (weighted definition); missing skips the
                 // weighted walk
};

// Request and result block of zuniqnt. Arrays belong to the caller; a null
// output array is not written.
struct ZPCTLREQ {
  std::int32_t
      statistics; // nonzero: count the distinct values and find the mode
  std::int32_t freelimits; // 0 none, 1 lower, 2 upper, 3/4 two-sided, 5
                           // two-sided or one-ended
  std::int32_t normlimits; // 0 none, 1 lower, 2 upper, 3 two-sided
  std::int32_t k;          // number of percentiles
  const std::int32_t
      *order; // place of the i-th smallest percentile; null: already ascending
  const double *percentiles; // k probabilities in (0, 1)
  double freealpha; // one minus the coverage of the distribution-free limits
  double normalpha; // level of the normal-theory limits (halved when two-sided)
  ZFREQNODE *last;  // out: last node (statistics)
  std::int32_t distinct;  // out: number of distinct values (statistics)
  std::int32_t modecount; // out: values sharing the largest frequency
  std::int32_t largest;   // out: the largest frequency
  double *quantiles;      // out: k percentile values
  double *normlower;      // out: k normal-theory lower limits
  double *normupper;      // out: k normal-theory upper limits
  double *freelowervalue; // out: k values of the distribution-free limits
  double *freeuppervalue;
  double *freelowerrank; // out: their ranks
  double *freeupperrank;
  double *freecoverage; // out: coverage in percent
  double mode; // out: smallest value of the largest frequency, or missing
};

// Positions (0-based, into the ascending values) of the p-quantile of n values
// under definition 1 (weighted average at np), 2 (closest observation, ties to
// the even rank), 3 (empirical distribution function), 4 (weighted average at
// (n+1)p), 5 (empirical distribution function with averaging), 6 (weighted
// data: n is the total weight and the positions are the weights np -/+ eps).
// Returns the weight w of the upper position: quantile = (1 - w) x[lower] + w
// x[upper].
double zunifct(std::int32_t definition, double n, double p, double *lower,
               double *upper);

// Distribution-free confidence interval of the p-quantile of a population from
// n values: type 1 symmetric two-sided, 2 one-ended two-sided, 3 lower limit, 4
// upper limit. Writes the 1-based ranks and the exact binomial coverage. 0
// found; 1 best effort (level not met); 2 bad arguments or no interval (outputs
// missing); 3 the incomplete beta failed.
std::int32_t zdfciqt(std::int32_t type, double n, double alpha, double p,
                     double *lowerrank, double *upperrank, double *coverage);

// Percentiles of a frequency list in one pass, with optional limits and mode
// statistics. The first and the fifth to seventh arguments are not read.
// Returns 0.
std::int32_t zuniqnt(const void *unused1, std::int32_t definition,
                     const ZSAMPSUM *summary, ZFREQNODE *head,
                     const void *unused5, const void *unused6,
                     const void *unused7, ZPCTLREQ *request);

// P(B <= c) for B binomial(n, q), through the incomplete beta function (c need
// not be whole); 0 below 0 and 1 from n on. Returns nonzero when the incomplete
// beta fails.
std::int32_t binomial_cdf(double n, double q, double c, double *probability);

} // namespace qor

// Sample quantiles: quantile positions under the library's definitions
// (zunifct), distribution-free confidence intervals of a quantile from the
// binomial law (zdfciqt), and the one-pass percentile walk over a frequency
// list (zuniqnt).
#include "support/numeric/quantiles.h"

#include <cmath>

#include "host/missing.h"
#include "support/numeric/distributions.h"

namespace qor {

namespace {

// Two paths lead from a probability p to data values, and zuniqnt runs both. One turns p into
// positions with zunifct and moves a single Walk forward over the list, reading values at
// cumulative frequencies or weights. The other, zdfciqt, moves ranks outward until their binomial
// coverage reaches one minus alpha, and free_limits then looks those ranks up from the head of the
// list. The walk cannot turn back, so percentiles must be visited in ascending order, and its mode
// statistics are complete only after finish has entered the remaining nodes.
constexpr double kTiny = 1.110223024625157e-13;

} // namespace

double zunifct(std::int32_t definition, double n, double p, double *lower,
               double *upper) {
  double eps = std::fmin(1e-6, n * kTiny);
  if (definition == 6) {
    *lower = n * p - eps;
    *upper = n * p + eps;
    return 0.5;
  }
  double m = definition == 4 ? (n + 1) * p : n * p;
  // Adding eps lets a product that rounding left just under a whole number count as that number; g
  // then comes out slightly negative and is set to 0 below. With n = 10 and p = 0.25 under
  // definition 1, m = 2.5 gives j = 2 and g = 0.5, hence positions 1 and 2 with equal weight.
  double j = std::floor(m + eps);
  double g = m - j;
  if (g <= eps)
    g = 0.0;
  double r1 = j, r2 = j + 1, w = 0.0;
  bool known = true;
  switch (definition) {
  case 1:
  case 4:
    w = g;
    break;
  case 2: {
    double whole = std::floor(m);
    // For m = 2.5 the remainder modulo 2 is 0.5 and the rank stays at 2; for m = 3.5 it is 1.5 and
    // the rank becomes 4.
    if (std::fabs(m - whole - 0.5) <= eps)
      r1 = std::fmod(m, 2.0) < 1.0
               ? whole
               : whole + 1; // an exact half goes to the even rank
    else
      r1 = std::floor(m + 0.5);
    r2 = r1;
    break;
  }
  case 3:
    w = g == 0.0 ? 0.0 : 1.0;
    break;
  case 5:
    w = g == 0.0 ? 0.5 : 1.0;
    break;
  default:
    known = false;
  }
  // 1-based ranks to 0-based positions within 0 .. n-1.
  auto position = [n](double rank) {
    // Ranks beyond either end collapse onto the end value: n = 4 and p = 0.9 under definition 4
    // give m = 4.5, and ranks 4 and 5 both become position 3.
    if (rank > n)
      rank = n;
    rank -= 1;
    return rank < 0 ? 0.0 : rank;
  };
  *lower = position(r1);
  // An unknown definition leaves *upper unwritten and returns weight 0, so a caller has to
  // initialize its own variable, as unweighted_walk does.
  if (known)
    *upper = position(r2);
  return w;
}

std::int32_t binomial_cdf(double n, double q, double c, double *probability) {
  if (c < 0) {
    *probability = 0.0;
    return 0;
  }
  if (c >= n) {
    *probability = 1.0;
    return 0;
  }
  double density;
  // The two early returns keep both beta parameters positive here: n - c > 0 and c + 1 >= 1.
  return zibeta(1.0 - q, n - c, c + 1, probability, &density) != 0 ? 1 : 0;
}

namespace {

// Coverage of order statistics among n values for the p-quantile: between ranks
// L and U, of x_(L) as a lower limit alone (U = 0), of x_(U) as an upper limit
// alone (L = 0).
struct Coverage {
  double n, p;
  // Never reset: one failed tail marks the whole object, so a search can combine several
  // probabilities and test once afterwards.
  bool failed = false;

  double cdf(double i) {
    double v = 0.0;
    if (binomial_cdf(n, p, i, &v) != 0)
      failed = true;
    return v;
  }
  // The number B of sample values below the quantile has to lie in l .. u - 1. For n = 10 and p =
  // 0.5, ranks 2 and 9 give P(2 <= B <= 8) = 1002/1024, about 0.979.
  double between(double l, double u) { return cdf(u - 1) - cdf(l - 1); }
  double above(double l) { return 1.0 - cdf(l - 1); }
  double below(double u) { return cdf(u - 1); }
};

struct Candidate {
  double coverage, lower, upper;
};

// One-ended searches: move one end away from the quantile until the coverage
// reaches the target; at the end of the sample store the last coverage and the
// extreme rank.
template <class Cover>
std::int32_t search_down(double start, double target, Cover cover, Coverage &c,
                         double *lower, double *coverage) {
  for (double l = start;; l -= 1) {
    double v = cover(l);
    if (c.failed)
      return 3;
    if (v >= target) {
      *lower = l;
      *coverage = v;
      return 0;
    }
    // Tested after the coverage, so rank 1 itself is still tried before the search settles for
    // less than the target.
    if (l - 1 < 1 - kTiny) {
      *lower = 1;
      *coverage = v;
      return 1;
    }
  }
}

template <class Cover>
std::int32_t search_up(double start, double n, double target, Cover cover,
                       Coverage &c, double *upper, double *coverage) {
  for (double u = start;; u += 1) {
    double v = cover(u);
    if (c.failed)
      return 3;
    if (v >= target) {
      *upper = u;
      *coverage = v;
      return 0;
    }
    if (u + 1 > n + kTiny) {
      *upper = n;
      *coverage = v;
      return 1;
    }
  }
}

std::int32_t symmetric_interval(double r1, double r2, double target,
                                Coverage &c, double *lowerrank,
                                double *upperrank, double *coverage) {
  double n = c.n;
  // Starting ranks outside the sample return 1 with the outputs untouched; they keep the missing
  // values zdfciqt stored, and free_limits checks for that.
  if (r1 < 1 - kTiny || r2 > n + kTiny)
    return 1;
  // For n = 10, p = 0.5 and target 0.95 the start is ranks 5 and 6. At s = 2, ranks 3 and 8 cover
  // 0.891 and one more rank on either side 0.935; at s = 3, ranks 2 and 9 cover 0.979 and are
  // returned.
  for (double s = 0;; s += 1) {
    double l = r1 - s, u = r2 + s;
    bool can_up = u + 1 <= n + kTiny, can_down = l - 1 >= 1 - kTiny;
    double c0 = c.between(l, u);
    double cup = can_up ? c.between(l, u + 1) : 0.0;
    double cdown = can_down ? c.between(l - 1, u) : 0.0;
    if (c.failed)
      return 3;
    // The narrowest coverage that reaches the target wins.
    const Candidate reach[] = {{c0, l, u}, {cup, l, u + 1}, {cdown, l - 1, u}};
    const Candidate *best = nullptr;
    for (auto &k : reach)
      if (k.coverage >= target &&
          (!best || k.coverage < best->coverage - kTiny))
        best = &k;
    if (best) {
      *lowerrank = best->lower;
      *upperrank = best->upper;
      *coverage = best->coverage;
      return 0;
    }
    // Going round again only while both ends have room keeps l and u within 1 .. n.
    if (can_up && can_down)
      continue;
    // Neither reaches it and one end is at the sample's edge: the widest
    // candidate.
    const Candidate widest[] = {{c0, l, u}, {cdown, l - 1, u}, {cup, l, u + 1}};
    best = nullptr;
    for (auto &k : widest)
      if (k.coverage > 0 && (!best || k.coverage > best->coverage))
        best = &k;
    if (!best)
      return 2;
    *lowerrank = best->lower;
    *upperrank = best->upper;
    *coverage = best->coverage;
    return 1;
  }
}

} // namespace

std::int32_t zdfciqt(std::int32_t type, double n, double alpha, double p,
                     double *lowerrank, double *upperrank, double *coverage) {
  *lowerrank = *upperrank = *coverage = missing_value();
  if (!(n >= 2) || !(alpha > 0 && alpha <= 0.5) || !(p > 0 && p < 1))
    return 2;
  double m = n * p, j = std::floor(m + kTiny), f = m - j;
  double r1, r2;
  // Picks the ranks nearest np to start from. With n = 10, np = 3.2 starts at 3 and 4, np = 3.8 at
  // 4 and 5, and np = 3.5 at rank 4 for both ends. The one-ended types pull ranks back inside the
  // sample, while type 1 leaves that check to symmetric_interval.
  if (f <= kTiny) {
    r1 = j;
    r2 = j + 1;
  } else if (std::fabs(f - 0.5) <= kTiny) {
    r1 = r2 = j + 1;
    if (type != 1) {
      if (r2 < 2)
        r2 = 2;
      if (r1 > n - 1)
        r1 = n - 1;
    }
  } else if (f < 0.5) {
    r1 = j;
    if (type != 1 && r1 < 1)
      r1 = 1;
    r2 = r1 + 1;
  } else {
    r1 = j + 1;
    if (type != 1 && r1 > n - 1)
      r1 = n - 1;
    r2 = r1 + 1;
  }
  Coverage c{n, p};
  double target = 1.0 - alpha;
  switch (type) {
  case 1:
    return symmetric_interval(r1, r2, target, c, lowerrank, upperrank,
                              coverage);
  case 2:
    // The end on the side of the nearer tail is fixed at the sample's extreme, and only the other
    // end moves.
    if (p > 0.5) {
      *upperrank = n;
      return search_down(
          r1, target, [&](double l) { return c.between(l, n); }, c, lowerrank,
          coverage);
    }
    *lowerrank = 1;
    return search_up(
        r2, n, target, [&](double u) { return c.between(1, u); }, c, upperrank,
        coverage);
  case 3:
    *upperrank = n;
    return search_down(
        r1, target, [&](double l) { return c.above(l); }, c, lowerrank,
        coverage);
  case 4:
    *lowerrank = 1;
    return search_up(
        r2, n, target, [&](double u) { return c.below(u); }, c, upperrank,
        coverage);
  default:
    *lowerrank = *upperrank = missing_value();
    return 2;
  }
}

namespace {

// The walk over the frequency list: back links and the mode statistics of every
// node entered.
struct Walk {
  ZFREQNODE *node;
  bool statistics;
  std::int32_t distinct = 1, largest = 0, modecount = 1;
  double mode = 0.0;

  Walk(ZFREQNODE *head, bool stats) : node(head), statistics(stats) {
    head->previous = nullptr;
    largest = head->frequency;
    mode = head->value;
  }
  void advance() {
    ZFREQNODE *next = node->next;
    next->previous = node;
    node = next;
    if (!statistics)
      return;
    ++distinct;
    // The strict comparison keeps the first value on a tie, which is the smallest because the list
    // ascends.
    if (node->frequency > largest) {
      largest = node->frequency;
      mode = node->value;
      modecount = 1;
    } else if (node->frequency == largest) {
      ++modecount;
    }
  }
  void finish() {
    while (node->next)
      advance();
  }
};

double node_weight(const ZFREQNODE *node) {
  return node->weight ? *node->weight : 0.0;
}

void store(double *array, std::int32_t at, double v) {
  if (array)
    array[at] = v;
}

// Normal-theory limits of the p-quantile from the noncentral t law; a limit
// whose quantile cannot be computed is left unwritten.
void normal_limits(const ZSAMPSUM &s, double p, const ZPCTLREQ &r,
                   std::int32_t at) {
  double a = r.normlimits == 3 ? r.normalpha / 2 : r.normalpha;
  double df = s.n - 1, rootn = std::sqrt(s.n);
  bool lowertail = p < 0.5;
  // For p < 0.5 the problem is mirrored: z is taken for 1 - p and the sign of the offset flips. A
  // larger t then means a lower limit, which is why the two tail levels swap as well.
  double z = lowertail ? zprobit(1 - p) : (p == 0.5 ? 0.0 : zprobit(p));
  double sign = lowertail ? -1.0 : 1.0;
  // Lower tail: the lower limit uses the (1 - a) quantile; upper tail: the a
  // quantile.
  double plow = lowertail ? 1 - a : a, pup = lowertail ? a : 1 - a;
  double t;
  if ((r.normlimits == 1 || r.normlimits == 3) &&
      zuniqnc(plow, df, z * rootn, &t) == 0)
    store(r.normlower, at, s.mean + sign * s.stddev * t / rootn);
  if ((r.normlimits == 2 || r.normlimits == 3) &&
      zuniqnc(pup, df, z * rootn, &t) == 0)
    store(r.normupper, at, s.mean + sign * s.stddev * t / rootn);
}

// The value of the order statistic of a 1-based rank, counting frequencies
// along the list.
double value_of_rank(const ZFREQNODE *head, double rank) {
  double count = 0;
  for (const ZFREQNODE *node = head; node; node = node->next) {
    count += node->frequency;
    // With frequencies 2 and 3, rank 3 passes the first node at count 2 and stops at the second
    // with count 5.
    if (count >= rank)
      return node->value;
  }
  return missing_value();
}

void free_limits(const ZSAMPSUM &s, const ZFREQNODE *head, const ZPCTLREQ &r) {
  std::int32_t type = r.freelimits == 1 ? 3 : (r.freelimits == 2 ? 4 : 1);
  for (std::int32_t i = 0; i < r.k; ++i) {
    double p = r.percentiles[i], lowrank, uprank, coverage;
    std::int32_t rc =
        zdfciqt(type, s.n, r.freealpha, p, &lowrank, &uprank, &coverage);
    if (r.freelimits == 5 && rc == 1)
      rc = zdfciqt(2, s.n, r.freealpha, p, &lowrank, &uprank, &coverage);
    // A return of 1 still carries usable ranks when the level was merely missed, but not when the
    // starting ranks were out of range; the missing coverage tells the two apart.
    if (rc > 1 || is_missing(coverage))
      continue;
    // The limit arrays fill from the back: the percentile at index 0 goes to slot k - 1.
    std::int32_t at = r.k - 1 - i;
    store(r.freelowerrank, at, lowrank);
    store(r.freeupperrank, at, uprank);
    store(r.freecoverage, at, coverage * 100);
    if (r.freelimits != 2)
      store(r.freelowervalue, at, value_of_rank(head, lowrank));
    if (r.freelimits != 1)
      store(r.freeuppervalue, at, value_of_rank(head, uprank));
  }
}

std::int32_t percentile_place(const ZPCTLREQ &r, std::int32_t i) {
  return r.order ? r.order[i] : i;
}

void unweighted_walk(std::int32_t definition, const ZSAMPSUM &s, Walk &walk,
                     ZPCTLREQ &r) {
  double count = walk.node->frequency;
  for (std::int32_t i = 0; i < r.k; ++i) {
    std::int32_t place = percentile_place(r, i);
    double p = r.percentiles[place], lower, upper = 0;
    double w = zunifct(definition, s.n, p, &lower, &upper);
    // Position lower lies in the current node once count exceeds it. With frequencies 2 and 3 and
    // p = 0.5 under definition 1, lower = 1 and upper = 2: count 2 stops at the first node but
    // does not pass upper, so the result averages both values.
    while (count <= lower && walk.node->next) {
      walk.advance();
      count += walk.node->frequency;
    }
    const ZFREQNODE *node = walk.node;
    double q = count <= upper && node->next
                   ? w * node->next->value + (1 - w) * node->value
                   : node->value;
    store(r.quantiles, place, q);
    if (r.normlimits != 0 && s.n > 1)
      normal_limits(s, p, r, r.k - 1 - i);
  }
}

void weighted_walk(const ZSAMPSUM &s, Walk &walk, ZPCTLREQ &r) {
  double running = node_weight(walk.node);
  for (std::int32_t i = 0; i < r.k; ++i) {
    std::int32_t place = percentile_place(r, i);
    double lower, upper;
    zunifct(6, s.weight, r.percentiles[place], &lower, &upper);
    while (running < lower && walk.node->next) {
      walk.advance();
      running += node_weight(walk.node);
    }
    if (running < lower) { // the end of the list: the rest get the last value
      for (; i < r.k; ++i)
        store(r.quantiles, percentile_place(r, i), walk.node->value);
      return;
    }
    const ZFREQNODE *node = walk.node;
    const ZFREQNODE *next = node->next;
    // Values without positive weight must not take part in the average. With weights 1, 1, 2 and p
    // = 0.5 the running weight hits 2 exactly at the second value, so the second and third are
    // averaged; p = 0.6 gives the third alone.
    while (next && node_weight(next) <= 0)
      next = next->next;
    double q = running <= upper && next ? (node->value + next->value) / 2
                                        : node->value;
    store(r.quantiles, place, q);
  }
}

} // namespace

std::int32_t zuniqnt(const void *, std::int32_t definition,
                     const ZSAMPSUM *summary, ZFREQNODE *head, const void *,
                     const void *, const void *, ZPCTLREQ *request) {
  if (!head)
    return 0;
  ZPCTLREQ &r = *request;
  Walk walk(head, r.statistics != 0);
  if (definition == 6) {
    if (!is_missing(summary->weight))
      weighted_walk(*summary, walk, r);
  } else {
    unweighted_walk(definition, *summary, walk, r);
  }
  // Needs no walk state, since ranks are counted afresh from the head using frequencies, even
  // under the weighted definition.
  if (r.freelimits != 0 && summary->n > 1)
    free_limits(*summary, head, r);
  if (!r.statistics)
    return 0;
  walk.finish();
  r.last = walk.node;
  r.distinct = walk.distinct;
  r.largest = walk.largest;
  r.modecount = walk.modecount;
  r.mode = walk.mode;
  // When several values each occur once, none stands out and the mode is reported missing; a
  // single value occurring once remains the mode.
  if (walk.largest == 1 && walk.distinct >= 2) {
    r.mode = missing_value();
    r.modecount = 0;
  }
  return 0;
}

} // namespace qor

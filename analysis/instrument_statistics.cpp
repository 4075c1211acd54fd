// Instrument statistics: the run's entries from the project's statistics set, the eight-double
// accumulator of each statistic in every cell (accumulation, roll-up, completion, output),
// and the plain cell sum of the deterministic kinds.
#include "analysis/instrument_statistics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/options.h"
#include "engine/projects.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "engine/statistics_sets.h"
#include "engine/variables.h"
#include "envstore/object_catalog.h"
#include "host/log.h"
#include "host/missing.h"
#include "results/output_datasets.h"
#include "records/execution_block.h"
#include "working/processing_structure.h"
#include "working/working_memory.h"

namespace qor {
namespace {

constexpr double kLargest = 1.7976931348623157e308;
// About a ten-thousandth of kLargest: ten thousand terms of this size still add up to no more than
// the largest double, so a single admitted term leaves a sum plenty of room.
constexpr double kSumGuard = 1.7976931348623155e304;
// Its square is about 1.8e304, the same bound as kSumGuard, so an admitted value's square has the
// same room in the sum of squares.
constexpr double kSquareGuard = 1.3407807929942597e152;
constexpr int kReadAccess = 4;

// Null when there is no run, no layout or no statistics; the cell routines below then return 0 and
// leave the cell alone.
StatisticRun* statistic_run(RSKCON* con) {
  AnalysisRunLayout* layout = con && con->exec ? con->exec->layout : nullptr;
  return layout ? static_cast<StatisticRun*>(layout->statistic_run) : nullptr;
}

// The accumulators lie behind the cell's head in the order of the run's entries, so entry i of the
// run owns accumulator i of a cell.
StatisticAccumulator* accumulators(unsigned char* cell) {
  return reinterpret_cast<StatisticAccumulator*>(cell + kCellHeadSize);
}

// Must list the same codes as the switches in accumulation, roll-up, completion and output: a code
// missing there falls to their default branch and invalidates the accumulator without a message.
bool known(int code) {
  switch (code) {
    case kStatSum: case kStatMean: case kStatWgtMean: case kStatN: case kStatMin:
    case kStatMax: case kStatStd: case kStatWgt:
      return true;
    default:
      return false;
  }
}

void unknown_code(RSKCON* con, const char* routine, const StatisticRunEntry& e) {
  char fmt[64];
  // The doubled percent signs survive this first formatting, so routine "rsasta2" gives "rsasta2:
  // unknown stat code %i for %*s", which the message call then fills with the code and name.
  std::snprintf(fmt, sizeof fmt, "%s: unknown stat code %%i for %%*s", routine);
  output_internal_error(con, fmt, e.code, e.name.length, e.name.text);
}

// Adds a source value into a destination sum; a missing source invalidates the destination.
void add_sum(StatisticAccumulator* to, double& dst, double src) {
  // A missing sum stays missing whatever is added later.
  if (is_missing(dst)) return;
  if (is_missing(src)) {
    to->n = -1;
    dst = missing_value();
    return;
  }
  dst += src;
}

const char* code_name(int code) {
  switch (code) {
    case kStatSum: return "SUM";
    case kStatMean: return "MEAN";
    case kStatWgtMean: return "WGTMEAN";
    case kStatN: return "N";
    case kStatMin: return "MIN";
    case kStatMax: return "MAX";
    case kStatStd: return "STD";
    case kStatWgt: return "WGT";
    default: return "";
  }
}

// The summary rows' statistics columns: one per entry, bound to its output value.
int publish_columns(RSKCON* con, StatisticRun* run) {
  OutputRunState* s = output_run_state(con);
  if (!s || run->count == 0) return 0;
  auto* columns = static_cast<OutputStatisticColumn*>(
      run_allocate(con, sizeof(OutputStatisticColumn) * run->count, kMemAnalysisResults,
                   "instrument statistics columns"));
  if (!columns) return 1;
  for (int i = 0; i < run->count; ++i) {
    StatisticRunEntry& e = run->entries[i];
    OutputStatisticColumn& c = columns[i];
    // Longer names are cut to 32 characters; the length goes along because no terminator is
    // copied.
    c.name_length = std::min<int>(e.name.length, 32);
    std::memcpy(c.name, e.name.text, static_cast<std::size_t>(c.name_length));
    const char* kind = code_name(e.code);
    c.kind_length = static_cast<int>(std::strlen(kind));
    std::memcpy(c.kind_name, kind, static_cast<std::size_t>(c.kind_length));
    // The column keeps the address, not the value: rsasta5 overwrites it for the next cell, and
    // the entries must stay in place as long as the columns are used.
    c.value = &e.output;
  }
  s->statistic_list = columns;
  s->statistic_count = run->count;
  s->statistics = 1;
  return 0;
}

}  // namespace

void statistic_accumulate(StatisticAccumulator* a, int code, double x, double w) {
  // A negative n marks an invalid accumulator and is never left again here. A missing value is
  // skipped without being counted, so n is the number of values that really entered.
  if (a->n < 0 || is_missing(x)) return;
  // The first value must replace the extremes whatever they held before, hence seeds that any
  // value beats.
  if (a->n == 0) {
    a->minimum = kLargest;
    a->maximum = -kLargest;
  }
  switch (code) {
    case kStatSum:
    case kStatMean:
      // A value beyond the guard returns before the count at the end, so it affects neither the
      // sum nor the divisor of the mean.
      if (std::fabs(x) > kSumGuard) return;
      a->sum += x;
      break;
    case kStatWgtMean:
      // Tests |w * x| against the guard without forming the product, which could itself overflow.
      // With |x| below 1 the product is no larger than |w|, and the division, which could overflow
      // for a tiny x, is avoided.
      if (std::fabs(x) >= 1 && std::fabs(w) > kSumGuard / std::fabs(x)) return;
      a->weighted_sum += w * x;
      a->weight_total += w;
      break;
    case kStatN:
      break;
    case kStatMin:
    case kStatMax:
      a->minimum = std::min(a->minimum, x);
      a->maximum = std::max(a->maximum, x);
      break;
    case kStatStd:
      if (std::fabs(x) > kSquareGuard) return;
      a->sum += x;
      a->sum_of_squares += x * x;
      break;
    case kStatWgt:
      a->weight_total += w;
      break;
    default:
      a->n = -1;
      return;
  }
  a->n += 1;
}

// Both sides must still hold raw sums, so roll-up comes before statistic_complete: a completed
// MEAN holds a quotient in its sum, and a completed empty SUM holds a missing value that would
// invalidate the destination.
void statistic_roll_up(StatisticAccumulator* to, const StatisticAccumulator* from, int code) {
  if (to->n < 0) return;
  // One invalid source makes the destination invalid for good, rather than giving a total that
  // silently lacks a part.
  if (from->n < 0) {
    to->n = -1;
    return;
  }
  switch (code) {
    case kStatSum:
    case kStatMean:
      add_sum(to, to->sum, from->sum);
      break;
    case kStatWgtMean:
      add_sum(to, to->weighted_sum, from->weighted_sum);
      if (to->n >= 0) to->weight_total += from->weight_total;
      break;
    case kStatN:
      break;
    case kStatMin:
    case kStatMax: {
      // An empty source has no extremes of its own, so neutral ones stand in; otherwise a stored 0
      // could become the minimum of values that are all positive.
      double lo = from->n == 0 ? kLargest : from->minimum;
      double hi = from->n == 0 ? -kLargest : from->maximum;
      if (to->n == 0) {
        to->minimum = kLargest;
        to->maximum = -kLargest;
      }
      to->minimum = std::min(to->minimum, lo);
      to->maximum = std::max(to->maximum, hi);
      break;
    }
    case kStatStd:
      add_sum(to, to->sum, from->sum);
      // The first add_sum may just have set n to -1; the test here and the one before the count
      // keep that mark from being changed.
      if (to->n >= 0) add_sum(to, to->sum_of_squares, from->sum_of_squares);
      break;
    case kStatWgt:
      add_sum(to, to->weight_total, from->weight_total);
      break;
    default:
      to->n = -1;
      return;
  }
  if (to->n >= 0) to->n += from->n;
}

// Turns raw sums into results in the same fields, so it must run once per accumulator, after the
// last roll-up. Values 2, 4 and 9 give sum 15 and n 3, hence mean 5 in sum; a second call would
// divide again and give 1.67.
void statistic_complete(StatisticAccumulator* a, int code, int vardef) {
  if (a->n < 0) return;
  const double n = a->n;
  switch (code) {
    case kStatSum:
      if (n < 1) a->sum = missing_value();
      break;
    case kStatMean:
      a->sum = n < 1 || is_missing(a->sum) ? missing_value() : a->sum / n;
      break;
    case kStatWgtMean: {
      double w = a->weight_total, s = a->weighted_sum;
      // Dividing by a weight below 1 enlarges the sum and can overflow. For w = 0.5 the limit is
      // half of kLargest, about 9e307; a larger sum gives a missing result instead of infinity.
      if (w == 0 || is_missing(w) || is_missing(s) ||
          (std::fabs(w) < 1 && std::fabs(s) > std::fabs(w) * kLargest))
        a->weighted_sum = missing_value();
      else
        a->weighted_sum = s / w;
      break;
    }
    case kStatMin:
    case kStatMax:
      if (n < 1) a->minimum = a->maximum = missing_value();
      break;
    case kStatStd: {
      // Fewer than two values give a missing deviation under either divisor.
      if (n < 2 || is_missing(a->sum) || is_missing(a->sum_of_squares)) {
        a->sum_of_squares = missing_value();
        break;
      }
      double mean = a->sum / n;
      // Values 2, 4 and 6 have sum 12 and squares 56, so the numerator is 56 - 3 * 16 = 8. With
      // vardef 2 the variance is 8 / 2 = 4 and the deviation 2; otherwise it is 8 / 3 and the
      // deviation about 1.63.
      double variance = (a->sum_of_squares - n * mean * mean) / (vardef == 2 ? n - 1 : n);
      a->sum = mean;
      // Rounding can leave a slightly negative variance for nearly equal values; it counts as 0,
      // since its square root would not be a number.
      a->sum_of_squares = variance < 0 ? 0 : std::sqrt(variance);
      break;
    }
    case kStatN:
    case kStatWgt:
      break;
    default:
      a->n = -1;
  }
}

// Expects a completed accumulator: the mean is read from sum and the deviation from
// sum_of_squares, where statistic_complete put them.
double statistic_output(const StatisticAccumulator* a, int code) {
  if (a->n < 0) return missing_value();
  switch (code) {
    case kStatSum: case kStatMean: return a->sum;
    case kStatWgtMean: return a->weighted_sum;
    case kStatN: return a->n;
    case kStatMin: return a->minimum;
    case kStatMax: return a->maximum;
    case kStatStd: return a->sum_of_squares;
    case kStatWgt: return a->weight_total;
    default: return missing_value();
  }
}

// Returns 0 without setting up a run when the project names no set or the set is empty, and 1 when
// the set cannot be opened or memory runs out.
int rsasta0(RSKCON* con, RSKPRJ* project) {
  AnalysisRunLayout* layout = con->exec ? con->exec->layout : nullptr;
  if (!layout || !project || project->statistics.length == 0) return 0;
  NameHead name{0, project->statistics.length, project->statistics.text};
  RSKOBJF* object = rsktsg(con, &name);
  auto* set = object ? static_cast<RSKTSG*>(rssofiq(con, object, kReadAccess)) : nullptr;
  if (!set) {
    xpmlog(598, 1990, project->statistics.length, project->statistics.text, project->name.length,
           project->name.text);
    return 1;
  }
  if (set->count <= 0) return 0;
  // One block holds the run's head and, right behind it, its entries.
  std::size_t bytes = sizeof(StatisticRun) + sizeof(StatisticRunEntry) * set->count;
  auto* block = static_cast<unsigned char*>(
      run_allocate(con, bytes, kMemAnalysisResults, "instrument statistics"));
  if (!block) return 1;
  auto* run = reinterpret_cast<StatisticRun*>(block);
  run->entries = reinterpret_cast<StatisticRunEntry*>(block + sizeof(StatisticRun));
  run->vardef = con->options ? con->options->records[1].vardef : 1;
  // An entry with an unusable variable is reported and skipped without failing the call. The count
  // advances only for accepted entries, so they stay dense and their index matches the
  // accumulators in the cells.
  for (StatisticEntry* e = set->head; e; e = e->next) {
    NameHead v{0, e->variable.length, e->variable.text};
    RSKVAR* var = rskvar(con, &v);
    if (!var) {
      output_internal_error(con, "rsasta0: variable \"%*s\" for stat not found.", v.length, v.text);
      continue;
    }
    if (var->kind != kKindInstrument) {
      output_internal_error(con, "rsasta0: variable %*s for stat not trans var.", v.length, v.text);
      continue;
    }
    if (var->data_type != kTypeNum && var->data_type != kTypeDate &&
        var->data_type != kTypeDatetime) {
      output_internal_error(con, "rsasta0: variable %*s for stat not numeric type.", v.length,
                            v.text);
      continue;
    }
    StatisticRunEntry& r = run->entries[run->count++];
    r.name = e->result.length > 0 ? e->result : e->variable;
    r.code = e->statistic;
    r.variable = var;
    // The address is kept, so rsasta2 reads whatever the variable holds at the time of its call.
    r.value = static_cast<double*>(var->value);
    r.output = missing_value();
  }
  layout->statistic_run = run;
  layout->statistics = run->count;
  return publish_columns(con, run);
}

int rsasta2(RSKCON* con, unsigned char* cell) {
  StatisticRun* run = statistic_run(con);
  if (!run || !cell) return 0;
  const double w = con->exec->base_pricing.stored_base_price;
  // Without a weight the instrument enters none of the statistics, not even N or SUM, which do not
  // use it.
  if (is_missing(w)) return 0;
  StatisticAccumulator* a = accumulators(cell);
  for (int i = 0; i < run->count; ++i) {
    StatisticRunEntry& e = run->entries[i];
    // The value is an instrument variable on a 4-byte boundary: copied out.
    double x = missing_value();
    // An entry without storage leaves x missing, which statistic_accumulate skips.
    if (e.value) std::memcpy(&x, e.value, sizeof x);
    if (!known(e.code)) {
      unknown_code(con, "rsasta2", e);
      a[i].n = -1;
      continue;
    }
    statistic_accumulate(&a[i], e.code, x, w);
  }
  return 0;
}

// Adds the source cell into the destination, accumulator by accumulator; the source is left
// unchanged.
int rsasta3(RSKCON* con, unsigned char* destination, unsigned char* source) {
  StatisticRun* run = statistic_run(con);
  if (!run) return 0;
  StatisticAccumulator* to = accumulators(destination);
  const StatisticAccumulator* from = accumulators(source);
  for (int i = 0; i < run->count; ++i) {
    if (!known(run->entries[i].code)) {
      unknown_code(con, "rsasta3", run->entries[i]);
      to[i].n = -1;
      continue;
    }
    statistic_roll_up(&to[i], &from[i], run->entries[i].code);
  }
  return 0;
}

int rsasta4(RSKCON* con, unsigned char* cell) {
  StatisticRun* run = statistic_run(con);
  if (!run) return 0;
  StatisticAccumulator* a = accumulators(cell);
  for (int i = 0; i < run->count; ++i) {
    // An accumulator already at -1 was invalidated earlier, so the message is held back;
    // completion sets -1 for an unknown code, which keeps rsasta5 quiet as well.
    if (!known(run->entries[i].code) && a[i].n >= 0) unknown_code(con, "rsasta4", run->entries[i]);
    statistic_complete(&a[i], run->entries[i].code, run->vardef);
  }
  return 0;
}

// Must follow rsasta4 on the same cell: before completion, MEAN would show the plain sum.
int rsasta5(RSKCON* con, unsigned char* cell) {
  StatisticRun* run = statistic_run(con);
  if (!run) return 0;
  const StatisticAccumulator* a = accumulators(cell);
  for (int i = 0; i < run->count; ++i) {
    StatisticRunEntry& e = run->entries[i];
    if (!known(e.code) && a[i].n >= 0) unknown_code(con, "rsasta5", e);
    e.output = statistic_output(&a[i], e.code);
  }
  return 0;
}

int rsasum(RSKCON*, AnalysisProcessing* aps, RSKANL*, unsigned char* destination,
           unsigned char* source) {
  // The whole area counts as doubles from its first byte; an area of 40 bytes gives five sums.
  const int doubles = aps->area_size / 8;
  for (int i = 0; i < doubles; ++i) {
    double to, from;
    // Copied through locals, so the cells need not be aligned for doubles.
    std::memcpy(&to, destination + 8 * i, 8);
    std::memcpy(&from, source + 8 * i, 8);
    // A missing value on either side makes the sum missing, and it stays so through later calls.
    if (is_missing(to)) continue;
    to = is_missing(from) ? missing_value() : to + from;
    std::memcpy(destination + 8 * i, &to, 8);
  }
  return 0;
}

// Gives rsasum the signature with two further integers, which have no effect on the sum.
int rsasum_part(RSKCON* con, AnalysisProcessing* aps, unsigned char* to, unsigned char* from, int,
                int) {
  return rsasum(con, aps, aps->analysis, to, from);
}

}  // namespace qor

// The run summary listing of a project run: who ran what and when, the phase times, the
// instrument counts by instrument type with their pricing times, and the analyses with their
// factor and state counts. With option GENERIC on every time prints as the missing value.
#include <algorithm>
#include <string>

#include "records/analysis_define.h"
#include "records/analysis_record.h"
#include "engine/analysis_kinds.h"
#include "engine/audit.h"
#include "engine/instrument_types.h"
#include "engine/projects.h"
#include "engine/rskcon.h"
#include "host/formats.h"
#include "host/generic.h"
#include "host/log.h"
#include "host/missing.h"
#include "records/execution_block.h"
#include "working/processing_structure.h"
#include "run/driver/run_driver.h"

namespace qor {
namespace {

constexpr int kSet = 598;
// Both the width passed to the formatter and the length of the resulting field, so the phase times
// line up.
constexpr int kTimeWidth = 12;

// The counts of the run's instrument types and their totals.
struct TypeTotals {
  int with_instruments = 0, with_prices = 0, with_failures = 0;
  long long instruments = 0, priced = 0, cached = 0, failed = 0;
  double seconds = 0;
};

TypeTotals totals_of(const RSKEXEC* x) {
  TypeTotals t;
  for (int i = 0; x->timings && i < x->type_count; ++i) {
    const TypeTiming& r = x->timings[i];
    // The first three totals count types, each adding 0 or 1 here, while the later ones add up
    // instruments. A type with 5 instruments, 3 priced and 2 failed adds 1 to each of the three
    // and 5, 3 and 2 below.
    t.with_instruments += r.instruments > 0;
    // A type whose prices are all cached still counts as having prices.
    t.with_prices += r.priced > 0 || r.cached > 0;
    t.with_failures += r.failed > 0;
    t.instruments += r.instruments;
    t.priced += r.priced;
    t.cached += r.cached;
    t.failed += r.failed;
    t.seconds += r.elapsed;
  }
  return t;
}

// A time as the summary prints it: the value, or the missing value with GENERIC on.
double shown(double seconds) { return generic_output() ? missing_value() : seconds; }

// A time in the engine's time format, kTimeWidth wide.
std::string time_field(const RSKCON* con, double seconds) {
  // The extra byte stays zero. The string is built by length, so it has exactly kTimeWidth
  // characters, and a failed format gives as many blanks.
  char field[kTimeWidth + 1] = {};
  if (xpfs(shown(seconds), con->time_format.format, kTimeWidth, field) != 0)
    return std::string(kTimeWidth, ' ');
  return std::string(field, kTimeWidth);
}

// A zero count gives the missing value instead of a division by zero. Callers pass the priced
// count, so cached prices do not lower the mean.
double mean(double seconds, long long count) {
  return count > 0 ? seconds / static_cast<double>(count) : missing_value();
}

void print_heading(RSKCON* con, const RSKEXEC* x, const double* times) {
  const RSKPRJ* project = x->run.project;
  // Without a project record, the name held in the execution block is printed.
  const RSKNAME* name = project ? &project->name : &x->project_name;
  char started[64] = {};
  int width = audit_datetime(con, shown(x->run.start_datetime), started, sizeof started);
  const char* start = started;
  while (start < started + width && *start == ' ') ++start;
  xpmout(kSet, 2830, name->length, name->text, x->run_name.length, x->run_name.text,
         con->user_name_length, con->user_name, start);
  // The strings must outlive the call below, which takes pointers into them. It reads entries 0 to
  // 6, so kPhaseTimes may not drop below seven.
  std::string t[kPhaseTimes];
  for (int i = 0; i < kPhaseTimes; ++i) t[i] = time_field(con, times ? times[i] : 0.0);
  xpmout(kSet, 2837, t[0].c_str(), t[1].c_str(), t[2].c_str(), t[3].c_str(), t[4].c_str(),
         t[5].c_str(), t[6].c_str());
  if (!generic_output())
    xpmout(kSet, 2839, x->market_states, static_cast<long>(x->run.instruments_handled),
           x->instruments_size, x->pdvsize);
}

void print_analyses(RSKCON* con, const RSKEXEC* x) {
  xpmout(kSet, 2841);
  for (const AnalysisProcessing* aps = x->layout ? x->layout->head : nullptr; aps;
       aps = aps->next) {
    const RSKANL* a = aps->analysis;
    if (!a) continue;
    std::string kind = analysis_kind_label(con, a->kind);
    xpmout(kSet, 2842, aps->number, a->name.length, a->name.text, kind.c_str(),
           aps->run_factors.count, aps->state_count);
  }
  xpmout(kSet, 2843);
}

void print_types(const RSKEXEC* x, const TypeTotals& t) {
  xpmout(kSet, 2832);
  int ordinal = 0;
  for (int i = 0; x->timings && i < x->type_count; ++i) {
    const TypeTiming& r = x->timings[i];
    // Skipped types do not advance the ordinal, so rows stay consecutive: instrument counts of 3,
    // 0 and 5 print as rows 1 and 2.
    if (r.instruments <= 0) continue;
    const RSKNAME* name = r.type ? &r.type->name : nullptr;
    // The share of the summed type times, not of the run's phase times: 2 seconds out of 8 print
    // as 25. A zero total gives the missing value.
    double percent =
        t.seconds > 0 && !generic_output() ? 100.0 * r.elapsed / t.seconds : missing_value();
    xpmout(kSet, 2833, ++ordinal, name ? std::min<int>(name->length, 32) : 0,
           name ? name->text : "", r.instruments, r.failed, r.priced, r.cached, shown(r.elapsed),
           shown(mean(r.elapsed, r.priced)), percent);
  }
  // The overall mean is total time over total priced, not the average of the row means: 2 seconds
  // for 1 price and 4 for 5 give 6 / 6 = 1, not 1.4.
  xpmout(kSet, 2834, t.instruments, t.failed, t.priced, t.cached, shown(t.seconds),
         shown(mean(t.seconds, t.priced)), 100.0);
  xpmout(kSet, 2835);
  xpmout(kSet, 2840);
  xpmout(kSet, 2836);
}

}  // namespace

void print_summary(RSKCON* con, const double* times) {
  RSKEXEC* x = con ? con->exec : nullptr;
  if (!x) return;
  // Taken once, so that the overall counts and the total row of the type table agree.
  TypeTotals t = totals_of(x);
  print_heading(con, x, times);
  xpmout(kSet, 2831, t.with_instruments, t.with_prices, t.with_failures, t.instruments, t.priced,
         t.cached, t.failed, shown(t.seconds), shown(mean(t.seconds, t.priced)));
  print_analyses(con, x);
  xpsout(" ");
  print_types(x, t);
  xpsout(" ");
}

}  // namespace qor

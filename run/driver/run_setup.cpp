// The project run driver's own set-up routines: the run's output object, the cash-flow
// settings with their asset/liability cross-classification and time-bucket cut points, the
// cash-flow work areas and legs that the pricing's cash-flow routines read, and the exchange
// rates from the run's currencies into the reporting currency.
#include "run/driver/run_setup.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "compiler/method_text.h"
#include "records/rskcmp.h"
#include "engine/context_blocks.h"
#include "engine/cross_classes.h"
#include "engine/currencies.h"
#include "engine/projects.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "engine/time_grids.h"
#include "envstore/object_catalog.h"
#include "records/object_record.h"
#include "envstore/output_properties.h"
#include "host/compiler.h"
#include "host/log.h"
#include "host/missing.h"
#include "host/screen.h"
#include "results/output_datasets.h"
#include "results/output_objects.h"
#include "records/execution_block.h"
#include "run/pricing/instrument_dependencies.h"
#include "run/driver/run_driver.h"
#include "working/working_memory.h"
#include "engine/file_naming.h"

namespace qor {
namespace {

constexpr int kEngineSet = 598, kStatementSet = 670;
// The largest block the set-up asks for: the memory counters hold 32-bit byte counts.
constexpr std::int64_t kLargestBlock = 0x7fffffff;
// A grid's first point at or below this many years is the start itself.
constexpr double kZeroYears = 1.1102230246251565e-16;

// ---- Allocation ----

// size zeroed bytes from the run's pool, counted in the counter. A failure is reported once
// (598/2797 with the size and label, unless the out-of-memory flag is already set) and sets
// the out-of-memory and failure flags. Null on failure.
void* take(RSKCON* con, std::int64_t size, MemoryCounter counter, const char* label) {
  RSKEXEC* x = con->exec;
  QORPOOL* pool = x ? x->host_pool : nullptr;
  void* block = nullptr;
  if (pool && size > 0 && size <= kLargestBlock)
    block = pool->allocate(pool, static_cast<std::size_t>(size), kPoolCleared);
  if (!block) {
    if (!con->out_of_memory) xpmlog(kEngineSet, 2797, static_cast<long>(size), label);
    con->out_of_memory = 1;
    if (x) x->failure = 1;
    return nullptr;
  }
  // The counters are 32-bit: they stop at their largest value.
  x->memory[counter] = static_cast<std::int32_t>(
      std::min<std::int64_t>(kLargestBlock, std::int64_t{x->memory[counter]} + size));
  return block;
}

template <class T>
T* take_array(RSKCON* con, std::int64_t count, MemoryCounter counter, const char* label) {
  constexpr auto width = static_cast<std::int64_t>(sizeof(T));
  std::int64_t size = count <= INT64_MAX / width ? count * width : INT64_MAX;
  return static_cast<T*>(take(con, size, counter, label));
}

std::string text_of(const char* text, int length) {
  return length > 0 && text ? std::string(text, static_cast<std::size_t>(length)) : std::string();
}

// ---- Output object ----

// The output object's name and directory: as given, or the library's last component and its
// parent when an assigned library is used.
struct OutputPlace {
  std::string name, directory;
  bool library = false;  // an assigned library reference is used
  bool unassigned = false;  // the library reference given is not assigned (670/1179)
};

constexpr int kOutputNameMax = 32;  // an output's name, as every object's

OutputPlace place_output(RSKCON* con, RSKPRJ* project, char* libref, const NameHead* path,
                         const NameHead* name) {
  OutputPlace p;
  if (name_given(name)) p.name = text_of(name->text, name->length);
  if (path && path->length > 0) p.directory = text_of(path->text, path->length);
  if (blank_library_ref(libref)) return p;
  for (int i = 0; i < 8; ++i)
    libref[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(libref[i])));
  OutputLibrary lib;
  if (output_library_location(libref, &lib) != 0) {
    xpmlog(kStatementSet, 1179, lib.libref.c_str());
    p.unassigned = true;
    return p;
  }
  if (!p.name.empty() || !p.directory.empty()) {
    const RSKNAME& n = project->name;
    xpmlog(kStatementSet, 1180, text_of(n.text, n.length).c_str());
  }
  // Where the environment records the output (never in WORK, which goes with the session), it
  // records it under the name of the library's folder: a folder whose name is not a valid name
  // is refused now, not after the run.
  if (lib.libref != "WORK" && in_environment_folder(con, lib.directory) &&
      znamver(lib.name.data(), static_cast<int>(lib.name.size()), kOutputNameMax) != 0) {
    const RSKNAME& n = project->name;
    xpmlog(kStatementSet, 1184, lib.libref.c_str(), text_of(n.text, n.length).c_str(),
           lib.name.c_str());
    p.unassigned = true;
    return p;
  }
  p.name = lib.name;
  p.directory = lib.directory;
  p.library = true;
  return p;
}

// ---- Cash-flow settings ----

bool holds_altype(RSKCON* con, const RSKCCS* ccs) {
  RSKVAR* altype = con->system_vars[kSysALtype];
  for (const HierarchyNode* h = ccs->head; h; h = h->next)
    for (const ClassVariableNode* v = h->head; v; v = v->next)
      if (altype && v->name.length == altype->name.length &&
          strncasecmp(v->name.text, altype->name.text, v->name.length) == 0)
        return true;
  return false;
}

// The cross-classification "byALtype" with one crossing of ALtype, made the run's; 0, or 1
// after 670/3553.
int define_altype_crossing(RSKCON* con, RSKPRJ* project) {
  static char kName[] = "byALtype";
  static char kLabel[] = "Cross Classification with A/L";
  static char kVariable[] = "ALtype";
  NameHead name{0, sizeof kName - 1, kName};
  NameHead label{0, sizeof kLabel - 1, kLabel};
  NameHead variable{0, sizeof kVariable - 1, kVariable};
  // A second run finds the one the first made and defines it again.
  RSKOBJF* entry = rskccs(con, &name);
  HierarchyNode* crossing = nullptr;
  RSKCCS* ccs = nullptr;
  if (rskccsd(con, &entry, &name, &label, entry) == 0 && entry && entry->record) {
    ccs = static_cast<RSKCCS*>(entry->record);
    if (rskccsa(con, ccs, &crossing) != 0 || rskhier(con, ccs, crossing, &variable, 0) != 0)
      ccs = nullptr;
  }
  if (!ccs) {
    xpmlog(kStatementSet, 3553, project->name.length, project->name.text);
    return 1;
  }
  con->exec->cross_class = ccs;
  return 0;
}

const char* unit_name(int unit) {
  switch (unit) {
    case kUnitDay:
      return "DAY";
    case kUnitWeek:
      return "WEEK";
    case kUnitMonth:
      return "MONTH";
    case kUnitYear:
      return "YEAR";
    default:
      return nullptr;
  }
}

// No time buckets (yet).
void reset_buckets(RunSetupState* s) {
  s->grid_name.length = 0;
  s->cut_count = 0;
  s->cut_points = s->cut_second = s->interval_counts = nullptr;
  s->intervals = nullptr;
  CashFlowRun& run = s->cash_flows;
  run.bucket_count = 0;
  run.fixed_boundaries = nullptr;
  run.relative = 0;
  run.intervals = nullptr;
  run.interval_counts = nullptr;
}

// The grid of the project's buckets, loaded; null after 670/3524 or 670/3526.
RSKTGD* bucket_grid(RSKCON* con, RSKPRJ* project) {
  NameHead name{0, project->cf_bucket.length, project->cf_bucket.text};
  RSKOBJF* entry = rsktgd(con, &name);
  auto* grid = entry ? static_cast<RSKTGD*>(rssofiq(con, entry, 4)) : nullptr;
  int number = !grid ? 3524 : grid->count < 1 || !grid->head ? 3526 : 0;
  if (number == 0) return grid;
  xpmlog(kStatementSet, number, name.length, name.text, project->name.length, project->name.text);
  return nullptr;
}

// The cut points of the grid from the start date: with the extra leading bucket the start
// itself, then the start advanced by each point's count of its unit. For relative buckets
// each cut point after the first keeps its interval and count. 0, or 1 for a unit that is not
// a calendar unit.
int cut_points(RunSetupState* s, const RSKTGD* grid, double start, bool leading) {
  int k = 0;
  if (leading) s->cut_points[k++] = start;
  for (const TimeGridElement* e = grid->head; e && k < s->cut_count; e = e->next, ++k) {
    const char* unit = unit_name(e->unit);
    ZINTERVAL interval{};
    if (!unit || zintstr(unit, -1, &interval) != 0) {
      xpslog("%1zInvalid unit in time grid %*s.", grid->name.length, grid->name.text);
      return 1;
    }
    s->cut_points[k] = zintnx3(&interval, start, e->value, "S");
    if (s->intervals && k > 0) {
      s->intervals[k] = interval;
      s->interval_counts[k] = e->value;
    }
  }
  return 0;
}

int time_buckets(RSKCON* con, RSKPRJ* project, RunSetupState* s, int crossing_code) {
  rskname(con, &s->grid_name, project->cf_bucket.text, project->cf_bucket.length);
  RSKTGD* grid = bucket_grid(con, project);
  if (!grid) return 1;
  const bool leading = grid->head->years > kZeroYears;
  const std::int32_t count = grid->count + (leading ? 1 : 0);
  s->cut_points = take_array<double>(con, count, kMemPricing, "Time bucket cut points");
  s->cut_second = s->cut_points
                      ? take_array<double>(con, count, kMemPricing, "Time bucket cut points")
                      : nullptr;
  if (!s->cut_second) return 1;
  if (crossing_code != 0) {
    xpmlog(kStatementSet, 3562, project->name.length, project->name.text);
    return crossing_code;
  }
  const bool relative = project->bucket_relative != 0;
  if (relative) {
    s->intervals = take_array<ZINTERVAL>(con, count, kMemPricing, "Time bucket interval list");
    s->interval_counts =
        s->intervals ? take_array<double>(con, count, kMemPricing, "Time bucket interval list")
                     : nullptr;
    if (!s->interval_counts) return 1;
  }
  RSKEXEC* x = con->exec;
  double start =
      is_missing(project->bucket_start) || relative ? x->run.run_date[0] : project->bucket_start;
  s->cut_count = count;
  if (cut_points(s, grid, start, leading) != 0) {
    s->cut_count = 0;
    return 1;
  }
  CashFlowRun& run = s->cash_flows;
  run.bucket_count = count;
  run.fixed_boundaries = s->cut_points;
  run.relative = relative ? 1 : 0;
  run.intervals = s->intervals;
  run.interval_counts = s->interval_counts;
  return 0;
}

// ---- Cash-flow work areas ----

bool cash_flow_output_active(RSKCON* con) {
  OutputRunState* outputs = output_run_state(con);
  RSKOUTD* d = outputs ? output_descriptor(outputs, kOutCashflow) : nullptr;
  return d && (d->requested || d->open);
}

bool cash_flows_needed(RSKCON* con, const RunSetupState* s) {
  RSKEXEC* x = con->exec;
  if (x->run.cash_flow_output) return true;
  RSKVAR* buffer = con->system_vars[kSysCashFlows];
  bool has_buffer = x->cf_copies[0] || (buffer && buffer->value);
  return has_buffer && (s->cut_count > 0 || cash_flow_output_active(con));
}

// One worker's own areas: times, work area, its copy of the Cash_Flows flows and its bucket
// boundaries; 0 or 1.
int worker_areas(RSKCON* con, RunSetupState* s, CashFlowWork* w) {
  const std::int64_t n = s->capacity;
  auto* times = take_array<double>(con, 6 * n, kMemPricing, "_cashflow_ buffer");
  if (!times) return 1;
  w->times = times;
  w->present_values = times + n;
  w->converted = times + 2 * n;
  w->converted_second = times + 3 * n;
  w->buffer.dates = times + 4 * n;
  w->buffer.amounts = times + 5 * n;
  if (s->cut_count > 0) {
    w->boundaries = take_array<double>(con, s->cut_count, kMemPricing, "_cashflow_ buffer");
    if (!w->boundaries) return 1;
  }
  return 0;
}

// The calling task's areas lie in the _Cashflow_ variable and its two buffers.
int calling_task_areas(RSKCON* con, RunSetupState* s, CashFlowWork* w) {
  const std::int64_t n = s->capacity;
  const CashFlowVariableLayout l = cash_flow_variable_layout(n);
  RSKVAR* variable = con->system_vars[kSysCashflow];
  auto* value = static_cast<unsigned char*>(take(con, l.size, kMemPricing, "_cashflow_ buffer"));
  auto* work = value ? static_cast<double*>(
                           take(con, l.work_size + l.times_size, kMemPricing, "_cashflow_ buffer"))
                     : nullptr;
  auto* copy = work ? take_array<double>(con, 2 * n, kMemPricing, "_cashflow_ buffer") : nullptr;
  if (!copy) {
    if (variable) variable->storage_size = 0;
    return 1;
  }
  if (variable) {
    variable->value = value;
    variable->storage_size = static_cast<std::int32_t>(l.size);
  }
  auto at = [&](std::int64_t offset) { return reinterpret_cast<double*>(value + offset); };
  CashFlowSaved& saved = s->cash_flows.saved;
  saved.dates = at(l.dates);
  saved.amounts = at(l.amounts);
  saved.bucket_dates = at(l.bucket_dates);
  saved.second_amounts = at(l.second_amounts);
  saved.fourth = at(l.fourth);
  saved.present_values = at(l.present_values);
  saved.converted = at(l.converted);
  saved.converted_second = at(l.converted_second);
  w->present_values = work;
  w->converted = work + n;
  w->converted_second = work + 2 * n;
  w->times = work + 3 * n;
  w->buffer.dates = copy;
  w->buffer.amounts = copy + n;
  if (s->cut_count > 0) {
    w->boundaries = take_array<double>(con, s->cut_count, kMemPricing, "_cashflow_ buffer");
    if (!w->boundaries) return 1;
  }
  return 0;
}

// ---- Legs ----

// Each work record's legs: its own three vectors per leg, the saved values in the shared
// base-case buffer. 0 or 1.
int work_legs(RSKCON* con, RunSetupState* s, CashFlowWork* w) {
  const std::int64_t n = s->capacity, legs = s->leg_count;
  w->legs = take_array<CashFlowLeg>(con, legs, kMemPricing, "Base Case Cash Flow Legs");
  double* vectors =
      w->legs ? take_array<double>(con, legs * 3 * n, kMemPricing, "Base Case Cash Flow Legs")
              : nullptr;
  if (!vectors) return 1;
  for (std::int64_t l = 0; l < legs; ++l) {
    CashFlowLeg& leg = w->legs[l];
    double* own = vectors + l * 3 * n;
    double* base = s->base_legs + l * 3 * n;
    leg.capacity = static_cast<std::int32_t>(n);
    leg.dates = own;
    leg.amounts = own + n;
    leg.third = own + 2 * n;
    std::fill(own, own + 3 * n, missing_value());
    leg.saved_dates = base;
    leg.saved_amounts = base + n;
    leg.saved_third = base + 2 * n;
  }
  return 0;
}

// The leg output records, named after the legs, each pointing at its three values.
void name_leg_outputs(RSKCON* con, RunSetupState* s) {
  const CashflowSymbols* cf = con->compiler->cashflows;
  int l = 0;
  for (const CashflowLeg* leg = cf->legs_head; leg && l < s->leg_count; leg = leg->next, ++l) {
    OutputCashFlowLeg& out = s->leg_outputs[l];
    out.name_length = std::min(leg->length, static_cast<int>(sizeof out.name));
    std::memcpy(out.name, leg->name, static_cast<std::size_t>(out.name_length));
    out.date = s->leg_values + 3 * l;
    out.amount = s->leg_values + 3 * l + 1;
    out.note = s->leg_values + 3 * l + 2;
  }
  if (OutputRunState* outputs = output_run_state(con)) {
    outputs->legs = s->leg_outputs;
    outputs->leg_count = s->leg_count;
  }
}

}  // namespace

// ---- Shared pieces ----

CashFlowVariableLayout cash_flow_variable_layout(std::int64_t n) {
  CashFlowVariableLayout l{};
  l.head = 0;
  l.dates = 16;
  l.amounts = 16 + 8 * n;
  l.bucket_dates = 16 + 16 * n;
  l.second_amounts = 16 + 24 * n;
  l.fourth = 16 + 32 * n;
  l.present_values = 16 + 40 * n;
  l.converted = 16 + 48 * n;
  l.converted_second = 16 + 56 * n;
  l.size = 16 + 64 * n;
  l.work_size = 24 * n;
  l.times_size = 8 * n;
  return l;
}

RunSetupState* run_setup_state(RSKCON* con) {
  RSKEXEC* x = con ? con->exec : nullptr;
  if (!x) return nullptr;
  if (x->run_setup) return x->run_setup;
  auto* s =
      static_cast<RunSetupState*>(take(con, sizeof(RunSetupState), kMemPricing, "run set-up"));
  if (!s) return nullptr;
  s->distribution = missing_value();
  s->cash_flows.split_weight = missing_value();
  x->run_setup = s;
  return s;
}

void release_run_setup(RSKEXEC* x) {
  RunSetupState* s = x ? x->run_setup : nullptr;
  if (!s) return;
  for (int i = 0; i < s->work_count; ++i) s->work[i].~CashFlowWork();
  s->work = nullptr;
  s->work_count = 0;
  if (x->cash_flows == &s->cash_flows) x->cash_flows = nullptr;
  x->run_setup = nullptr;
}

bool name_given(const NameHead* name) {
  return name && name->length > 0 && name->text && name->text[0] != ' ';
}

bool blank_library_ref(const char* libref) {
  if (!libref) return true;
  for (int i = 0; i < 8; ++i)
    if (libref[i] != ' ' && libref[i] != 0) return false;
  return true;
}

bool in_environment_folder(const RSKCON* con, const std::string& directory) {
  const RSKENV* env = con->environment;
  if (con->second_environment || !env || con->env_state.temporary) return true;
  std::string folder(env->output_path.text ? env->output_path.text : "", env->output_path.length);
  while (!folder.empty() && folder.back() == '/') folder.pop_back();
  if (folder.empty()) return true;
  return directory == folder || directory.compare(0, folder.size() + 1, folder + "/") == 0;
}

int output_library_location(const char* libref, OutputLibrary* out) {
  *out = OutputLibrary{};
  std::string lib(libref ? libref : "", libref ? strnlen(libref, 8) : 0);
  for (char& c : lib) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  while (!lib.empty() && (lib.back() == ' ' || lib.back() == 0)) lib.pop_back();
  out->libref = lib;
  const char* full = nullptr;
  int full_length = 0;
  if (lib.empty() || zlib2ph(lib.c_str(), &full, &full_length) != 0 || !full || full_length <= 0)
    return 1;
  // A relative library path is taken from the current directory.
  char expanded[4096];
  int expanded_length = 0;
  if (zfulpth(full, full_length, expanded, sizeof expanded, &expanded_length) == 0 &&
      expanded_length > 0) {
    full = expanded;
    full_length = expanded_length;
  }
  while (full_length > 1 && full[full_length - 1] == '/') --full_length;
  const char *dir = nullptr, *base = nullptr, *ext = nullptr;
  int dir_length = 0, base_length = 0, ext_length = 0;
  zchopst(full, full_length, &dir, &dir_length, &base, &base_length, &ext, &ext_length);
  out->directory = text_of(dir, dir_length);
  out->name = text_of(base, base_length);
  return 0;
}

// ---- The routines ----

int cash_flow_legs(RSKCON* con) {
  const CashflowSymbols* cf = con && con->compiler ? con->compiler->cashflows : nullptr;
  int n = 0;
  for (const CashflowLeg* leg = cf ? cf->legs_head : nullptr; leg; leg = leg->next) ++n;
  return n;
}

int create_outobj(RSKCON* con, RSKPRJ* project, char* libref, const NameHead* output_path,
                  const NameHead* output_name, double run_date, NameListNode* input_data,
                  int run_reports, int role) {
  RSKEXEC* x = con->exec;
  OutputPlace place = place_output(con, project, libref, output_path, output_name);
  // Results asked for in a library that is not assigned are not written anywhere else: the
  // run fails, as PRICE does.
  if (place.unassigned) return 1;
  NameHead name{0, static_cast<std::uint16_t>(place.name.size()), place.name.data()};
  NameHead path{0, static_cast<std::uint16_t>(place.directory.size()), place.directory.data()};
  RSKOBJF* object = nullptr;
  if (rskoutd(con, &object, &name, nullptr, path.length > 0 ? &path : nullptr, 1, nullptr) != 0 ||
      !object) {
    xpmlog(kEngineSet, 2718, name.length, name.text, project->name.length, project->name.text);
    return 1;
  }
  auto* output = static_cast<RSKOUT*>(rssofiq(con, object, 2));
  if (!output) {
    xebug("create_outobj: output object NULL from rssofiq.");
    return 1;
  }
  rskname(con, &output->project, project->name.text, project->name.length);
  output->web_reports = run_reports ? 1 : 0;
  if (place.library) std::memcpy(output->libref, libref, 8);
  output->role = role;
  output->stored = role == kRoleResult || !place.library ? 1 : 0;
  if (rskouto(con, output, !place.library || role != kRoleResult ? 1 : 0) != 0) {
    xpmlog(kEngineSet, 2720, output->name.length, output->name.text, project->name.length,
           project->name.text);
    return 1;
  }
  char currency[4] = {};
  std::memcpy(currency, x->run.currency, 3);
  const OptionRecord* options = con->options ? &con->options->records[1] : nullptr;
  char written_libref[9] = {};
  std::memcpy(written_libref, output->libref, 8);
  if (rssprpr(con, project, run_date, currency, &name, path.length > 0 ? &path : nullptr, options,
              input_data, written_libref) != 0) {
    xpmlog(kEngineSet, 2721, output->name.length, output->name.text, project->name.length,
           project->name.text);
    return 1;
  }
  if (role >= kRoleMarketState && role <= kRoleResult) x->run.outputs[role - 1] = output;
  return 0;
}

int get_cf_setting(RSKCON* con, RSKPRJ* project) {
  RSKEXEC* x = con->exec;
  RunSetupState* s = run_setup_state(con);
  if (!s) return 1;
  // 1: the project's settings; the run's cross-classification adds no A/L dimension of its
  // own unless a hierarchy names ALtype.
  x->run.cash_flow_output = 0;
  reset_buckets(s);
  s->distribution = project->cf_distribution;
  s->flow_limit = project->cf_max_size;
  s->bucket_by = project->bucket_by;
  s->cash_flows.split_weight = project->cf_distribution;
  s->cash_flows.bucket_second = project->bucket_by;
  x->cash_flows = &s->cash_flows;
  if (x->cross_class) x->cross_class->uses_altype = holds_altype(con, x->cross_class) ? 1 : 0;
  // 2: asset/liability cash flows.
  int crossing = 0;
  s->asset_liability = 0;
  if (project->al_type) {
    s->asset_liability = 1;
    if (x->cross_class) {
      if (holds_altype(con, x->cross_class))
        s->asset_liability = 0;
      else
        x->cross_class->uses_altype = 1;
    } else {
      crossing = define_altype_crossing(con, project);
    }
  }
  // 3: the time buckets.
  if (project->cf_bucket.length > 0) return time_buckets(con, project, s, crossing);
  if (crossing != 0) xpmlog(kStatementSet, 3562, project->name.length, project->name.text);
  return crossing;
}

int prepare_cashflow(RSKCON* con) {
  RSKEXEC* x = con->exec;
  RunSetupState* s = run_setup_state(con);
  if (!s) return 1;
  if (s->work || !cash_flows_needed(con, s)) return 0;
  const std::int64_t n = s->flow_limit > 0 ? s->flow_limit : kDefaultFlowLimit;
  // Sizes that do not fit the memory counters are refused as an allocation failure.
  const CashFlowVariableLayout l = cash_flow_variable_layout(n);
  const std::int64_t areas = l.size + l.work_size + l.times_size;
  if (areas > kLargestBlock) {
    take(con, areas, kMemPricing, "_cashflow_ buffer");
    if (RSKVAR* v = con->system_vars[kSysCashflow]) v->storage_size = 0;
    return 1;
  }
  s->capacity = static_cast<std::int32_t>(n);
  const int blocks = 1 + std::max(0, static_cast<int>(x->worker_count));
  auto* work =
      static_cast<CashFlowWork*>(take(con, static_cast<std::int64_t>(sizeof(CashFlowWork)) * blocks,
                                      kMemPricing, "_cashflow_ buffer"));
  if (!work) return 1;
  for (int i = 0; i < blocks; ++i) {
    new (&work[i]) CashFlowWork{};
    work[i].capacity = s->capacity;
    work[i].instrument.capacity = s->capacity;
    work[i].buffer.capacity = s->capacity;
  }
  s->work = work;
  s->work_count = blocks;
  CashFlowRun& run = s->cash_flows;
  run.work = work;
  run.work_count = blocks;
  x->cash_flows = &run;
  if (calling_task_areas(con, s, &work[0]) != 0) return 1;
  for (int i = 1; i < blocks; ++i)
    if (worker_areas(con, s, &work[i]) != 0) return 1;
  return 0;
}

int prepare_cf_legs(RSKCON* con) {
  RunSetupState* s = run_setup_state(con);
  if (!s) return 1;
  const int legs = cash_flow_legs(con);
  if (legs == 0 || s->leg_count > 0) return 0;
  if (!s->work && s->capacity == 0)
    s->capacity = s->flow_limit > 0 ? s->flow_limit : kDefaultFlowLimit;
  const std::int64_t n = s->capacity;
  s->leg_counters = take_array<std::int32_t>(con, legs, kMemPricing, "Cash Flow Numbers in Legs ");
  if (!s->leg_counters) return 1;
  s->base_legs = take_array<double>(con, static_cast<std::int64_t>(legs) * 3 * n, kMemPricing,
                                    "Base Case Cash Flow Legs");
  if (!s->base_legs) return 1;
  s->leg_count = legs;
  for (int i = 0; i < s->work_count; ++i)
    if (work_legs(con, s, &s->work[i]) != 0) return 1;
  s->leg_outputs = take_array<OutputCashFlowLeg>(con, legs, kMemPricing, "Cash Flow Legs Out_Buff");
  s->leg_values = s->leg_outputs ? take_array<double>(con, 3 * static_cast<std::int64_t>(legs),
                                                      kMemPricing, "Cash Flow Legs Out_Buff")
                                 : nullptr;
  if (!s->leg_values) return 1;
  name_leg_outputs(con, s);
  s->cash_flows.leg_count = legs;
  return 0;
}

namespace {

// Positions of the cash-flow symbols kept by suffix code (MATDATE first).
enum CashFlowSymbol {
  kSymDates,
  kSymAmounts,
  kSymBucketDates,
  kSymSecond,
  kSymInterest,
  kSymFourth,
  kSymCount,
  kSymFill
};

// Copy 0's symbol as it is in a program copy (copy 0: itself); null when the copy lacks it.
CMPSYM* symbol_in_copy(CMPSYM* s0, CMPPGM* program, int copy) {
  if (!s0 || copy == 0) return s0;
  return program ? cmpsyms(s0->name, s0->name_len, program) : nullptr;
}

// A vector symbol's values, capacity lowered to its element count. A copy's matrix without
// storage gets capacity missing values from the run's pool. Null when it is not a matrix or
// the storage cannot be had.
double* vector_storage(RSKCON* con, CMPSYM* s, std::int32_t* capacity) {
  CMPMAT* m = s ? s->matrix : nullptr;
  if (!m || m->count < 1) return nullptr;
  if (!m->data) {
    m->data = take_array<double>(con, m->count, kMemPricing, "cash flow symbols");
    if (!m->data) return nullptr;
    std::fill(m->data, m->data + m->count, missing_value());
  }
  *capacity = std::min(*capacity, m->count);
  return m->data;
}

// A number symbol's cell; a copy's symbol without storage is bound to a zeroed cell of the
// run's pool.
double* cell_storage(RSKCON* con, CMPSYM* s) {
  if (!s || s->matrix) return nullptr;
  if (void* address = cmppdva(s, nullptr, nullptr)) return static_cast<double*>(address);
  auto* cell = take_array<double>(con, 1, kMemPricing, "cash flow symbols");
  if (!cell) return nullptr;
  s->data = cell;
  s->binding = 'a';
  return cell;
}

// Whether the methods name one of the instrument's own cash-flow symbols (not a leg's).
bool names_instrument_flows(const CashflowSymbols* cf) {
  for (int k = 0; cf && k < kCashflowCodes; ++k)
    if (cf->by_code[k]) return true;
  return false;
}

// One work record's instrument vectors (when the methods name them) and legs from program copy
// `copy`; 0, 1 or 2.
int bind_work(RSKCON* con, const CashflowSymbols* cf, CashFlowWork* w, int copy) {
  CMPPGM* program = rskcmpg(con, copy);
  auto symbol = [&](int which) { return symbol_in_copy(cf->by_code[which], program, copy); };
  if (names_instrument_flows(cf)) {
    CashFlowVectors f{};
    std::int32_t capacity = w->capacity;
    f.count = cell_storage(con, symbol(kSymCount));
    f.fill = cell_storage(con, symbol(kSymFill));
    f.dates = vector_storage(con, symbol(kSymDates), &capacity);
    f.amounts = vector_storage(con, symbol(kSymAmounts), &capacity);
    f.bucket_dates = vector_storage(con, symbol(kSymBucketDates), &capacity);
    f.second_amounts = vector_storage(con, symbol(kSymSecond), &capacity);
    f.interest = vector_storage(con, symbol(kSymInterest), &capacity);
    f.fourth = vector_storage(con, symbol(kSymFourth), &capacity);
    if (con->out_of_memory) return 2;
    if (!f.count || !f.dates || !f.amounts) return 1;
    f.capacity = capacity;
    w->instrument = f;
  }
  int l = 0;
  for (const CashflowLeg* leg = cf->legs_head; leg && w->legs && l < cash_flow_run(con)->leg_count;
       leg = leg->next, ++l) {
    CashFlowLeg& to = w->legs[l];
    std::int32_t leg_capacity = to.capacity;
    to.count = cell_storage(con, symbol_in_copy(leg->num, program, copy));
    // A vector the methods do not name keeps the leg's own (missing) one.
    if (double* v = vector_storage(con, symbol_in_copy(leg->matdate, program, copy), &leg_capacity))
      to.dates = v;
    if (double* v = vector_storage(con, symbol_in_copy(leg->matamt, program, copy), &leg_capacity))
      to.amounts = v;
    if (double* v = vector_storage(con, symbol_in_copy(leg->cfnote, program, copy), &leg_capacity))
      to.third = v;
    to.capacity = leg_capacity;
  }
  return con->out_of_memory ? 2 : 0;
}

}  // namespace

bool names_repricing_amounts(RSKCON* con) {
  const CashflowSymbols* cf = con && con->compiler ? con->compiler->cashflows : nullptr;
  return cf && cf->by_code[kSymSecond];
}

int bind_cash_flow_symbols(RSKCON* con) {
  const CashflowSymbols* cf = con && con->compiler ? con->compiler->cashflows : nullptr;
  CashFlowRun* run = cash_flow_run(con);
  if (!run || !run->work) return 1;
  // A method may name a leg's vectors without the instrument's own.
  if (!names_instrument_flows(cf) && !(cf && cf->legs_head)) return 0;
  // Work record 0 is the calling task's (copy 0), record i + 1 worker i's.
  for (int w = 0; w < run->work_count; ++w) {
    const int copy = w == 0 ? 0 : program_copy(con, w - 1);
    if (int rc = bind_work(con, cf, &run->work[w], copy)) return rc;
  }
  return 0;
}

void flag_fx_spot(RSKCON* con) {
  RSKEXEC* x = con->exec;
  if (!x || !con->market) return;
  char reporting[4] = {};
  std::memcpy(reporting, x->run.currency, 3);
  const CurrencyTable& table = con->market->currencies;
  for (int i = 0; i < table.count; ++i) {
    char code[4] = {};
    std::memcpy(code, table.entries[i].code, 3);
    RSKFX* rate = rskfx2(con, reporting, code);
    if (!rate || rate->state == kFxIdentity || rate->state == kFxNotFound ||
        rate->state == kFxUnresolved)
      continue;
    add_run_rate(con, rate);
    for (RSKVAR* v : rate->rates)
      if (v) {
        flag_variable(v, true);
        v->used = 1;
      }
  }
}

}  // namespace qor

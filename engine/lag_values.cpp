// Lagged risk-factor values: the run's time line and the history read before the base date,
// the recording of simulated paths, the recomputation of the lag vectors of each completed
// market state and the interpolated value at any lag.
#include "engine/lag_values.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "engine/environment_routines.h"
#include "records/change_masks.h"
#include "engine/analysis_kinds.h"
#include "engine/context_blocks.h"
#include "engine/higher_routines.h"
#include "engine/market_data_readers.h"
#include "engine/market_data_registry.h"
#include "engine/rskcon.h"
#include "engine/time_grids.h"
#include "host/formats.h"
#include "host/log.h"
#include "host/missing.h"
#include "engine/working_allocation.h"
#include "records/execution_block.h"

namespace qor {
namespace {

constexpr double kDaysPerYear = 365.25;
constexpr int kElementRefill = 20;
// Interval base codes above this one are MONTH or coarser.
constexpr int kMonthlyBase = 42;

bool missing(double x) { return std::isnan(x); }

// ---- Cells and grids -------------------------------------------------------------------------

// The lag vector of the state being built, and that of the base case.
double* state_vector(RSKVAR* v) { return static_cast<double*>(v->value); }
double* base_vector(RSKVAR* v) { return static_cast<double*>(v->copy); }

// The cell that holds a factor's current value, the one the market data readers fill.
double* current_value(RSKVAR* v) {
  return v->value_cell ? v->value_cell : static_cast<double*>(v->value);
}

// The lag grid's times in years (0 first) and their number n, or null.
const double* grid_times(const RSKVAR* v, int* n) {
  const RSKTGD* grid = v->lag_grid;
  if (!grid || !grid->vector || grid->vector_count < 1) return nullptr;
  *n = grid->vector_count;
  return grid->vector;
}

double interpolate(double y0, double y1, double x0, double x1, double x) {
  if (missing(y0) || missing(y1)) return missing_value();
  if (x1 == x0) return y0;
  return y0 + (x - x0) * (y1 - y0) / (x1 - x0);
}

// Binary search of x in ascending v[0..n-1]: (mid, mid) on equality, else the neighbours
// (lo - 1, lo) below and above x.
void find_value_pos(const double* v, int n, double x, int* below, int* above) {
  int lo = 0, hi = n - 1;
  while (lo <= hi) {
    int mid = lo + (hi - lo) / 2;
    if (x > v[mid]) {
      lo = mid + 1;
    } else if (x < v[mid]) {
      hi = mid - 1;
    } else {
      *below = *above = mid;
      return;
    }
  }
  *below = lo - 1;
  *above = lo;
}

bool month_or_year(int unit) { return unit == kUnitMonth || unit == kUnitYear; }

// 0 when two dates agree within the tolerance: 2 days for a point in months or years of
// monthly or coarser data, else 1 day.
int compare_dates(double a, double b, int unit, int interval_base) {
  double tolerance = month_or_year(unit) && interval_base > kMonthlyBase ? 2 : 1;
  return std::fabs(a - b) <= tolerance ? 0 : 1;
}

// ---- The time line ---------------------------------------------------------------------------

// Inserts a copy of a grid element into the time line, largest time first; an element whose
// time is already there goes back to the free list.
void insert_time_list(RSKCON* con, const TimeGridElement* element) {
  RSKMKT* m = con->market;
  auto* node = take_context_record<TimeGridElement>(
      con, &con->free->time_grid_elements, con->env_pool, kElementRefill, "add elements to a list");
  if (!node) return;
  node->value = element->value;
  node->unit = element->unit;
  node->years = element->years;
  TimeGridElement* before = nullptr;
  TimeGridElement* at = m->time_line_head;
  while (at && at->years > node->years) {
    before = at;
    at = at->next;
  }
  if (at && at->years == node->years) {
    give_free_record(&con->free->time_grid_elements, node);
    return;
  }
  node->next = at;
  if (before)
    before->next = node;
  else
    m->time_line_head = node;
  if (!at) m->time_line_tail = node;
}

RSKTGD* loaded_grid(RSKCON* con, RSKSYM* symbol) {
  return static_cast<RSKTGD*>(higher.rssofiq(con, static_cast<RSKOBJF*>(symbol->value), kAccessRead));
}

// The union of the points of the lag grids of the lagged factors in use. The time line of an
// earlier run goes back to the free list first.
void setup_time_line(RSKCON* con) {
  RSKMKT* m = con->market;
  give_free_list(&con->free->time_grid_elements, m->time_line_head, m->time_line_tail);
  m->time_line_head = m->time_line_tail = nullptr;
  RSKTBL* grids = catalogue_table(con, kCatTimeGrids);
  for (RSKSYM* s = grids->head; s; s = s->list)
    if (RSKTGD* grid = loaded_grid(con, s)) grid->lag_mark = 0;
  for (VariableListNode* n = con->lists.lags.head; n; n = n->next)
    if (has_attr(n->var, kAttrUsed) && n->var->lag_grid) n->var->lag_grid->lag_mark = 1;
  for (RSKSYM* s = grids->head; s; s = s->list) {
    RSKTGD* grid = loaded_grid(con, s);
    if (!grid || !grid->lag_mark) continue;
    // The lag vectors are read over the grid's element vector.
    if (grid->vector_count != grid->count + 1 && rsktgde(con, grid) != 0) continue;
    for (TimeGridElement* e = grid->head; e; e = e->next) insert_time_list(con, e);
  }
}

// ---- The history -----------------------------------------------------------------------------

// The interval base code of the history's data: the source's, else the reader's.
int history_interval(const RSKMDS* mds) {
  if (mds->inputds && mds->inputds->interval.code) return mds->inputds->interval.code;
  return mds->interval.code;
}

}  // namespace

std::string date_text(RSKCON* con, double date) {
  XFRINFO info{};
  if (!xfrname("DATE", 0, kXfNumericFormat, 0, &info)) return "?";
  int width = std::clamp(con->date_format.width > 0 ? con->date_format.width : 9, 5, 32);
  char field[33];
  xpfs(date, info.value, width, field);
  std::string text(field, width);
  return text.substr(std::min(text.find_first_not_of(' '), text.size()));
}

namespace {

void save_current_values(RSKCON* con, bool restore) {
  for (VariableListNode* n = con->lists.risk_factors.head; n; n = n->next) {
    double* now = current_value(n->var);
    auto* saved = static_cast<double*>(n->var->cells[2]);
    if (!now || !saved) continue;
    if (restore)
      *now = *saved;
    else
      *saved = *now;
  }
}

// Fills the points of every lagged factor whose time is the node's from the observation
// read for it.
void fill_points(RSKCON* con, const TimeGridElement* node, double date, double found,
                 int interval_base) {
  bool close = compare_dates(date, found, node->unit, interval_base) == 0;
  for (VariableListNode* n = con->lists.lags.head; n; n = n->next) {
    RSKVAR* v = n->var;
    int count = 0;
    const double* t = grid_times(v, &count);
    double* cur = state_vector(v);
    if (!t || !cur) continue;
    // A grid may repeat a time: every point of that time is filled from this observation.
    for (int k = v->lag_points; k > 0 && k < count && t[k] == node->years; k = v->lag_points) {
      if (close) cur[k] = *current_value(v);
      v->lag_points = static_cast<std::int16_t>(k - 1);
    }
  }
}

// Where the search for a point's observation starts: 2 days early for a point in months or
// years of monthly or coarser data, else on its date.
double search_date(const TimeGridElement* node, double date, int interval_base) {
  return month_or_year(node->unit) && interval_base > kMonthlyBase ? date - 2 : date;
}

// Reads the time line's dates, largest lag first, in one forward pass. 0, or the reader's
// failure code.
int read_time_line(RSKCON* con, RSKMDS* mds) {
  int interval_base = history_interval(mds);
  for (TimeGridElement* node = con->market->time_line_head; node; node = node->next) {
    double date = find_date_by_year(con->exec->base_date, node->years);
    double found = 0;
    int rc = rskmds2(con, mds, search_date(node, date, interval_base), &found);
    if (rc == kMdsEnd) return 0;
    if (rc != 0) return rc;
    fill_points(con, node, date, found, interval_base);
  }
  return 0;
}

// Reads the history of every lagged factor into its lag vector of the state being built and
// then makes the base case carry it. 0, or a failure code after its message.
int read_lag_values(RSKCON* con) {
  RSKEXEC* x = con->exec;
  RSKMDS* mds = x->lag_reader;
  if (!mds || !mds->isopen || mds->failed) {
    xpmlog(598, 1960);
    return 1;
  }
  for (VariableListNode* n = con->lists.lags.head; n; n = n->next) {
    RSKVAR* v = n->var;
    int count = 0;
    const double* t = grid_times(v, &count);
    double* cur = state_vector(v);
    v->lag_points = static_cast<std::int16_t>(t ? count - 1 : 0);
    for (int i = 1; t && cur && i < count; ++i) cur[i] = missing_value();
  }
  int result = 0;
  if (TimeGridElement* first = con->market->time_line_head) {
    // Positioned where the first point's search starts, so that an observation that it may
    // take before its date is not passed over.
    double date =
        search_date(first, find_date_by_year(x->base_date, first->years), history_interval(mds));
    if (int rc = rskmds0(con, mds, date)) {
      const RSKNAME* name = mds->inputds ? &mds->inputds->name : nullptr;
      xpmlog(598, 1962, date_text(con, date).c_str(), name ? name->length : 0,
             name ? name->text : "");
      rskmdsc(con, mds);
      return rc;
    }
    save_current_values(con, false);
    result = read_time_line(con, mds);
    save_current_values(con, true);
  }
  if (x->current_area && x->base_area && x->area_size > 0)
    std::memcpy(x->base_area, x->current_area, static_cast<std::size_t>(x->area_size));
  if (mds->isopen) rskmdsc(con, mds);
  return result;
}

// ---- Recomputing the lag vectors -------------------------------------------------------------

// A recorded path: dates and values, oldest first, and the position of the last read.
struct RecordedPath {
  const double* times;
  const double* values;
  std::int64_t count;
  std::int64_t position;
};

// The value at lag g from the recorded path of a state dated state_date, d years after the
// base date; the walk goes back from the position that the previous lag left.
double get_intermediate_lag(double g, RecordedPath& path, double now, double base, double d,
                            double state_date) {
  const double* T = path.times;
  const double* R = path.values;
  for (std::int64_t m = path.position; m >= 0; --m) {
    double lag = (state_date - T[m]) / kDaysPerYear;
    if (lag < g) continue;
    if (lag == g) {
      path.position = m;
      return R[m];
    }
    if (m == path.count - 1) return interpolate(now, R[m], 0, lag, g);
    path.position = m;
    return interpolate(R[m + 1], R[m], (state_date - T[m + 1]) / kDaysPerYear, lag, g);
  }
  path.position = -1;
  return interpolate(R[0], base, (state_date - T[0]) / kDaysPerYear, d, g);
}

bool simulation_time_is_one(RSKCON* con) {
  const RSKVAR* v = con->system_vars[kSysSimulationTime];
  return v && v->value && *static_cast<const double*>(v->value) == 1;
}

// Recomputes the lag vector of one factor for a state dated state_date.
void update_lag(RSKCON* con, RSKVAR* v, double base_date, double state_date) {
  double d = (state_date - base_date) / kDaysPerYear;
  if (!(d > 0)) return;
  int n = 0;
  const double* t = grid_times(v, &n);
  double* cur = state_vector(v);
  const double* hist = base_vector(v);
  if (!t || !cur || !hist) return;
  const LagBookkeeping& lag = con->exec->lag;
  int kind = v->lag_kind - 1;
  bool recorded = (kind == 0 || kind == 1) && lag.recording[kind] && lag.times[kind] &&
                  lag.recorded[kind] > 0 && v->lag_row;
  RecordedPath path{};
  if (recorded)
    path = {lag.times[kind], static_cast<const double*>(v->lag_row), lag.recorded[kind],
            lag.recorded[kind] - 1};
  // Without a recorded path the lagged dates inside the simulated period lie on the straight
  // line between now and the base date.
  bool straight = !recorded || simulation_time_is_one(con);
  int j = 0;
  for (int i = 1; i < n; ++i) {
    double g = t[i];
    while (j < n - 1 && g > d + t[j]) ++j;
    if (j == 0)
      cur[i] = straight ? interpolate(cur[0], hist[0], 0, d, g)
                        : get_intermediate_lag(g, path, cur[0], hist[0], d, state_date);
    else if (g == d + t[j])
      cur[i] = hist[j];
    else
      cur[i] = interpolate(hist[j - 1], hist[j], d + t[j - 1], d + t[j], g);
  }
}

// The double at a variable's offset in a market-state block, or null when it has none there.
const double* block_cell(const void* block, const RSKVAR* v) {
  if (v->buffer_offset < static_cast<std::int32_t>(sizeof(MarketStateHeader))) return nullptr;
  return reinterpret_cast<const double*>(static_cast<const unsigned char*>(block) +
                                         v->buffer_offset);
}

}  // namespace

double find_date_by_year(double base, double years) {
  return std::floor(base - kDaysPerYear * years + 1.0 / 86400);
}

int rsklagr(RSKCON* con) {
  setup_time_line(con);
  if (!con->lists.lags.head || !con->exec || !con->exec->lag_history) return 0;
  int rc = read_lag_values(con);
  if (rc != 0) xpmlog(598, 1961, rc);
  return rc;
}

int rsklagc(RSKCON* con) {
  if (con->exec) con->exec->lag = LagBookkeeping{};
  for (VariableListNode* n = con->lists.lags.head; n; n = n->next) {
    n->var->lag_points = 0;
    n->var->lag_kind = kLagNotRecorded;
    n->var->lag_row = nullptr;
  }
  return 0;
}

int rsklagh(RSKCON* con, AnalysisProcessing* p) {
  rsklagc(con);
  RSKEXEC* x = con->exec;
  if (!x || !p) return 0;
  LagBookkeeping& lag = x->lag;
  int kind = p->analysis ? p->analysis->kind : 0;
  int simulation = kind == 13 && p->analysis ? p->analysis->underlying_kind : 99;
  for (VariableListNode* n = p->factors; n; n = n->next) {
    n->var->shift = 1.0;
    if (has_attr(n->var, kAttrLagged)) {
      n->var->lag_kind = kLagSimulated;
      ++lag.factors[0];
    }
  }
  // The lagged factors that the analysis's transformations change are recorded as derived.
  ActiveActions* own = x->active_actions;
  x->active_actions = p->actions;
  int rc = higher.rskrsvx(con, 0, 0);
  for (VariableListNode* n = con->lists.lags.head; rc == 0 && n; n = n->next) {
    if (n->var->lag_kind == kLagSimulated || !higher.rskrsvv(con, n->var)) continue;
    n->var->lag_kind = kLagDerived;
    ++lag.factors[1];
  }
  x->active_actions = own;
  if (rc != 0) return 1;

  bool model = kind == 7 || kind == 15 || simulation == 7;
  std::int64_t length[2] = {model ? p->model_time_points : p->horizons, p->horizons};
  std::size_t doubles = 0;
  for (int k = 0; k < 2; ++k) {
    lag.recording[k] = lag.factors[k] >= 1 && length[k] > 1;
    if (lag.recording[k]) doubles += (lag.factors[k] + 1) * (length[k] - 1);
  }
  if (!doubles) return 0;
  std::size_t size = sizeof(double) * doubles;
  auto* w = static_cast<double*>(working_allocate(con, size));
  if (!w) {
    report_alloc_failure(con, size, "lag working vector");
    lag.recording[0] = lag.recording[1] = 0;
    return 1;
  }
  for (int k = 0; k < 2; ++k) {
    if (!lag.recording[k]) continue;
    lag.row_length[k] = length[k] - 1;
    lag.times[k] = w;
    w += lag.row_length[k];
    for (VariableListNode* n = con->lists.lags.head; n; n = n->next) {
      if (n->var->lag_kind != k + 1) continue;
      n->var->lag_row = w;
      w += lag.row_length[k];
    }
  }
  return 0;
}

int rsklagi(RSKCON* con, int kind) {
  RSKEXEC* x = con->exec;
  if (!x) return 0;
  int k = kind == kLagDerived ? 1 : 0;
  LagBookkeeping& lag = x->lag;
  if (!lag.recording[k] || !lag.times[k]) return 0;
  std::int64_t c = lag.recorded[k];
  if (c >= lag.row_length[k]) {
    xebug("rsklagi: time step %li of kind %i is beyond the path length.", static_cast<long>(c),
          k + 1);
    return 0;
  }
  lag.times[k][c] = x->state_date;
  for (VariableListNode* n = con->lists.lags.head; n; n = n->next) {
    RSKVAR* v = n->var;
    if (v->lag_kind != k + 1 || !v->lag_row) continue;
    const double* now = current_value(v);
    static_cast<double*>(v->lag_row)[c] = now ? *now : missing_value();
  }
  lag.recorded[k] = c + 1;
  return 0;
}

int rsklagu(RSKCON* con) {
  RSKEXEC* x = con->exec;
  if (!x || !(x->state_date > x->base_date)) return 0;
  for (VariableListNode* n = con->lists.lags.head; n; n = n->next)
    update_lag(con, n->var, x->base_date, x->state_date);
  return 0;
}

int rsklagv(RSKCON* con, RSKVAR* v, const void* block, double lag, double* out) {
  *out = missing_value();
  RSKEXEC* x = con->exec;
  if (!x || !v) return 1;
  const RSKVAR* date_var = con->system_vars[kSysDate];
  const double* date_cell = !date_var ? nullptr
                            : block   ? block_cell(block, date_var)
                                      : static_cast<const double*>(date_var->value);
  double date = date_cell ? *date_cell : missing_value();
  if (missing(date) || missing(x->base_date) || missing(lag)) return 1;
  double elapsed = std::max(0.0, (date - x->base_date) / kDaysPerYear);
  const double* vector;
  double at;
  if (lag < elapsed) {
    vector = block ? block_cell(block, v) : state_vector(v);
    at = lag;
  } else {
    vector = base_vector(v);
    at = lag - elapsed;
  }
  int n = 0;
  const double* t = grid_times(v, &n);
  if (!vector || !t || at < 0) return 1;
  if (at > t[n - 1]) return 0;
  int below = 0, above = 0;
  find_value_pos(t, n, at, &below, &above);
  *out = below == above ? vector[below]
                        : interpolate(vector[below], vector[above], t[below], t[above], at);
  return 0;
}

}  // namespace qor

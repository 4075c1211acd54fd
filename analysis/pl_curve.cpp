// P/L curve and surface analyses: result layout, states, per-instrument sums and rows. The
// work vector of a curve: the grid values (one double per point of every factor, missing
// until generated), then one status per factor. Of a surface: F (the first factors' point
// count), the first factors' grid values, the second factors', then one status per pair.
#include "analysis/pl_curve.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "analysis/analysis_factors.h"
#include "analysis/deterministic_states.h"
#include "analysis/pl_grids.h"
#include "engine/analysis_run_layout.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "host/log.h"
#include "host/missing.h"
#include "results/output_datasets.h"
#include "records/execution_block.h"
#include "working/processing_structure.h"
#include "working/working_memory.h"
#include "results/output_column_definition.h"

namespace qor {
namespace {

// What a factor (or pair) of the run got in the state phase, kept as a double of the work
// vector.
constexpr double kGridStates = 0;   // states generated
constexpr double kGridMissing = 1;  // a factor's value is missing (or its grid could not be made)
constexpr double kGridFlat = 2;     // "std" without volatility: no states, a flat curve

int points_of(const AnalysisFactor* f) { return f && f->points > 0 ? f->points : 0; }

// The run list entry and definition entry of factor i.
struct Entry {
  RSKVAR* var;
  const AnalysisFactor* def;
};

std::vector<Entry> entries(AnalysisProcessing* aps) {
  std::vector<Entry> out;
  const AnalysisFactor* f = aps->analysis->factors_head;
  for (VariableListNode* n = aps->run_factors.head; n && f; n = n->next, f = f->link)
    out.push_back({n->var, f});
  return out;
}

double* work_doubles(AnalysisProcessing* aps) { return reinterpret_cast<double*>(aps->work); }

double* allocate_work(RSKCON* con, AnalysisProcessing* aps, std::size_t doubles,
                      const char* label) {
  std::size_t bytes = 8 * (doubles > 0 ? doubles : 1);
  auto* w = static_cast<unsigned char*>(
      run_allocate(con, bytes, kMemAnalysisResults, label));
  if (!w) {
    con->out_of_memory = 1;
    return nullptr;
  }
  aps->work = w;
  aps->work_length = static_cast<std::int32_t>(bytes);
  auto* d = reinterpret_cast<double*>(w);
  for (std::size_t i = 0; i < doubles; ++i) d[i] = missing_value();
  return d;
}

double base_price(RSKCON* con) { return con->exec->base_pricing.stored_base_price; }

OutputRecord* record_of(RSKCON* con) {
  OutputRunState* st = output_run_state(con);
  return st ? &st->record : nullptr;
}

// The six sums of a point into the record's columns; the P/L percentage as a fraction of the
// cell's base value.
void put_sums(OutputRecord* r, const double* c, double base) {
  r->pl = c[0];
  r->value = c[1];
  double pct = is_missing(c[0]) || is_missing(base) || base == 0
                   ? missing_value()
                   : c[0] / std::fabs(base);
  r->pl_pct = std::isfinite(pct) ? pct : missing_value();
}

double cell_base_value(RSKCON* con) {
  OutputRecord* r = record_of(con);
  return r ? r->mtm : missing_value();
}

// Whether no instrument of the cell whose analysis part is area could be priced. Its sums
// then hold nothing (an instrument without a base value adds to no point), which is no P/L of
// 0: its rows are written with missing values, and the log says why.
bool nothing_priced(AnalysisProcessing* aps, const unsigned char* area, int label_message) {
  ResultCellHead head;
  std::memcpy(&head, area - aps->area_offset, sizeof head);
  if (head.instruments <= 0 || head.missing < head.instruments) return false;
  std::string label = output_columns::message_text(label_message);
  const RSKNAME& name = aps->analysis->name;
  xpmlog(670, 3570, label.c_str(), name.length, name.text, static_cast<int>(head.instruments));
  return true;
}

// The sums of a point with nothing priced: every one missing.
const double* no_sums() {
  static const double sums[kDoublesPerPoint] = {missing_value(), missing_value(),
                                                missing_value(), missing_value(),
                                                missing_value(), missing_value()};
  return sums;
}

// The states of an array factor of a curve: its elements move over their grids together
// (points lo to hi - 1 stored); an element without a value or a grid is left out. Its status:
// missing when no element has a value, flat when no element with a value has a volatility.
// 0, or 1 when a state fails.
int array_curve(RSKCON* con, AnalysisProcessing* aps, RSKVAR* v, const AnalysisFactor* def,
                int lo, int hi, double* grid, double* status) {
  RSKEXEC* x = con->exec;
  GridSide side;
  grid_side(con, aps->analysis, v, def, false, &side);
  if (side.kept_count == 0) {
    if (side.valued > 0 && side.without_volatility == side.valued) *status = kGridFlat;
    return 0;
  }
  *status = kGridStates;
  skip_state_numbers(con, lo);  // the points of the earlier parts
  x->header_template.factor1 = v;
  write_analysis_record(con, aps, v, nullptr);
  int rc = 0;
  for (int i = 0; i < side.n && rc == 0; ++i) {
    grid[i] = grid_side_point(side, i);
    move_grid_side(side, i);
    if (i >= lo && i < hi) rc = store_analysis_state(con);
  }
  restore_grid_side(side);
  restore_base_state(con);
  x->header_template.factor1 = nullptr;
  return rc != 0 ? 1 : 0;
}

}  // namespace

void part_points(int n, int part, int parts, int* lo, int* hi) {
  if (parts <= 1) {
    *lo = 0;
    *hi = n;
    return;
  }
  *lo = static_cast<int>(static_cast<long long>(part - 1) * n / parts);
  *hi = static_cast<int>(static_cast<long long>(part) * n / parts);
}

// ---- P/L curve ----

int rsaplc0(RSKCON* con, AnalysisProcessing* aps, RSKANL* anl) {
  aps->label_message = kPlCurveLabel;
  if (rsafacx(con, aps, anl->factors_head, anl->factor_count) != 0) return 1;
  AnalysisPart part = analysis_part(con);
  std::size_t points = 0;
  int states = 0;
  for (const Entry& e : entries(aps)) {
    int n = points_of(e.def), lo = 0, hi = 0;
    part_points(n, part.part, part.parts, &lo, &hi);
    points += static_cast<std::size_t>(n);
    states += hi - lo;
  }
  aps->area_size = static_cast<std::int32_t>(8 * kDoublesPerPoint * points);
  con->exec->market_states += states;
  const std::size_t factors = static_cast<std::size_t>(aps->run_factors.count);
  if (!allocate_work(con, aps, points + factors, "P/L curve analysis work vector")) return 1;
  return 0;
}

int rsaplc1(RSKCON* con, AnalysisProcessing* aps) {
  if (!aps->work) return 0;  // no layout in this run: nothing generated or summed
  RSKEXEC* x = con->exec;
  AnalysisPart part = analysis_part(con);
  std::vector<Entry> list = entries(aps);
  double* grid = work_doubles(aps);
  double* status = grid + (aps->work_length / 8 - static_cast<int>(list.size()));
  std::size_t at = 0;
  for (std::size_t f = 0; f < list.size(); ++f) {
    RSKVAR* v = list[f].var;
    const AnalysisFactor* def = list[f].def;
    const int n = points_of(def);
    int lo = 0, hi = 0;
    part_points(n, part.part, part.parts, &lo, &hi);
    double* g = grid + at;
    at += static_cast<std::size_t>(n);
    status[f] = kGridMissing;
    if (is_array_factor(v)) {
      if (array_curve(con, aps, v, def, lo, hi, g, &status[f]) != 0) return 1;
      if (status[f] == kGridStates && part.part < part.parts) skip_state_numbers(con, n - hi);
      continue;
    }
    double base = factor_value(v);
    double first = 0, increment = 0;
    int rc = is_missing(base) || !factor_cell(v)
                 ? 2
                 : get_x_inc(con, aps->analysis, v, def->type, def->lower, def->upper, n, base,
                             &first, &increment, 0);
    if (rc == 1) status[f] = kGridFlat;
    if (rc != 0) continue;
    status[f] = kGridStates;
    skip_state_numbers(con, lo);  // the points of the earlier parts
    x->header_template.factor1 = v;
    write_analysis_record(con, aps, v, nullptr);
    mark_changed(v, true);
    double current = first;
    for (int i = 0; i < n; ++i) {
      g[i] = current;
      *factor_cell(v) = current;
      if (i >= lo && i < hi && store_analysis_state(con) != 0) {
        mark_changed(v, false);
        restore_base_state(con);
        return 1;
      }
      current += increment;
    }
    mark_changed(v, false);
    restore_base_state(con);
    x->header_template.factor1 = nullptr;
    if (part.part < part.parts) skip_state_numbers(con, n - hi);
  }
  return 0;
}

int rsaplc2(RSKCON* con, AnalysisProcessing* aps, unsigned char* area, int, int) {
  if (!aps->work) return 0;  // no layout in this run: nothing generated or summed
  AnalysisPart part = analysis_part(con);
  std::vector<Entry> list = entries(aps);
  const double* status = work_doubles(aps) + (aps->work_length / 8 - static_cast<int>(list.size()));
  double* c = cell_doubles(area);
  const double v0 = base_price(con);
  int k = 0;  // the next stored state of the analysis
  for (std::size_t f = 0; f < list.size(); ++f) {
    const int n = points_of(list[f].def);
    int lo = 0, hi = 0;
    part_points(n, part.part, part.parts, &lo, &hi);
    if (status[f] == kGridMissing) {
      missing_points(c, n);
    } else if (status[f] == kGridFlat) {
      skip_curve(con, c, v0, kDoublesPerPoint, n);
    } else {
      for (int i = lo; i < hi; ++i)
        add_grid_point(c + kDoublesPerPoint * i, instrument_state_value(con, aps, k++), v0);
    }
    c += kDoublesPerPoint * n;
  }
  return 0;
}

int rsaplc5(RSKCON* con, AnalysisProcessing* aps, unsigned char* area, RSKOUTD* d) {
  return rsaplc5(con, aps, area, &rskput, d);
}

int rsaplc5(RSKCON* con, AnalysisProcessing* aps, unsigned char* area, RowWriter write,
            RSKOUTD* d) {
  if (!aps->work) return 0;  // no layout in this run: nothing generated or summed
  OutputRecord* r = record_of(con);
  if (!r) return 0;
  std::vector<Entry> list = entries(aps);
  const double* grid = work_doubles(aps);
  const double* status = grid + (aps->work_length / 8 - static_cast<int>(list.size()));
  const double* c = cell_doubles(area);
  const double base = cell_base_value(con);
  const bool empty = nothing_priced(aps, area, kPlCurveLabel);
  for (std::size_t f = 0; f < list.size(); ++f) {
    const int n = points_of(list[f].def);
    if (status[f] == kGridStates) {
      put_factor_names(r->name, r->label, list[f].var);
      for (int i = 0; i < n; ++i) {
        r->x = i + 1;
        r->factor1 = grid[i];
        put_sums(r, empty ? no_sums() : c + kDoublesPerPoint * i, base);
        write(con, d);
      }
    }
    grid += n;
    c += kDoublesPerPoint * n;
  }
  return 0;
}

// ---- P/L surface ----

namespace {

struct Pair {
  Entry a, b;
};

std::vector<Pair> pairs(AnalysisProcessing* aps) {
  std::vector<Entry> list = entries(aps);
  std::vector<Pair> out;
  for (std::size_t i = 0; i + 1 < list.size(); i += 2) out.push_back({list[i], list[i + 1]});
  return out;
}

struct SurfaceWork {
  double* first_grid;   // the first factors' grid values, pair after pair
  double* second_grid;  // the second factors'
  double* status;       // one per pair
};

SurfaceWork surface_work(AnalysisProcessing* aps, const std::vector<Pair>& list) {
  double* w = work_doubles(aps);
  const int f = static_cast<int>(w[0]);
  int s = 0;
  for (const Pair& p : list) s += points_of(p.b.def);
  return {w + 1, w + 1 + f, w + 1 + f + s};
}

// The states of a surface one of whose factors is an array (a scalar is an array of one
// element): the kept elements of each side move over their grids together; an element without
// volatility stays at its base value. Its status: missing when a side keeps no element, flat
// when no kept element of either side has a volatility. 0, or 1 when a state fails.
int array_surface(RSKCON* con, AnalysisProcessing* aps, const Pair& p, AnalysisPart part,
                  double* grid_a, double* grid_b, double* status) {
  RSKEXEC* x = con->exec;
  RSKANL* anl = aps->analysis;
  RSKVAR* a = p.a.var;
  RSKVAR* b = p.b.var;
  if (factors_share_element(a, b)) {
    std::string label = output_columns::message_text(kPlSurfaceLabel);
    xpmlog(670, 1058, label.c_str(), anl->name.length, anl->name.text, a->name.length,
           a->name.text, b->name.length, b->name.text);
  }
  GridSide sa, sb;
  grid_side(con, anl, a, p.a.def, true, &sa);
  grid_side(con, anl, b, p.b.def, true, &sb);
  if (sa.kept_count == 0 || sb.kept_count == 0) return 0;
  if (sa.without_volatility == sa.kept_count && sb.without_volatility == sb.kept_count) {
    *status = kGridFlat;
    return 0;
  }
  *status = kGridStates;
  const int na = sa.n, nb = sb.n;
  int lo = 0, hi = 0;
  part_points(na, part.part, part.parts, &lo, &hi);
  for (int i = 0; i < na; ++i) grid_a[i] = grid_side_point(sa, i);
  for (int j = 0; j < nb; ++j) grid_b[j] = grid_side_point(sb, j);
  if (lo > 0) skip_state_numbers(con, nb * lo);
  x->header_template.factor1 = a;
  x->header_template.factor2 = b;
  write_analysis_record(con, aps, a, b);
  int rc = 0;
  for (int i = lo; i < hi && rc == 0; ++i) {
    move_grid_side(sa, i);
    for (int j = 0; j < nb && rc == 0; ++j) {
      move_grid_side(sb, j);
      rc = store_analysis_state(con);
    }
  }
  restore_grid_side(sa);
  restore_grid_side(sb);
  restore_base_state(con);
  x->header_template.factor1 = x->header_template.factor2 = nullptr;
  if (rc != 0) return 1;
  if (part.part < part.parts) skip_state_numbers(con, nb * (na - hi));
  return 0;
}

}  // namespace

int rsapls0(RSKCON* con, AnalysisProcessing* aps, RSKANL* anl) {
  aps->label_message = kPlSurfaceLabel;
  if (anl->factor_count % 2 != 0) {
    output_internal_error(con, "rsapls0: nrf=%i is not an even number.", anl->factor_count);
    return 1;
  }
  if (rsafacx(con, aps, anl->factors_head, anl->factor_count) != 0) return 1;
  AnalysisPart part = analysis_part(con);
  std::size_t first = 0, second = 0, cells = 0;
  int states = 0;
  std::vector<Pair> list = pairs(aps);
  for (const Pair& p : list) {
    int na = points_of(p.a.def), nb = points_of(p.b.def), lo = 0, hi = 0;
    part_points(na, part.part, part.parts, &lo, &hi);
    cells += static_cast<std::size_t>(na) * static_cast<std::size_t>(nb);
    states += (hi - lo) * nb;
    first += static_cast<std::size_t>(na);
    second += static_cast<std::size_t>(nb);
  }
  aps->area_size = static_cast<std::int32_t>(8 * kDoublesPerPoint * cells);
  con->exec->market_states += states;
  double* w = allocate_work(con, aps, 1 + first + second + list.size(),
                            "P/L surface analysis work vector");
  if (!w) return 1;
  w[0] = static_cast<double>(first);
  return 0;
}

int rsapls1(RSKCON* con, AnalysisProcessing* aps) {
  if (!aps->work) return 0;  // no layout in this run: nothing generated or summed
  RSKEXEC* x = con->exec;
  AnalysisPart part = analysis_part(con);
  std::vector<Pair> list = pairs(aps);
  SurfaceWork w = surface_work(aps, list);
  double* ga = w.first_grid;
  double* gb = w.second_grid;
  for (std::size_t q = 0; q < list.size(); ++q) {
    const Pair& p = list[q];
    RSKVAR* a = p.a.var;
    RSKVAR* b = p.b.var;
    const int na = points_of(p.a.def), nb = points_of(p.b.def);
    int lo = 0, hi = 0;
    part_points(na, part.part, part.parts, &lo, &hi);
    double* grid_a = ga;
    double* grid_b = gb;
    ga += na;
    gb += nb;
    w.status[q] = kGridMissing;
    if (is_array_factor(a) || is_array_factor(b)) {
      if (array_surface(con, aps, p, part, grid_a, grid_b, &w.status[q]) != 0) return 1;
      continue;
    }
    double xa = factor_value(a), xb = factor_value(b);
    if (is_missing(xa) || is_missing(xb) || !factor_cell(a) || !factor_cell(b)) continue;
    double fa = 0, ia = 0, fb = 0, ib = 0;
    int ra = get_x_inc(con, aps->analysis, a, p.a.def->type, p.a.def->lower, p.a.def->upper, na,
                       xa, &fa, &ia, 0);
    int rb = get_x_inc(con, aps->analysis, b, p.b.def->type, p.b.def->lower, p.b.def->upper, nb,
                       xb, &fb, &ib, 0);
    if (ra == 2 || rb == 2) continue;
    if (ra == 1 && rb == 1) {
      w.status[q] = kGridFlat;
      continue;
    }
    w.status[q] = kGridStates;
    for (int j = 0; j < nb; ++j) grid_b[j] = fb + j * ib;
    if (lo > 0) skip_state_numbers(con, nb * lo);
    x->header_template.factor1 = a;
    x->header_template.factor2 = b;
    write_analysis_record(con, aps, a, b);
    mark_changed(a, true);
    mark_changed(b, true);
    int rc = 0;
    for (int i = 0; i < hi && rc == 0; ++i) {
      double va = fa + i * ia;
      grid_a[i] = va;
      if (i < lo) continue;
      for (int j = 0; j < nb && rc == 0; ++j) {
        *factor_cell(a) = va;
        *factor_cell(b) = fb + j * ib;
        rc = store_analysis_state(con);
      }
    }
    for (int i = hi; i < na; ++i) grid_a[i] = fa + i * ia;
    if (rc == 0 && part.part < part.parts) skip_state_numbers(con, nb * (na - hi));
    mark_changed(a, false);
    mark_changed(b, false);
    restore_base_state(con);
    x->header_template.factor1 = x->header_template.factor2 = nullptr;
    if (rc != 0) return 1;
  }
  return 0;
}

int rsapls2(RSKCON* con, AnalysisProcessing* aps, unsigned char* area, int, int) {
  if (!aps->work) return 0;  // no layout in this run: nothing generated or summed
  AnalysisPart part = analysis_part(con);
  std::vector<Pair> list = pairs(aps);
  SurfaceWork w = surface_work(aps, list);
  double* c = cell_doubles(area);
  const double v0 = base_price(con);
  int k = 0;
  for (std::size_t q = 0; q < list.size(); ++q) {
    const int na = points_of(list[q].a.def), nb = points_of(list[q].b.def);
    int lo = 0, hi = 0;
    part_points(na, part.part, part.parts, &lo, &hi);
    if (w.status[q] == kGridMissing) {
      missing_points(c, na * nb);
    } else if (w.status[q] == kGridFlat) {
      skip_surface(con, c, v0, kDoublesPerPoint, na * nb);
    } else {
      for (int i = lo; i < hi; ++i)
        for (int j = 0; j < nb; ++j)
          add_grid_point(c + kDoublesPerPoint * (i * nb + j),
                         instrument_state_value(con, aps, k++), v0);
    }
    c += kDoublesPerPoint * na * nb;
  }
  return 0;
}

int rsapls5(RSKCON* con, AnalysisProcessing* aps, unsigned char* area, RSKOUTD* d) {
  return rsapls5(con, aps, area, &rskput, d);
}

int rsapls5(RSKCON* con, AnalysisProcessing* aps, unsigned char* area, RowWriter write,
            RSKOUTD* d) {
  if (!aps->work) return 0;  // no layout in this run: nothing generated or summed
  OutputRecord* r = record_of(con);
  if (!r) return 0;
  std::vector<Pair> list = pairs(aps);
  SurfaceWork w = surface_work(aps, list);
  const double* ga = w.first_grid;
  const double* gb = w.second_grid;
  const double* c = cell_doubles(area);
  const double base = cell_base_value(con);
  const bool empty = nothing_priced(aps, area, kPlSurfaceLabel);
  for (std::size_t q = 0; q < list.size(); ++q) {
    const int na = points_of(list[q].a.def), nb = points_of(list[q].b.def);
    if (w.status[q] == kGridStates) {
      put_factor_names(r->name, r->label, list[q].a.var);
      put_factor_names(r->name2, r->label2, list[q].b.var);
      for (int i = 0; i < na; ++i)
        for (int j = 0; j < nb; ++j) {
          r->x = i + 1;
          r->y = j + 1;
          r->factor1 = ga[i];
          r->factor2 = gb[j];
          put_sums(r, empty ? no_sums() : c + kDoublesPerPoint * (i * nb + j), base);
          write(con, d);
        }
    }
    ga += na;
    gb += nb;
    c += kDoublesPerPoint * na * nb;
  }
  return 0;
}

}  // namespace qor

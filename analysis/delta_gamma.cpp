// Delta-gamma analysis: result layout, states, per-instrument differences and the rows.
// Cell part: base value, then (delta, gamma) per factor in list order, then the cross gamma of
// each pair (i, j), j < i, at i(i-1)/2 + j. Work array: per factor the shift h, the current
// instrument's delta and gamma (four doubles per factor).
#include "analysis/delta_gamma.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "analysis/analysis_factors.h"
#include "analysis/deterministic_states.h"
#include "engine/context_blocks.h"
#include "engine/instrument_types.h"
#include "engine/methods.h"
#include "engine/projects.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "host/exit.h"
#include "host/log.h"
#include "host/missing.h"
#include "results/output_datasets.h"
#include "records/actions.h"
#include "records/execution_block.h"
#include "records/rskcmp.h"
#include "working/processing_structure.h"
#include "working/working_memory.h"

namespace qor {
namespace {

constexpr int kWorkDoubles = 4;
constexpr double kThetaFlat = 1.110223024625157e-13;  // 500 * 2^-52
constexpr double kOverflowGuard = 1.3407807929943e154;
constexpr double kNegligible = 1e-15;
constexpr int kNoMemoryExit = 1016;
constexpr char kDefaultType[] = "DELTA_GAMMA";
constexpr char kDefaultPrefix[] = "DG_";

// The run's view of one delta-gamma analysis.
struct Sens {
  RSKCON* con;
  AnalysisProcessing* aps;
  RSKEXEC* x;
  int n;        // factors, the date variable included
  int plain;    // factors other than the date variable (n')
  bool theta;   // the date variable is the last factor
  bool cross;   // cross gammas (n >= 2)
  double* work;
  RSKVAR* var(int i) const {
    VariableListNode* f = aps->run_factors.head;
    for (int k = 0; f && k < i; ++k) f = f->next;
    return f ? f->var : nullptr;
  }
  double& h(int i) const { return work[kWorkDoubles * i]; }
  double& delta(int i) const { return work[kWorkDoubles * i + 1]; }
  double& gamma(int i) const { return work[kWorkDoubles * i + 2]; }
};

RSKVAR* date_variable(RSKCON* con) { return con->system_vars[kSysDate]; }

Sens view(RSKCON* con, AnalysisProcessing* aps) {
  Sens s{con, aps, con->exec, aps->run_factors.count, aps->run_factors.count, false, false,
         reinterpret_cast<double*>(aps->work)};
  RSKVAR* date = date_variable(con);
  if (date && aps->run_factors.tail && aps->run_factors.tail->var == date) {
    s.theta = true;
    s.plain = s.n - 1;
  }
  s.cross = aps->analysis->cross_gamma && s.n >= 2;
  return s;
}

int pair_index(int i, int j) { return i * (i - 1) / 2 + j; }

// The factor range [lo, hi) of this run part.
void part_range(RSKCON* con, int plain, int* lo, int* hi) {
  AnalysisPart p = analysis_part(con);
  *lo = (p.part - 1) * plain / p.parts;
  *hi = p.part * plain / p.parts;
}

// Moves the date variable's entry, wherever it is, to the end of the run list.
void date_last(VariableList* list, RSKVAR* date) {
  VariableListNode* prev = nullptr;
  for (VariableListNode* n = list->head; n; prev = n, n = n->next) {
    if (n->var != date || n == list->tail) continue;
    (prev ? prev->next : list->head) = n->next;
    n->next = nullptr;
    list->tail->next = n;
    list->tail = n;
    return;
  }
}

bool in_list(const VariableList* list, const RSKVAR* v) {
  for (VariableListNode* n = list->head; n; n = n->next)
    if (n->var == v) return true;
  return false;
}

// A zeroed run entry holding only the date variable, appended to the run list.
int append_date(RSKCON* con, AnalysisProcessing* aps, RSKVAR* date) {
  auto* n = static_cast<VariableListNode*>(
      run_allocate(con, sizeof(VariableListNode), kMemAnalysisResults, "date risk factor"));
  if (!n) return 1;
  n->var = date;
  VariableList* list = &aps->run_factors;
  if (list->tail)
    list->tail->next = n;
  else
    list->head = n;
  list->tail = n;
  ++list->count;
  return 0;
}

// Stores the next state, its analysis record (the factors it moves) first.
int store(RSKCON* con, const AnalysisProcessing* aps, const RSKVAR* first = nullptr,
          const RSKVAR* second = nullptr) {
  write_analysis_record(con, aps, first, second);
  return store_analysis_state(con);
}

// The state count a run part adds for its factors.
int part_states(const Sens& s, int lo, int hi, bool first_part) {
  int states = 1 + 2 * (hi - lo);
  if (s.cross) states += hi * (hi - 1) - lo * (lo - 1);
  if (first_part && s.theta) states += 4 + (s.cross ? 2 * s.plain : 0);
  return states;
}

// Two shifted states of factor v (+h then -h), the working state restored after.
int shifted_pair(RSKCON* con, const AnalysisProcessing* aps, RSKVAR* v, double x, double h) {
  double* cell = factor_cell(v);
  mark_changed(v, true);
  *cell = x + h;
  int rc = store(con, aps, v);
  *cell = x - h;
  if (rc == 0) rc = store(con, aps, v);
  restore_base_state(con);
  mark_changed(v, false);
  return rc;
}

// One state with two factors moved together (sign +1 or -1).
int moved_together(RSKCON* con, const AnalysisProcessing* aps, RSKVAR* a, double xa, double ha,
                   RSKVAR* b, double xb, double hb, double sign) {
  mark_changed(a, true);
  mark_changed(b, true);
  *factor_cell(a) = xa + sign * ha;
  *factor_cell(b) = xb + sign * hb;
  int rc = store(con, aps, a, b);
  restore_base_state(con);
  mark_changed(a, false);
  mark_changed(b, false);
  return rc;
}

// One date state: the date moved by days, optionally with factor b moved by sign * hb.
int date_state(RSKCON* con, const AnalysisProcessing* aps, double date, double days, RSKVAR* b,
               double xb, double hb) {
  RSKEXEC* x = con->exec;
  // The state's date, and the date variable's value that its change flag compares.
  const double kept = x->date_value;
  x->state_date = x->date_value = date + days;
  if (b) {
    mark_changed(b, true);
    *factor_cell(b) = xb + (days > 0 ? hb : -hb);
  }
  int rc = store(con, aps, date_variable(con), b);
  x->state_date = date;
  x->date_value = kept;
  if (b) {
    restore_base_state(con);
    mark_changed(b, false);
  }
  return rc;
}

}  // namespace

bool dg_negligible(double s, double v0) {
  double a = std::fabs(s), b = std::fabs(v0);
  double ratio = b < 1 && kOverflowGuard * b <= a ? a : a / b;
  return ratio < kNegligible;
}

double dg_second_difference(double s, double v0, double divisor) {
  return dg_negligible(s, v0) ? 0.0 : s / divisor;
}

namespace {

// Whether the price method of an instrument type that the run uses gives derivatives of its
// own (SET_DER): only then do the finite differences that NUMERICDER asks for differ.
bool run_sets_derivatives(RSKCON* con) {
  InstrumentBlock* block = con->instrument_block;
  for (auto* t = block ? static_cast<RSKCLS*>(block->types_head) : nullptr; t; t = t->next) {
    if (!t->in_use || !t->price.set || t->price_action.type != kActionTypeMethod) continue;
    const auto* method = static_cast<const RSKTRN*>(t->price_action.object);
    if (method && (method->builtin_flags & kUsesSetDer)) return true;
  }
  return false;
}

}  // namespace

int rsadel0(RSKCON* con, AnalysisProcessing* aps, RSKANL* anl) {
  aps->label_message = kSensitivityLabel;
  if (anl->numeric_derivatives && !run_sets_derivatives(con))
    xpmlog(670, 3686, anl->name.length, anl->name.text);
  RSKVAR* date = date_variable(con);
  if (anl->factor_count > 0 && anl->factors_head) {
    if (rsafacx(con, aps, anl->factors_head, anl->factor_count) != 0) return 1;
    if (anl->theta) {
      if (!date) {
        xpmlog(598, 1180, anl->name.length, anl->name.text);
      } else if (!in_list(&aps->run_factors, date) && append_date(con, aps, date) != 0) {
        return 1;
      }
    }
  } else if (rsafacb(con, aps, kFactorsUsed) != 0) {
    const RSKNAME* p = aps->project ? &aps->project->name : nullptr;
    xpmlog(598, 2614, p ? p->length : 0, p ? p->text : "");
    return 1;
  }
  if (aps->run_factors.count == 0) {
    xpmlog(598, 2665, anl->name.length, anl->name.text);
    return 1;
  }
  if (date && in_list(&aps->run_factors, date)) {
    date_last(&aps->run_factors, date);
    anl->theta = 1;
  }
  const int n = aps->run_factors.count;
  aps->area_size = 8 + 16 * n + (anl->cross_gamma && n >= 2 ? 8 * (n * (n - 1) / 2) : 0);
  std::size_t bytes = sizeof(double) * kWorkDoubles * static_cast<std::size_t>(n);
  aps->work = static_cast<unsigned char*>(
      run_allocate(con, bytes, kMemAnalysisResults, "delta-gamma work array"));
  if (!aps->work) {
    xpmlog(598, 500);
    xexit(kNoMemoryExit);
  }
  aps->work_length = static_cast<std::int32_t>(bytes);
  Sens s = view(con, aps);
  for (int i = 0; i < n; ++i) s.h(i) = missing_value();
  int lo = 0, hi = 0;
  part_range(con, s.plain, &lo, &hi);
  con->exec->market_states += part_states(s, lo, hi, analysis_part(con).part == 1);
  return 0;
}

int rsadel1(RSKCON* con, AnalysisProcessing* aps) {
  if (!aps->work) return 0;  // no layout in this run
  Sens s = view(con, aps);
  RSKEXEC* x = s.x;
  const ShiftParameters p = shift_parameters(con);
  int lo = 0, hi = 0;
  part_range(con, s.plain, &lo, &hi);
  const bool first_part = analysis_part(con).part == 1;
  const double date = x->state_date;
  if (s.theta) {
    if (double* cell = factor_cell(date_variable(con))) *cell = date;
  }
  if (store(con, aps) != 0) return 1;
  // The factors' base values, for the pairs after the single shifts.
  std::vector<double> base(static_cast<std::size_t>(s.plain));
  for (int k = 0; k < s.plain; ++k) {
    RSKVAR* v = s.var(k);
    double value = factor_value(v);
    base[static_cast<std::size_t>(k)] = value;
    if (is_missing(value) || !factor_cell(v)) {
      s.h(k) = missing_value();
      continue;
    }
    s.h(k) = factor_shift(value, p);
    if (k < lo || k >= hi) {
      skip_state_numbers(con, 2);
      continue;
    }
    x->header_template.factor1 = v;
    if (shifted_pair(con, aps, v, value, s.h(k)) != 0) return 1;
  }
  x->header_template.factor1 = nullptr;
  auto base_of = [&](int k) { return base[static_cast<std::size_t>(k)]; };
  // The first part owns the date states; the others number them without storing, under the
  // same rule: no date, no date states.
  if (s.theta) {
    const int d = s.n - 1;
    s.h(d) = is_missing(date) ? missing_value() : 1.0;
    if (!is_missing(date) && !first_part) skip_state_numbers(con, 4);
    if (!is_missing(date) && first_part)
      for (double days : {1.0, -1.0, 3.0, -3.0})
        if (date_state(con, aps, date, days, nullptr, 0, 0) != 0) return 1;
  }
  if (s.cross) {
    for (int i = 1; i < s.plain; ++i)
      for (int j = 0; j < i; ++j) {
        if (is_missing(s.h(i)) || is_missing(s.h(j))) continue;
        if (i < lo || i >= hi) {
          skip_state_numbers(con, 2);
          continue;
        }
        RSKVAR* a = s.var(i);
        RSKVAR* b = s.var(j);
        for (double sign : {1.0, -1.0})
          if (moved_together(con, aps, a, base_of(i), s.h(i), b, base_of(j), s.h(j), sign) != 0)
            return 1;
      }
    if (s.theta && !is_missing(s.h(s.n - 1)) && !is_missing(date)) {
      for (int j = 0; j < s.plain; ++j) {
        if (is_missing(s.h(j))) continue;  // a factor without a value: no pair in any part
        if (!first_part) {
          skip_state_numbers(con, 2);
          continue;
        }
        for (double days : {1.0, -1.0})
          if (date_state(con, aps, date, days, s.var(j), base_of(j), s.h(j)) != 0) return 1;
      }
    }
  }
  return 0;
}

int rsadel2(RSKCON* con, AnalysisProcessing* aps, unsigned char* area, int, int) {
  if (!aps->work) return 0;  // no layout in this run
  Sens s = view(con, aps);
  double* c = cell_doubles(area);
  auto value = [&](int k) { return instrument_state_value(con, aps, k); };
  const double v0 = value(0);
  add_or_missing(c[0], v0);
  const bool numeric = aps->analysis->numeric_derivatives != 0;
  int k = 1;
  for (int i = 0; i < s.n; ++i) {
    RSKVAR* v = s.var(i);
    const bool is_date = s.theta && i == s.n - 1;
    double& cd = c[1 + 2 * i];
    double& cg = c[2 + 2 * i];
    s.delta(i) = s.gamma(i) = missing_value();
    if (is_missing(s.h(i))) {
      cd = cg = missing_value();
      continue;
    }
    const int states = is_date ? 4 : 2;
    if (is_missing(cd) || is_missing(cg)) {
      k += states;
      cd = cg = missing_value();
      continue;
    }
    double up = value(k), down = value(k + 1);
    double h = is_date ? 1.0 : s.h(i);
    if (is_date && !is_missing(up) && !is_missing(down) && std::fabs(up - down) <= kThetaFlat) {
      up = value(k + 2);
      down = value(k + 3);
      h = 3.0;
    }
    k += states;
    if (is_missing(up) || is_missing(down) || is_missing(v0)) {
      cd = cg = missing_value();
      continue;
    }
    double own_delta = v && v->pair_cells[0] ? *v->pair_cells[0] : missing_value();
    double own_gamma = v && v->pair_cells[1] ? *v->pair_cells[1] : missing_value();
    double delta = !numeric && !is_missing(own_delta) ? own_delta : (up - down) / (2 * h);
    double gamma = !numeric && !is_missing(own_gamma)
                       ? own_gamma
                       : dg_second_difference((up - v0) + (down - v0), v0, h * h);
    cd += delta;
    cg += gamma;
    s.delta(i) = delta;
    s.gamma(i) = gamma;
    // The instrument's own row in INSTVALS carries its delta (an instrument in several cells
    // has the same one in each).
    if (v) v->delta_result = delta;
  }
  if (s.cross) {
    auto pair = [&](int i, int j) {
      double& entry = c[1 + 2 * s.n + pair_index(i, j)];
      if (is_missing(s.h(i))) return;
      if (is_missing(s.h(j))) {
        RSKVAR* a = s.var(i);
        RSKVAR* b = s.var(j);
        if (a && b && a->used && b->used) entry = missing_value();
        return;
      }
      double up = value(k), down = value(k + 1);
      k += 2;
      if (is_missing(entry) || is_missing(c[2 + 2 * i]) || is_missing(up) || is_missing(down) ||
          is_missing(v0) || is_missing(s.gamma(i)) || is_missing(s.gamma(j))) {
        entry = missing_value();
        return;
      }
      const bool date_i = s.theta && i == s.n - 1;
      const double hi = date_i ? 1.0 : s.h(i), hj = s.h(j);
      double num = (up - v0) + (down - v0) - hi * hi * s.gamma(i) - hj * hj * s.gamma(j);
      entry += dg_second_difference(num, v0, 2 * hi * hj);
    };
    for (int i = 1; i < s.plain; ++i)
      for (int j = 0; j < i; ++j) pair(i, j);
    if (s.theta)
      for (int j = 0; j < s.plain; ++j) pair(s.n - 1, j);
  }
  return 0;
}

namespace {

OutputRecord* record_of(RSKCON* con) {
  OutputRunState* st = output_run_state(con);
  return st ? &st->record : nullptr;
}

void put_type(OutputRecord* r, const char* word) {
  put_text(r->type_word, 32, word, static_cast<int>(std::strlen(word)));
}

// The cross gamma (i, j) of the cell, the factor's own gamma when i == j.
double cross_of(const Sens& s, const double* c, int i, int j) {
  if (i == j) return c[2 + 2 * i];
  if (j > i) std::swap(i, j);
  return c[1 + 2 * s.n + pair_index(i, j)];
}

// The factor's base value: the run's date for the date variable.
double base_value(const Sens& s, int i) {
  if (s.theta && i == s.n - 1) return s.x->state_date;
  return factor_value(s.var(i));
}

void set_factor(RSKVAR* v, double value) {
  if (double* cell = factor_cell(v)) *cell = value;
}

// The running number of the SENS rows of the run.
int next_sens_row(RSKCON* con) {
  AnalysisRunLayout* layout = con->exec->layout;
  return layout ? ++layout->sens_rows : 1;
}

void put_identity(RSKCON* con, const RSKANL* a, OutputRecord* r) {
  if (a->insttype.length > 0)
    put_text(r->inst_type, 32, a->insttype.text, a->insttype.length);
  else
    put_text(r->inst_type, 32, kDefaultType, sizeof kDefaultType - 1);
  int length = a->instid.length > 0 ? a->instid.length : static_cast<int>(sizeof kDefaultPrefix) - 1;
  const char* text = a->instid.length > 0 ? a->instid.text : kDefaultPrefix;
  while (length > 0 && text[length - 1] == ' ') --length;
  if (length > 250) length = 250;
  char id[260];
  int written = std::snprintf(id, sizeof id, "%.*s%-6i", length, text, next_sens_row(con));
  put_text(r->inst_id, 256, id, written);
}

}  // namespace

int rsadel5(RSKCON* con, AnalysisProcessing* aps, unsigned char* area, RSKOUTD* d) {
  if (!aps->work) return 0;  // no layout in this run
  Sens s = view(con, aps);
  OutputRecord* r = record_of(con);
  if (!r) return 0;
  const double* c = cell_doubles(area);
  restore_base_state(con);
  put_identity(con, aps->analysis, r);
  auto row = [&](const char* type, double value, auto factor_value_of) {
    put_type(r, type);
    r->value = value;
    for (int i = 0; i < s.n; ++i) set_factor(s.var(i), factor_value_of(i));
    (void)rskput(con, d);  // a lost row drops its data set at the close
  };
  put_text(r->name, 32, nullptr, 0);
  put_text(r->label, 256, nullptr, 0);
  std::vector<double> base(static_cast<std::size_t>(s.n));
  for (int i = 0; i < s.n; ++i) base[static_cast<std::size_t>(i)] = base_value(s, i);
  row("VALUE", c[0], [&](int i) { return base[static_cast<std::size_t>(i)]; });
  row("DELTA", missing_value(), [&](int i) { return c[1 + 2 * i]; });
  row("GAMMA", missing_value(), [&](int i) { return c[2 + 2 * i]; });
  if (s.cross)
    for (int i = 0; i < s.n; ++i) {
      put_factor_names(r->name, r->label, s.var(i));
      row("GAMMA", missing_value(), [&](int j) { return cross_of(s, c, i, j); });
    }
  restore_base_state(con);
  return 0;
}

int rsadel6(RSKCON* con, AnalysisProcessing* aps, unsigned char* area, RSKOUTD* d) {
  if (!aps->work) return 0;  // no layout in this run
  Sens s = view(con, aps);
  OutputRecord* r = record_of(con);
  if (!r) return 0;
  const double* c = cell_doubles(area);
  restore_base_state(con);
  for (int i = 0; i < s.n; ++i) {
    put_factor_names(r->name, r->label, s.var(i));
    put_factor_names(r->name2, r->label2, nullptr);
    put_type(r, "DELTA");
    r->value = base_value(s, i);
    r->sensitivity = c[1 + 2 * i];
    r->gamma = c[2 + 2 * i];
    (void)rskput(con, d);  // a lost row drops its data set at the close
    if (!s.cross) continue;
    for (int j = 0; j < s.n; ++j) {
      put_factor_names(r->name2, r->label2, s.var(j));
      put_type(r, "GAMMA");
      r->value = base_value(s, j);
      r->sensitivity = missing_value();
      r->gamma = cross_of(s, c, i, j);
      (void)rskput(con, d);  // a lost row drops its data set at the close
    }
  }
  return 0;
}

int rsadel7(RSKCON* con, AnalysisProcessing* aps, unsigned char* area, RSKOUTD*) {
  if (!aps->work) return 0;  // no layout in this run
  Sens s = view(con, aps);
  const double* c = cell_doubles(area);
  restore_base_state(con);
  set_factor(date_variable(con), missing_value());
  for (int i = 0; i < s.n; ++i) set_factor(s.var(i), c[1 + 2 * i]);
  return 0;
}

int rsadel8(RSKCON* con, AnalysisProcessing* aps, unsigned char* area, RSKOUTD* d) {
  if (!aps->work) return 0;  // no layout in this run
  Sens s = view(con, aps);
  OutputRecord* r = record_of(con);
  if (!r) return 0;
  const double* c = cell_doubles(area);
  r->value = c[0];
  for (int i = 0; i < s.n; ++i) {
    put_factor_names(r->name, r->label, s.var(i));
    put_factor_names(r->name2, r->label2, nullptr);
    put_text(r->name2, 32, "DELTA", 5);
    r->sensitivity = c[1 + 2 * i];
    (void)rskput(con, d);  // a lost row drops its data set at the close
    if (!s.cross) {
      put_text(r->name2, 32, "GAMMA", 5);
      r->sensitivity = c[2 + 2 * i];
      (void)rskput(con, d);  // a lost row drops its data set at the close
      continue;
    }
    for (int j = 0; j < s.n; ++j) {
      put_factor_names(r->name2, r->label2, s.var(j));
      r->sensitivity = cross_of(s, c, i, j);
      (void)rskput(con, d);  // a lost row drops its data set at the close
    }
  }
  return 0;
}

int get_levels_sens(RSKCON* con, AnalysisProcessing* aps, RowWriter write, RSKOUTD* d) {
  OutputRecord* r = record_of(con);
  if (!r) return 0;
  put_factor_names(r->name, r->label, nullptr);
  for (const char* type : {"VALUE", "DELTA", "GAMMA"}) {
    put_type(r, type);
    write(con, d);
  }
  for (VariableListNode* f = aps->run_factors.head; f; f = f->next) {
    put_factor_names(r->name, r->label, f->var);
    write(con, d);
  }
  return 0;
}

int get_levels_sens2(RSKCON* con, AnalysisProcessing* aps, RowWriter write, RSKOUTD* d) {
  Sens s = view(con, aps);
  OutputRecord* r = record_of(con);
  if (!r) return 0;
  put_factor_names(r->name, r->label, nullptr);
  put_factor_names(r->name2, r->label2, nullptr);
  for (const char* type : {"DELTA", "GAMMA"}) {
    put_type(r, type);
    write(con, d);
  }
  for (VariableListNode* f = aps->run_factors.head; f; f = f->next) {
    put_factor_names(r->name, r->label, f->var);
    put_factor_names(r->name2, r->label2, s.cross ? f->var : nullptr);
    write(con, d);
  }
  return 0;
}

int get_levels_combine(RSKCON* con, AnalysisProcessing* aps, RowWriter write, RSKOUTD* d) {
  OutputRecord* r = record_of(con);
  if (!r) return 0;
  for (VariableListNode* f = aps->run_factors.head; f; f = f->next) {
    put_factor_names(r->name, r->label, f->var);
    put_factor_names(r->name2, r->label2, f->var);
    write(con, d);
  }
  put_factor_names(r->name, r->label, nullptr);
  for (const char* word : {"DELTA", "GAMMA"}) {
    put_text(r->name2, 32, word, 5);
    write(con, d);
  }
  return 0;
}

int rsadel9(RSKCON* con, AnalysisProcessing* aps, unsigned char*, RowWriter write, RSKOUTD* d) {
  switch (d && write ? d->kind : 0) {
    case kOutCombine:
      return get_levels_combine(con, aps, write, d);
    case kOutSens:
      return get_levels_sens(con, aps, write, d);
    case kOutSens2:
      return get_levels_sens2(con, aps, write, d);
    default:
      output_internal_error(con, "rsadel9: bad data set type %i.", d ? d->kind : 0);
      return 1;
  }
}

}  // namespace qor

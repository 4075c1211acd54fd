// The rows of a simulation analysis: each routine fills the run's output record with what its
// row carries and hands it to the writer (rskput in a run, a collector in tests), counting the
// row in the descriptor first.
#include "analysis/simulation_outputs.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "analysis/deterministic_states.h"
#include "analysis/post_methods.h"
#include "engine/dataset_columns.h"
#include "engine/options.h"
#include "working/processing_structure.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "working/working_memory.h"
#include "host/log.h"
#include "host/missing.h"
#include "host/text.h"
#include "records/execution_block.h"
#include "records/output_statistics.h"
#include "records/run_options.h"
#include "results/output_datasets.h"

namespace qor {
namespace {

double m() { return missing_value(); }

// The lengths must agree before the text is compared, so "Return" does not match "Returns". The
// comparison ignores case and is bounded by the given name's length, so v->name needs no
// terminator.
bool named(const SimOutVar* v, const char* name) {
  const std::size_t n = std::strlen(name);
  return v && static_cast<std::size_t>(v->name_length) == n && strncasecmp(v->name, name, n) == 0;
}
bool is_pl(const SimOutVar* v) { return v && v->info && (v->info->flags & kOutVarPl); }
bool is_exposure(const SimOutVar* v) {
  return v && v->info && (v->info->flags & kOutVarExposure);
}

// The simulation area starts area_offset bytes into its result cell, so stepping back by that
// amount reaches the cell's head with its base totals. It holds only for a pointer to the start of
// an area, not for one to a variable's block inside it.
const ResultCellHead* cell_head(const AnalysisProcessing* aps, const unsigned char* area) {
  return reinterpret_cast<const ResultCellHead*>(area - aps->area_offset);
}

// Counts a row and writes it.
int write_row(RSKCON* con, RSKOUTD* d, SimulationRowWriter writer) {
  // The count goes up before the call, so the writer already sees the new row included in
  // observations. A null writer still counts the row and reports success.
  if (d) d->observations += 1;
  return writer ? writer(con, d) : 0;
}

// N is deduced from the destination array, so the length passed on cannot exceed the column: 20
// characters offered to an 8-character field are cut to 8.
template <std::size_t N>
void put_field(char (&field)[N], const char* text, std::size_t length) {
  put_text(field, static_cast<int>(N), text, static_cast<int>(std::min(N, length)));
}

void put_output_variable(OutputRecord* r, const SimOutVar* v) {
  put_field(r->output_variable, v->name,
           static_cast<std::size_t>(v->name_length));
  // The record is reused from row to row, so a variable without a label must blank the field;
  // otherwise the label of the variable written before it would show.
  if (v->info && v->info->label_length > 0)
    put_field(r->output_variable_label, v->info->label_text,
             static_cast<std::size_t>(character_cut(v->info->label_text, v->info->label_length,
                                                    kLabelColumnWidth)));
  else
    put_field(r->output_variable_label, "", 0);
}

// The base of a row: the cell's base value for P/L, its base exposure for Exposure, else the
// variable's base value in the cell by name; false when the variable has none.
bool row_base(RSKCON* con, AnalysisProcessing* aps, const SimOutVar* v, double* base) {
  // The cell is found through current_area, which each_block or simulation_outv_statistics must
  // set first. Without it P/L and Exposure still succeed with a missing base, while a variable
  // matched by name fails. The layout itself must exist; the callers check that.
  const SimulationLayout* s = simulation_layout(aps);
  const unsigned char* area = reinterpret_cast<const unsigned char*>(s->current_area);
  const ResultCellHead* head = area ? cell_head(aps, area) : nullptr;
  if (is_pl(v)) {
    *base = head ? head->value_total : m();
    return true;
  }
  if (is_exposure(v)) {
    *base = head ? head->exposure_total : m();
    return true;
  }
  AnalysisRunLayout* layout = con->exec ? con->exec->layout : nullptr;
  for (BaseOutputVariable* o = layout ? layout->outvars_head : nullptr; o; o = o->next)
    if (v->post_kind == 0 && o->name_length == v->name_length &&
        strncasecmp(o->name, v->name, static_cast<std::size_t>(v->name_length)) == 0) {
      if (!head) return false;
      // slot_offset is in bytes from the start of the cell's head, not from the simulation area.
      // The copy avoids relying on the slot being aligned for a double.
      std::memcpy(base, reinterpret_cast<const unsigned char*>(head) + o->slot_offset, 8);
      return true;
    }
  // A post-variable or post-price output is computed from the states' values only: it has no
  // base value, and its statistics stand without one (only the percentages of a base stay
  // missing).
  if (v->post_kind != 0) {
    *base = m();
    return true;
  }
  // Callers treat this differently: output_stats and output_density give up on the variable with
  // code 1, while simulation_outv_statistics carries on with a missing base.
  return false;
}

// The writer of the rows the kernel walks itself.
SimulationRowWriter row_writer(const SimulationLayout* s) {
  return s && s->row_writer ? s->row_writer : &rskput;
}

// The void pointer is the one each_block hands through to the action, so whoever starts the walk
// must pass a SimulationWriter there and nothing else.
SimulationRowWriter writer_of(void* a) {
  return a ? static_cast<SimulationWriter*>(a)->write : nullptr;
}

// value_offset counts doubles, not bytes, because it is added after the cast. Null means the
// variable has no storage to fill, and the caller then leaves that column alone.
double* variable_cell(const SimOutVar* v) {
  RSKVAR* var = v && v->info ? v->info->variable : nullptr;
  if (!var || !var->value) return nullptr;
  return static_cast<double*>(var->value) + v->value_offset;
}

// Stores a value into an output variable's cell, which lies among the instrument variables on
// a 4-byte boundary: copied in.
void put_cell(double* cell, double value) { std::memcpy(cell, &value, sizeof value); }

// Runs an action over the area with the area's position kept for the base values.
int each_block(RSKCON* con, AnalysisProcessing* aps, unsigned char* area, SimulationAction action,
               void* a, void* b) {
  SimulationLayout* s = simulation_layout(aps);
  if (!s) return 0;
  // The action receives just the variable's block, so the area is left in the layout for row_base
  // to find the cell's base values. It is cleared after the walk so that a later lookup cannot
  // pick up a cell that is no longer current.
  s->current_area = area;
  const int rc = process_simulations(con, action, aps, area, a, b);
  s->current_area = nullptr;
  return rc;
}

}  // namespace

// The divisor is the base's absolute value, so the result keeps the sign of the value: 50 on a
// base of -200 gives 25, and -50 gives -25. A missing operand or a zero base gives missing.
double percent(double value, double base) {
  if (is_missing(value) || is_missing(base) || base == 0) return m();
  const double b = std::fabs(base);
  // A base close to zero would blow the quotient up, so for bases below 1 a value more than
  // kSquareGuard times larger is reported as missing instead of being divided.
  if (b < 1 && std::fabs(value) > b * kSquareGuard) return m();
  return value / b * 100;
}

// The value at risk with its ordered limits and their percentages of the base into six
// fields of the record (the VaR or the XaR columns).
void put_at_risk(const SimulationStatistics* st, double base, double* var, double* lower,
                 double* upper, double* pct, double* pct_lower, double* pct_upper) {
  double lo = st->lower, hi = st->upper;
  // The limits may arrive in either order, so 5 and 3 are written as lower 3 and upper 5. If
  // either is missing they stay as they are, since comparing against the missing value would mean
  // nothing. The percentages are taken after the swap and so follow the same order.
  if (!is_missing(lo) && !is_missing(hi) && lo > hi) std::swap(lo, hi);
  *var = st->var;
  *lower = lo;
  *upper = hi;
  *pct = percent(st->var, base);
  *pct_lower = percent(lo, base);
  *pct_upper = percent(hi, base);
}

// ---- SIMRFS ---------------------------------------------------------------------------------

int output_rf_statistics(RSKCON* con, AnalysisProcessing* aps, RfChangeRecord* records,
                         RSKOUTD* d) {
  SimulationLayout* s = simulation_layout(aps);
  OutputRunState* out = output_run_state(con);
  if (!s || !out) return 0;
  OutputRecord& r = out->record;
  static const char* const kNames[6] = {"N       ", "Value   ", "Mean    ",
                                        "Std     ", "Minimum ", "Maximum "};
  // One row is written per statistic, not per factor: the factors are the columns, and their own
  // variable cells carry the numbers. Those cells are overwritten on each pass and are left
  // holding the maxima after the last row.
  for (int row = 0; row < 6; ++row) {
    put_field(r.type_word, kNames[row], 8);
    for (int i = 0; i < s->factor_count; ++i) {
      const RfChangeRecord& c = records[i];
      double v = m();
      switch (row) {
        case 0: v = c.count; break;
        case 1: v = s->base_values[i]; break;
        // With no counted change the mean, deviation and extremes have no meaning and go out as
        // missing, while the N row still shows the count and the Value row the base value.
        case 2: v = c.count < 1 ? m() : c.mean; break;
        case 3: v = c.count < 1 ? m() : c.std; break;
        case 4: v = c.count < 1 ? m() : c.min; break;
        default: v = c.count < 1 ? m() : c.max; break;
      }
      if (double* cell = factor_cell(s->factors[i])) put_cell(cell, v);
    }
    write_row(con, d, row_writer(s));
  }
  return 0;
}

int rsasimf(RSKCON* con, AnalysisProcessing* aps) {
  SimulationLayout* s = simulation_layout(aps);
  // No change records means there is nothing to summarise, which is not an error.
  if (!s || !s->rf_changes) return 0;
  OutputRunState* out = output_run_state(con);
  if (out) put_field(out->record.type_word, "", 0);
  RSKOUTD* d = out ? output_descriptor(out, kOutSimrfs) : nullptr;
  // A closed descriptor suppresses just the rows. The loops below still run, because they also
  // fill the statistics and cut points in the change records and collect the unchanged factors for
  // the log.
  if (d && !d->open) d = nullptr;
  RunOptionsRecord* ro = run_options_record(con);
  const bool cut_points = s->rf_importance && (!ro || ro->mode == 0 || ro->mode == kRunComplete);
  // One flag byte per factor, with at least one byte requested when there are no factors. The
  // flags are tested before they are first set, so the code depends on the block coming back
  // zeroed.
  auto* unchanged = static_cast<unsigned char*>(
      run_allocate(con, static_cast<std::size_t>(std::max(s->factor_count, 1)),
                   kMemAnalysisResults, "simulation kernel work vector"));
  if (!unchanged) return 1;
  int count = 0;
  // The run's valuation date is kept here and put back after the loops, so the per-horizon date
  // handling leaves no trace for later output.
  const double valuation_date = out ? out->valuation_date : m();
  for (int c = 0; c < s->cases; ++c) {
    set_output_ids(con, aps, c);
    for (int h = 0; h < s->horizon_count; ++h) {
      output_horizon_date(con, aps, s->horizons[h]);
      if (out) out->record.simulation_time = h + 1.0;
      RfChangeRecord* records = rf_change_records(s, c, h);
      for (int i = 0; i < s->factor_count; ++i) {
        const int rc = get_rf_stats(&records[i]);
        const RSKNAME& n = s->factors[i]->name;
        // A factor is noted at most once, however many horizons report it, and only the first case
        // is examined. The built-in "_date_" variable is left out of the list.
        if (c == 0 && rc == 1 && !unchanged[i] &&
            !(n.length == 6 && strncasecmp(n.text, "_date_", 6) == 0)) {
          unchanged[i] = 1;
          ++count;
        }
        // A factor with fewer than six changes, or none in the stored states, keeps its cut
        // points unset: the importance pass leaves it out.
        if (cut_points) (void)get_rf_cutpoints(con, aps, i, &records[i], c, h);
      }
      if (d) output_rf_statistics(con, aps, records, d);
    }
  }
  if (out) out->valuation_date = valuation_date;
  if (count > 0 && (!ro || ro->analysis_parts <= 1)) {
    const RSKNAME& a = aps->analysis->name;
    xpmlog(598, 2807, count, a.length, a.text);
    std::string line = " ";
    int listed = 0;
    // Up to 20 names are joined with commas: factors A and B give "A, B." after leading blanks.
    // With exactly 20 the plain message is used because the list is complete; from 21 on, the
    // other message also states that 20 are shown.
    for (int i = 0; i < s->factor_count && listed < 20; ++i) {
      if (!unchanged[i]) continue;
      if (listed++) line += ",";
      const RSKNAME& n = s->factors[i]->name;
      line += " " + std::string(n.text, n.length);
    }
    line += ".";
    if (count < 21)
      xpmlog(598, 2808, line.c_str());
    else
      xpmlog(598, 2809, 20, line.c_str());
  }
  return 0;
}

// ---- SIMSTAT, COMBINE -----------------------------------------------------------------------

int output_stats(RSKCON* con, AnalysisProcessing* aps, double* block, void* a, void* b) {
  SimulationLayout* s = simulation_layout(aps);
  OutputRunState* out = output_run_state(con);
  const SimOutVar* v = s ? s->current : nullptr;
  if (!out || !v) return 0;
  auto* d = static_cast<RSKOUTD*>(b);
  double base = m();
  // Without a base the variable is logged and no row is written; the check comes before the record
  // is touched.
  if (!row_base(con, aps, v, &base)) {
    xpmlog(598, 2806, static_cast<int>(v->name_length), v->name);
    return 1;
  }
  const auto* st = reinterpret_cast<const SimulationStatistics*>(block);
  OutputRecord& r = out->record;
  put_output_variable(&r, v);
  // Missing replications are derived, not stored: 1000 replications with 980 valid values give
  // nmiss 20.
  r.nrep = st->replications;
  r.n = st->valid;
  r.nmiss = st->replications - st->valid;
  r.nadjust = s->current_count;
  r.mean = st->mean;
  r.std = st->std;
  r.skewness = st->skewness;
  r.kurtosis = st->kurtosis;
  r.min = st->min;
  r.max = st->max;
  r.median = st->median;
  put_at_risk(st, base, &r.var, &r.var_l, &r.var_u, &r.var_pct, &r.var_pct_l, &r.var_pct_u);
  r.es = st->es;
  // The XaR columns are cleared first because the record still holds the previous variable's
  // values. An Exposure row then fills them with the same figures as its VaR columns; other rows
  // leave them missing.
  r.xar = r.xar_l = r.xar_u = r.xar_pct = r.xar_pct_l = r.xar_pct_u = m();
  if (is_exposure(v))
    put_at_risk(st, base, &r.xar, &r.xar_l, &r.xar_u, &r.xar_pct, &r.xar_pct_l, &r.xar_pct_u);
  // The options of the current execution take precedence, and those of the context serve when
  // there is no execution or it has none.
  const OptionRecord& o = (con->exec && con->exec->options ? con->exec->options : con->options)
                              ->records[1];
  // The extreme-value columns are set to missing unless evtstats is on, so figures from an earlier
  // row cannot stay in the record.
  r.tail_index = r.var_evt = r.cond_expected_loss = m();
  if (o.evtstats) {
    r.tail_index = st->tail_index;
    r.var_evt = st->extreme_quantile;
    r.cond_expected_loss = st->extreme_shortfall;
  }
  r.base_case_value = base;
  for (int k = 0; k < 20; ++k) r.percentiles[k] = st->percentiles[k];
  // The sensitivities lie sensitivity_offset bytes into the same block, one double per factor in
  // factor order. They go to the factors' own cells, which act as extra columns of this row.
  if (d && d->risk_factor_mode && s->sensitivity_size > 0) {
    const auto* vector = reinterpret_cast<const double*>(
        reinterpret_cast<const unsigned char*>(block) + s->sensitivity_offset);
    for (int i = 0; i < s->factor_count; ++i)
      if (double* cell = factor_cell(s->factors[i])) put_cell(cell, vector[i]);
  }
  return write_row(con, d, writer_of(a));
}

int rsasim5(RSKCON* con, AnalysisProcessing* aps, unsigned char* area, RSKOUTD* d) {
  SimulationWriter w{row_writer(simulation_layout(aps))};
  return each_block(con, aps, area, &output_stats, &w, d);
}

// ---- SIMDENS --------------------------------------------------------------------------------

int output_density(RSKCON* con, AnalysisProcessing* aps, double* block, void* a, void* b) {
  SimulationLayout* s = simulation_layout(aps);
  OutputRunState* out = output_run_state(con);
  const SimOutVar* v = s ? s->current : nullptr;
  if (!out || !v || s->density_size <= 0) return 0;
  double base = m();
  if (!row_base(con, aps, v, &base)) return 1;
  auto* d = static_cast<RSKOUTD*>(b);
  const int P = s->density_points;
  // Three arrays follow one another from density_offset: P grid points, P densities and P + 1
  // cumulative values, the last being the total. With P = 100 the grid takes indexes 0 to 99, the
  // densities 100 to 199, the cumulative values 200 to 299, and the total is at 300.
  const auto* density = reinterpret_cast<const double*>(
      reinterpret_cast<const unsigned char*>(block) + s->density_offset);
  const double* grid = density;
  const double* pdf = density + P;
  const double* cum = density + 2 * P;
  // A missing total becomes -1 so that it fails the kTinyDivisor test below and the cumulative
  // values are written unscaled.
  const double total = is_missing(cum[P]) ? -1 : cum[P];
  OutputRecord& r = out->record;
  put_output_variable(&r, v);
  int rc = 0;
  for (int i = 0; i < P; ++i) {
    r.x = i + 1;
    double g = grid[i];
    // Grid points that differ from zero only by rounding are written as exactly 0, and the
    // percentage is then computed from that same cleaned value.
    if (!is_missing(g) && std::fabs(g) < 1.110223024625157e-12) g = 0;
    r.profit = g;
    r.pl_pct = percent(g, base);
    // pl_pct is in percent here and return_value is the same figure as a fraction: 25 becomes
    // 0.25.
    r.return_value = is_missing(r.pl_pct) ? m() : r.pl_pct * 0.01;
    r.pdf = pdf[i];
    if (!is_missing(cum[i]) && total > kTinyDivisor) {
      // Scaling by the total makes the curve end at 1, and cdf_adj records how much was added: a
      // cumulative value of 0.49 with a total of 0.98 gives cdf 0.5 and cdf_adj 0.01.
      r.cdf = cum[i] / total;
      r.cdf_adj = r.cdf - cum[i];
    } else {
      r.cdf = cum[i];
      r.cdf_adj = m();
    }
    // A failing writer does not stop the remaining points; the highest code met is returned.
    rc = std::max(rc, write_row(con, d, writer_of(a)));
  }
  return rc;
}

int rsasim6(RSKCON* con, AnalysisProcessing* aps, unsigned char* area, RSKOUTD* d) {
  SimulationWriter w{row_writer(simulation_layout(aps))};
  return each_block(con, aps, area, &output_density, &w, d);
}

// ---- SUMMARY --------------------------------------------------------------------------------

int rsasim7(RSKCON* con, AnalysisProcessing* aps, unsigned char* area, RSKOUTD*) {
  SimulationLayout* s = simulation_layout(aps);
  OutputRunState* out = output_run_state(con);
  if (!s || !out) return 0;
  // No row is written here: the risk columns are left in the shared record for the summary row.
  // The statistics come from the first case and first horizon, and the bases are read straight
  // from the cell's head because current_area is not set on this path.
  const ResultCellHead* head = cell_head(aps, area);
  OutputRecord& r = out->record;
  for (int j = 0; j < s->outvar_count; ++j) {
    const SimOutVar* v = &s->outvars[j];
    if (v->is_return || named(v, "Return")) continue;
    const auto* st =
        reinterpret_cast<const SimulationStatistics*>(simulation_block(s, area, 0, 0, v));
    if (is_pl(v)) {
      put_at_risk(st, head->value_total, &r.var, &r.var_l, &r.var_u, &r.var_pct, &r.var_pct_l,
                  &r.var_pct_u);
      r.es = st->es;
    } else if (is_exposure(v)) {
      put_at_risk(st, head->exposure_total, &r.xar, &r.xar_l, &r.xar_u, &r.xar_pct,
                  &r.xar_pct_l, &r.xar_pct_u);
    } else if (v->info) {
      // The variable's own column carries the cell's base-case total; its value at risk goes
      // to its "aR_" column.
      v->info->at_risk = st->var;
    }
  }
  return 0;
}

// ---- SIMVALUE -------------------------------------------------------------------------------

int output_reps(RSKCON* con, AnalysisProcessing* aps, unsigned char* area, RSKOUTD* d) {
  SimulationLayout* s = simulation_layout(aps);
  OutputRunState* out = output_run_state(con);
  if (!s || !out) return 0;
  const ResultCellHead* head = cell_head(aps, area);
  OutputRecord& r = out->record;
  // Fewer replications may have been produced than were laid out, so the smaller number bounds the
  // rows and the reads from the value arrays.
  const int produced = std::min(s->produced, s->replications);
  // The caller selects the case and horizon through the layout, as rsasim9 does before each call.
  const int h = s->current_horizon, c = s->current_case;
  // The quintile and decile cut points of P/L and Exposure; usable with at least 2 values.
  struct Cuts {
    // Null values tell the replication loop that P/L or Exposure is not among the outputs, and its
    // columns are then skipped.
    const double* values = nullptr;
    bool usable = false;
    double four[4], nine[9];
  } pl, ex;
  auto prepare = [&](Cuts& k, const SimOutVar* v) {
    double* block = simulation_block(s, area, c, h, v);
    const auto* st = reinterpret_cast<const SimulationStatistics*>(block);
    k.values = simulation_values(s, block);
    get_cutpoints(con, aps, st, k.four, k.nine);
    // Ranking needs at least two valid values and all thirteen cut points, four for quintiles and
    // nine for deciles. One missing cut point leaves both ranks missing in these rows, while the
    // values themselves are still written.
    k.usable = st->valid >= 2;
    for (double x : k.four) k.usable = k.usable && !is_missing(x);
    for (double x : k.nine) k.usable = k.usable && !is_missing(x);
  };
  for (int j = 0; j < s->outvar_count; ++j) {
    if (is_pl(&s->outvars[j])) prepare(pl, &s->outvars[j]);
    if (is_exposure(&s->outvars[j])) prepare(ex, &s->outvars[j]);
  }
  // The output variables that another analysis computes have no value in these rows.
  for (int i = 0; i < out->simulation_entry_count; ++i) {
    const OutputSimulationEntry& e = out->simulation_entries[i];
    if (e.state_dependent && e.variable && e.variable->value)
      put_cell(static_cast<double*>(e.variable->value) + e.offset, m());
  }
  for (int rep = 0; rep < produced; ++rep) {
    r.simulation_replication = rep + 1;
    // The record carries over from one replication to the next, so these columns are reset before
    // the parts that may not apply are filled.
    r.quintile = r.decile = r.exposure_quintile = r.exposure_decile = m();
    r.mtm = r.exposure = r.value = r.pl = r.pl_pct = m();
    r.mtm = head->value_total;
    if (pl.values) {
      const double x = pl.values[rep];
      if (pl.usable) get_quant_index(con, x, pl.four, pl.nine, &r.quintile, &r.decile);
      r.pl = x;
      // The simulated P/L is a change from the base value: a base of 1000 with a P/L of -50 gives
      // value 950, and pl_pct is stored as the fraction -0.05, unlike the percent written by
      // output_density.
      r.value = is_missing(x) || is_missing(head->value_total) ? m() : head->value_total + x;
      const double pct = percent(x, head->value_total);
      r.pl_pct = is_missing(pct) ? m() : pct * 0.01;
    }
    if (ex.values) {
      const double x = ex.values[rep];
      if (ex.usable)
        get_quant_index(con, x, ex.four, ex.nine, &r.exposure_quintile, &r.exposure_decile);
      r.exposure = x;
      r.exp_no_net =
          is_missing(x) || is_missing(head->exposure_total) ? m() : x - head->exposure_total;
    }
    for (int j = 0; j < s->outvar_count; ++j) {
      const SimOutVar* v = &s->outvars[j];
      // P/L and Exposure already went to their fixed columns above; the other variables go to
      // their own cells, taken at the same replication index so that the row stays one consistent
      // state.
      if (is_pl(v) || is_exposure(v)) continue;
      if (double* cell = variable_cell(v))
        put_cell(cell, simulation_values(s, simulation_block(s, area, c, h, v))[rep]);
    }
    write_row(con, d, row_writer(s));
  }
  return 0;
}

int rsasim9(RSKCON* con, AnalysisProcessing* aps, unsigned char* area, RSKOUTD* d) {
  SimulationLayout* s = simulation_layout(aps);
  OutputRunState* out = output_run_state(con);
  if (!s) return 0;
  int rc = 0;
  for (int c = 0; c < s->cases; ++c) {
    set_output_ids(con, aps, c);
    // output_reps takes its case and horizon from the layout instead of from arguments, so both
    // must be set before the call, together with the ids, date and time its rows carry.
    s->current_case = c;
    for (int h = 0; h < s->horizon_count; ++h) {
      output_horizon_date(con, aps, s->horizons[h]);
      s->current_horizon = h;
      if (out) out->record.simulation_time = h + 1.0;
      rc = output_reps(con, aps, area, d);
    }
  }
  return rc;
}

// ---- SIMRFIM --------------------------------------------------------------------------------

int output_rf_sens(RSKCON* con, AnalysisProcessing* aps, RfImportanceRecord** sorted,
                   const RfChangeRecord* changes, RSKOUTD* d) {
  SimulationLayout* s = simulation_layout(aps);
  OutputRunState* out = output_run_state(con);
  if (!s || !out) return 0;
  OutputRecord& r = out->record;
  if (s->current) put_output_variable(&r, s->current);
  for (int k = 0; k < s->factor_count; ++k) {
    const RfImportanceRecord& rec = *sorted[k];
    // The sorted array fixes the row order, but changes, base_values and factors stay in factor
    // order, so they must be indexed by rec.factor and not by k. If the first sorted record has
    // factor 3, the first row describes changes[3].
    const int i = rec.factor;
    const RfChangeRecord& c = changes[i];
    r.nrep = std::min(s->produced, s->replications);
    r.value = s->base_values[i];
    r.n = c.count;
    r.nmiss = r.nrep - c.count;
    r.mean = c.mean;
    r.std = c.std;
    r.min = c.min;
    r.max = c.max;
    for (int q = 0; q < 4; ++q) r.importance[q] = c.cut[q];
    // A negative count marks a factor without an importance result. Its row is still written with
    // the change statistics, and the importance figures are missing.
    const bool valid = rec.count >= 0;
    r.ri = valid ? rec.importance : m();
    r.rank = valid ? rec.pairs : m();
    r.corr = valid ? rec.corr : m();
    // The importance array is packed by position: 0 to 3 hold the cut points, 4 to 8 out_q, 9 to
    // 13 fac_q and 14 to 38 the 25 joint values. Moving one group means moving the offsets of
    // those after it.
    for (int q = 0; q < 5; ++q) r.importance[4 + q] = valid ? rec.out_q[q] : m();
    for (int q = 0; q < 5; ++q) r.importance[9 + q] = valid ? rec.fac_q[q] : m();
    for (int q = 0; q < 25; ++q) r.importance[14 + q] = valid ? rec.joint[q] : m();
    const RSKVAR* v = s->factors[i];
    put_field(r.name, v->name.text, v->name.length);
    put_field(r.label, v->properties.description.text,
             v->properties.description.length);
    write_row(con, d, row_writer(s));
  }
  return 0;
}

// ---- The statistics OUTV_ELEM reads ------------------------------------------------------

int simulation_outv_statistics(RSKCON* con, AnalysisProcessing* aps, unsigned char* area,
                               int sim_case, int horizon, int replication) {
  SimulationLayout* s = simulation_layout(aps);
  RSKEXEC* x = con->exec;
  if (!s || !x || s->outvar_count <= 0) return 0;
  // The table is allocated on the first call and refilled on later ones, so outvar_count must not
  // grow after that. It is stored in the layout only once both allocations succeed, so a failed
  // call leaves no half-built table behind.
  if (!s->outv_table) {
    auto* table = static_cast<OutputStatisticsTable*>(run_allocate(
        con, sizeof(OutputStatisticsTable), kMemAnalysisResults, "simulation output statistics"));
    auto* entries = static_cast<OutputElementStatistics*>(
        run_allocate(con, sizeof(OutputElementStatistics) * static_cast<std::size_t>(s->outvar_count),
                     kMemAnalysisResults, "simulation output statistics"));
    if (!table || !entries) return 1;
    table->entries = entries;
    s->outv_table = table;
  }
  OutputStatisticsTable* table = s->outv_table;
  table->count = 0;
  // This loop walks the variables without each_block, so it sets and clears the area that row_base
  // needs itself.
  s->current_area = area;
  for (int j = 0; j < s->outvar_count; ++j) {
    const SimOutVar* v = &s->outvars[j];
    double* block = simulation_block(s, area, sim_case, horizon, v);
    const auto* st = reinterpret_cast<const SimulationStatistics*>(block);
    OutputElementStatistics& e = table->entries[table->count++];
    const int length = std::min<int>(v->name_length, static_cast<int>(sizeof e.name));
    std::memcpy(e.name, v->name, static_cast<std::size_t>(length));
    e.length = length;
    double base = m();
    if (!row_base(con, aps, v, &base)) base = m();
    e.values[kStatMtm] = base;
    e.values[kStatVar] = st->var;
    e.values[kStatMin] = st->min;
    e.values[kStatMax] = st->max;
    e.values[kStatStd] = st->std;
    e.values[kStatMean] = st->mean;
    // A replication outside the valid range, such as -1, asks for the statistics alone and leaves
    // the value missing. Otherwise the stored value passes through postvar_value with the base
    // found above.
    e.values[kStatValue] =
        replication >= 0 && replication < s->replications
            ? postvar_value(*v, simulation_values(s, block)[replication], base)
            : m();
    // The limits are ordered as in put_at_risk: they are exchanged only when both are present and
    // the lower one is the larger.
    const bool swap = !is_missing(st->lower) && !is_missing(st->upper) && st->lower > st->upper;
    e.values[kStatVarLower] = swap ? st->upper : st->lower;
    e.values[kStatVarUpper] = swap ? st->lower : st->upper;
    e.values[kStatMedian] = st->median;
  }
  s->current_area = nullptr;
  x->output_statistics = table;
  return 0;
}

// ---- Levels -----------------------------------------------------------------------------

int rsasiml(RSKCON* con, AnalysisProcessing* aps, unsigned char* area,
            SimulationLevelAction action, RSKOUTD* d) {
  SimulationLayout* s = simulation_layout(aps);
  OutputRunState* out = output_run_state(con);
  if (!s || !out || !action) return 0;
  OutputRecord& r = out->record;
  // The routines below fill the shared record as if writing rows, so it is copied whole here and
  // restored at the end; the caller's row in progress is then unaffected.
  const OutputRecord kept = r;
  // The levels are those of the rows the kind writes, each row's own values: a column is never
  // enumerated blank or missing beside the others, which would give the cube levels no row has.
  int rc = 0;
  const int kind = d ? d->kind : 0;
  // The level action takes the writer's place, so the ordinary row routines run unchanged and the
  // action sees the record just as a real row would fill it.
  SimulationWriter w{action};
  const double observations = d ? d->observations : 0;
  if (kind == kOutCombine || kind == kOutSimstat) {
    each_block(con, aps, area, &output_stats, &w, d);
  } else if (kind == kOutSimdens) {
    each_block(con, aps, area, &output_density, &w, d);
  } else if (kind == kOutSimrfim) {
    // For this kind only the factor's name and label are filled, so the action is called directly,
    // without write_row and without sorted importance records.
    for (int i = 0; i < s->factor_count; ++i) {
      const RSKVAR* v = s->factors[i];
      put_field(r.name, v->name.text, v->name.length);
      put_field(r.label, v->properties.description.text,
             v->properties.description.length);
      action(con, d);
    }
  } else {
    output_internal_error(con, "rsasiml: bad type %i.", kind);
    rc = 1;
  }
  if (d) d->observations = observations;  // levels are not rows
  r = kept;
  return rc;
}

}  // namespace qor

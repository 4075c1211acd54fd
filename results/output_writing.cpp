// Writing output observations: rskput fills the identity fields that belong to the output
// kind (instrument, state, analysis, result name), derives percentages and adds the row of the
// output observation record to the descriptor's data set. Runs on the calling task only.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "host/dataset.h"
#include "host/log.h"
#include "host/missing.h"
#include "host/status.h"
#include "host/text.h"
#include "results/hcub_output.h"
#include "results/output_columns.h"
#include "results/output_datasets.h"
#include "records/execution_block.h"

namespace qor {
namespace {

double missing() { return missing_value(); }

void put_field(char* field, int room, const char* text, int length) {
  if (length < 0) length = static_cast<int>(std::strlen(text));
  length = character_cut(text, length, room);
  std::memset(field, ' ', room);
  if (length > 0) std::memcpy(field, text, length);
}

int trimmed(const char* text, int room) {
  int n = 0;
  while (n < room && text[n]) ++n;
  while (n > 0 && text[n - 1] == ' ') --n;
  return n;
}

}  // namespace

void set_analysis_type(RSKCON* con, OutputRecord* r, int number) {
  char text[300];
  int n = wkread(598, number, text, sizeof text);
  if (n < 0) {
    output_internal_error(con, "rskput: SET_ANALYSIS_TYPE: bad msg number %i.", number);
    n = 0;
  }
  put_field(r->analysis_type, 32, text, n);
}

namespace {

double count_or_missing(int value, int offset) {
  return value < 0 ? missing() : static_cast<double>(value + offset);
}

void set_state_id(RSKCON* con, OutputRunState* s, RSKOUTD* d) {
  OutputRecord* r = &s->record;
  const OutputStateRecord& st = d->kind == kOutStatesA ? s->analysis_state : s->state;
  r->state_number = st.index + 1;
  put_field(r->analysis_name, 32, st.analysis_name, trimmed(st.analysis_name, 32));
  if (st.type_message != 0) set_analysis_type(con, r, st.type_message);
  r->analysis_number = st.analysis_number > 0 ? st.analysis_number : missing();
  r->analysis_part = st.part + 1;
  r->simulation_replication = count_or_missing(st.replication, 1);
  r->simulation_case = count_or_missing(st.simulation_case, 0);
  r->simulation_time = count_or_missing(st.simulation_time, 1);
  rskputr(con, d);
  put_field(r->name, 32, st.name, trimmed(st.name, 32));
  put_field(r->name2, 32, st.name2, trimmed(st.name2, 32));
}

void set_analysis_id(RSKCON* con, OutputRunState* s, RSKOUTD* d) {
  OutputRecord* r = &s->record;
  const OutputAnalysisInfo* a = s->current_analysis;
  r->analysis_number = a && a->number > 0 ? a->number : missing();
  r->analysis_part = s->current_part;
  put_field(r->analysis_name, 32, a ? a->name : "", a ? trimmed(a->name, 32) : 0);
  set_analysis_type(con, r, a ? a->result_message : 5600);
  rskputr(con, d);
}

void set_draw_id(RSKCON* con, OutputRunState* s, RSKOUTD* d) {
  OutputRecord* r = &s->record;
  const OutputStateRecord& st = s->state;
  r->analysis_number = st.analysis_number > 0 ? st.analysis_number : missing();
  r->analysis_part = s->current_part;
  put_field(r->analysis_name, 32, st.analysis_name, trimmed(st.analysis_name, 32));
  set_analysis_type(con, r, st.type_message != 0 ? st.type_message : 5600);
  rskputr(con, d);
}

void set_for_values_v(OutputRunState* s) {
  OutputRecord* r = &s->record;
  const OutputStateRecord& st = s->state;
  r->analysis_number = st.analysis_number > 0 ? st.analysis_number : missing();
  r->analysis_part = st.part + 1;
  r->simulation_replication = count_or_missing(st.replication, 1);
  r->simulation_time = count_or_missing(st.simulation_time, 1);
  r->state_number = st.index + 1;
  r->inst_number = s->instrument.number;
  // A collateral's amount (its value is 0), read back as its exposure.
  r->collateral = s->instrument.collateral_flag ? s->instrument.collateral : 0;
}

// 100 * a / |b|; missing when either is missing, b is 0 or the ratio overflows.
double percent(double a, double b) {
  if (is_missing(a) || is_missing(b) || b == 0) return missing();
  double v = 100.0 * a / std::fabs(b);
  return std::isfinite(v) ? v : missing();
}

void pl_percent(OutputRecord* r) { r->pl_pct = percent(r->pl, r->mtm); }

// Adds the record's current values as one observation of the descriptor's data set.
// A row that cannot be written is reported once; the data set then takes no more rows and is
// discarded at its close (close_output_dataset), so no stored data set misses rows.
void add_row(RSKOUTD* d) {
  if (d->mode != kOutModeDataset || !d->columns || d->write_failed) return;
  int rc = xyvput(d->columns, kXyvputAdd);
  if (rc != 0 && rc != kXoEndOfData) {
    xofprc(d->writer, rc, kXoOpWrite);
    d->write_failed = 1;
  }
}

void output(RSKOUTD* d) { add_row(d); }

// The position fields of the current instrument (INSTVALS and the instrument rows).
void position_fields(OutputRunState* s) {
  OutputRecord* r = &s->record;
  const OutputInstrument& in = s->instrument;
  r->holding = in.holding;
  r->short_position = in.short_position;
  r->al_position = in.al_position;
  r->collateral = in.collateral_flag ? in.collateral : 0;
  std::memcpy(r->currency, in.currency, 3);
}

void instrument_identity(RSKCON* con, OutputRunState* s) {
  OutputRecord* r = &s->record;
  const OutputInstrument& in = s->instrument;
  r->inst_number = in.number;
  if (in.id_length > 0) {
    put_field(r->inst_id, 256, in.id, in.id_length);
  } else {
    output_internal_error(con, "rskoutt: null idvar");
    put_field(r->inst_id, 256, "*no*id*variable*", -1);
  }
}

void output_inst(RSKCON* con, OutputRunState* s, RSKOUTD* d) {
  OutputRecord* r = &s->record;
  instrument_identity(con, s);
  put_field(r->inst_type, 32, s->instrument.type, trimmed(s->instrument.type, 32));
  put_field(r->inst_source, 32, s->instrument.source, trimmed(s->instrument.source, 32));
  position_fields(s);
  add_row(d);
}

// The special missing value that marks a factor unchanged from the base case in the CHANGES
// row of MKTSTATE.
constexpr int kUnchangedCode = kMissingUnderscore;

// What one factor's CHANGES cell holds: numbers, dates and date-times the change from the base
// case (missing when the base is, the unchanged mark when equal, left when the current value is
// missing); characters and intervals blank; anything else as it is.
void factor_change(RSKVAR* v) {
  switch (v->data_type) {
    case kTypeNum: case kTypeDate: case kTypeDatetime: {
      if (v->type_class != 1 || !v->copy) return;
      double* current = static_cast<double*>(v->value);
      double base = *static_cast<const double*>(v->copy);
      if (is_missing(*current)) return;
      if (is_missing(base)) *current = missing();
      else if (*current == base) *current = missing_value(kUnchangedCode);
      else *current -= base;
      return;
    }
    case kTypeChar: case kTypeInterval:
      if (v->type_class == 2 && v->value_length > 0)
        std::memset(v->value, ' ', static_cast<std::size_t>(v->value_length));
      else if (v->type_class == 1)
        *static_cast<double*>(v->value) = missing();
      return;
    default:
      return;
  }
}

// A factor's current value, kept while the CHANGES row is written.
std::size_t factor_bytes(const RSKVAR* v) {
  if (!v || !v->value) return 0;
  if (v->type_class == 1) return sizeof(double);
  if (v->type_class == 2 && v->value_length > 0) return static_cast<std::size_t>(v->value_length);
  return 0;
}

// The current values of the market block's factors, kept while a row is written with other
// values in their place and put back when it goes.
class FactorValues {
 public:
  explicit FactorValues(OutputRunState* s) : s_(s) {
    for (int i = 0; i < s->factor_count; ++i) {
      const RSKVAR* v = s->factors[i].variable;
      std::size_t n = factor_bytes(v);
      const auto* p = static_cast<const unsigned char*>(n ? v->value : nullptr);
      saved_.insert(saved_.end(), p, p + n);
    }
  }
  ~FactorValues() {
    std::size_t at = 0;
    for (int i = 0; i < s_->factor_count; ++i) {
      RSKVAR* v = s_->factors[i].variable;
      std::size_t n = factor_bytes(v);
      if (n) std::memcpy(v->value, saved_.data() + at, n);
      at += n;
    }
  }
  FactorValues(const FactorValues&) = delete;
  FactorValues& operator=(const FactorValues&) = delete;

 private:
  OutputRunState* s_;
  std::vector<unsigned char> saved_;
};

// Two rows per state: the factor values ("VALUES"), then their changes from the base case
// ("CHANGES"); the factor values are put back after.
void output_mkt_state(OutputRunState* s, RSKOUTD* d) {
  OutputRecord* r = &s->record;
  put_field(r->type_word, 32, "VALUES", -1);
  add_row(d);
  FactorValues kept(s);
  for (int i = 0; i < s->factor_count; ++i)
    if (factor_bytes(s->factors[i].variable)) factor_change(s->factors[i].variable);
  put_field(r->type_word, 32, "CHANGES", -1);
  add_row(d);
}

}  // namespace

void init_output_record(OutputRecord* r) {
  std::memset(static_cast<void*>(r), ' ', sizeof *r);
  // Every numeric column is missing, as are the percentile and importance fields the
  // definitions add; the character fields stay blank.
  set_numeric_fields_missing(r);
  const double m = missing();
  for (double& p : r->percentiles) p = m;
  for (double& p : r->importance) p = m;
  put_field(r->total, 16, "_TOTAL_", -1);
}

void rskputr(RSKCON* con, RSKOUTD* d) {
  OutputRunState* s = output_run_state(con);
  if (!s || !d) return;
  OutputRecord* r = &s->record;
  std::memset(r->result_name, ' ', sizeof r->result_name);
  if (d->result_number <= 0) return;
  r->result_number = d->result_number;
  int n = trimmed(r->analysis_name, 32);
  int v = trimmed(r->output_variable, 32);
  int time = is_missing(r->simulation_time) ? -1 : static_cast<int>(r->simulation_time);
  char text[512];
  if (is_missing(r->simulation_case)) {
    if (s->current_part > 1)
      std::snprintf(text, sizeof text, "%3i. %.*s %i", d->result_number, n, r->analysis_name,
                    s->current_part);
    else
      std::snprintf(text, sizeof text, "%3i. %.*s", d->result_number, n, r->analysis_name);
  } else {
    // "  1. name: (case) time. variable": the case when there are several, the time and the
    // output variable when the row has them (a delta-normal row has neither).
    int at = std::snprintf(text, sizeof text, "%3i. %.*s:", d->result_number, n,
                           r->analysis_name);
    auto add = [&](const char* format, auto... args) {
      if (at >= 0 && at < static_cast<int>(sizeof text))
        at += std::snprintf(text + at, sizeof text - static_cast<std::size_t>(at), format, args...);
    };
    if (r->simulation_case > 0) add(" (%i)", static_cast<int>(r->simulation_case));
    if (time >= 0) add(" %i.", time);
    if (v > 0) add(" %.*s", v, r->output_variable);
    if (r->simulation_case <= 0 && time < 0 && v == 0) text[std::strlen(text) - 1] = 0;
  }
  int length = static_cast<int>(std::strlen(text));
  if (length > 255) length = 255;
  std::memcpy(r->result_name, text, length);
}

int get_max_result_name_length(RSKCON* con, RSKOUTD*) {
  OutputRunState* s = output_run_state(con);
  if (!s) return 1;
  auto digits = [](int x) { return x > 0 ? static_cast<int>(std::floor(std::log10(x))) + 1 : 1; };
  int widest = 0;
  for (int i = 0; i < s->analysis_count; ++i) {
    const OutputAnalysisInfo& a = s->analyses[i];
    int n = trimmed(a.name, 32);
    int w;
    if (!a.simulation) {
      w = n + 5;
    } else {
      w = n + 7;
      if (a.categories > 0) w += digits(a.categories) + 3;
      w += digits(a.replications) + 2;
      w += a.longest_output_variable;
    }
    if (w > widest) widest = w;
  }
  widest += 5;
  return widest > 256 ? 256 : widest;
}

int rskput(RSKCON* con, RSKOUTD* d) {
  OutputRunState* s = output_run_state(con);
  if (!s || !d || !d->open || d->hold) return 0;
  OutputRecord* r = &s->record;
  r->base_date = s->base_date;
  if (!is_missing(s->valuation_datetime)) {
    r->eval_date = std::floor(s->valuation_datetime);
    r->eval_datetime = std::floor(s->valuation_datetime * 1.000000000000001 * 86400);
  } else {
    r->eval_date = s->valuation_date;
  }
  const OutputInstrument& in = s->instrument;
  switch (d->kind) {
    case kOutErrors:
      ++s->pricing_errors;
      set_state_id(con, s, d);
      output_inst(con, s, d);
      break;
    case kOutInstvals: {
      r->value = in.value;
      r->returned_value = in.returned_value;
      r->fx_rate = in.fx_rate;
      r->exposure = in.exposure;
      // With sensitivities the factor columns of the delta-gamma analyses ("Delta wrt ...")
      // show the instrument's delta of each factor, the other factors the base state's values.
      RSKOUTD* sens = output_descriptor(s, kOutSens);
      if (sens && sens->requested) {
        FactorValues kept(s);
        for (int i = 0; i < s->factor_count; ++i) {
          RSKVAR* v = s->factors[i].variable;
          if (factor_bytes(v) && v->copy) std::memcpy(v->value, v->copy, factor_bytes(v));
          if (v && v->value && v->type_class == 1 && ((s->factors[i].selection >> 2) & 1u)) {
            *static_cast<double*>(v->value) = v->delta_result;
            v->delta_result = missing_value();
          }
        }
        output_inst(con, s, d);
      } else {
        output_inst(con, s, d);
      }
      break;
    }
    case kOutCombine: case kOutSens: case kOutSens2: case kOutPlcurve: case kOutPlsurf:
    case kOutPartialdur: case kOutSimstat: case kOutSimvalue:
      set_analysis_id(con, s, d);
      // The P/L curve and surface rows carry their P/L as a fraction of the cell's value,
      // set by the analysis.
      if (d->kind != kOutPlcurve && d->kind != kOutPlsurf) pl_percent(r);
      output(d);
      break;
    case kOutSummary: case kOutScen: case kOutDvar: case kOutSimdens: case kOutSimrfim:
    case kOutSimrfs: case kOutOptsum: case kOutOptvalue:
      set_analysis_id(con, s, d);
      output(d);
      break;
    case kOutSimstate: case kOutStatesA: case kOutAllpriceA:
      set_state_id(con, s, d);
      output(d);
      break;
    case kOutStatesV: case kOutAllpriceS:
      set_state_id(con, s, d);
      // A kept state carries its own date (each horizon of a simulation has its own), so that
      // a run reading it back prices it there.
      if (d->kind == kOutStatesV && con->exec && con->exec->date_cell)
        r->eval_date = *con->exec->date_cell;
      add_row(d);
      break;
    case kOutAllpriceP: output_inst(con, s, d); break;
    case kOutAllpriceV:
      set_for_values_v(s);
      if (in.pricing_failed && is_missing(r->value)) return 0;
      output(d);
      break;
    case kOutMktstate:
      set_state_id(con, s, d);
      output_mkt_state(s, d);
      break;
    case kOutValues:
      set_state_id(con, s, d);
      output_inst(con, s, d);
      break;
    case kOutShocks:
      // The draws are written while the states are made, when no analysis of the output
      // phase is current: they carry the analysis whose states they make.
      if (s->current_analysis) set_analysis_id(con, s, d);
      else set_draw_id(con, s, d);
      add_row(d);
      break;
    case kOutCashflow:
      instrument_identity(con, s);
      add_row(d);
      break;
    case kOutMktrates: case kOutAlgaps: case kOutFixed: case kOutCholesky: output(d); break;
    default:
      output_internal_error(con, "rskput: unknown output data set type %i", d->kind);
      return 0;
  }
  d->observations += 1;
  if (d->cube_handle) {
    int rc = rskhcbw(con, static_cast<HcubOutput*>(d->cube_handle));
    if (rc != 0) {
      output_internal_error(con, "rskhcbw: rc=%i for %.*s.", rc, d->name_length, d->name);
      return kRcWrite;
    }
  }
  return d->write_failed ? kRcWrite : kRcOk;
}

}  // namespace qor

// Model simulation and potential exposure: the models of the project are read into a model
// engine in phase 0 (rsamod0), every replication runs them period by period from the
// simulation start to the largest horizon with its own normal draws (rsamodg), and the state
// of each horizon goes to the simulation kernel's sink; the engine ends after phase 1.
#include "analysis/model_simulation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "analysis/analysis_factors.h"
#include "analysis/deterministic_states.h"
#include "analysis/model_bridge.h"
#include "analysis/simulation_streams.h"
#include "engine/file_naming.h"
#include "engine/lag_values.h"
#include "engine/market_data_readers.h"
#include "engine/market_state_buffer.h"
#include "engine/models.h"
#include "engine/options.h"
#include "working/processing_structure.h"
#include "engine/projects.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "engine/search_path.h"
#include "engine/variables.h"
#include "working/working_memory.h"
#include "host/dataset.h"
#include "host/exit.h"
#include "host/log.h"
#include "host/missing.h"
#include "host/pool.h"
#include "records/analysis_record.h"
#include "records/env_record.h"
#include "records/execution_block.h"
#include "records/run_options.h"
#include "results/output_datasets.h"
#include "results/output_objects.h"

namespace qor {

// What the generator keeps of an analysis from phase 0 to the end of phase 1.
struct ModelSimulation {
  int replications = 0;
  int largest = 1;  // M
  ZINTERVAL interval{};
  double start_date = 0, end_date = 0, first_date = 0;
  std::vector<std::string> names;
  std::vector<const char*> name_texts;
  ModelEngineParms parms{};
  MODENGINE* engine = nullptr;
  int m = 0;
  int k = 0;
  int deepest_lag = 0;
  XODS* covdata = nullptr;
  std::string modcov;  // LIBREF.MEMBER of the MODCOV data set the engine writes, or empty
  double lambda = 1.0;
  RSKMDS reader{};
  bool reader_open = false;
  bool reader_exhausted = false;
  double reader_date = 0;  // the last date the reader was asked for
  int data_messages = 0;
  std::vector<double> work;
};

namespace {

constexpr int kMessages = 598;
constexpr int kNoMemoryExit = 1016;

const RSKNAME& analysis_name(const AnalysisProcessing* aps) { return aps->analysis->name; }

const OptionRecord& run_option(RSKCON* con) {
  const RSKOPT* o = con->exec && con->exec->options ? con->exec->options : con->options;
  return o->records[1];
}

ModelSimulation* model_of(const AnalysisProcessing* aps) { return aps ? aps->model : nullptr; }

void release(AnalysisProcessing* aps) {
  delete aps->model;
  aps->model = nullptr;
}

NameHead name_head(const char* text, int length) {
  NameHead n{};
  n.length = static_cast<std::uint16_t>(length);
  n.capacity = n.length;
  n.text = const_cast<char*>(text);
  return n;
}

RSKVAR* environment_variable(RSKCON* con, const char* name, int length) {
  NameHead n = name_head(name, length);
  VariableListNode* node = rskvf(con, &n);
  return node ? node->var : nullptr;
}

// "LIBREF.CATALOG.model.MODPARMS" of a project model in the current environment.
std::string model_entry(RSKCON* con, const RSKNAME& model) {
  std::string entry;
  if (con->environment && con->environment->key) entry = con->environment->key;
  entry += '.';
  entry.append(model.text, model.length);
  entry += ".MODPARMS";
  return entry;
}

// The period interval of the analysis and its start and end dates.
void lay_out_dates(RSKCON* con, const RSKANL* a, ModelSimulation* ms) {
  ms->interval = a->interval;
  if (ms->interval.code == 0) (void)zintstr("WEEKDAY", 7, &ms->interval);  // a known interval name
  double from = a->sim.start_date;
  if (is_missing(from) || from < 1.0) from = con->exec ? con->exec->base_date : 0;
  ms->start_date = next_interval(&ms->interval, from, 1);
  ms->end_date = next_interval(&ms->interval, from, ms->largest);
}

// Variables that the series does not supply: a log line each and the missing value.
void report_uncovered(RSKCON* con, ModelSimulation* ms) {
  const CMPLIST& list = ms->parms.exogenous;
  for (int i = 0; i < list.count; ++i) {
    MODVAR* v = list.items[i];
    RSKVAR* var = environment_variable(con, v->name, static_cast<int>(std::strlen(v->name)));
    bool covered = false;
    for (int j = 0; ms->reader_open && j < ms->reader.n && !covered; ++j)
      covered = ms->reader.factors[j] == var;
    if (covered) continue;
    xpmlog(kMessages, 9600, static_cast<int>(std::strlen(v->name)), v->name);
    if (v->cell) *v->cell = missing_value();
  }
}

}  // namespace

double model_lambda(double lambda) {
  if (is_missing(lambda) || std::isnan(lambda) || lambda < 0.0001 || lambda > 1) return 1.0;
  return lambda;
}

int model_error_setting(int errmodel, int t_df) {
  if (errmodel == 1) return 1;
  if (errmodel == 2) return t_df;
  return 0;
}

std::int64_t model_period_draw(int p, int m, int k) {
  return p == 0 ? 0 : static_cast<std::int64_t>(p) * m + k;
}

ReplicationRange model_replication_range(std::int64_t n, int part, int parts) {
  if (parts <= 1 || part < 1) return {0, n};
  return {(part - 1) * n / parts, part * n / parts};
}

void* get_addr(const char* name, int length, void*, RSKCON* con) {
  RSKVAR* var = environment_variable(con, name, length);
  return var ? static_cast<void*>(factor_cell(var)) : nullptr;
}

int process_list(RSKCON* con, AnalysisProcessing* aps, const CMPLIST* list, int code) {
  ModelSimulation* ms = model_of(aps);
  for (int i = 0; list && i < list->count; ++i) {
    MODVAR* v = list->items[i];
    const int length = static_cast<int>(std::strlen(v->name));
    if (RSKVAR* var = environment_variable(con, v->name, length))
      var->model_code = static_cast<std::uint8_t>(code);
    else if (code == 1)
      xpmlog(kMessages, 2629, length, v->name);
    if (ms) ms->deepest_lag = std::max(ms->deepest_lag, v->lag);
  }
  return 0;
}

int get_data(double date, RSKCON* con) {
  AnalysisProcessing* aps = con->analysis;
  ModelSimulation* ms = model_of(aps);
  RSKEXEC* x = con->exec;
  if (!ms) return 0;
  int result = 0;
  if (ms->reader_open && !ms->reader_exhausted) {
    const RSKNAME& a = analysis_name(aps);
    const NameHead& source = ms->reader.fullname;
    // A date before the last one asked for starts the series again (a new replication).
    // A rewind that fails leaves the reader failed or at its end: the read below meets that.
    if (!is_missing(ms->reader_date) && date < ms->reader_date)
      (void)rskmds0(con, &ms->reader, date);
    ms->reader_date = date;
    double found = missing_value();
    int rc = rskmds2(con, &ms->reader, date, &found);
    if (rc == kMdsEnd) {
      // Past the end of the series: the variables keep their values.
    } else if (rc != kMdsOk || is_missing(found)) {
      if (++ms->data_messages <= 10)
        xpmlog(kMessages, 2639, static_cast<int>(source.length), source.text, a.length, a.text);
      result = 2;
    } else if (found != date) {
      const ZINTERVAL& in = ms->interval;
      const bool daily = in.code == 27 || in.code == 28 || std::strncmp(in.name, "DAY", 3) == 0;
      const double gap = zintck2(&in, interval_units(&in, ms->reader.prevdate),
                                 interval_units(&in, found));
      // An observation dated later within the interval that starts at date (a month-end
      // series of a monthly model) is that interval's observation, as the historical
      // simulation takes it.
      const double apart = zintck2(&in, interval_units(&in, date), interval_units(&in, found));
      if (!daily && !is_missing(apart) && apart == 0 && found > date) {
        // taken as it is
      } else if (daily && !is_missing(ms->reader.prevdate) && !is_missing(gap) && gap < 5) {
        result = -1;
      } else {
        ++ms->data_messages;
        if (ms->data_messages <= 10) {
          const std::string want = date_text(con, date), got = date_text(con, found);
          xpmlog(kMessages, 2640, static_cast<int>(source.length), source.text, a.length, a.text,
                 want.c_str(), got.c_str());
        }
        if (ms->data_messages == 10)
          xpmlog(kMessages, 2630, static_cast<int>(source.length), source.text, a.length, a.text);
        for (VariableListNode* n = aps->run_factors.head; n; n = n->next)
          if (double* cell = factor_cell(n->var)) *cell = missing_value();
      }
    }
  }
  if (x && x->date_cell) *x->date_cell = date;
  if (result == 0) result = rskmktx(con);
  return result;
}

// The MODCOV data set of a model analysis: the run counts its model analyses, and the first
// part of a split run defines the data set (from the second model analysis on, its name carries
// the count) for the model engine to write the covariance it uses into. The data set's handle
// is given up at once: the engine writes the member whole. *name receives LIBREF.MEMBER, or
// stays empty when the run does not ask for MODCOV. 1 when the data set could not be defined.
static int define_modcov(RSKCON* con, std::string* name) {
  name->clear();
  OutputRunState* s = output_run_state(con);
  RSKOUTD* d = s ? output_descriptor(s, kOutModcov) : nullptr;
  if (!d) return 0;
  if (d->open) rskputc(con, nullptr, d);
  ++s->model_analyses;
  RunOptionsRecord* r = run_options_record(con);
  if (!d->requested || (r && (r->analysis_part > 1 || r->portfolio_part > 1))) return 0;
  RSKOUT* output = con->exec->run.outputs[kRoleResult - 1];
  if (!output) output = static_cast<RSKOUT*>(con->exec->output);
  if (!output) return 0;
  RSKOUTD* defined = nullptr;
  if (rskputd(con, &defined, output, kOutModcov) != 0 || !defined) return 1;
  (void)close_output_dataset(con, defined, 1);  // dropped: nothing to keep
  name->assign(output->libref, 8);
  while (!name->empty() && name->back() == ' ') name->pop_back();
  name->push_back('.');
  name->append(defined->name, static_cast<std::size_t>(defined->name_length));
  while (!name->empty() && name->back() == ' ') name->pop_back();
  return 0;
}

int rsamod0(RSKCON* con, AnalysisProcessing* aps) {
  RSKANL* a = aps->analysis;
  const RSKNAME& name = a->name;
  RSKEXEC* x = con->exec;
  release(aps);
  auto owned = std::make_unique<ModelSimulation>();
  ModelSimulation* ms = owned.get();
  ms->replications = a->sim.draws < 1 ? 100 : a->sim.draws;
  ms->largest = 1;
  for (int i = 0; a->sim.horizons && i < a->sim.horizon_count; ++i)
    ms->largest = std::max(ms->largest, a->sim.horizons[i]);
  ms->largest = std::max(ms->largest, a->sim.largest_horizon);
  lay_out_dates(con, a, ms);
  RunOptionsRecord* r = run_options_record(con);
  if (r && r->read_states) {
    for (VariableListNode* n = aps->run_factors.head; n; n = n->next) n->var->model_code = 0;
    for (AnalysisFactor* f = a->factors_head; f; f = f->link)
      if (RSKVAR* v = environment_variable(con, f->name.text, f->name.length)) v->model_code = 1;
    aps->model = owned.release();
    return rsafacb(con, aps, kFactorsModelCode) != 0 ? 1 : 0;
  }
  // The project's models.
  RSKPRJ* project = aps->project;
  for (NameListNode* n = project ? project->models.head : nullptr; n; n = n->next) {
    if (!rskmod(con, &n->name)) return 1;
    ms->names.push_back(model_entry(con, n->name));
  }
  if (ms->names.empty()) {
    xpmlog(kMessages, 2631, name.length, name.text);
    return 1;
  }
  for (const auto& s : ms->names) ms->name_texts.push_back(s.c_str());
  if (define_modcov(con, &ms->modcov) != 0) return 1;
  ms->lambda = model_lambda(a->sim.lambda);
  const double wishart = is_missing(a->sim.wishart) ? 0 : a->sim.wishart;
  // The series of the exogenous variables.
  NameListNode inputds{};
  NameListNode* sources = nullptr;
  if (a->sim.inputds.length > 0) {
    inputds.name = a->sim.inputds;
    inputds.name.text = inputds.name.buffer;
    sources = &inputds;
  }
  // Models without lags or exogenous variables need no series: its absence is reported by the
  // engine only when the models ask for data.
  int open_rc =
      open_optional_reader(con, &ms->reader, kOpenSeriesForward, a, sources, &ms->interval);
  ms->reader_open = open_rc == kMdsOk;
  ms->first_date = ms->start_date;
  if (ms->reader_open) {
    double first = missing_value();
    // A series without a readable first date starts at the start date; its reads report faults.
    (void)rskmds1(con, &ms->reader, &first);
    if (!is_missing(first)) ms->first_date = first;
  }
  // The covariance data set of the model errors.
  if (a->sim.covdata.length > 0) {
    char libref[9] = {}, path[1025] = {};
    MEMBERNAME member{};
    if (rskpthg(con, &a->sim.covdata, "DATASET ", 1, libref, &member, path, 0) != 0) {
      xpmlog(kMessages, 2628, static_cast<int>(a->sim.covdata.length), a->sim.covdata.text,
             name.length, name.text);
      rskmdsc(con, &ms->reader);
      return 1;
    }
    XOOPENREQ req{};
    std::memcpy(req.libref, libref, 8);
    std::memset(req.member, ' ', sizeof req.member);
    std::memcpy(req.member, member.text, static_cast<std::size_t>(std::clamp<int>(member.len, 0, 32)));
    req.member_length = member.len;
    std::memcpy(req.memtype, "DATA    ", 8);
    req.mode = kXoModeInput;
    if (xoopen(&ms->covdata, &req) != 0 || !ms->covdata) {
      xpmlog(kMessages, 2627, static_cast<int>(a->sim.covdata.length), a->sim.covdata.text,
             name.length, name.text);
      rskmdsc(con, &ms->reader);
      return 1;
    }
  }
  // The engine.
  ModelEngineParms& p = ms->parms;
  p.names = ms->name_texts.data();
  p.count = static_cast<int>(ms->names.size());
  p.data = &get_data;
  p.start_date = ms->start_date;
  p.con = con;
  p.covdata = ms->covdata;
  p.modcov = ms->modcov.empty() ? nullptr : ms->modcov.c_str();
  p.interval = &ms->interval;
  p.trace[0] = run_option(con).detailed ? 0x08 : 0;
  p.wishart = a->sim.shock_cov ? wishart : 0;
  p.parm_shocks = a->sim.shock_parms;
  p.error_setting = model_error_setting(a->sim.error_model, a->sim.t_df);
  p.first_date = ms->first_date;
  p.lambda = ms->lambda;
  p.pivot = a->pivot;
  p.psdmethod = run_option(con).psdmethod;
  aps->model = owned.release();
  auto fail = [&]() {
    rsamodf(con, aps);
    return 1;
  };
  ms->engine = rskamti(&p);
  if (!ms->engine) {
    xpmlog(kMessages, 2632, static_cast<int>(ms->names.size()), name.length, name.text);
    return fail();
  }
  ms->m = p.m;
  // A random error covariance needs more degrees of freedom than the models have error draws:
  // a smaller SHOCKS=WISHART scale is kept, but draws none, and the run says so.
  if (p.wishart > 0 && !(p.wishart > p.m))
    xpmlog(670, 3672, name.length, name.text, p.wishart, p.m, p.m);
  ms->deepest_lag = 0;
  for (VariableListNode* n = aps->run_factors.head; n; n = n->next) n->var->model_code = 0;
  process_list(con, aps, &p.dependent, 1);
  process_list(con, aps, &p.exogenous, 2);
  process_list(con, aps, &p.other, 3);
  if (rsafacb(con, aps, kFactorsModelCode) != 0) {
    xebug("rsamod0: rsafacb rc=%i", 1);
    return fail();
  }
  if (aps->failed) return 0;
  if (rskamte(&get_addr, ms->engine) != 0) {
    xpmlog(kMessages, 2632, static_cast<int>(ms->names.size()), name.length, name.text);
    return fail();
  }
  if (p.dependent.count == 0) {
    xpmlog(kMessages, 2633, static_cast<int>(ms->names.size()), name.length, name.text);
    return fail();
  }
  if (p.exogenous.count == 0 && ms->deepest_lag == 0) {
    rskmdsc(con, &ms->reader);
    ms->reader_open = false;
  } else if (!ms->reader_open) {
    if (open_rc == kMdsNoSource || !ms->reader.inputds)
      xpmlog(kMessages, 2634, static_cast<int>(ms->interval.namelen), ms->interval.name,
             name.length, name.text);
    else
      xpmlog(kMessages, 2635, static_cast<int>(ms->reader.fullname.length),
             ms->reader.fullname.text, name.length, name.text);
    return fail();
  }
  report_uncovered(con, ms);
  if (ms->reader_open) {
    int rc = rskmds0(con, &ms->reader, ms->first_date);
    if (rc != 0) {
      const std::string first = date_text(con, ms->first_date);
      if (rc == kMdsNone)
        xpmlog(kMessages, 2636, static_cast<int>(ms->reader.fullname.length),
               ms->reader.fullname.text, name.length, name.text, first.c_str());
      else
        xpmlog(kMessages, 2637, static_cast<int>(ms->reader.fullname.length),
               ms->reader.fullname.text, name.length, name.text);
      return fail();
    }
    ms->reader_date = missing_value();
  }
  ms->k = 0;
  // The engine runs (started above), so its parameter count can be had; without it k stays 0.
  if (p.parm_shocks) (void)rskainf(ms->engine, 1, &ms->k);
  const std::size_t d = static_cast<std::size_t>(ms->m) * static_cast<std::size_t>(ms->largest) +
                        static_cast<std::size_t>(ms->k);
  ms->work.assign(std::max<std::size_t>(d, 1), 0.0);
  (void)x;
  return 0;
}

int rsamodg(RSKCON* con, AnalysisProcessing* aps, SimulationSink sink, int sim_case) {
  ModelSimulation* ms = model_of(aps);
  SimulationLayout* s = simulation_layout(aps);
  RSKEXEC* x = con->exec;
  const RSKNAME& name = analysis_name(aps);
  con->analysis = aps;
  if (!ms || !s || !x || !ms->engine || aps->run_factors.count <= 0 || ms->m < 1) return 1;
  // The per-horizon adjustment counters of this case.
  auto* counts = static_cast<std::int32_t*>(
      run_allocate(con, 4 * static_cast<std::size_t>(std::max(s->horizon_count, 1)),
                   kMemModelSimulation, "simulation adjustment counters"));
  if (!counts) {
    xpmlog(kMessages, 500);
    xexit(kNoMemoryExit);
  }
  if (s->passes_tail) s->passes_tail->horizon_counts = counts;
  const int d = static_cast<int>(ms->work.size());
  std::unique_ptr<QORPOOL, void (*)(QORPOOL*)> pool(xmpoolc(16384, 16384, 0), xmpoold);
  RSARAN stream{};
  const RSKANL* a = aps->analysis;
  if (!pool || rsarani(con, a->sim.generator, d, a->sim.seed, &stream, pool.get()) != 0) {
    xpmlog(kMessages, 2670, name.length, name.text);
    return 1;
  }
  if (ms->reader_open) {
    if (rskmds0(con, &ms->reader, ms->first_date) != 0) {
      const std::string first = date_text(con, ms->first_date);
      xpmlog(kMessages, 2671, first.c_str(), name.length, name.text);
      rsaranf(&stream);
      return 1;
    }
    ms->reader_exhausted = false;
    ms->reader_date = missing_value();
  }
  int worst = 0;
  const int R = ms->replications, H = s->horizon_count;
  OutputRunState* out = output_run_state(con);
  for (int r = 0; r < R; ++r) {
    // The draws written to SHOCKS carry the replication they are drawn for.
    if (out) {
      out->record.simulation_replication = r + 1.0;
      out->record.simulation_case = sim_case;  // the case whose states the draws make (SHOCKS)
    }
    // Every part draws every replication's numbers, so the parts see the same draws.
    int rc = rsaranv(con, ms->work.data(), d, &stream, s->stress);
    worst = std::max(worst, rc);
    if (r < s->first_replication) continue;
    if (r >= s->end_replication) break;
    if (rc != 0) {
      xpmlog(kMessages, 2672, r, name.length, name.text);
      rsaranf(&stream);
      return rc;
    }
    if (int code = rskamtr(ms->engine); code != 0) {
      xpmlog(kMessages, 2673, name.length, name.text);
      rsaranf(&stream);
      return std::max(code, 1);
    }
    restore_base_state(con);
    x->lag.recorded[0] = x->lag.recorded[1] = 0;
    int p = 0;
    for (int h = 0; h < H; ++h) {
      const int t = s->horizons[h];
      while (p < t) {
        double* z = ms->work.data() + model_period_draw(p, ms->m, ms->k);
        const double date = rskamts(ms->engine, z);
        if (is_missing(date)) {
          xpmlog(kMessages, 2638, r + 1, p + 1, name.length, name.text);
          rsaranf(&stream);
          return 1;
        }
        x->state_date = is_missing(a->eval_date)
                            ? date
                            : simulation_value_date(a->eval_date, a->more_date, &ms->interval,
                                                    x->base_date, 0);
        if (p < ms->largest - 1) rsklagi(con, 1);
        ++p;
      }
      rc = sink(con, aps, sim_case, r, h);
      worst = std::max(worst, rc);
      if (rc != 0) break;
      if (h < H - 1) rsklagi(con, 2);
    }
  }
  rsaranf(&stream);
  return worst;
}

int rsamodf(RSKCON* con, AnalysisProcessing* aps) {
  ModelSimulation* ms = model_of(aps);
  if (!ms) return 0;
  if (ms->engine) {
    const RSKNAME& name = analysis_name(aps);
    long bytes = rskamtd(ms->engine, name.text, name.length);
    if (con->exec) con->exec->memory[kMemModelSimulation] += static_cast<std::int32_t>(bytes);
    ms->engine = nullptr;
  }
  if (ms->covdata) (void)xoclose(ms->covdata, 0);  // only read: nothing to keep
  rskmdsc(con, &ms->reader);
  release(aps);
  return 0;
}

namespace {

int model_layout(RSKCON* con, AnalysisProcessing* aps, RSKANL* anl, int label) {
  aps->label_message = label;
  if (int rc = rsamod0(con, aps)) {
    release(aps);
    return rc;
  }
  const ModelSimulation* ms = model_of(aps);
  return rsasim0(con, aps, anl, ms ? ms->replications : 100);
}

int model_states(RSKCON* con, AnalysisProcessing* aps) {
  if (rsklagh(con, aps) != 0) return 1;
  int rc = rsasim1(con, aps, &rsamodg);
  rsamodf(con, aps);
  rsklagc(con);
  return rc;
}

}  // namespace

int rsamsm0(RSKCON* con, AnalysisProcessing* aps, RSKANL* anl) {
  return model_layout(con, aps, anl, 5610);
}
int rsapex0(RSKCON* con, AnalysisProcessing* aps, RSKANL* anl) {
  return model_layout(con, aps, anl, 5615);
}
int rsamsm1(RSKCON* con, AnalysisProcessing* aps) { return model_states(con, aps); }
int rsapex1(RSKCON* con, AnalysisProcessing* aps) { return model_states(con, aps); }

}  // namespace qor

// One pricing pass of a project run: the instrument loop over a portfolio entry (read,
// complete, price in the base case and in every state, roll into the result cells), the
// instruments in flight whose states are priced in blocks by the workers, and the progress
// notes. Counterparty scoring runs before the instruments are priced; the instruments of a
// mitigated portfolio are filed as positions and rolled in by the mitigation pass. The run-part
// range and the same-instrument cache are in pricing_cache.cpp, the roll-in in
// instrument_rollin.cpp.
#include "run/driver/pricing_phase.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "analysis/instrument_statistics.h"
#include "analysis/simulation_kernel.h"
#include "engine/output_routines.h"
#include "records/analysis_record.h"
#include "records/actions.h"
#include "engine/cross_classes.h"
#include "engine/instrument_types.h"
#include "engine/projects.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "credit/counterparty_scoring.h"
#include "credit/mitigation_pass.h"
#include "credit/mitigation_run.h"
#include "credit/scoring_pass.h"
#include "engine/variables.h"
#include "host/log.h"
#include "host/missing.h"
#include "results/aggregation.h"
#include "results/generated_views.h"
#include "results/output_datasets.h"
#include "results/read_values.h"
#include "run/driver/action_runner.h"
#include "run/driver/kept_identity.h"
#include "working/cashflows.h"
#include "records/execution_block.h"
#include "run/pricing/instrument_dependencies.h"
#include "run/pricing/instrument_values.h"
#include "run/pricing/method_faults.h"
#include "run/driver/mitigation_pass.h"
#include "run/driver/phase_dispatch.h"
#include "run/driver/pricing_phase_parts.h"
#include "run/driver/run_driver.h"
#include "run/portfolio/portfolio_access.h"
#include "run/pricing/pricing_execution.h"
#include "run/pricing/pricing_workers.h"
#include "working/processing_structure.h"
#include "records/rskcmp.h"
#include "records/run_options.h"
#include "working/working_memory.h"

namespace qor {

namespace pricing_phase_parts {

bool failed(RSKCON* con) { return con->exec->failure != 0; }

const RSKPRJ* run_project(RSKCON* con) { return con->exec->run.project; }

bool counterparty_loaded(RSKCON* con) {
  return con->counterparty && con->counterparty_marker == 55;
}

int value_size(const RSKVAR* v) {
  if (v->storage_type.code == kStoreChar) return std::max<int>(v->storage_size, 0);
  return 8;
}

double number_of(const RSKVAR* v) {
  if (!v || !v->value || v->storage_type.code == kStoreChar) return missing_value();
  double d = 0;
  std::memcpy(&d, v->value, 8);
  return d;
}

void type_name_into(const RSKCLS* type, char* field) {
  std::memset(field, ' ', 32);
  if (type) std::memcpy(field, type->name.text, std::min<int>(type->name.length, 32));
}

bool grow(RSKCON* con, void** block, std::int32_t* capacity, std::int32_t need,
          const char* label) {
  if (need <= *capacity) return true;
  std::int32_t size = std::max(need, std::max(*capacity * 2, 256));
  void* bigger = run_allocate(con, static_cast<std::size_t>(size), kMemPricing, label);
  if (!bigger) return false;
  if (*block && *capacity > 0) std::memcpy(bigger, *block, static_cast<std::size_t>(*capacity));
  *block = bigger;
  *capacity = size;
  return true;
}

RunOptionsRecord* options_record(RSKEXEC* x) {
  return static_cast<RunOptionsRecord*>(x->run_options);
}

int run_part_mode(RSKCON* con) {
  RunOptionsRecord* r = options_record(con->exec);
  return r && r->mode > 0 ? r->mode : kRunComplete;
}

double* base_record(RSKEXEC* x) { return reinterpret_cast<double*>(x->results); }

}  // namespace pricing_phase_parts

using namespace pricing_phase_parts;

namespace {

// |quantity| below this is a zero position.
constexpr double kZeroQuantity = 1.110223024625157e-16;
// Instruments read ahead a batch while the pass prices the batch before.
constexpr int kInstrumentsReadAhead = 1024;

// Seconds on a steady clock: the pass only takes differences of its readings, once an
// instrument, and a steady clock needs no conversion to the local time of day.
double system_clock() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

PricingPassServices g_services{};

int rewind_file(RSKCON* con, RSKTRA* h) {
  return g_services.rewind ? g_services.rewind(con, h) : rsktra0(con, h, 0);
}
int read_instrument(RSKCON* con, RSKTRA* h, RSKCLS** type) {
  return g_services.read_instrument ? g_services.read_instrument(con, h, type)
                                    : rsktra1(con, h, type);
}
int complete_instrument(RSKCON* con, TypeMasks* masks = nullptr) {
  return g_services.complete_instrument ? g_services.complete_instrument(con) : rsktrax(con, masks);
}
int run_actions(RSKCON* con, RSKCLS* type, int block) {
  return g_services.run_actions ? g_services.run_actions(con, type, block)
                                : rskexab(con, type, block);
}
int price_base(RSKCON* con) {
  return g_services.price_base ? g_services.price_base(con) : rskexpr(con);
}
double clock_now() { return g_services.clock ? g_services.clock() : system_clock(); }
// The clock the pass reads once an instrument to find a slow stretch (seconds long): the
// coarse monotonic clock, a few milliseconds fine and far cheaper to read than the precise one.
double stretch_clock_now() {
  if (g_services.clock) return g_services.clock();
  timespec t{};
  if (clock_gettime(CLOCK_MONOTONIC_COARSE, &t) != 0) return system_clock();
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}


int project_name_length(RSKCON* con) {
  const RSKPRJ* p = run_project(con);
  return p ? p->name.length : con->exec->project_name.length;
}
const char* project_name_text(RSKCON* con) {
  const RSKPRJ* p = run_project(con);
  const char* t = p ? p->name.text : con->exec->project_name.text;
  return t ? t : "";
}


// The text bytes of a character variable: its declared length, without the terminator and
// string descriptor its storage keeps after the text.
int text_size(const RSKVAR* v) { return v->value_length > 0 ? v->value_length : value_size(v); }
// A character variable holds something other than blanks and zero bytes in its first 256.
bool has_text(const RSKVAR* v) {
  if (!v || !v->value) return false;
  const char* text = static_cast<const char*>(v->value);
  return std::any_of(text, text + std::min(value_size(v), 256),
                     [](char c) { return c != ' ' && c != 0; });
}






// The worker blocks' totals: priced, taken over and busy seconds.
void worker_totals(RSKEXEC* x, std::int64_t* priced, std::int64_t* taken, double* busy) {
  *priced = *taken = 0;
  *busy = 0;
  for (int w = 0; x->worker_blocks && w < std::max(x->workers_in_use, 1); ++w) {
    *priced += x->worker_blocks[w].priced;
    *taken += x->worker_blocks[w].skipped;
    *busy += x->worker_blocks[w].elapsed;
  }
}


// The count of progress notes a pricing pass gives at most, besides those of slow stretches.
constexpr std::int64_t kProgressNotes = 20;

// The time limit of the progress notes after n notes.
double note_time_limit(int notes) {
  if (notes < 10) return 5;
  if (notes < 50) return 30;
  if (notes < 100) return 60;
  if (notes < 200) return 300;
  return 900;
}


}  // namespace

int pass_rewind(RSKCON* con, RSKTRA* handle) { return rewind_file(con, handle); }
int pass_read_instrument(RSKCON* con, RSKTRA* handle, RSKCLS** type) {
  return read_instrument(con, handle, type);
}
int pass_complete_instrument(RSKCON* con) { return complete_instrument(con); }
int pass_instrument_id(RSKCON* con, const char** text) {
  return current_instrument_id(con, text);
}

void set_pricing_pass_services(const PricingPassServices* services) {
  g_services = services ? *services : PricingPassServices{};
}

PricingPass* pricing_pass(RSKCON* con) {
  RSKEXEC* x = con->exec;
  if (!x) return nullptr;
  if (!x->pricing)
    x->pricing = static_cast<PricingPass*>(
        run_allocate(con, sizeof(PricingPass), kMemPricing, "pricing pass"));
  return x->pricing;
}

// ---- Cash-flow symbols and worker counters ----

int get_cf_sym(RSKCON* con) {
  // Buckets by repricing date take the repricing amounts a method gives; without them every
  // flow is bucketed at its maturity, as without the setting (said once a run).
  const CashFlowRun* flows = cash_flow_run(con);
  if (flows && flows->bucket_second && con->exec->run.instruments_handled == 0 &&
      !names_repricing_amounts(con))
    xpmlog(670, 3687, project_name_length(con), project_name_text(con));
  const int rc = bind_cash_flow_symbols(con);
  if (rc == 1) xpmlog(670, 3561);
  return rc == 0 ? 0 : 1;
}

void get_counts(RSKCON* con) {
  RSKEXEC* x = con->exec;
  PricingPass* p = x->pricing;
  std::int64_t priced = 0, taken = 0;
  double busy = 0;
  worker_totals(x, &priced, &taken, &busy);
  if (p) {
    priced -= p->priced_before;
    taken -= p->taken_before;
    busy -= p->busy_before;
  }
  x->run.states_priced += priced;
  x->run.states_taken_over += taken;
  if (x->threaded && !con->no_timer) {
    const double pricing = x->run.pricing_seconds - (p ? p->pricing_before : 0);
    const long minutes = static_cast<long>(busy / 60);
    // A pricing too short to time gives no ratio (it would print as a missing value).
    if (pricing > 1e-6)
      xpmlog(598, 2819, std::max(x->workers_in_use, 1), minutes, busy - 60.0 * minutes,
             busy / pricing);
    else
      xpmlog(598, 9507, std::max(x->workers_in_use, 1), minutes, busy - 60.0 * minutes);
  }
}

// ---- Progress ----

void progress_note(RSKCON* con, PricingPass* p) {
  if (p->step <= 0) return;
  ++p->since_note;
  const double now = stretch_clock_now();
  const bool slow = !con->generic && now - p->last_check >= note_time_limit(p->notes);
  p->last_check = now;
  // Notes at every multiple of the step, and one between them when the pricing is slow.
  const bool due = p->handled > 0 && p->handled % p->step == 0;
  if (!due && !slow) return;
  if (static_cast<double>(p->handled) >= p->in_file) return;
  xpmlog(598, 2735, static_cast<long>(p->handled), static_cast<long>(p->in_file),
         project_name_length(con), project_name_text(con));
  ++p->notes;
  p->since_note = 0;
}

// ---- One pricing pass ----

namespace {

// The timing record of an instrument type (kept when the run summary is asked for), or null.
TypeTiming* type_timing(RSKEXEC* x, const RSKCLS* type) {
  for (int i = 0; x->timings && i < x->type_count; ++i)
    if (x->timings[i].type == type) return &x->timings[i];
  return nullptr;
}

// RUNPROJECT's CPTY_DEPTH= and MIT_DEPTH= size the tables of scored counterparties and of
// mitigated positions; a run without either table is told that the depth it was given changes
// nothing (the counterparties once a run, the mitigation once a portfolio file).
void note_idle_credit_depths(RSKCON* con, bool mitigating, bool first_part, int pn_length,
                             const char* pn_text) {
  constexpr int kDefaultCounterpartyDepth = 20;  // RUNPROJECT's CPTY_DEPTH= when not given
  if (con->counterparty_depth > 0 && con->counterparty_depth != kDefaultCounterpartyDepth &&
      !counterparty_loaded(con) && con->exec->run.instruments_handled == 0)
    xpmlog(670, 3683, static_cast<long>(con->counterparty_depth), project_name_length(con),
           project_name_text(con));
  if (con->mitigation_depth > 0 && con->mitigation_depth != kDefaultMitigationDepth &&
      !mitigating && first_part)
    xpmlog(670, 3684, static_cast<long>(con->mitigation_depth), pn_length, pn_text,
           project_name_length(con), project_name_text(con));
}

// The entry's portfolio file for the pass: the driver's open handle, else opened here.
struct PassFile {
  RSKTRA own{};
  bool opened = false;
};

RSKTRA* open_pass_file(RSKCON* con, PortfolioEntry* entry, PassFile* f) {
  RSKEXEC* x = con->exec;
  if (x->run.portfolio) return x->run.portfolio;
  NameHead name{};
  if (entry && entry->name && entry->name_length > 0) {
    name.length = static_cast<std::uint16_t>(entry->name_length);
    name.text = const_cast<char*>(entry->name);
  } else if (const RSKPRJ* project = run_project(con)) {
    name = project->portfolio_file;
  }
  if (name.length == 0 || rsktrao(con, &f->own, &name, 'I') != 0) return nullptr;
  f->opened = true;
  if (rsktrir(con, &f->own, 0) != 0) {
    rsktrac(con, &f->own);
    f->opened = false;
    return nullptr;
  }
  x->run.portfolio = &f->own;
  return &f->own;
}

void close_pass_file(RSKCON* con, PassFile* f) {
  if (!f->opened) return;
  rsktrac(con, &f->own);
  if (con->exec->run.portfolio == &f->own) con->exec->run.portfolio = nullptr;
}

// The readers of the values of an earlier run (entry of kind 1): one pair of readers per
// analysis part, and the run's analyses as the reading walks them.
struct ValueReading {
  PriceInput input{};
  PriceReadRun run{};
  std::vector<PricePartReaders> parts;
  std::vector<PriceAnalysis> analyses;
  std::vector<PriceOutputEntry> outputs;
  bool open = false;
};


// What a pass has open, closed on every way out of it: the readers of an earlier run's values
// and the pass's portfolio file. close() gives 1 when the readers could not be closed, else 0;
// what it closed is not closed again.
struct PassClosing {
  RSKCON* con;
  ValueReading* values = nullptr;
  PassFile* file = nullptr;
  int close() {
    int rc = 0;
    if (values && values->open && rskgdsc_pos(con, &values->input) != 0) rc = 1;
    values = nullptr;
    if (file) close_pass_file(con, file);
    file = nullptr;
    return rc;
  }
  ~PassClosing() { close(); }
};

int open_value_readers(RSKCON* con, PortfolioEntry* entry, ValueReading* v) {
  RSKEXEC* x = con->exec;
  std::memcpy(v->input.libref, entry->library, 8);
  v->input.name_length = entry->values_name_length;
  std::memcpy(v->input.name, entry->values_name, 32);
  v->input.analysis_parts = entry->analysis_parts;
  v->parts.assign(static_cast<std::size_t>(std::max(entry->analysis_parts, 1)),
                  PricePartReaders{});
  v->input.parts = v->parts.data();
  v->input.run = &v->run;
  for (AnalysisProcessing* aps = x->layout ? x->layout->head : nullptr; aps; aps = aps->next) {
    v->analyses.push_back(PriceAnalysis{aps->analysis->kind, aps->analysis->cf_mode,
                                        aps->first_state, aps->state_count});
    // The values read back fill the pricing records in the run's numbering of the states (an
    // earlier run's parts together hold all of them): each analysis' records are its states.
    aps->first_slot = aps->first_state;
    aps->slot_count = aps->state_count;
    if (SimulationLayout* s = simulation_layout(aps)) {
      if (aps->replications > 0) s->replications = aps->replications;
      s->produced = s->replications;
      s->replication_stride = 1;
    }
  }
  v->run.analyses = v->analyses.data();
  v->run.analysis_count = static_cast<std::int32_t>(v->analyses.size());
  v->outputs = value_row_measures(con);
  v->run.outputs = v->outputs.data();
  v->run.output_count = static_cast<std::int32_t>(v->outputs.size());
  v->run.rows = x->results;
  v->run.row_width = x->record_size;
  v->run.states = std::max<std::int64_t>(x->priced_states, 0);
  v->run.value_offset = 0;
  v->run.exposure_offset = x->exposure ? 8 : 0;
  v->run.aggregation = x->layout ? x->layout->aggregation : nullptr;
  // The instrument keeps the variables its portfolio file gave it (its number, its class
  // values for the cells): the reading does not reset them to the template.
  v->run.instrument_area = nullptr;
  v->run.instrument_template = x->instvar_initial;
  v->run.instrument_size = x->instvar_size;
  v->run.current_exposure = x->exposure ? 1 : 0;
  if (rskgdso_pos(con, &v->input) != 0) return 1;
  v->open = true;
  return 0;
}

// Reads the current instrument's values back: its identity goes to the readers, the values
// read become its base value and exposure. The code of read_values.
int read_instrument_values(RSKCON* con, RSKCLS* type, ValueReading* v) {
  RSKEXEC* x = con->exec;
  PriceReadRun& r = v->run;
  r.current_instrument = static_cast<std::int32_t>(number_of(con->system_vars[kSysInstNumber]));
  const char* id = nullptr;
  r.inst_id_length = std::min(current_instrument_id(con, &id), 256);
  std::memset(r.inst_id, ' ', sizeof r.inst_id);
  std::memcpy(r.inst_id, id, static_cast<std::size_t>(r.inst_id_length));
  type_name_into(type, r.inst_type);
  r.collateral = x->setup.position.collateral ? 1 : 0;
  r.netting_present = x->pricing && x->pricing->exposure_sign;
  // Reading puts the instrument variables back to their initial values; the instrument's
  // number in the file (which the reading of the next instrument checks) stays.
  RSKVAR* number = con->system_vars[kSysInstNumber];
  const double own_number = number_of(number);
  int rc = read_values(con, &v->input);
  if (number && number->value) std::memcpy(number->value, &own_number, sizeof own_number);
  if (rc == 0) {
    x->base_pricing.stored_base_price = r.base_value[0];
    x->setup.base_exposure = r.current_exposure ? r.base_exposure[0] : missing_value();
  }
  return rc;
}

// The identity of the current instrument as the outputs write it: its number in the file, its
// identifier, type and source.
void output_identity(RSKCON* con, const RSKTRA* handle, const RSKCLS* type) {
  OutputRunState* s = output_run_state(con);
  if (!s) return;
  OutputInstrument& in = s->instrument;
  in.number = static_cast<std::int32_t>(handle->presented);
  auto text_of = [&](int slot, char* field, int room) -> int {
    std::memset(field, ' ', static_cast<std::size_t>(room));
    RSKVAR* v = con->system_vars[slot];
    if (!v || !v->value || v->storage_type.code != kStoreChar) return 0;
    int n = std::min(room, text_size(v));
    std::memcpy(field, v->value, static_cast<std::size_t>(n));
    return unpadded_length(field, n);
  };
  int id = text_of(kSysInstID, in.id, sizeof in.id);
  in.id_length = con->system_vars[kSysInstID] ? std::max(id, 1) : 0;
  type_name_into(type, in.type);
  text_of(kSysInstSource, in.source, sizeof in.source);
}

// Instrument output variables (role 204) of the type keep their base-case values.
void save_base_outputs(RSKCLS* type) {
  for (VariableListNode* n = type->members_head; n; n = n->next) {
    RSKVAR* v = n->var;
    if (v && v->role == kRoleComputed && v->value && v->copy && v->value != v->copy)
      std::memcpy(v->copy, v->value, static_cast<std::size_t>(value_size(v)));
  }
}

void restore_resident_state(RSKEXEC* x) {
  if (x->pdv0 && x->pdv1 && x->pdvsize > 0)
    std::memcpy(x->pdv0, x->pdv1, static_cast<std::size_t>(x->pdvsize));
}

void start_pass(RSKCON* con, PricingPass* p) {
  RSKEXEC* x = con->exec;
  PricingCache cache = p->cache;
  RSKCLS** reported = p->reported;
  RSKCLS* mitigation_type = p->mitigation_type;
  const std::int32_t capacity = p->reported_capacity;
  *p = PricingPass{};
  p->cache = cache;
  p->mitigation_type = mitigation_type;
  p->reported = reported;  // emptied: every type may be reported again in this pass
  p->reported_capacity = capacity;
  AnalysisRunLayout* layout = x->layout;
  p->base_only = !layout || layout->count == 0 ||
                 (layout->count == 1 && layout->head && layout->head->analysis &&
                  layout->head->analysis->kind == 14);
  p->step = con->options ? con->options->records[1].prgsnote : 0;
  p->pass_start = clock_now();
  p->last_check = stretch_clock_now();
  worker_totals(x, &p->priced_before, &p->taken_before, &p->busy_before);
  p->pricing_before = x->run.pricing_seconds;
}

}  // namespace

namespace {

// ---- Instruments in flight ----

// A few bytes of the run's a state keeps: in place when they are at most N (most often: no
// line of the state's elsewhere on the heap to miss when it is read back), else on the heap.
template <std::size_t N>
class KeptBytes {
 public:
  void keep(const unsigned char* from, std::int64_t n) {
    size_ = from && n > 0 ? static_cast<std::size_t>(n) : 0;
    if (size_ > N)
      heap_.assign(from, from + size_);
    else if (size_ > 0)
      std::memcpy(in_place_, from, size_);
  }
  void put(unsigned char* into) const {
    if (into && size_ > 0) std::memcpy(into, size_ > N ? heap_.data() : in_place_, size_);
  }

 private:
  std::size_t size_ = 0;
  unsigned char in_place_[N];
  std::vector<unsigned char> heap_;
};

// What the steps of an instrument before the pricing of its states leave for the steps after:
// its variables, base records, change masks and the derivatives its base pricing set, its
// setup and base-case fields, the pass's flags and counts, its output identity, and the faults
// its base pricing met. An instrument whose states wait in a block is made current again from
// these before its later steps run.
struct InstrumentState {
  // Its variables as they differ from the template each instrument is read into.
  InstrumentValues values;
  KeptBytes<64> records, masks, derivatives;
  InstrumentSetup setup;
  BaseCaseFields base;
  double base_value, base_date_value, date_value, base_date, state_date, date_cell;
  RSKCLS* type;
  TypeTiming* timing;
  unsigned char currency_flag, mitigant, exposure_sign, values_read, base_failed, missing_noted;
  std::int32_t errors;
  std::int64_t handled, read;
  // The output record (a few kilobytes), kept apart and only when it is no longer the fresh one
  // each instrument starts from: the states stay small.
  std::unique_ptr<OutputRecord> record;
  bool fresh_record;
  OutputStateRecord state;
  KeptIdentity instrument;
  long faults;
  double first_fault;
  void* held;  // what the steps logged, waiting for the earlier instruments' later steps
};

// Calls move(kept, run's) for every field an instrument state keeps.
template <class Move>
void instrument_fields(RSKCON* con, InstrumentState& st, Move&& move) {
  RSKEXEC* x = con->exec;
  PricingPass* p = x->pricing;
  move(st.setup, x->setup);
  move(st.base_value, x->base_value);
  move(st.base_date_value, x->base_date_value);
  move(st.date_value, x->date_value);
  move(st.base_date, x->base_date);
  move(st.state_date, x->state_date);
  move(st.type, x->current_type);
  move(st.timing, x->current_timing);
  move(st.currency_flag, p->currency_flag);
  move(st.mitigant, p->mitigant);
  move(st.exposure_sign, p->exposure_sign);
  move(st.values_read, p->values_read);
  move(st.base_failed, p->base_failed);
  move(st.missing_noted, p->missing_noted);
  move(st.errors, p->errors);
  move(st.handled, p->handled);
  move(st.read, p->read);
  if (OutputRunState* s = output_run_state(con)) move(st.state, s->state);
}

// Asks for the lines of an instrument state ahead of its use: a block's states (a kilobyte or
// so each) are written once as the instruments join and read once in their later steps, a
// block's worth of other memory later, and most of their lines are no longer in the cache.
void prefetch_state(const InstrumentState* st, bool for_writing) {
  const char* at = reinterpret_cast<const char*>(st);
  for (std::size_t k = 0; k < sizeof *st; k += 64) {
    if (for_writing)
      __builtin_prefetch(at + k, 1);
    else
      __builtin_prefetch(at + k, 0);
  }
}

// faults: the pass's notes, whose list of program copies the taking of the faults uses.
void capture(RSKCON* con, InstrumentState* st, MethodFaultNotes* faults) {
  RSKEXEC* x = con->exec;
  st->values.keep(x->instvar_current, x->instvar_initial,
                  static_cast<std::size_t>(std::max<std::int64_t>(x->instvar_size, 0)));
  st->records.keep(x->results, 2 * static_cast<std::int64_t>(std::max(x->record_size, 0)));
  st->masks.keep(x->change_masks, 2 * static_cast<std::int64_t>(std::max(x->mask_bytes, 0)));
  st->derivatives.keep(reinterpret_cast<const unsigned char*>(x->pair_area), x->pair_bytes);
  instrument_fields(con, *st, [](auto& kept, const auto& run) { kept = run; });
  // The output record (a few kilobytes) is most often still the fresh one each instrument
  // starts from: then only that is noted.
  st->fresh_record = true;
  if (OutputRunState* s = output_run_state(con)) {
    st->instrument.keep(s->instrument);
    st->fresh_record = std::memcmp(&s->record, &s->initial, sizeof s->record) == 0;
    if (!st->fresh_record) {
      if (!st->record) st->record = std::make_unique<OutputRecord>();
      *st->record = s->record;
    }
  }
  st->base = x->base_pricing;
  st->date_cell = x->date_address ? *x->date_address : 0;
  st->faults = faults->take_kept(con, &st->first_fault);
  st->held = nullptr;
}

// helpers_pricing: the helpers price a block meanwhile.
void restore(RSKCON* con, InstrumentState& st, bool helpers_pricing) {
  RSKEXEC* x = con->exec;
  st.values.write_into(x->instvar_current);
  st.records.put(x->results);
  st.masks.put(x->change_masks);
  st.derivatives.put(reinterpret_cast<unsigned char*>(x->pair_area));
  // While the helpers price, only what changed is written: the run-wide dates among the fields
  // stay as they are while the helpers read them. Without them every field is written.
  if (helpers_pricing)
    instrument_fields(con, st, [](const auto& kept, auto& run) {
      if (std::memcmp(&kept, &run, sizeof run) != 0) run = kept;
    });
  else
    instrument_fields(con, st, [](const auto& kept, auto& run) { run = kept; });
  if (OutputRunState* s = output_run_state(con)) {
    st.instrument.put(&s->instrument);
    s->record = st.fresh_record || !st.record ? s->initial : *st.record;
  }
  // The run's counts in the base-case fields go on; the instrument's own fields come back.
  BaseCaseFields base = st.base;
  base.base_pricings = x->base_pricing.base_pricings;
  base.program_failures = x->base_pricing.program_failures;
  base.invalid_statuses = x->base_pricing.invalid_statuses;
  base.price_failures = x->base_pricing.price_failures;
  x->base_pricing = base;
  if (x->date_address) *x->date_address = st.date_cell;
  con->analysis = nullptr;
}

// The instruments of a pass whose states wait in a block, with what each left, and the hold of
// what was logged since the last of them joined. Three blocks take turns. A full block is priced
// by the helpers while the calling task reads and base-prices the instruments of the next one;
// its later steps run when that one is full in its turn (or the pass needs every instrument
// done). The simulation sums of a block's instruments wait, after their later steps, until the
// pass of the next block adds them; the third block takes the instruments meanwhile, so that
// no instrument overwrites records that sums still read.
struct InFlight {
  static constexpr int kBlocks = 3;
  PricingBlock blocks[kBlocks];
  // A deque a block: the states (a few kilobytes each) stay where they are as it grows.
  std::deque<InstrumentState> states[kBlocks];
  int turn = 0;      // the block that takes instruments
  int pending = -1;  // the block whose pass runs beside the calling task: its later steps wait
  RSKCON* con = nullptr;
  void* held = nullptr;
  // The sums of the last block whose later steps ran: waiting, not yet in a pass; adding, in
  // the pending block's pass.
  SimulationDeferral sums;
  bool waiting = false, adding = false;
  InstrumentState current{};
  // The output record holds the fresh image each instrument starts from, as the last take, or
  // the flush after it, left it: no step has written it since the comparison in capture.
  bool record_fresh = false;

  InFlight() = default;
  InFlight(const InFlight&) = delete;
  InFlight& operator=(const InFlight&) = delete;
  // A pass that unwinds with instruments in flight (an exit from inside a step) waits for the
  // helpers, and writes what the instruments logged rather than hold the thread's output for
  // ever.
  ~InFlight() {
    xplstop();
    if (pending >= 0) {
      blocks[pending].wait(con);
      if (adding) sums.drained();
    }
    // Oldest block first: one whose later steps were running, the pending one, the filling one.
    for (int k = 1; k <= kBlocks; ++k) release_holds((turn + k) % kBlocks, 0);
    if (held) xplrels(held);
  }

  PricingBlock& block() { return blocks[turn]; }

  // Takes the current instrument in (what it logged so far waits with it); whether the block
  // is full.
  bool take(RSKCON* c, MethodFaultNotes* faults) {
    con = c;
    std::deque<InstrumentState>& list = states[turn];
    if (list.size() < static_cast<std::size_t>(block().size() + 1)) list.emplace_back();
    const auto at = static_cast<std::size_t>(block().size());
    InstrumentState& st = list[at];
    capture(c, &st, faults);
    if (at + 1 < list.size()) prefetch_state(&list[at + 1], true);
    record_fresh = st.fresh_record;
    st.held = held;
    // Its observations are the block's to write now.
    c->exec->base_pricing.observations_held = 0;
    // The block's workers read the instrument's variables where the state keeps them.
    const bool full = block().add(c, &st.values);
    // What the next instruments log waits until this one's later steps are done.
    held = xplhold();
    return full;
  }

  // Prices the block's states and runs each instrument's later steps in file order, those of
  // the block in flight first; false when a step failed the run (the pass then stops, as it
  // would have stopped at that instrument). With keep_current every instrument in flight is
  // done before it returns, and the instrument that was current is made current again (its
  // steps may read the cells); else the block's pass is handed to the helpers when it can be,
  // its later steps left for the next flush.
  bool flush(RSKCON* c, MethodFaultNotes* faults, int* result, bool keep_current) {
    con = c;
    // The later steps below may write the output record.
    record_fresh = false;
    RSKEXEC* x = c->exec;
    sums.runner = &run_pricing_tasks;
    sums.threads = std::max(x->workers_in_use, 1);
    PricingBlock& filled = block();
    if (pending < 0 && filled.size() == 0) {
      if (waiting) sums.drain();
      waiting = false;
      return true;
    }
    xplstop();
    void* trailing = held;
    held = nullptr;
    capture(c, &current, faults);
    const std::int32_t failure = x->failure;
    x->failure = 0;
    bool ok = pending < 0 || finish_pending(c, faults, result);
    if (ok && filled.size() > 0) {
      PricingBlock::OtherTasks tasks{waiting ? sums.drain_tasks() : 0,
                                     &SimulationDeferral::add_task, &sums};
      if (!keep_current && filled.start(c, &tasks)) {
        // The helpers price it; the next instruments' output waits for its later steps.
        adding = waiting;
        waiting = false;
        pending = turn;
        turn = (turn + 1) % kBlocks;
        faults->calling_task_only(true);
        if (trailing) xplrels(trailing);
        held = xplhold();
        x->failure = std::max(x->failure, failure);
        // The later steps of the block before left the run as its last instrument had it: the
        // next instruments go on from the last one taken, with the pass's counts as it left them.
        restore(c, current, true);
        record_fresh = current.fresh_record;
        return true;
      }
      // start ran the pass whole when it could not hand it over.
      if (keep_current) filled.price(c, &tasks);
      if (waiting) sums.drained();
      waiting = false;
      ok = later(c, turn, faults, result);
      turn = (turn + 1) % kBlocks;
    }
    if (keep_current || !ok) {
      if (waiting) sums.drain();
      waiting = false;
    }
    if (!ok) {
      release_holds(turn, 0, false);
      xpldrop(trailing);
      return false;
    }
    if (trailing) xplrels(trailing);
    x->failure = std::max(x->failure, failure);
    if (!keep_current) return true;
    restore(c, current, false);
    record_fresh = current.fresh_record;
    // The faults the current instrument's steps met stay for its note.
    MethodFaultNotes::add(current.faults, current.first_fault, &carried_faults, &carried_first);
    return true;
  }

  // The faults counted before a flush that belong to the current instrument.
  long carried_faults = 0;
  double carried_first = 0;

 private:
  // Writes (or drops) the holds of block b's instruments from the i-th on, and empties it.
  void release_holds(int b, int i, bool write = true) {
    std::deque<InstrumentState>& list = states[b];
    for (; i < blocks[b].size(); ++i) {
      void*& h = list[static_cast<std::size_t>(i)].held;
      if (h && write) xplrels(h);
      else if (h) xpldrop(h);
      h = nullptr;
    }
    blocks[b].clear();
  }

  // Joins the pass of the pending block, whose later steps then run.
  bool finish_pending(RSKCON* c, MethodFaultNotes* faults, int* result) {
    const int b = pending;
    blocks[b].wait(c);
    pending = -1;
    faults->calling_task_only(false);
    if (adding) sums.drained();
    adding = false;
    return later(c, b, faults, result);
  }

  // The later steps of block b's instruments in file order; their sums wait after. False when
  // one failed the run: the holds of the instruments after it are dropped.
  bool later(RSKCON* c, int b, MethodFaultNotes* faults, int* result) {
    RSKEXEC* x = c->exec;
    PricingBlock& done = blocks[b];
    // The simulation sums of the block's instruments wait until their later steps are done.
    struct Deferring {
      RSKEXEC* x;
      ~Deferring() { x->simulation_deferral = nullptr; }
    } deferring{x};
    x->simulation_deferral = &sums;
    // The helpers' program copies took their counts item by item as they priced the block, and
    // price nothing while these steps run: an instrument's note asks the calling task's copies
    // alone, and whatever the helpers' copies counted meanwhile goes to the note after the block.
    const bool own_copies = faults->calling_task_only();
    faults->calling_task_only(true);
    bool ok = true;
    int i = 0;
    for (; i < done.size() && ok; ++i) {
      InstrumentState& st = states[b][static_cast<std::size_t>(i)];
      if (i + 1 < done.size()) prefetch_state(&states[b][static_cast<std::size_t>(i) + 1], false);
      if (st.held) xplrels(st.held);
      st.held = nullptr;
      restore(c, st, false);
      ok = later_steps(c, done, i, st, faults, result, &sums);
      // The run's records keep those of the last instrument whose later steps ran.
      done.give_back(c, i, !ok || i + 1 == done.size());
    }
    faults->calling_task_only(own_copies);
    faults->set_aside(c);
    x->simulation_deferral = nullptr;
    // The sums held point into this block's records: the next block's pass adds them.
    waiting = true;
    release_holds(b, i, false);
    return ok;
  }

  // What the pass does for instrument i after its states are priced.
  bool later_steps(RSKCON* c, PricingBlock& done, int i, const InstrumentState& st,
                   MethodFaultNotes* faults, int* result, SimulationDeferral* deferral) {
    RSKEXEC* x = c->exec;
    PricingPass* p = x->pricing;
    long runs = 0;
    double first = 0;
    // its rows go through rskput: a lost row drops its data set at the close
    (void)write_base_observations(c);
    if (done.finish(c, i, &runs, &first) != 0 && !failed(c)) x->failure = 1;
    if (failed(c)) {
      *result = std::max(*result, 1);
      return false;
    }
    p->same = 0;
    MethodFaultNotes::add(st.faults, st.first_fault, &runs, &first);
    faults->note(c, st.type, runs, first);
    std::int64_t n = 0;
    const double* records = done.processed_records(i, &n);
    deferral->offer(records, n);
    *result = std::max(*result, run_analysis(c, st.type, &p->missing_class_variables));
    deferral->offer(nullptr, 0);
    if (failed(c)) return false;
    progress_note(c, p);
    return true;
  }
};

}  // namespace

void pass_output_identity(RSKCON* con, const RSKTRA* handle, const RSKCLS* type) {
  output_identity(con, handle, type);
}

int rskrun2(RSKCON* con, PortfolioEntry* entry) {
  RSKEXEC* x = con->exec;
  if (!x) return 1;
  PricingPass* p = pricing_pass(con);
  if (!p) return 1;
  start_pass(con, p);
  const bool earlier = entry && entry->kind == kEntryEarlierValues;
  const bool skip_actions = earlier && p->base_only;
  const int mode = run_part_mode(con);
  const NameHead* pname = nullptr;
  NameHead entry_name{};
  if (entry && entry->name) {
    entry_name.length = static_cast<std::uint16_t>(entry->name_length);
    entry_name.text = const_cast<char*>(entry->name);
    pname = &entry_name;
  } else if (const RSKPRJ* project = run_project(con)) {
    pname = &project->portfolio_file;
  }
  const int pn_length = pname ? pname->length : 0;
  const char* pn_text = pname && pname->text ? pname->text : "";

  ValueReading values;
  if (earlier && open_value_readers(con, entry, &values) != 0) return 1;
  PassClosing closing{con, &values};

  PassFile file;
  RSKTRA* h = open_pass_file(con, entry, &file);
  if (!h) {
    xpmlog(598, 2731, 0L, pn_length, pn_text, project_name_length(con), project_name_text(con));
    return -1;
  }
  closing.file = &file;
  int result = std::max(0, rewind_file(con, h));
  reset_positions(x, entry);
  p->in_file = static_cast<std::int64_t>(h->instruments);
  // The notes come at every multiple of one step: PRGSNOTE, or the multiple of it that keeps a
  // large file to about twenty notes.
  if (p->step > 0 && p->in_file > kProgressNotes * p->step)
    p->step *= (p->in_file + kProgressNotes * p->step - 1) / (kProgressNotes * p->step);
  if (x->run.cash_flow_output) {
    if (int rc = get_cf_sym(con)) return rc;
  }
  p->cache_takeovers = 0;

  // Counterparty scoring before any instrument is priced; a scoring that failed the run
  // prices nothing of the portfolio; a score output that could not be stored fails the run
  // after the portfolio is priced.
  bool scoring_failed = false;
  if (counterparty_loaded(con)) {
    const int scoring = run_cpty_methods(con, pn_length, pn_text);
    scoring_failed = scoring == kScoringFailed;
    cpty_zero_vars(con->counterparty);
    if (scoring != kScoringDone) result = 1;
  }
  // Mitigation adjusts exposures: without the exposure slot the portfolio is rolled in as
  // priced, and said so.
  // A run that merges the values of portfolio parts reads them one part a pass; a mitigation
  // may pair an exposure of one part with a collateral of another, so the passes file their
  // positions together and the last one mitigates the whole portfolio.
  RunOptionsRecord* own = options_record(x);
  const bool merging_parts = entry && entry->kind == kEntryEarlierValues &&
                             entry->portfolio_parts > 1 && !(own && own->portfolio_parts > 1);
  const bool first_part = !merging_parts || entry->current_part <= 1;
  const bool last_part = !merging_parts || entry->current_part >= entry->portfolio_parts;
  mitcon* filing = mitigation_container(con);
  const bool filed_before = !first_part && filing && filing->position_file && filing->positions;
  bool mitigating = mitigation_applies(con, pn_length, pn_text) != 0;
  if (mitigating && !x->exposure && first_part) xpmlog(598, 9705, pn_length, pn_text);
  note_idle_credit_depths(con, mitigating, first_part, pn_length, pn_text);
  mitigating = mitigating && x->exposure &&
               (filed_before || initialize_mit_stuff(con, pn_length, pn_text, p->in_file) == 0);
  RSKCLS* last_type = nullptr;
  // The partition data sets are read with the portfolio file (opened and closed with it).
  std::int64_t sequence = filed_before ? filing->next_position : 0;
  MethodFaultNotes faults;
  // Instruments whose states may wait in a block, priced with those of the next instruments.
  const bool optimizing = con->options && con->options->records[1].optimize;
  // Not when the base pricing writes rows of its own (derivatives, cash flows).
  bool rows_of_base = x->run.cash_flow_output != 0;
  if (OutputRunState* s = output_run_state(con))
    for (int kind : {kOutSens, kOutDvar, kOutPartialdur, kOutCashflow})
      if (RSKOUTD* d = output_descriptor(s, kind); d && d->open) rows_of_base = true;
  const bool in_flight = !earlier && !skip_actions && !mitigating && optimizing &&
                         !counterparty_loaded(con) && !x->run_all && !rows_of_base;
  InFlight flight;
  // The output record is the fresh one: the instrument before joined a block with a fresh record
  // and nothing wrote it since (reading and completing an instrument write no output).
  bool record_fresh = false;
  // The pricing methods' change masks, resolved once a type for the whole pass.
  TypeMasks masks;
  // The base price observations are written in the instrument's turn, after the later steps
  // of the instruments before it.
  x->base_pricing.hold_observations = in_flight ? 1 : 0;

  // With pricing workers the portfolio file's instruments are read ahead on a helper thread
  // while this task prices; a run on one processor stays on one thread, and without a helper (no
  // memory or thread, or a pass with reading services of its own) each is read in its turn.
  if (!g_services.read_instrument && x->workers_in_use > 1)
    (void)rsktra_ahead(con, h, kInstrumentsReadAhead);
  for (; !scoring_failed;) {
    if (x->cf_copies[0] && x->cf_allocated > 0)
      std::memset(x->cf_copies[0], 0, static_cast<std::size_t>(x->cf_allocated));
    con->analysis = nullptr;
    p->missing_noted = 0;
    RSKCLS* type = nullptr;
    int rc = read_instrument(con, h, &type);
    if (rc == kPfEnd) break;
    ++p->read;
    if (rc != 0 || !type) {
      ++p->errors;
      if (h->end) break;
      continue;
    }
    // A type whose steps write rows or run steps of their own around its pricing waits for the
    // instruments in flight.
    if (in_flight && !PricingBlock::type_eligible(type)) {
      record_fresh = false;
      if (!flight.flush(con, &faults, &result, true)) break;
    }
    x->current_type = type;
    x->current_timing = type_timing(x, type);
    output_identity(con, h, type);
    if (counterparty_loaded(con)) read_class_cpty(con);
    if (double* record0 = base_record(x); record0 && x->record_size > 0)
      std::memset(record0, 0, static_cast<std::size_t>(x->record_size));
    restore_resident_state(x);
    if (complete_instrument(con, &masks) != 0) {
      ++p->errors;
      continue;
    }
    if (counterparty_loaded(con)) load_cpty_ref_vars(con);
    if (std::fabs(x->setup.position.quantity) < kZeroQuantity) {
      ++p->handled;
      continue;
    }
    p->currency_flag = x->setup.reporting_entry && x->setup.position.currency_entry &&
                               x->setup.position.currency_entry != x->setup.reporting_entry
                           ? 1
                           : 0;
    if (!type->price.set) continue;
    const bool fresh = record_fresh;
    record_fresh = false;
    if (OutputRunState* s = output_run_state(con)) {
      // A fresh output record: no state of an earlier instrument shows in this one's rows.
      if (!fresh) s->record = s->initial;
      s->state.index = -1;
      s->state.replication = s->state.simulation_time = -1;
    }
    if (!skip_actions) {
      result = std::max(result, run_actions(con, type, kBlockInstInit));
      if (failed(con)) break;
    }
    const RSKPRJ* project = run_project(con);
    p->exposure_sign =
        project && project->netting && has_text(type->netting_set_id) ? 1 : 0;
    // An instrument of a netting set keeps a negative exposure: it nets against the set's
    // positive ones as the exposures roll up.
    x->base_pricing.keep_negative_exposure = p->exposure_sign;
    p->values_read = earlier ? 1 : 0;
    // The faults of the instrument's earlier actions are not its price method's.
    faults.forget(con);
    flight.carried_faults = 0;
    if (!skip_actions) {
      result = std::max(result, price_base(con));
      if (failed(con)) break;
    }
    // An earlier run's values replace pricing: they are read before the instrument counts.
    if (earlier) {
      int r = read_instrument_values(con, type, &values);
      if (r > 0) {
        x->failure = 1;
        break;
      }
      if (r < 0) continue;
    }
    save_base_outputs(type);
    const double base = x->base_pricing.stored_base_price;
    if (!is_missing(base)) {
      ++p->handled;
      p->base_failed = 0;
      x->base_value = base;
    } else {
      ++p->errors;
      p->base_failed = 1;
      x->base_value = missing_value();
      x->base_pricing.stored_base_price = missing_value();
      x->setup.base_exposure = missing_value();
      x->base_date_value = x->date_value = missing_value();
    }
    if (!earlier) {
      const bool optimize = con->options && con->options->records[1].optimize;
      int same = 0;
      bool clear_records = false;
      // Whether the instrument's states may wait in a block: asked at most once.
      const bool can_join = in_flight && !p->base_failed && PricingBlock::eligible(con);
      if (optimize && same_instru(con)) {
        same = 1;
        // Its states' values are the identical instrument's before it: cached, not priced.
        if (TypeTiming* t = x->current_timing; t && !p->base_failed) {
          --t->priced;
          ++t->cached;
        }
      } else if (optimize && !p->base_failed) {
        cache_instru(con);
        // An instrument that joins a block has every record written when its turn comes.
        const bool joins = can_join && PricingBlock::fills_records(con);
        clear_records = x->first_state_record && x->priced_states > 0 && !joins;
      } else {
        // The records are about to hold this instrument's prices: the cached instrument's
        // are gone, so nothing may take them over.
        p->cache.base_priced = 0;
      }
      if (can_join && same == 0) {
        // The states wait in the block; the later steps run when it is priced.
        if (flight.take(con, &faults) && !flight.flush(con, &faults, &result, false)) break;
        record_fresh = flight.record_fresh;
        continue;
      }
      if (!flight.flush(con, &faults, &result, true)) break;
      // Cleared after the flush: the instruments in flight put their records back into the run's
      // records as their turn comes, and this one starts from zeroed records.
      if (clear_records)
        std::memset(x->first_state_record, 0,
                    static_cast<std::size_t>(x->priced_states) * x->record_size);
      // its rows go through rskput: a lost row drops its data set at the close
      (void)write_base_observations(con);
      result = std::max(result, price_states(con, same));
      if (failed(con)) break;
    }
    faults.note(con, type, flight.carried_faults, flight.carried_first);
    flight.carried_faults = 0;
    if (!skip_actions) {
      result = std::max(result, run_actions(con, type, kBlockInstTerm));
      if (failed(con)) break;
    }
    if (mode == kRunToValues || !x->exposure || !mitigating) {
      result = std::max(result, run_analysis(con, type, &p->missing_class_variables));
    } else {
      // A position that cannot be written is not filed (598/9777): the run fails.
      if (write_position_pdv(con, ++sequence) != 0) result = std::max(result, 1);
      last_type = type;
    }
    if (failed(con)) break;
    progress_note(con, p);
  }

  // The instruments still in flight when the pass stopped: their later steps come first.
  flight.flush(con, &faults, &result, true);
  // its rows go through rskput: a lost row drops its data set at the close
  (void)write_base_observations(con);
  x->base_pricing.hold_observations = 0;
  if (counterparty_loaded(con)) cleanup_cpty_stuff(con);
  faults.report();
  const double elapsed = std::max(0.0, clock_now() - p->pass_start);
  const long minutes = static_cast<long>(elapsed / 60);
  if (!con->no_timer)
    xpmlog(598, 2818, 0, static_cast<long>(p->handled), static_cast<long>(x->priced_states + 1),
           minutes, elapsed - 60.0 * minutes);
  if (mitigating && !last_part && !failed(con)) {
    // The positions wait in the position file for the pass of the last part.
    if (last_type) p->mitigation_type = last_type;
  } else if (mitigating) {
    if (mode != kRunToValues && !failed(con)) {
      if (!last_type) last_type = p->mitigation_type;
      // The mitigation pass rolls in every instrument filed, those of earlier parts as well.
      const std::int32_t parts = entry ? entry->portfolio_parts : 1;
      if (merging_parts) entry->portfolio_parts = 1;
      result = std::max(result, run_mit_methods(con, entry, h, last_type, pn_length, pn_text,
                                                &p->errors));
      if (merging_parts) entry->portfolio_parts = parts;
      if (!con->no_timer)
        xpmlog(598, 2519, mitigation_container(con)->applied,
               static_cast<long>(x->priced_states + 1), minutes, elapsed - 60.0 * minutes);
    }
    cleanup_mit_stuff(con);
  }
  p->exposure_sign = p->mitigant = 0;
  if (p->step > 0 && p->notes > 0 && p->since_note > 0)
    xpmlog(598, 2736, static_cast<long>(p->handled), project_name_length(con),
           project_name_text(con));
  x->run.instruments_handled += p->handled;
  if (p->handled == 0) {
    xpmlog(598, 2731, static_cast<long>(p->handled), pn_length, pn_text,
           project_name_length(con), project_name_text(con));
    result = -1;
  } else if (p->errors > 0) {
    if (p->errors == 1 || p->handled == 1)
      xpmlog(598, 9501, static_cast<long>(p->errors), p->errors == 1 ? "instrument" : "instruments",
             static_cast<long>(p->handled), p->handled == 1 ? "was" : "were", pn_length, pn_text,
             project_name_length(con), project_name_text(con));
    else
      xpmlog(598, 2732, static_cast<long>(p->errors), static_cast<long>(p->handled), pn_length,
             pn_text, project_name_length(con), project_name_text(con));
  }
  get_counts(con);
  if (failed(con)) result = std::max(result, 1);
  // -1 (nothing handled) stays -1 unless the readers could not be closed.
  if (closing.close() != 0) result = std::max(result, 1);
  return result;
}

}  // namespace qor

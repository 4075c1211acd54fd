// Market rates in the base case and the GETRATES statement. The readers opened by rskrato stay
// open until rskratc; rskrati runs once per run after compilation, rskratx once per base-case
// computation (once in GETRATES, once per current-values row in PRICE).
#include "run/pricing/market_rates.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

#include "compiler/method_text.h"
#include "compiler/resolution.h"
#include "records/rskcmp.h"
#include "engine/analysis_kinds.h"
#include "engine/arrays.h"
#include "engine/context_blocks.h"
#include "engine/lag_values.h"
#include "engine/market_data_readers.h"
#include "engine/market_state_buffer.h"
#include "engine/options.h"
#include "working/processing_structure.h"
#include "engine/parameter_matrices.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "engine/run_context_startup.h"
#include "engine/value_nodes.h"
#include "envstore/object_catalog.h"
#include "envstore/output_properties.h"
#include "host/dates.h"
#include "host/log.h"
#include "host/missing.h"
#include "host/options.h"
#include "results/output_datasets.h"
#include "results/output_objects.h"
#include "run/driver/action_runner.h"
#include "records/execution_block.h"
#include "records/run_options.h"
#include "run/driver/run_setup.h"
#include "working/working_memory.h"
#include "engine/file_naming.h"

namespace qor {
namespace {

// Divides a clock reading in seconds into days; set_base_date rounds the quotient down to get a
// whole day.
constexpr double kSecondsPerDay = 86400.0;

// A reader from the run's working pool.
RSKMDS* new_reader(RSKCON* con) {
  // Gives null when the pool cannot supply the block; open_reader turns that into code 99.
  return static_cast<RSKMDS*>(
      run_allocate(con, sizeof(RSKMDS), kMemReadBuffers, "market data readers"));
}

// Opens one reader; the code it adds to rskrato's sum: 0 opened, missing for no source, 99
// for any other failure.
int open_reader(RSKCON* con, RSKMDS** slot, int opentype, int missing) {
  // The slot keeps its reader between calls, so one is allocated only the first time and a later
  // open reuses it.
  if (!*slot) *slot = new_reader(con);
  if (!*slot) return 99;
  int rc = rskmdso(con, *slot, opentype, nullptr, con->exec->sources_head, nullptr, nullptr);
  if (rc == 0) return 0;
  // Return code 2 of rskmdso is the one that means no source, and it becomes the caller's own
  // code. With missing = 1 for volatility, a run without that source adds 1 to the sum, while a
  // return code of 3 adds 99.
  return rc == 2 ? missing : 99;
}

// A slot can hold a reader whose open failed, because open_reader allocates before it opens. A
// non-null pointer is therefore not enough, and isopen has to be tested too.
bool reader_open(const RSKMDS* r) { return r && r->isopen; }

// The cells the readers fill: a numeric risk factor's current value in copy 0 and its standard
// deviation in copy 3 of the market state vector.
void bind_factor_cells(RSKCON* con) {
  for (VariableListNode* n = con->lists.risk_factors.head; n; n = n->next) {
    RSKVAR* v = n->var;
    // Character factors and other storage types are passed over, since both cells are typed as
    // pointers to double.
    if (!v || v->storage_type.code != kStoreDouble) continue;
    // The variable's own value address is preferred; the copy 0 cell stands in when there is none.
    // If both are null, value_cell keeps what it had.
    void* current = v->value ? v->value : v->state_cells[0];
    if (current) v->value_cell = static_cast<double*>(current);
    if (v->state_cells[2]) v->std_cell = static_cast<double*>(v->state_cells[2]);
  }
}

// The instrument variables are laid out on 4-byte boundaries: a double among them is copied,
// not stored through a double pointer.
void set_variable(RSKCON* con, int slot, double value) {
  // A system variable that the run does not have, or that has no storage yet, is passed over
  // silently, so callers need not check first.
  RSKVAR* v = con->system_vars[slot];
  if (v && v->value) std::memcpy(v->value, &value, sizeof value);
}

// A double of the market state vectors, whose cells lie on 4-byte boundaries: copied out.
double cell_value(const void* cell) {
  double d;
  std::memcpy(&d, cell, sizeof d);
  return d;
}

// Notes count as off only when xoptbgt returns 0 and leaves 0 in value. If the call returns
// anything else, the answer is on, whatever value holds.
bool notes_on() {
  int value = 1;
  return xoptbgt("NOTES", &value) != 0 || value != 0;
}

// The engine's view of the market state vectors: the current-state area is copy 0 and the
// base case copy 2, one vector long; the state's date lies at the date variable's offset.
void bind_state_areas(RSKEXEC* x) {
  // These are aliases, not copies: a later write through pdv0 or pdv2 shows at once through
  // current_area or base_area. They have to be bound again if the vectors are ever allocated anew,
  // which is why rskrati does it at the start of each run.
  x->current_area = x->pdv0;
  x->base_area = x->pdv2;
  x->area_size = x->xpdvsize;
  x->date_cell = x->date_address;
}

// Publishes the identity of the base case as the current state.
void publish_base_identity(RSKCON* con) {
  RSKEXEC* x = con->exec;
  MarketStateHeader& h = x->header_template;
  h.analysis = con->analysis ? con->analysis->analysis : nullptr;
  // The base case is no numbered state, item or simulation, so each of these indexes is -1 rather
  // than 0, which could be a real index.
  h.state = -1;
  h.item = -1;
  h.simulation1 = h.simulation3 = -1;
  h.simulation2 = -1;
  // The output state is optional here. Without one, only the header template carries the base-case
  // identity.
  if (OutputRunState* s = output_run_state(con)) {
    s->state = OutputStateRecord{};
    s->state.index = -1;
    // The name fields are padded with blanks and carry no terminating zero, so they are filled
    // first and the eight letters of BASECASE are then laid over the start of the name.
    std::memset(s->state.analysis_name, ' ', sizeof s->state.analysis_name);
    std::memset(s->state.name, ' ', sizeof s->state.name);
    std::memset(s->state.name2, ' ', sizeof s->state.name2);
    std::memcpy(s->state.name, "BASECASE", 8);
    s->state.type_message = 5600;
    s->state.replication = s->state.simulation_case = s->state.simulation_time = -1;
  }
}

// Notes on ratio-scale risk factors whose base value is not above zero.
void note_ratio_factors(RSKCON* con) {
  if (!notes_on()) return;
  for (VariableListNode* n = con->lists.risk_factors.head; n; n = n->next) {
    RSKVAR* v = n->var;
    // Only a single numeric value can be compared with zero, so arrays, character factors and
    // factors without storage are left out along with those of another measurement.
    if (!v || v->data_type == kTypeArray || v->measurement != 1 || !v->value ||
        v->storage_type.code != kStoreDouble)
      continue;
    double value = cell_value(v->value);
    // A missing value gets no note. Zero does get one: 0 and -0.5 are both reported, 0.01 is not.
    if (!is_missing(value) && value <= 0) xpmlog(598, 2441, v->name.length, v->name.text, value);
  }
}

// Only the first character is looked at, so a libref that starts with a blank counts as not given,
// even if letters follow.
bool blank_libref(const char* libref) { return !libref || libref[0] == ' ' || libref[0] == 0; }

// Whether the statement sets the risk factor: a column of the current values binds it, or one of
// the named transformations writes it.
bool set_by_run(const RSKMDS* current, const RSKVAR* v) {
  // The flag settles the question without the reader, so a factor that a transformation writes
  // gets its column even in a run without current values.
  if (v->written_by_set) return true;
  // The bound columns can be searched only while the reader is open, so this has to run before
  // rskratc closes it.
  if (!reader_open(current) || !current->factors) return false;
  for (int i = 0; i < current->n; ++i)
    if (current->factors[i] == v) return true;
  return false;
}

// The factors MKTRATES gets a column for: the market block's risk factors that the statement
// sets, in list order. 0, or 1 when the list cannot be allocated.
int publish_rate_factors(RSKCON* con) {
  // This call has to come first: the loop below only narrows the list that the output state holds
  // and adds nothing to it.
  if (publish_output_factors(con) != 0) return 1;
  OutputRunState* s = output_run_state(con);
  if (!s) return 0;
  const RSKMDS* current = con->exec->base_pricing.current_values;
  // The list is compacted in place. kept never runs ahead of i, so no entry is overwritten before
  // it has been read, and the order stays. With factors A, B, C of which B is not set, A stays at
  // 0, C moves from 2 to 1 and the count becomes 2.
  int kept = 0;
  for (int i = 0; i < s->factor_count; ++i)
    if (s->factors[i].variable && set_by_run(current, s->factors[i].variable))
      s->factors[kept++] = s->factors[i];
  s->factor_count = kept;
  return 0;
}

}  // namespace

// Each reader is tried even when an earlier one failed, so the log names every missing source at
// once. The sum tells callers how bad it is: 0 is all opened, 1 is only the volatility source
// missing, and anything above 1 is a failure. Missing current values and volatility together give
// 2 + 1 = 3.
int rskrato(RSKCON* con) {
  RSKEXEC* x = con ? con->exec : nullptr;
  if (!x) return 99;
  BaseCaseFields& b = x->base_pricing;
  bind_factor_cells(con);
  int sum = 0;
  int rc = open_reader(con, &b.current_values, kOpenCurrent, 2);
  if (rc != 0) xpmlog(598, 2405);
  sum += rc;
  // No message is logged for volatility. Its code of 1 stays below the limit that rskrate treats
  // as a failure.
  sum += open_reader(con, &b.volatility, kOpenStd, 1);
  // The history reader is opened only when the run has lagged factors; otherwise lag_history is
  // left untouched and nothing is added to the sum.
  if (con->lists.lags.head) {
    x->lag_history = 1;
    int series = open_reader(con, &x->lag_reader, kOpenSeriesForward, 2);
    if (series != 0) xpmlog(598, 2408);
    sum += series;
  }
  return sum;
}

// The order matters: copy 0 is cleared, then start values, date, rates and arrays are filled in,
// and only then is it duplicated into the other copies. Anything set after the duplication would
// be absent from copies 1 and 2.
int rskrati(RSKCON* con) {
  RSKEXEC* x = con ? con->exec : nullptr;
  if (!x) return 0;
  bind_state_areas(x);
  // A negative size would turn into a huge unsigned number in the memset and memcpy calls below,
  // so it is taken as 0, which skips them.
  const std::size_t size = x->xpdvsize > 0 ? static_cast<std::size_t>(x->xpdvsize) : 0;
  if (x->pdv0 && size) {
    // The constant 1.0 at the end of every copy survives the reset.
    double one = x->constant && x->constant->value ? cell_value(x->constant->value) : 1.0;
    std::memset(x->pdv0, 0, size);
    if (x->constant && x->constant->value) std::memcpy(x->constant->value, &one, sizeof one);
  }
  for (VariableListNode* n = con->lists.risk_factors.head; n; n = n->next) {
    RSKVAR* v = n->var;
    // Counterparty and mitigation variables get no start value and no missing standard deviation
    // here.
    if (!v || v->kind == kKindCounterparty || v->kind == kKindMitigation) continue;
    rskvali(v);
    // The memset above covers copy 0 alone, so a standard deviation from an earlier run would
    // survive in its own copy unless it were reset one by one. It stays missing when no volatility
    // is read.
    if (v->std_cell) *v->std_cell = missing_value();
  }
  // Written after the memset and the start-value loop, so neither of them can overwrite the date.
  if (x->date_address) *x->date_address = x->base_pricing.current_date;
  for (RSKFX* e = x->rates_head; e; e = e->run_link)
    if (e->value_cell) *e->value_cell = missing_value();
  // An array without elements is reported by the fill (an internal error) and left as it is.
  for (VariableListNode* n = con->lists.arrays.head; n; n = n->next) (void)rskaryi(con, n->var);
  if (x->pdv0 && size) {
    if (x->pdv2) std::memcpy(x->pdv2, x->pdv0, size);
    if (x->pdv1) std::memcpy(x->pdv1, x->pdv0, size);
  }
  return 0;
}

// The steps run in a fixed order: current values, standard deviations, lagged values, then the
// market state computation. Each needs rc to be 0, so the first failure skips the rest and its
// code is returned. The computation works on what the readers have put into the cells, so rskrati
// has to have run before.
int rskratx(RSKCON* con) {
  RSKEXEC* x = con ? con->exec : nullptr;
  if (!x) return 1;
  BaseCaseFields& b = x->base_pricing;
  publish_base_identity(con);
  // A run that opened no current-values reader, and a current-values source without (further)
  // rows, leave the start values standing.
  int rc = b.current_values ? rskmdsr(con, b.current_values, x->base_date) : 0;
  // Code 1 is the reader's answer for no further row. It is cleared so that the later steps still
  // run on the start values; any other code ends the computation.
  if (rc == 1) rc = 0;
  if (rc == 0 && reader_open(b.volatility) && rskmdsr(con, b.volatility, x->base_date) != 0)
    xpmlog(598, 1332);
  if (rc == 0) rc = rsklagr(con);
  if (rc == 0) {
    // While rskmktx runs, the base-case variable is 1 and the base list of actions is active. Both
    // are switched back straight afterwards, before rc is looked at, so a failed computation does
    // not leave later states running with the base-case settings. The action lists change only
    // when the run has a resolution.
    RunResolution* r = run_resolution(con);
    set_variable(con, kSysBaseCase, 1.0);
    x->base_case = 1;
    if (r) x->active_actions = &r->base_list;
    rc = rskmktx(con);
    if (r) x->active_actions = &r->state_list;
    set_variable(con, kSysBaseCase, 0.0);
    x->base_case = 0;
  }
  if (rc != 0) {
    xpmlog(598, 1321);
    return rc;
  }
  // A state number of -1 marks the base case in the printed line.
  if (con->debug_af) rskratp(con, -1);
  if (x->pdv0 && x->pdv1 && x->xpdvsize > 0)
    std::memcpy(x->pdv1, x->pdv0, static_cast<std::size_t>(x->xpdvsize));
  note_ratio_factors(con);
  return 0;
}

void rskratp(RSKCON* con, std::int64_t state) {
  if (!con) return;
  xpmout(598, 71);
  // The whole line is built up first and printed in one call, with one name=value item for each
  // factor.
  std::string line = "          " + std::to_string(state) + ".";
  for (VariableListNode* n = con->lists.risk_factors.head; n; n = n->next) {
    RSKVAR* v = n->var;
    if (!v || v->kind != kKindFactor || v->data_type == kTypeArray || !v->value) continue;
    char item[300];
    std::string name(v->name.text, static_cast<std::size_t>(v->name.length));
    if (v->storage_type.code == kStoreDouble) {
      // Decimals from 80 to 99 are replaced by 73 before they reach the format, so 85 is passed as
      // 73 while 2 stays 2.
      int decimals = v->format_decimals >= 80 && v->format_decimals <= 99 ? 73 : v->format_decimals;
      double value = cell_value(v->value);
      // Without a positive width the value is printed with its decimals only, as wide as it needs.
      if (v->format_width > 0)
        xpsstr(item, sizeof item, "%s=%*.*f ", name.c_str(), v->format_width, decimals, value);
      else
        xpsstr(item, sizeof item, "%s=%.*f ", name.c_str(), decimals, value);
    } else if (v->storage_type.code == kStoreChar) {
      const char* text = static_cast<const char*>(v->value);
      // Character values are padded with blanks to their storage size, so the end is found by
      // counting back, and the length goes into the format because no terminating zero can be
      // relied on. "EUR" in 8 bytes gives length 3.
      int length = v->storage_size;
      while (length > 0 && text[length - 1] == ' ') --length;
      // A value that is all blanks is shown as a question mark in quotes.
      if (length == 0)
        xpsstr(item, sizeof item, "%s=\"?\" ", name.c_str());
      else
        xpsstr(item, sizeof item, "%s=\"%.*s\" ", name.c_str(), length, text);
    } else {
      // A factor of any other storage type is named in a message of its own and left out of the
      // line.
      xpmout(598, 5507, v->name.length, v->name.text);
      continue;
    }
    line += " ";
    line += item;
  }
  xpsout("%s", line.c_str());
}

void rskratc(RSKCON* con) {
  RSKEXEC* x = con ? con->exec : nullptr;
  if (!x) return;
  BaseCaseFields& b = x->base_pricing;
  // The open test lets this be called after a failed or partial rskrato, as rskrate does on its
  // way out.
  if (reader_open(b.current_values)) rskmdsc(con, b.current_values);
  if (reader_open(b.volatility)) rskmdsc(con, b.volatility);
}

int risk_factor_count(RSKCON* con) {
  int n = 0;
  for (VariableListNode* node = con->lists.risk_factors.head; node; node = node->next)
    if (node->var && node->var->kind == kKindFactor) ++n;
  return n;
}

int declared_risk_factor_count(RSKCON* con) {
  int n = 0;
  // The date variable is recognised by its address in the system variables, not by its name.
  for (VariableListNode* node = con->lists.risk_factors.head; node; node = node->next)
    if (node->var && node->var->kind == kKindFactor && node->var != con->system_vars[kSysDate])
      ++n;
  return n;
}

double set_base_date(RSKCON* con, double date) {
  RSKEXEC* x = con->exec;
  // A missing, zero or negative date counts as not given. Writing the test as !(date > 0) also
  // catches a value that compares false with everything.
  if (is_missing(date) || !(date > 0)) {
    // The clock gives seconds, so a reading of 172805 divided by 86400 is just over 2 and becomes
    // day 2. Dropping the time of day keeps the base date a whole day.
    date = con->no_date ? ziddmdy(1, 1, 2000) : std::floor(wzdttme() / kSecondsPerDay);
  }
  // The same day goes into every date field and both date variables, so that the readers, the
  // market state and the output agree on it.
  x->base_date = x->state_date = date;
  x->base_date_value = x->date_value = date;
  x->base_pricing.current_date = date;
  // Unlike the date, this keeps the full clock reading with the time of day.
  x->base_pricing.run_start = wzdttme();
  set_variable(con, kSysDate, date);
  set_variable(con, kSysBaseDate, date);
  return date;
}

// Safe to call repeatedly: an existing state is kept as it is, so open_base_case_output can call
// it every time. The base date has to be set before the first call, because it is copied here and
// not followed later.
int prepare_output_state(RSKCON* con) {
  RSKEXEC* x = con->exec;
  if (x->output_state) return 0;
  auto* s = static_cast<OutputRunState*>(
      run_allocate(con, sizeof(OutputRunState), kMemResultCells, "output observation"));
  if (!s) return 1;
  init_output_record(&s->record);
  // A copy of the freshly initialised record, taken before anything is filled in.
  s->initial = s->record;
  s->base_date = s->valuation_date = x->base_date;
  s->valuation_datetime = missing_value();
  std::memcpy(s->currency, x->setup.reporting, 3);
  s->instrument.id_length = 0;
  // The width declared for the instrument identifier is used when there is one, otherwise 32.
  s->inst_id_width = con->instrument_id_length > 0 ? con->instrument_id_length : 32;
  s->inst_type_width = s->inst_source_width = 32;
  s->factor_name_width = 32;
  s->factor_label_width = kLabelColumnWidth;
  s->output_variable_width = 32;
  s->output_label_width = kLabelColumnWidth;
  s->state.index = -1;
  // A run split into analysis or portfolio parts names its outputs after its part.
  if (const RunOptionsRecord* r = run_options_record(con)) {
    // Part numbers and counts below 1 are raised to 1, so a record that leaves them at 0 reads as
    // part 1 of 1 and is not split. With 3 portfolio parts, split becomes true.
    s->parts = {std::max(r->analysis_part, 1), std::max(r->analysis_parts, 1),
                std::max(r->portfolio_part, 1), std::max(r->portfolio_parts, 1)};
    s->split = s->parts.analysis_parts > 1 || s->parts.portfolio_parts > 1;
  }
  // Stored last, so the run never sees a state that is only half filled.
  x->output_state = s;
  return 0;
}

int open_base_case_output(RSKCON* con, BaseCaseOutput* out, const NameHead* name,
                          const NameHead* path, const char* libref, const char* default_name,
                          const char* project_name, const char* statement, int define_message,
                          int open_message, const NameHead* file_name) {
  *out = BaseCaseOutput{};
  // The caller's heads are copied, so replacing the name or path below does not change them.
  NameHead use_name = name ? *name : NameHead{};
  NameHead use_path = path ? *path : NameHead{};
  // These strings live until the function returns because use_name and use_path point into their
  // characters. Moving them into the block below, or changing them after the heads are set, would
  // leave the heads dangling.
  std::string directory, last, lib;
  bool library_mode = false;
  if (!blank_libref(libref)) {
    OutputLibrary place;
    if (output_library_location(libref, &place) != 0) {
      xpmlog(670, 1179, place.libref.c_str());
      return 1;
    }
    // This is only a message: the run goes on and the libref wins over the given name and path.
    if (use_name.length > 0 || use_path.length > 0) xpmlog(670, 1180, statement);
    lib = place.libref;
    directory = place.directory;
    last = place.name;
    use_path = NameHead{0, static_cast<std::uint16_t>(directory.size()), directory.data()};
    use_name = NameHead{0, static_cast<std::uint16_t>(last.size()), last.data()};
    library_mode = true;
  } else if (use_name.length <= 0 || !use_name.text || use_name.text[0] == ' ') {
    // The default applies when the name is empty, has no text or starts with a blank.
    use_name = NameHead{0, static_cast<std::uint16_t>(std::strlen(default_name)),
                        const_cast<char*>(default_name)};
  }
  RSKOBJF* object = nullptr;
  if (rskoutd(con, &object, &use_name, nullptr, use_path.length > 0 ? &use_path : nullptr, 1,
              nullptr) != 0 ||
      !object) {
    if (file_name)
      xpmlog(598, define_message, use_name.length, use_name.text, file_name->length,
             file_name->text);
    else
      xpmlog(598, define_message, use_name.length, use_name.text);
    return 1;
  }
  // Recorded before the remaining steps, so that after a later failure close_base_case_output
  // still finds the object and saves it.
  out->object = object;
  auto* output = static_cast<RSKOUT*>(rssofiq(con, object, 2));
  if (!output) {
    // The first letter of the statement text picks the routine named in the message: G, as in
    // GETRATES statement, gives rskrate and anything else rskmtm.
    xebug("%s: outobj NULL from rssofiq", statement[0] == 'G' ? "rskrate" : "rskmtm");
    return 1;
  }
  rskname(con, &output->project, project_name, -1);
  if (library_mode) {
    // The libref field is eight characters padded with blanks, without a terminating zero. A
    // four-letter libref is followed by four blanks, and a longer one than eight is cut.
    std::memset(output->libref, ' ', 8);
    std::memcpy(output->libref, lib.data(), lib.size() > 8 ? 8 : lib.size());
  }
  output->stored = 1;
  if (rskouto(con, output, 1) != 0) {
    xpmlog(598, open_message, output->name.length, output->name.text);
    return 1;
  }
  // Set only once the open has succeeded, so close_base_case_output does not look for data sets of
  // an output that never opened.
  out->output = output;
  if (prepare_output_state(con) != 0) return 1;
  RSKEXEC* x = con->exec;
  const OptionRecord* options = con->options ? &con->options->records[0] : nullptr;
  // The fourth byte stays zero and ends the three currency letters as a string.
  char currency[4] = {};
  std::memcpy(currency, x->setup.reporting, 3);
  // An output whose properties are not stored could not be read back: the run fails.
  return rssprpr(con, nullptr, x->base_date, currency, &use_name,
                 use_path.length > 0 ? &use_path : nullptr, options, x->sources_head,
                 output->libref) != 0
             ? 1
             : 0;
}

// The data sets are closed before the object is saved. A failure is logged and remembered but does
// not stop the work, so every open data set gets its close and the object its save. With an empty
// BaseCaseOutput nothing happens and the result is 0.
int close_base_case_output(RSKCON* con, BaseCaseOutput* out, int save_message,
                           const NameHead* file_name) {
  int rc = 0;
  if (out->output) {
    if (OutputRunState* s = output_run_state(con))
      for (RSKOUTD& d : s->descriptors)
        if (d.open && close_output_dataset(con, &d, 0) != 0) {
          xpmlog(598, 2528, d.name_length, d.name);
          rc = 1;
        }
  }
  if (out->object && rssofis(con, out->object, nullptr) != 0) {
    const NameHead* name = out->output ? reinterpret_cast<const NameHead*>(&out->output->name)
                                       : nullptr;
    // An object that was defined but never opened has no output to take a name from, so the
    // message gets an empty one.
    int length = out->output ? out->output->name.length : 0;
    const char* text = out->output ? out->output->name.text : "";
    (void)name;
    if (file_name)
      xpmlog(598, save_message, length, text, file_name->length, file_name->text);
    else
      xpmlog(598, save_message, length, text);
    rc = 1;
  }
  return rc;
}

int rskrate(RSKCON* con, NameListNode* transformations, NameListNode* methods,
            NameListNode* sources, double date, const NameHead* output_name,
            const NameHead* output_path, const char* libref) {
  xpslog(" ");
  xpmlog(598, 2778);
  // These two checks return directly because no run memory has been set up yet. From the memory
  // step on, failures are carried in rc to the end of the function, where the readers and the
  // output are closed and rskmemf is called.
  if (rskpre0(con) != 0) return 1;
  if (risk_factor_count(con) == 0) {
    xpmlog(598, 1250);
    return 1;
  }
  RSKEXEC* x = con->exec;
  int rc = 0;
  // Each stage runs only if the one before it succeeded.
  bool memory = rskmem0(con) == 0 && rskmem1(con) == 0 && rskmem2(con) == 0;
  if (memory) bind_value_row(con);
  // Starts with null pointers, so the close at the end does nothing when the run fails before the
  // output is opened.
  BaseCaseOutput output{};
  if (!memory) {
    xpmlog(598, 2780);
    rc = 1;
  }
  // Records the first failure only: once rc is set, a later result neither logs a message nor
  // replaces it. The returned value tells whether the run may go on, which lets the calls be
  // chained with &&.
  auto step = [&](int result, int message) {
    if (rc == 0 && result != 0) {
      xpmlog(598, message);
      rc = result;
    }
    return rc == 0;
  };
  if (rc == 0) {
    set_base_date(con, date);
    step(rskrsv0(con), 2782);
  }
  if (rc == 0) {
    // Every factor is marked as used and needed before the readers open and the methods are
    // resolved.
    for (VariableListNode* n = con->lists.risk_factors.head; n; n = n->next)
      if (n->var) n->var->used = n->var->needed = 1;
    // Has to be set before rskrato, which hands this list to each reader it opens.
    x->sources_head = sources;
    int opened = rskrato(con);
    // A sum of 1 means only the volatility source is missing, and the statement goes on without
    // standard deviations.
    if (opened > 1) {
      xpmlog(598, 1256);
      rc = opened;
    }
  }
  if (rc == 0) {
    int resolved = rskrsv6(con, methods);
    if (resolved > 1) {
      xpmlog(598, 1256);
      rc = resolved;
    }
  }
  // The chain stops at the first step that fails, because step then gives false. The last step
  // stands outside the condition since nothing depends on its answer; its failure still lands in
  // rc.
  if (rc == 0 && step(rskrsv2(con, transformations), 2784) && step(rskrsvd(con, 0), 2785) &&
      step(rskpmx1(con, 0), 2781) && step(rskgen0(con), 2786) && step(rskgen2(con), 2787) &&
      step(rskgcmp(con), 2788))
    step(rskrsvb(con), 2789);
  // Kept apart from rc: it becomes true only when the opening actions, the computation and the
  // closing actions of the base case all succeeded, and the output is written only then.
  bool base_case = false;
  if (rc == 0) {
    rskrati(con);
    if (rskexaw(con, 0) != 0) {
      xpmlog(598, 2824);
      rc = 1;
    }
  }
  if (rc == 0) {
    if (rskexay(con, 0) != 0) {
      xpmlog(598, 2820);
    } else if (rskratx(con) == 0) {
      if (rskexay(con, 4) != 0)
        xpmlog(598, 2821);
      else
        base_case = true;
    }
    // These two calls run even when the base case above did not succeed, so what rskexaw began
    // with 0 gets its later stages.
    if (rskexaw(con, 2) != 0) {
      xpmlog(598, 2825);
      rc = 1;
    } else if (rskexaw(con, 4) != 0) {
      xpmlog(598, 2826);
      rc = 1;
    }
  }
  if (rc == 0 && base_case) {
    if (open_base_case_output(con, &output, output_name, output_path, libref, "risk_results",
                              "TransformMarketRates", "GETRATES statement", 2791, 2792,
                              nullptr) != 0) {
      rc = 1;
    } else {
      RSKOUTD* d = nullptr;
      // The factor list has to be narrowed before rskputd and rskput, and after the output was
      // opened, because opening it makes the output state that holds the list.
      if (publish_rate_factors(con) != 0 || rskputd(con, &d, output.output, kOutMktrates) != 0 ||
          !d || rskput(con, d) != 0) {
        xpmlog(598, 2793);
        rc = 1;
      }
    }
  }
  if (rc != 0) {
    xpmlog(598, 1260);
  }
  // From here on the steps run for failed and successful statements alike. The readers and the
  // output are closed before rskmemf, since both still use blocks allocated from the run.
  rskratc(con);
  if (close_base_case_output(con, &output, 2794, nullptr) != 0) rc = 1;
  xpmlog(598, 1257);
  rskmemf(con);
  return rc;
}

}  // namespace qor

// The project run driver (rskrun): the ordered steps of a project run from the preparation
// through the method compilation, the state phase, the pricing passes, the roll-up, the
// completion and the outputs to the clean-up that every exit after the working-memory set-up
// passes. The work of each step lies in the routine it calls; the driver owns their order,
// the messages that report a failure and the rule which failures end the run.
#include "run/driver/run_driver.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/mark_to_market.h"
#include "analysis/simulation_kernel.h"
#include "records/actions.h"
#include "records/change_masks.h"
#include "compiler/method_text.h"
#include "compiler/resolution.h"
#include "records/rskcmp.h"
#include "engine/audit.h"
#include "engine/context_blocks.h"
#include "engine/cross_classes.h"
#include "engine/currencies.h"
#include "engine/function_packages.h"
#include "engine/instrument_types.h"
#include "engine/market_data_readers.h"
#include "engine/options.h"
#include "engine/parameter_matrices.h"
#include "engine/projects.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "engine/run_context_startup.h"
#include "engine/search_path.h"
#include "engine/file_naming.h"
#include "engine/dataset_columns.h"
#include "host/generic.h"
#include "credit/counterparty_scoring.h"
#include "credit/mitigation_pass.h"
#include "credit/mitigation_run.h"
#include "results/olap_cubes.h"
#include "envstore/cube_metadata.h"
#include "envstore/object_catalog.h"
#include "envstore/report_registry.h"
#include "host/dates.h"
#include "host/log.h"
#include "host/missing.h"
#include "results/aggregation.h"
#include "results/generated_views.h"
#include "results/output_datasets.h"
#include "results/output_objects.h"
#include "results/part_merges.h"
#include "results/reports.h"
#include "run/driver/action_runner.h"
#include "working/cashflows.h"
#include "run/driver/cell_count.h"
#include "run/driver/cell_phases.h"
#include "records/execution_block.h"
#include "run/pricing/instrument_dependencies.h"
#include "run/pricing/market_rates.h"
#include "run/driver/output_phase.h"
#include "run/driver/phase_dispatch.h"
#include "run/portfolio/portfolio_access.h"
#include "engine/portfolio_objects.h"
#include "run/pricing/price_statement.h"
#include "run/driver/price_state_table.h"
#include "run/driver/pricing_phase.h"
#include "working/processing_structure.h"
#include "run/driver/results_file.h"
#include "records/run_options.h"
#include "run/driver/run_setup.h"
#include "run/driver/state_phase.h"
#include "working/working_memory.h"

namespace qor {

// What the driver keeps of its run besides the execution block's fields: one portfolio-file
// handle per entry (with whether it is open), the entry of the current pricing pass, the
// entry made up when the caller gave none, the external function packages and the option
// record the run replaced.
struct RunDriverState {
  RunOptionsRecord* record = nullptr;
  std::deque<RSKTRA> handles;  // one per entry, stable addresses
  std::vector<unsigned char> open;
  PortfolioEntry* current = nullptr;
  PortfolioEntry own_entry{};
  EFNLIST* packages = nullptr;
  // The aggregation fields of a run without a cross-classification, and the inputs that
  // name earlier aggregations.
  AggregationRun aggregation{};
  std::vector<AggregationInput> inputs;
};

namespace {

// Without a work copy an output object is written straight into the stored environment. One
// written into a library of the session (OUTLIB=) outside the environment's output folder is
// not recorded there: the environment would then depend on a folder that it does not own, and
// that this session did not ask it to keep.
// Whether an output's library reference (8 characters, blank or zero padded) is WORK.
bool in_work_library(const RSKOUT* out) {
  std::string_view libref(out->libref, strnlen(out->libref, 8));
  while (!libref.empty() && libref.back() == ' ') libref.remove_suffix(1);
  return libref == "WORK";
}

// The WORK library is removed when the session ends, so an output written there is never
// recorded: the environment would name a folder that is gone when it is next opened.
bool records_output(const RSKCON* con, const RSKOUT* out, bool in_library) {
  if (in_library && in_work_library(out)) return false;
  if (!in_library) return true;
  return in_environment_folder(con, std::string(out->path.text ? out->path.text : "",
                                                out->path.length));
}

constexpr double kSecondsPerDay = 86400.0;

RunStepProbe step_probe = nullptr;

// The code of a step, or the one the test probe gives the step of that failure message.
int probed(int code, int message) {
  if (step_probe && message)
    if (int forced = step_probe(message)) return forced;
  return code;
}
constexpr int kCheckFailed = 1;
constexpr int kResultsUnread = 100;
constexpr int kNothingPriced = -1;
constexpr int kStateRunEnds = 99;  // a state-phase code above this ends the run
constexpr int kReadAccess = 4;     // the access an object is loaded with to be read

// Whether the run lacks the market states its analyses need: no state was stored and some
// usable analysis is of a kind that has states (or no analysis is usable at all).
bool market_states_missing(RSKCON* con) {
  RSKEXEC* x = con->exec;
  if (x->states_completed > 0) return false;
  bool usable = false;
  for (AnalysisProcessing* a = x->layout ? x->layout->head : nullptr; a; a = a->next) {
    if (a->failed) continue;
    if (!accepts_no_states(a)) return true;
    usable = true;
  }
  return !usable;
}

double elapsed_since(double start) { return std::max(0.0, wzdttme() - start); }

// "Minutes and seconds" of an elapsed time, as the timing messages give them.
void log_elapsed(int number, double seconds, const char* word = nullptr) {
  long minutes = static_cast<long>(std::floor(seconds / 60.0));
  double rest = seconds - 60.0 * static_cast<double>(minutes);
  if (word)
    xpmlog(598, number, minutes, rest, word);
  else
    xpmlog(598, number, minutes, rest);
}

class ProjectRun {
 public:
  ProjectRun(RSKCON* con, RSKPRJ* project, RunOptionsRecord* record)
      : con_(con), project_(project), record_(record) {}

  int run(double date, const char* currency, const NameHead* output_name,
          const NameHead* output_path, OptionRecord* options, NameListNode* sources,
          int run_reports, const NameHead* run_name, char* libref);

 private:
  // Reports a failed step with the project name and makes its code the run's; false when
  // the run must stop.
  bool check(int code, int message) {
    code = probed(code, message);
    if (code == 0) return true;
    if (message) xpmlog(598, message, pl(), pt());
    rc_ = code;
    return false;
  }
  bool fail(int message) { return check(kCheckFailed, message); }
  int pl() const { return project_->name.length; }
  const char* pt() const { return project_->name.text ? project_->name.text : ""; }
  OptionRecord& options() { return con_->options->records[1]; }

  bool prepare(double date, const char* currency, const NameHead* output_name,
               const NameHead* output_path, OptionRecord* options, NameListNode* sources,
               const NameHead* run_name, char* libref);
  void install_options(OptionRecord* given);
  void force_mode_option();
  void note_idle_cube_settings();
  void note_unasked_post_outputs();
  void note_idle_cash_flow_settings();
  bool portfolio_objects();
  bool part_libraries();
  bool aggregations_mergeable();
  bool none_refused(int earlier, int message, bool (*refused)(const RSKANL*));
  bool holds_collateral() const;
  bool reporting_currency(const char* currency);
  bool open_portfolios();
  bool resolve_methods(NameListNode* sources);
  bool position_filters();
  bool function_libraries();
  bool output_and_layout(char* libref, int run_reports);
  bool compile_project();
  bool before_states();
  bool state_phase();
  bool pricing();
  bool pricing_outputs();
  int pricing_passes();
  int one_pass(PortfolioEntry* entry);
  bool aggregation_phase();
  bool completion_and_output();
  void clean_up(int run_reports);

  bool has_portfolio() const { return has_portfolio_; }
  bool names_portfolio_files() const { return record_->portfolio_file_count > 0; }
  RSKOUT* output() const { return con_->exec->run.outputs[kRoleResult - 1]; }
  PortfolioEntry* entry(int i) const { return &record_->entries[i]; }
  int entry_count() const { return record_->entry_count; }
  NameHead entry_name(const PortfolioEntry* e) const {
    return NameHead{0, static_cast<std::uint16_t>(e->name_length), const_cast<char*>(e->name)};
  }
  // Makes an entry current: its open portfolio file is the one the pricing pass reads.
  void make_current(PortfolioEntry* e) {
    state_.current = e;
    con_->exec->run.portfolio = e ? entry_portfolio(con_, e) : nullptr;
  }

  RSKCON* con_;
  RSKPRJ* project_;
  RunOptionsRecord* record_;
  RunDriverState state_;
  int rc_ = 0;
  bool has_portfolio_ = false;
  bool market_data_ = true;
  bool options_installed_ = false;
  unsigned char* forced_ = nullptr;  // the output option the run part mode forced on
  unsigned char forced_former_ = 0;
  OptionRecord saved_options_{};
  bool own_entry_ = false;  // the record named no entry: the run made one of its own
  bool output_in_library_ = false;  // the results go to a library of the session (OUTLIB=)
  double started_ = 0, prepared_ = 0, states_started_ = 0, pricing_started_ = 0;
  double after_pricing_started_ = 0, completion_started_ = 0;
  bool after_pricing_ = false, completion_ = false;
  std::int64_t instruments_ = 0;  // instruments of the portfolio files to price
  NameHead output_name_{}, output_path_{};
};

// ---- Preparation: bookkeeping, checks, options, portfolio files ----

void ProjectRun::install_options(OptionRecord* given) {
  saved_options_ = options();
  rebind_option_names(&saved_options_);
  if (!given) {
    refresh_system_options(options(), &project_->options);
    rebind_option_names(&project_->options);
    given = &project_->options;
  }
  options() = *given;
  rebind_option_names(&options());
  options_installed_ = true;
  con_->exec->options = con_->options;
}

void ProjectRun::force_mode_option() {
  unsigned char OptionRecord::*forced = record_->mode == kRunToValues   ? &OptionRecord::allprice
                                        : record_->mode == kRunToStates ? &OptionRecord::states
                                        : record_->mode == kRunToAggregations ? &OptionRecord::ags
                                                                              : nullptr;
  if (!forced) return;
  forced_ = &(options().*forced);
  forced_former_ = *forced_;
  *forced_ = 1;
}

// The settings that name the OLAP cube are read only when the run builds one (CUBE=), and
// HCUBSTYLE only when it writes cubes of its outputs (HCUBS): a run that has such a setting and
// does neither says that it is kept but changes nothing in this run; so does CUBE= in a project
// without a cross-classification, which has no dimensions to build the cube over.
void ProjectRun::note_idle_cube_settings() {
  const OptionRecord& o = options();
  if (o.cube == 0) {
    const struct {
      const char* option;
      const NameHead* value;
    } named[] = {{"CUBE_PATH", &o.cube_path},       {"CUBE_NAME", &o.cube_name},
                 {"CUBE_DATALIB", &o.cube_datalib}, {"CUBE_METALIB", &o.cube_metalib},
                 {"CUBE_METAREF", &o.cube_metaref}, {"OLAP_SCHEMA", &o.olap_schema},
                 {"OLAP_HOST", &o.olap_host},       {"AUTH_DOMAIN", &o.auth_domain},
                 {"IM_FOLDER", &o.im_folder}};
    for (const auto& n : named)
      if (n.value->length > 0 && n.value->text)
        xpmlog(670, 3665, n.option, static_cast<int>(n.value->length), n.value->text, pl(), pt());
  }
  if (o.hcubstyle == 2 && !o.hcubs && !o.outall) xpmlog(670, 3666, pl(), pt());
  // The OLAP cube's dimensions are the hierarchies of the cross-classification.
  if (o.cube != 0 && project_->cross_class.length == 0) xpmlog(670, 3668, pl(), pt());
}

// A post-variable or post-price output variable is an output of the analyses whose KIND= names
// it. When the project runs methods of its kind and none of its analyses names it, the method
// runs but no output has the variable: the run says so, once per variable, with the analyses.
void ProjectRun::note_unasked_post_outputs() {
  AnalysisRunLayout* layout = con_->exec ? con_->exec->layout : nullptr;
  if (!layout) return;
  const bool runs[3] = {false, project_->post_var_methods.head != nullptr,
                        project_->post_price_methods.head != nullptr};
  for (const RSKVAR* v = con_->variables_head; v; v = v->next) {
    if (v->post_pricing < 1 || v->post_pricing > 2 || !runs[v->post_pricing]) continue;
    std::string analyses;
    bool named = false;
    for (const AnalysisProcessing* aps = layout->head; aps; aps = aps->next) {
      const RSKANL* a = aps->analysis;
      if (!a) continue;
      for (const NameListNode* n = a->outvars_head; n && !named; n = n->next)
        named = n->name.length == v->name.length &&
                strncasecmp(n->name.text, v->name.text, static_cast<std::size_t>(v->name.length)) == 0;
      if (!analyses.empty()) analyses += ' ';
      analyses.append(a->name.text, static_cast<std::size_t>(a->name.length));
    }
    if (!named)
      xpmlog(670, 3674, v->name.length, v->name.text, v->post_pricing == 1 ? "POSTVAR" : "POSTPRICE",
             pl(), pt(), analyses.c_str());
  }
}

// The project's cash-flow settings are read only by its cash-flow analyses and by the flows a
// run writes (ALLCASHFLOW): a run with neither that has such a setting says that it changes
// nothing in this run. A setting at its default is not named (CFDIST's "none", the missing
// value of a project defined without the statement, included).
void ProjectRun::note_idle_cash_flow_settings() {
  AnalysisRunLayout* layout = con_->exec ? con_->exec->layout : nullptr;
  if (!layout || options().allcashflow) return;
  for (const AnalysisProcessing* aps = layout->head; aps; aps = aps->next)
    if (aps->analysis && aps->analysis->kind == kKindCashFlow) return;
  std::string given;
  const double distribution = project_->cf_distribution;
  if (!is_missing(distribution) && distribution != 1.0) given += " CFDIST";
  if (project_->al_type) given += " ALTYPE";
  if (project_->cf_bucket.length > 0) given += " CFBUCKET";
  if (project_->cf_max_size != kDefaultFlowLimit) given += " CFMAXSIZE";
  if (project_->bucket_by) given += " CFBUCKETBY";
  if (!given.empty()) xpmlog(670, 3690, given.c_str() + 1, pl(), pt());
}

bool ProjectRun::portfolio_objects() {
  RSKEXEC* x = con_->exec;
  if (entry_count() <= 0) {
    state_.own_entry.analysis_parts = state_.own_entry.portfolio_parts = 1;
    record_->entries = &state_.own_entry;
    record_->entry_count = 1;
    own_entry_ = true;
  }
  PortfolioEntry* first = entry(0);
  if (first->name_length <= 0 || !first->name || first->name[0] == ' ') {
    first->name = project_->portfolio_file.text;
    first->name_length = static_cast<std::int16_t>(project_->portfolio_file.length);
  }
  if (first->name_length <= 0 || !first->name || first->name[0] == ' ') {
    const OptionRecord& o = options();
    if (!(o.allstates || o.mktrates || o.outall)) {
      xpmlog(598, 1284, pl(), pt());
      rc_ = kCheckFailed;
      return false;
    }
    x->run_all = 1;
    first->portfolio_file = nullptr;
    return true;
  }
  for (int i = 0; i < entry_count(); ++i) {
    PortfolioEntry* e = entry(i);
    NameHead name = entry_name(e);
    RSKOBJF* object = e->name_length > 0 ? rsktdf(con_, &name) : nullptr;
    // An object of an environment opened earlier is loaded on its first use.
    void* file = object ? rssofiq(con_, object, kReadAccess) : nullptr;
    if (!file) {
      xpmlog(598, 1263, e->name_length, e->name ? e->name : "", pl(), pt());
      rc_ = kCheckFailed;
      return false;
    }
    e->portfolio_file = static_cast<RSKTDF*>(file);
  }
  has_portfolio_ = true;
  return true;
}

// A library that VALLIB=, AGLIB= or STATELIB= names and this process has not assigned is the
// output of that name of the environment (the process that wrote the parts had it assigned
// as its output): it is assigned to that output's directory, as the writing run had it.
// Without such an output the run is refused (598/1344), naming the library and how to name it.
bool ProjectRun::part_libraries() {
  // The name given is a libref (8 characters at most) or the name of an output, as long as
  // OUT= allows; a name too long for a libref is looked up among the outputs only.
  auto find = [&](char* libref, const char* whole, int whole_length, const char* option) {
    const bool long_name = whole_length > 8;
    if (!long_name && (blank_library_ref(libref) || zlib2ph(libref, nullptr, nullptr) == 0))
      return true;
    const int n = long_name ? whole_length : trimmed_length(libref, 8);
    const std::string given(long_name ? whole : libref, static_cast<std::size_t>(n));
    const std::string directory = environment_output_directory(con_, given.data(), n);
    char assigned[9] = {};
    const char* path = nullptr;
    int path_length = 0, made = 0;
    if (directory.empty() || zlibnm2(directory.data(), static_cast<int>(directory.size()),
                                     assigned, &path, &path_length, &made, nullptr) != 0) {
      xpmlog(598, 1344, n, given.data(), option, n, given.data());
      return false;
    }
    if (made) (void)rskpths(con_, assigned);  // unrecorded: stays assigned, loses nothing
    for (int i = 0; i < 8; ++i) libref[i] = assigned[i] ? assigned[i] : ' ';
    xpmlog(598, 1345, n, given.data(), option, path_text(directory).c_str(),
           trimmed_length(libref, 8), libref);
    return true;
  };
  bool ok = true;
  for (int i = 0; i < record_->entry_count && record_->entries; ++i) {
    PortfolioEntry* e = entry(i);
    if (e->kind == kEntryEarlierValues)
      ok = find(e->library, e->library_name, e->library_name_length, "VALLIB") && ok;
    if (e->kind == kEntryEarlierAggregations)
      ok = find(e->library, e->library_name, e->library_name_length, "AGLIB") && ok;
  }
  if (record_->read_states) {
    ok = find(record_->state_library_copy, record_->state_library_name,
              record_->state_library_name_length, "STATELIB") &&
         ok;
    std::memcpy(record_->state_library, record_->state_library_copy, 8);
  }
  if (!ok) rc_ = kCheckFailed;
  return ok;
}

bool ProjectRun::reporting_currency(const char* currency) {
  RSKEXEC* x = con_->exec;
  const bool given = currency && currency[0] != ' ' && currency[0] != 0;
  char code[4] = {'U', 'S', 'D', 0};
  if (given) {
    std::memcpy(code, currency, 3);
  } else if (project_->numeraire[0] != ' ' && project_->numeraire[0] != 0) {
    std::memcpy(code, project_->numeraire, 3);
  }
  for (int i = 0; i < 3; ++i)
    code[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(code[i])));
  RSKCUR* entry = rskcur(con_, code);
  if (!entry) {
    xpmlog(598, 1267, code, pl(), pt());
    rc_ = kCheckFailed;
    return false;
  }
  std::memcpy(x->run.currency, code, 3);
  std::memcpy(x->setup.reporting, code, 3);
  x->run.currency_entry = x->setup.reporting_entry = entry;
  x->run.currency_given = x->base_pricing.currency_given = given ? 1 : 0;
  return true;
}

bool ProjectRun::open_portfolios() {
  RSKEXEC* x = con_->exec;
  state_.handles.assign(static_cast<std::size_t>(entry_count()), RSKTRA{});
  state_.open.assign(static_cast<std::size_t>(entry_count()), 0);
  for (int i = 0; i < entry_count(); ++i) {
    PortfolioEntry* e = entry(i);
    if (!e->portfolio_file) continue;
    NameHead name = entry_name(e);
    RSKTRA* h = &state_.handles[static_cast<std::size_t>(i)];
    x->setup.file_name = e->name;
    x->setup.file_name_length = e->name_length;
    if (rsktrao(con_, h, &name, 'I') != 0) {
      xpmlog(598, 2705, e->name_length, e->name, pl(), pt());
      rc_ = kCheckFailed;
      return false;
    }
    state_.open[static_cast<std::size_t>(i)] = 1;
    if (con_->audit) rskadtp(con_, 598, 3916, e->name_length, e->name);
    if (rsktrir(con_, h, 1) != 0) {
      xpmlog(598, 2706, e->name_length, e->name, pl(), pt());
      rc_ = kCheckFailed;
      return false;
    }
  }
  if (entry(entry_count() - 1)->portfolio_file) rsktrix(con_);
  return true;
}

bool ProjectRun::prepare(double date, const char* currency, const NameHead* output_name,
                         const NameHead* output_path, OptionRecord* given_options,
                         NameListNode* sources, const NameHead* run_name, char* libref) {
  RSKEXEC* x = con_->exec;
  // The run's bookkeeping.
  x->run_options = record_;
  state_.record = record_;
  x->run.state = &state_;
  x->run.project = project_;
  prepared_ = wzdttme();
  double now = con_->no_date ? ziddmdy(1, 1, 2000) * kSecondsPerDay : wzdttme();
  x->run.start_datetime = now;
  if (con_->audit) {
    char when[64];
    audit_datetime(con_, now, when, sizeof when);
    rskadtp(con_, 598, 3913, pl(), pt(), con_->user_name_length, con_->user_name, when);
  }
  rskname(con_, &x->project_name, pt(), pl());
  if (name_given(run_name))
    rskname(con_, &x->run_name, run_name->text, run_name->length);
  else
    rskname(con_, &x->run_name, pt(), pl());
  if (!check(rskprj0(con_, project_), 2701)) return false;
  if (x->cross_class && x->cross_class->count > 1 && record_->earlier_aggregations_count > 0)
    return fail(2700);
  // Output name, path, library and the option block in force.
  output_name_ =
      !name_given(output_name) ? static_cast<NameHead>(project_->output_name) : *output_name;
  output_path_ =
      !name_given(output_path) ? static_cast<NameHead>(project_->output_path) : *output_path;
  if (!blank_library_ref(record_->part_library))
    std::memcpy(libref, record_->part_library, 8);
  else if (blank_library_ref(libref))
    std::memcpy(libref, project_->output_library, 8);
  install_options(given_options);
  // The run summary's counts of instruments by type are kept only when it is asked for.
  x->instrument_timing = options().runsummary ? 1 : 0;
  force_mode_option();
  note_idle_cube_settings();
  if (!options().optimize) {
    x->run_all = 1;
    xpmlog(598, 1283, pl(), pt());
  }
  if (!part_libraries() || !portfolio_objects()) return false;
  if (!reporting_currency(currency)) return false;
  double run_date = (is_missing(date) || date == 0) ? project_->default_date : date;
  run_date = set_base_date(con_, run_date);
  x->run.run_date[0] = x->run.run_date[1] = run_date;
  if (!check(get_cf_setting(con_, project_), 2704)) return false;
  // The resolution of an earlier run (types in use, their references and prepared pricing)
  // is forgotten before the instrument buffers are laid out.
  if (!check(rskrsv0(con_), 2710)) return false;
  if (!check(rskmem1(con_), 2708)) return false;
  bind_value_row(con_);
  if (!open_portfolios()) return false;
  return resolve_methods(sources);
}

// ---- Resolution of the methods, analyses and market data ----

bool ProjectRun::resolve_methods(NameListNode* sources) {
  RSKEXEC* x = con_->exec;
  const bool counterparty = con_->counterparty && con_->counterparty_marker == 55;
  const bool mitigation = con_->mitigation != nullptr;
  if (counterparty && !check(rskrsvcpty(con_), 8190)) return false;
  if (!check(rskrsv3(con_), 2710)) return false;
  if (mitigation && !check(rskrsvmitigation(con_), 8190)) return false;
  if (!check(rskrsv7(con_, project_->post_var_methods.head), 2713)) return false;
  if (!check(rskrsv8(con_, project_->post_price_methods.head), 2713)) return false;
  if (x->setup.foreign_currency) flag_fx_spot(con_);
  // The input data list and the current values.
  NameListNode* list = sources ? sources : project_->market_sources.head;
  x->run.input_data = list;
  x->sources_head = list;
  if (rskmdsl(con_, list) != 0) {
    xpmlog(598, 2709, pl(), pt());
    market_data_ = false;
  }
  if (counterparty) resolve_cpty_ref_vars(con_);
  if (!check(rskrsv2(con_, project_->transformation_sets.head), 2707)) return false;
  if (!check(rskrsvd(con_, 1), 2711)) return false;
  if (!check(rskpmx1(con_, 1), 2703)) return false;
  if (prepare_output_state(con_) != 0) return check(kCheckFailed, 2708);
  if (!check(rskruna(con_, project_), 2722)) return false;
  note_unasked_post_outputs();
  note_idle_cash_flow_settings();
  if (!check(rskmem2(con_), 2708)) return false;
  if (market_data_ && rskrato(con_) > 1) xpmlog(598, 2709, pl(), pt());
  if (!check(rskrsv6(con_, project_->project_methods.head), 2713)) return false;
  return position_filters() && function_libraries();
}

bool ProjectRun::position_filters() {
  if (!has_portfolio()) return true;
  for (int i = 0; i < entry_count(); ++i) {
    PortfolioEntry* e = entry(i);
    if (!e->portfolio_file || !state_.open[static_cast<std::size_t>(i)]) continue;
    if (!project_->filters.head && !e->portfolio_file->filters) continue;
    make_current(e);
    std::deque<NameListNode> nodes;
    NameListNode* filters =
        position_filter_list(con_, project_->filters.head, e->portfolio_file, &nodes);
    if (!check(rsktraf(con_, &state_.handles[static_cast<std::size_t>(i)], filters), 2712))
      return false;
  }
  make_current(nullptr);
  return true;
}

bool ProjectRun::function_libraries() {
  RSKEXEC* x = con_->exec;
  if (!con_->function_libraries.descriptors) {
    int code = rskxcmp_liblist(con_, x->host_pool, nullptr);
    if (code != 0) return check(code, 0);
  }
  if (efnclib(nullptr, 0, x->host_pool, &state_.packages) != 0) {
    xpslog("%s", "ERROR: Error loading external libraries.");
    con_->out_of_memory = 1;
    return check(kCheckFailed, 0);
  }
  return true;
}

// ---- Output object, result layout and compilation ----

bool ProjectRun::output_and_layout(char* libref, int run_reports) {
  RSKEXEC* x = con_->exec;
  output_in_library_ = !blank_library_ref(libref);
  int code = create_outobj(con_, project_, libref, &output_path_, &output_name_, x->run.run_date[0],
                           x->run.input_data, run_reports, kRoleResult);
  if (!check(code, 0)) return false;
  for (int role = 0; role < 4; ++role) x->run.outputs[role] = x->run.outputs[kRoleResult - 1];
  if (!check(rskrun0(con_, project_), 2722)) return false;
  if (!check(publish_simulation_entries(con_), 0)) return false;
  if (!aggregations_mergeable()) return false;
  return compile_project();
}

// A simulation's statistics (quantiles, shortfall, moments, densities) come from the values of
// its replications, which the aggregations of a portfolio part do not keep: merging such an
// analysis from aggregations is refused (598/1346) before anything is computed; the parts'
// values (VALLIB=) merge it, with the cash-flow measures of each state beside the values.
bool ProjectRun::aggregations_mergeable() {
  return none_refused(record_->earlier_aggregations_count, 1346,
                      [](const RSKANL* a) { return is_simulation(a) != 0; });
}

// Names (598/message) every analysis of the layout that a merge from earlier results (earlier
// of them) cannot compute; false, and the run's result a failed check, when one is named.
bool ProjectRun::none_refused(int earlier, int message, bool (*refused)(const RSKANL*)) {
  AnalysisRunLayout* layout = con_->exec ? con_->exec->layout : nullptr;
  if (earlier <= 0 || !layout) return true;
  bool ok = true;
  for (AnalysisProcessing* aps = layout->head; aps; aps = aps->next) {
    const RSKANL* a = aps->analysis;
    if (!a || !refused(a)) continue;
    xpmlog(598, message, a->name.length, a->name.text, pl(), pt());
    ok = false;
  }
  if (!ok) rc_ = kCheckFailed;
  return ok;
}

bool ProjectRun::compile_project() {
  if (!check(rskgen0(con_), 2713)) return false;
  if (!check(rskgen2(con_), 2714)) return false;
  if (!check(rskgcmp(con_), 2716)) return false;
  return check(rskrsvb(con_), 2717);
}

// ---- Up to and through the state phase ----

bool ProjectRun::before_states() {
  RSKEXEC* x = con_->exec;
  if (!record_->results_not_read && rskresr(con_, 0) != 0) {
    rc_ = kResultsUnread;
    return false;
  }
  if (record_->state_pieces > 1) {
    RSKOUTD* states = nullptr;
    if (!check(create_states_v(con_, output()), 0)) return false;
    if (!check(rskputd(con_, &states, output(), kOutStates), 0)) return false;
  }
  if (has_portfolio()) {
    int counted = rskrung(con_, project_);
    if (record_->compute && counted != 0) return check(counted, 2724);
    if (record_->compute) {
      const PortfolioEntry* first = entry(0);
      double n = first->portfolio_file ? first->portfolio_file->instruments : 0;
      long instruments = static_cast<long>(n);
      int factors = declared_risk_factor_count(con_);
      // The execution block keeps no extra positions until counterparty positions exist.
      if (instruments == 1) xpmlog(598, 1278, factors, first->name_length, first->name);
      else xpmlog(598, 4140, factors, instruments, first->name_length, first->name);
    }
  }
  // End of the preparation.
  x->run.phase_times[kTimePreparation] = elapsed_since(prepared_);
  rskrati(con_);
  if (record_->read_states && !check(rskgdso_ms(con_), 0)) return false;
  if (!check(rskexaw(con_, kBlockInit) != 0, 2824)) return false;
  if (!check(rskexay(con_, kBlockInit) != 0, 2820)) return false;
  return true;
}

bool ProjectRun::state_phase() {
  RSKEXEC* x = con_->exec;
  states_started_ = wzdttme();
  int states = probed(rskrun1(con_, project_), 2725);
  if (!check(rskress(con_), 0)) return false;
  if (record_->read_states && !check(rskgdsc_ms(con_), 0)) return false;
  if (rskexay(con_, kBlockTerm) != 0) xpmlog(598, 2821, pl(), pt());
  if (!check(rskexaw(con_, kBlockMain) != 0, 2825)) return false;
  x->run.phase_times[kTimeStates] = elapsed_since(states_started_);
  if (!con_->no_timer)
    log_elapsed(2816, x->run.phase_times[kTimeStates],
                record_->read_states ? "Reading"
                : record_->compute   ? "Generation"
                                     : "Reading utility information");
  // Only a fatal state phase ends the run. A run whose analyses have no states of their
  // own (mark-to-market, current exposure) has only the base case and goes on.
  if (states != 0) {
    xpmlog(598, 2725, pl(), pt());
    if (states > kStateRunEnds || x->failure || market_states_missing(con_)) {
      rc_ = states;
      return false;
    }
    // The analyses left out have no results: the run goes on with the others and ends
    // nonzero.
    rc_ = std::max(rc_, 1);
  }
  if ((record_->compute || !record_->read_states) && !check(rskresw(con_), 0)) return false;
  if (record_->mode == kRunToStates) {
    rskmemp(con_, 4100, 0, 0);
    return false;
  }
  return check(prepare_cashflow(con_), 0);
}

// ---- Pricing ----

// The instruments of an entry's portfolio file: the header count of its open file, else the
// object's count.
double entry_instruments(const RunDriverState& state, const PortfolioEntry* e, int index) {
  if (index < static_cast<int>(state.open.size()) && state.open[static_cast<std::size_t>(index)])
    return state.handles[static_cast<std::size_t>(index)].instruments;
  return e->portfolio_file ? e->portfolio_file->instruments : 0;
}

bool ProjectRun::pricing() {
  RSKEXEC* x = con_->exec;
  const bool prices = record_->portfolio_file_count + record_->earlier_values_count > 0 ||
                      project_->post_var_methods.head || project_->post_price_methods.head;
  if (!prices) return true;
  if (!has_portfolio()) return fail(1265);
  double total = 0;
  for (int i = 0; i < entry_count(); ++i) {
    const PortfolioEntry* e = entry(i);
    if (e->kind == kEntryEarlierAggregations) continue;
    double n = entry_instruments(state_, e, i);
    if (n <= 0 && entry_count() > 1) xpmlog(598, 1274, e->name_length, e->name);
    total += n;
  }
  instruments_ = static_cast<std::int64_t>(total);
  if (names_portfolio_files() && instruments_ <= 0) {
    if (entry_count() == 1) {
      xpmlog(598, 1266, pl(), pt(), entry(0)->name_length, entry(0)->name);
      return false;
    }
    return fail(1275);
  }
  // The pricing compilation, counted as preparation.
  double compile_started = wzdttme();
  if (!check(rskgen0(con_), 2713)) return false;
  if (!check(rskgen3(con_), 2715)) return false;
  if (!check(rskgcmp(con_), 2716)) return false;
  if (!check(rskexaz(con_, kBlockInit), 2812)) return false;
  x->run.phase_times[kTimePreparation] += elapsed_since(compile_started);
  if (cash_flow_legs(con_) > 0 && !check(prepare_cf_legs(con_), 0))
    return false;
  if (!pricing_outputs()) return false;
  pricing_started_ = wzdttme();
  int passes = probed(pricing_passes(), 2726);
  // A run that reads an earlier run's prices back prices no state itself; its analyses
  // still have their states.
  if (x->run.states_priced == 0 && passes == 0 && record_->earlier_values_count == 0)
    xpmlog(598, 9502, pl(), pt());
  else
    xpmlog(598, x->run.states_taken_over > 0 ? 2738 : 2838,
           static_cast<long>(std::max(x->market_states, 1)), pl(), pt(),
           static_cast<long>(x->run.states_priced), static_cast<long>(x->run.states_taken_over));
  x->run.phase_times[kTimePricing] = elapsed_since(pricing_started_);
  rskmemp(con_, 4100, 0, 0);
  if (x->run.mitigation_failed) rc_ = std::max(rc_, 1);
  if (passes != 0) {
    xpmlog(598, 2726, pl(), pt());
    if (passes == kNothingPriced || x->failure) {
      rc_ = passes;
      return false;
    }
  }
  const std::int64_t handled = x->run.instruments_handled;
  if (names_portfolio_files() && handled > 0 && options().allprice) {
    for (int kind : {kOutAllpriceA, kOutAllpriceS}) {
      RSKOUTD* d = nullptr;
      if (!check(rskputd(con_, &d, output(), kind), 0)) return false;
    }
    if (!check(write_price_state_records(con_), 0)) return false;
    RSKOUTD* d = nullptr;
    if (!check(rskputd(con_, &d, output(), kOutAllprice), 0)) return false;
    if (x->run.cash_flow_flag && !check(rskputd(con_, &d, output(), kOutAllcashflow), 0))
      return false;
  }
  if (names_portfolio_files() && handled < 1) {
    xpmlog(598, 1266, pl(), pt(), entry(0)->name_length, entry(0)->name);
    return false;
  }
  return true;
}

bool ProjectRun::pricing_outputs() {
  RSKEXEC* x = con_->exec;
  OptionRecord& o = options();
  const struct {
    unsigned char on;
    int kind;
  } kOptional[] = {{o.instvals, kOutInstvals}, {o.outerror, kOutErrors}, {o.values, kOutValues}};
  for (const auto& out : kOptional) {
    RSKOUTD* d = nullptr;
    if (out.on && !check(rskputd(con_, &d, output(), out.kind), 0)) return false;
  }
  if (o.allcashflow && x->run.cash_flow_output) {
    x->run.cash_flow_flag = 1;
    o.allprice = 1;
  }
  if (record_->mode == kRunToValues) o.allprice = 1;
  // A collateral's amount is not its value (0): with exposures the values keep it in a column
  // of its own, so that a run reading them back rolls the collateral in as its pricing did.
  if (OutputRunState* s = output_run_state(con_))
    s->collateral = x->exposure && holds_collateral() ? 1 : 0;
  if (names_portfolio_files() && o.allprice) {
    RSKOUTD* d = nullptr;
    if (!check(rskputd(con_, &d, output(), kOutAllpriceP), 0)) return false;
    if (!check(rskputd(con_, &d, output(), kOutAllpriceV), 0)) return false;
    if (x->run.cash_flow_flag && !check(rskputd(con_, &d, output(), kOutCashflow), 0)) return false;
  }
  return true;
}

// Whether an instrument type of the run has a Collateral variable.
bool ProjectRun::holds_collateral() const {
  const auto* block = con_->instrument_block;
  for (auto* t = block ? static_cast<const RSKCLS*>(block->types_head) : nullptr; t; t = t->next)
    if (t->in_use && t->collateral) return true;
  return false;
}

int ProjectRun::one_pass(PortfolioEntry* e) {
  make_current(e);
  int code = rskrun2(con_, e);
  make_current(nullptr);
  return code;
}

// Names the values data set of an entry read back from an earlier run.
void set_values_name(PortfolioEntry* e, const char* text) {
  std::memset(e->values_name, 0, sizeof e->values_name);
  std::size_t n = std::min(std::strlen(text), sizeof e->values_name);
  std::memcpy(e->values_name, text, n);
  e->values_name_length = static_cast<std::int16_t>(n);
}

int ProjectRun::pricing_passes() {
  char name[40];
  PortfolioEntry* first = entry(0);
  if (record_->portfolio_parts != 1 && first->kind == kEntryEarlierValues) {
    std::snprintf(name, sizeof name, "ALLPRICE_1_1_%i_%i", record_->portfolio_part,
                  record_->portfolio_parts);
    set_values_name(first, name);
    return one_pass(first);
  }
  const bool allprice = options().allprice != 0;
  const int cashflows = con_->exec->run.cash_flow_flag;
  int code = 0;
  // Defines ALLPRICE (and ALLCASHFLOW) over the merged pieces of an earlier run.
  auto define_merged = [&]() {
    RSKOUTD* d = nullptr;
    int rc = rskputd(con_, &d, output(), kOutAllprice);
    if (rc == 0 && cashflows) rc = rskputd(con_, &d, output(), kOutAllcashflow);
    return rc;
  };
  for (int i = 0; i < entry_count(); ++i) {
    PortfolioEntry* e = entry(i);
    if (e->kind == kEntryEarlierAggregations) continue;
    if (e->kind == kEntryPortfolioFile) {
      code = one_pass(e);
    } else if (e->analysis_parts > 1) {
      if (allprice) {
        if (int rc = merge_allprice_from_analparts(con_, output(), e, cashflows); rc != 0)
          return rc;
        if (int rc = define_merged(); rc != 0) return rc;
      }
      set_values_name(e, "ALLPRICE_%i_%i_1_1");
      code = one_pass(e);
    } else if (e->portfolio_parts > 1) {
      if (allprice) {
        if (int rc = merge_allprice_from_portparts(con_, output(), e, cashflows); rc != 0)
          return rc;
        if (int rc = define_merged(); rc != 0) return rc;
      }
      for (int j = 1; j <= e->portfolio_parts; ++j) {
        std::snprintf(name, sizeof name, "ALLPRICE_1_1_%i_%i", j, e->portfolio_parts);
        set_values_name(e, name);
        e->current_part = j;
        code = one_pass(e);
        if (code != 0) break;
      }
    } else {
      set_values_name(e, "ALLPRICE");
      code = one_pass(e);
    }
  }
  return code;
}

// ---- Roll-up, completion and outputs ----

bool ProjectRun::aggregation_phase() {
  RSKEXEC* x = con_->exec;
  if (record_->mode == kRunToValues) {
    return false;
  }
  after_pricing_ = true;
  after_pricing_started_ = wzdttme();
  const double started = after_pricing_started_;
  AnalysisRunLayout* layout = x->layout;
  RSKGRP* control = layout ? layout->aggregation : nullptr;
  AggregationRun* run = control && control->run ? control->run : &state_.aggregation;
  run->analysis_part = record_->analysis_part;
  run->analysis_parts = record_->analysis_parts;
  run->portfolio_part = record_->portfolio_part;
  run->portfolio_parts = record_->portfolio_parts;
  run->failure = x->failure;
  if (!control && layout) {
    run->whole_cell = layout->cell;
    run->result_length = static_cast<std::uint32_t>(layout->cell_size);
  }
  if (RSKOUT* out = output()) std::memcpy(run->output_libref, out->libref, 8);
  state_.inputs.clear();
  for (int i = 0; i < entry_count(); ++i) {
    const PortfolioEntry* e = entry(i);
    if (e->kind != kEntryEarlierAggregations) continue;
    AggregationInput input{};
    input.kind = e->kind;
    std::memcpy(input.libref, e->library, 8);
    input.portfolio_parts = e->portfolio_parts;
    state_.inputs.push_back(input);
  }
  run->inputs = state_.inputs.data();
  run->input_count = static_cast<std::int32_t>(state_.inputs.size());
  if (run->input_count > 0 && !check(rskgrpr(con_, run, control, roll_up_analysis), 0))
    return false;
  // The saved aggregation that could not be stored fails the run; its figures go on.
  if (options().ags && rskgrpw(con_, run, control) != 0) rc_ = std::max(rc_, 1);
  if (x->pdv0 && x->pdv1 && x->xpdvsize > 0)
    std::memcpy(x->pdv0, x->pdv1, static_cast<std::size_t>(x->xpdvsize));
  int rolled = probed(rskrun3(con_), 2727);
  if (rolled != 0) {
    xpmlog(598, 2727, pl(), pt());
    if (x->failure) return check(rolled, 0);
  }
  if (control) {
    int sorted = rskgrp2(con_, control);
    if (sorted != 0) {
      xebug("rskrun: bad rc=%i from rskgrp2.", sorted);
      return check(sorted, 0);
    }
  }
  x->run.phase_times[kTimeAggregation] = elapsed_since(started);
  if (!con_->no_timer) log_elapsed(2827, x->run.phase_times[kTimeAggregation]);
  if (record_->mode == kRunToAggregations) {
    return false;
  }
  return true;
}

bool ProjectRun::completion_and_output() {
  RSKEXEC* x = con_->exec;
  completion_ = true;
  completion_started_ = wzdttme();
  int completed = probed(rskrun4(con_), 2728);
  RSKGRP* control = x->layout ? x->layout->aggregation : nullptr;
  if (control) {
    std::uint32_t c = rskgrp3(con_, control);
    std::uint32_t size = rskgrp4(con_, control);
    std::uint64_t k = (static_cast<std::uint64_t>(c) * size + 511) / 1024;
    if (c > 0 && size > 0 && k < 1) k = 1;
    xpmlog(598, 4131, static_cast<long>(c), pl(), pt());
    if (!con_->generic) xpmlog(598, 7814, static_cast<long>(k), static_cast<long>(c));
  }
  if (completed != 0) {
    xpmlog(598, 2728, pl(), pt());
    if (x->failure) return check(completed, 0);
    rc_ = std::max(rc_, 1);
  }
  // An analysis that produced no valid value in a cell with priced instruments (598/2688)
  // fails the run once its outputs are written.
  for (AnalysisProcessing* aps = x->layout ? x->layout->head : nullptr; aps; aps = aps->next)
    if (const SimulationLayout* s = simulation_layout(aps); s && s->reported_no_value)
      rc_ = std::max(rc_, 1);
  int written = probed(rskrun5(con_), 2729);
  if (written != 0) {
    xpmlog(598, 2729, pl(), pt());
    if (x->failure) return check(written, 0);
    rc_ = std::max(rc_, 1);
  }
  if (names_portfolio_files()) {
    if (rskexaz(con_, kBlockTerm) != 0) xpmlog(598, 2813, pl(), pt());
    if (rskexaw(con_, kBlockTerm) != 0) xpmlog(598, 2826, pl(), pt());
  }
  return true;
}

// ---- Clean-up (every exit after the working memory is set up) ----

void ProjectRun::clean_up(int run_reports) {
  RSKEXEC* x = con_->exec;
  if (forced_) *forced_ = forced_former_;
  if (state_.packages) efnclbf(&state_.packages);
  for (std::size_t i = 0; i < state_.handles.size(); ++i)
    if (state_.open[i]) {
      rsktrac(con_, &state_.handles[i]);
      state_.open[i] = 0;
    }
  RSKOUT* closed[4] = {};
  for (int role = 0; role < 4; ++role) {
    RSKOUT* out = x->run.outputs[role];
    if (!out || std::find(closed, closed + 4, out) != closed + 4) continue;
    // A step after the closes that failed has said so: the run fails.
    if (rskoutc(con_, out) != 0) rc_ = std::max(rc_, 1);
    closed[role] = out;
  }
  if (close_mitigation_output(con_) != 0) rc_ = std::max(rc_, 1);
  // The market data the run opened and a stage it did not reach would have closed: the states
  // read back and the sources of the analyses' layouts.
  if (record_->read_states) (void)rskgdsc_ms(con_);  // read only: nothing to store
  release_state_sources(con_);
  rskratc(con_);
  double* times = x->run.phase_times;
  if (after_pricing_) times[kTimeAfterPricing] = elapsed_since(after_pricing_started_);
  if (completion_) times[kTimeCompletionOutput] = elapsed_since(completion_started_);
  times[kTimeWholeRun] = elapsed_since(started_);
  if (!con_->no_timer) {
    if (completion_) log_elapsed(2828, times[kTimeCompletionOutput]);
    log_elapsed(2815, times[kTimeWholeRun]);
  }
  const OptionRecord& o = options();
  if (o.runsummary && rc_ == 0) print_summary(con_, times);
  const long handled = static_cast<long>(x->run.instruments_handled);
  if (rc_ == 0) {
    if (handled == 1) xpmlog(598, 1277, pl(), pt());
    else xpmlog(598, 1259, pl(), pt(), handled);
    if (con_->audit) rskadtp(con_, 598, 3919, pl(), pt(), handled);
  } else {
    xpmlog(598, 1262, pl(), pt());
    if (con_->audit) rskadtp(con_, 598, 3912, pl(), pt());
  }
  RSKOUT* out = output();
  if (o.cube == 1 && rc_ == 0 && create_cubes(con_, out) != 0) xpmlog(598, 2729, pl(), pt());
  if (run_reports && !project_->reports.head) xpmlog(670, 3685, pl(), pt());
  // A report that cannot run fails the run after the output is recorded as it stands.
  bool report_failed = false;
  if (run_reports && out) {
    // RESLIB1 is set first: an output whose BY variables cannot be read or named (reported,
    // 598/1427 for too many) still runs its reports, with those macros unset, and the run
    // fails. An output without BY variables (no cross-classification) is no failure.
    if (rssrepi(con_, out) != 0) report_failed = true;
    for (NameListNode* n = project_->reports.head; n; n = n->next) {
      RSKOBJF* object = rskrep(con_, &n->name);
      auto* report = object ? static_cast<RSKREP*>(rssofiq(con_, object, 4)) : nullptr;
      // A batch report that cannot be loaded, or whose file is gone or cannot be submitted,
      // fails the run; the others still run. A name that is no batch report is a web or
      // registered report, which runs when its output is saved.
      if (object && !report) {
        xpmlog(598, 9767, n->name.length, n->name.text, pl(), pt());
        report_failed = true;
      } else if (report) {
        // One message per report that did not run: a missing source is named here alone, a
        // failing one after the host's messages on its code.
        int ran = rskrepr(con_, report);
        if (ran == kSourceMissing)
          xpmlog(598, 9766, n->name.length, n->name.text, report->file.length,
                 report->file.text, pl(), pt());
        else if (ran != 0)
          xpmlog(598, 9740, n->name.length, n->name.text, report->file.length,
                 report->file.text, pl(), pt());
        report_failed = report_failed || ran != 0;
      }
    }
  }
  if (o.cube == 2 && rc_ == 0 && create_cubes(con_, out) != 0) xpmlog(598, 2729, pl(), pt());
  const bool recorded = out && records_output(con_, out, output_in_library_);
  if (out && !recorded && output_in_library_ && in_work_library(out))
    xpmlog(598, 2723, pl(), pt());
  if (record_->mode == kRunComplete && recorded) {
    RSKOBJF* object = rskout(con_, &out->name);
    int stored = object ? rssofis(con_, object, nullptr) : 1;
    if (stored != 0) {
      xpmlog(598, 2719, out->name.length, out->name.text, pl(), pt());
      rc_ = stored;
    }
  }
  rskmemf(con_);
  if (rc_ == 0 && out && con_->outputs_registered) rssrmbs(con_, out);
  if (report_failed) rc_ = std::max(rc_, 1);
  if (options_installed_) {
    options() = saved_options_;
    rebind_option_names(&options());
  }
  x->project_name.length = 0;
  x->run_name.length = 0;
  x->run.project = nullptr;
  x->run.portfolio = nullptr;
  x->run.state = nullptr;
  x->run_options = nullptr;
  if (own_entry_) {
    record_->entries = nullptr;
    record_->entry_count = 0;
  }
}

int ProjectRun::run(double date, const char* currency, const NameHead* output_name,
                    const NameHead* output_path, OptionRecord* options, NameListNode* sources,
                    int run_reports, const NameHead* run_name, char* libref) {
  xpslog(" ");
  // Each run shows the first internal errors of its own, as a step of its own would.
  xebugnew();
  xpmlog(598, 1248, pl(), pt());
  started_ = wzdttme();
  if (rskpre0(con_) != 0) {
    xpmlog(598, 1262, pl(), pt());
    return kCheckFailed;
  }
  if (risk_factor_count(con_) <= 1) {
    xpmlog(598, 1250, pl(), pt());
    xpmlog(598, 1262, pl(), pt());
    return kCheckFailed;
  }
  if (rskmem0(con_) != 0) {
    xpmlog(598, 2708, pl(), pt());
    xpmlog(598, 1262, pl(), pt());
    return kCheckFailed;
  }
  con_->exec->run.phase_times[kTimeStates] = 0;
  con_->exec->run.mitigation_failed = 0;
  // Each pricing worker runs a program copy of its own: the copies are made when the run's
  // methods are compiled, so the flag is set before anything is compiled. Without it every
  // worker would share copy 0 and a pass could price on the calling task only.
  con_->exec->per_worker = con_->processors > 0 ? 1 : 0;
  // Each stage stops the run when it returns false: with its code after a failure, with 0
  // when the run part mode or an empty portfolio ends it early.
  (void)(prepare(date, currency, output_name, output_path, options, sources, run_name, libref) &&
         output_and_layout(libref, run_reports) && before_states() && state_phase() && pricing() &&
         aggregation_phase() && completion_and_output());
  clean_up(run_reports);
  return rc_;
}

}  // namespace

void set_run_step_probe(RunStepProbe probe) { step_probe = probe; }

void refresh_system_options(const OptionRecord& from, OptionRecord* to) {
  to->keeplib = from.keeplib;
  to->autosave = from.autosave;
  to->autores = from.autores;
  to->search = from.search;
  to->envcopy = from.envcopy;
  to->backsave = from.backsave;
  to->precise = from.precise;
  to->optimize = from.optimize;
  to->prgsnote = from.prgsnote;
  to->maxthreads = from.maxthreads;
}

RSKTRA* entry_portfolio(RSKCON* con, const PortfolioEntry* entry) {
  RunDriverState* s = con && con->exec ? con->exec->run.state : nullptr;
  if (!s || !s->record || !entry) return nullptr;
  for (int i = 0; i < s->record->entry_count && i < static_cast<int>(s->handles.size()); ++i)
    if (&s->record->entries[i] == entry && s->open[static_cast<std::size_t>(i)])
      return &s->handles[static_cast<std::size_t>(i)];
  return nullptr;
}

int rskrun(RSKCON* con, RSKPRJ* project, double date, const char* currency,
           const NameHead* output_name, const NameHead* output_path, OptionRecord* options,
           NameListNode* sources, int run_reports, const NameHead* run_name,
           RunOptionsRecord* record, char* libref) {
  if (!con || !con->exec || !project || !record || !libref) return kCheckFailed;
  ProjectRun run(con, project, record);
  return run.run(date, currency, output_name, output_path, options, sources, run_reports, run_name,
                 libref);
}

}  // namespace qor

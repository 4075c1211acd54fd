// The run methods of the Risk component: RunProject runs a stored project through the run
// driver exactly as RUNPROJECT runs it for a whole run, GetPrices marks a portfolio file to
// market as PRICE does and GetRates writes the market rates of transformation sets as GETRATES
// does. Every run runs inside the call, on the instance's worker.
#include "components/risk_runs.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "components/run_lists.h"
#include "engine/filters.h"
#include "engine/market_data_registry.h"
#include "engine/methods.h"
#include "engine/names.h"
#include "engine/options.h"
#include "engine/output_routines.h"
#include "engine/portfolio_objects.h"
#include "engine/projects.h"
#include "engine/rskcon.h"
#include "engine/run_routines.h"
#include "engine/search_path.h"
#include "engine/transformation_sets.h"
#include "envstore/object_catalog.h"
#include "envstore/option_lists.h"
#include "host/lists.h"
#include "host/log.h"
#include "host/missing.h"
#include "records/run_options.h"
#include "results/generated_views.h"
#include "results/reports.h"
#include "run/driver/run_driver.h"
#include "run/pricing/market_rates.h"
#include "run/pricing/price_statement.h"

namespace qor {

namespace {

constexpr int kExecuteAccess = 1;
constexpr int kDefaultCreditDepth = 20;  // RUNPROJECT's default counterparty and mitigation depth

// A name list of the engine, given back whatever way the method ends.
class EngineNames {
 public:
  explicit EngineNames(RSKCON* con) : con_(con) {}
  EngineNames(const EngineNames&) = delete;
  EngineNames& operator=(const EngineNames&) = delete;
  ~EngineNames() { rsklstf(con_, &head_, &tail_); }
  int add(const std::string& name) {
    return rsklsta(con_, &head_, &tail_, name.data(), static_cast<int>(name.size()));
  }
  NameListNode* head() const { return head_; }

 private:
  RSKCON* con_;
  NameListNode* head_ = nullptr;
  NameListNode* tail_ = nullptr;
};

// Checks the names of a list item with lookup and adds them to out; 0, or 1 with message
// set for the first name lookup does not know (the names before it are in out, given back
// with it).
int checked_names(rskdox_state* s, const SLIST* request, const char* item,
                  RSKOBJF* (*lookup)(RSKCON*, const NameHead*), const char* message,
                  EngineNames* out) {
  for (const std::string& name : sublist_names(rsk_list_pool(s), request, item)) {
    Counted counted(name);
    if (!lookup(s->con, &counted)) {
      rsk_fail(s, message, static_cast<int>(name.size()), name.data());
      return 1;
    }
    if (out->add(name) != 0) return 1;
  }
  return 0;
}

// The market data source a run request's item names, added to out; 0, or 1 after a numbered
// message naming an unknown one, so that the call's failure says which (an empty item names
// none).
int checked_market_data(rskdox_state* s, const std::string& name, EngineNames* out) {
  if (name.empty()) return 0;
  Counted counted(name);
  if (!rskids(s->con, &counted)) {
    xpmlog(kSlxmlMessageSet, kRiskNoMarketData, name.c_str());
    return 1;
  }
  return out->add(name) != 0 ? 1 : 0;
}

// OUTLIB as the 8-character library name; eight blanks when absent, empty or starting with a
// blank.
void library_item(const SLIST* request, char library[9]) {
  std::string text = rsk_text_item(request, "OUTLIB");
  std::memset(library, ' ', 8);
  if (!text.empty() && text[0] != ' ')
    std::memcpy(library, text.data(), std::min<std::size_t>(text.size(), 8));
  library[8] = 0;
}

// The output items of a pricing request: OUT, OUTPATH, OUTLIB and the DATA name.
struct OutputItems {
  Counted out;
  Counted path;
  char library[9];
  explicit OutputItems(const SLIST* request)
      : out(rsk_strip(rsk_text_item(request, "OUT"))),
        path(rsk_strip(rsk_text_item(request, "OUTPATH"))) {
    library_item(request, library);
  }
  const NameHead* path_or_null() const { return path.length > 0 ? &path : nullptr; }
};

// The source files of the project's batch reports, in the project's order, appended to the
// request list as unnamed items; a report that cannot be loaded or found is skipped (rskpthy
// reports it).
void add_report_paths(rskdox_state* s, const RSKPRJ* project) {
  for (const NameListNode* n = project->reports.head; n; n = n->next) {
    RSKOBJF* object = rskrep(s->con, &n->name);
    auto* report = object ? static_cast<RSKREP*>(rssofiq(s->con, object, kExecuteAccess)) : nullptr;
    if (!report) continue;
    RSKPNAME path{};
    if (rskpthy(s->con, &report->file, &path, 1) != 0) continue;
    // An insertion into a list it holds cannot fail.
    (void)slinsc(s->request, path.text, path.length, nullptr, 0, kSlAppend);
  }
}

const std::string* run_project(rskdox_state* s, CLSCALL* c, int* length) {
  initMethod(s, length);
  if (rsk_read_request(s, c->args[0]) != 0) return rsk_answer(s, 0, length);
  SLIST* run = nullptr;
  int run_id = rsk_slnewl(s, &run, rsk_list_pool(s), 0);
  if (run_id <= 0 || slcopy(rsk_list_pool(s), s->request, run_id) <= 0) {
    rsk_fail(s, "Invalid inputXML");
    return rsk_answer(s, 0, length);
  }
  initXML(s, length);
  if (rsk_read_request(s, c->args[1]) != 0) return rsk_answer(s, 0, length);

  RSKCON* con = s->con;
  std::string name = rsk_strip(rsk_text_item(run, "PROJECT"));
  Counted project_name(name);
  RSKOBJF* object = rskprj(con, &project_name);
  auto* project = object ? static_cast<RSKPRJ*>(rssofiq(con, object, kExecuteAccess)) : nullptr;
  if (!project) {
    rsk_fail(s, "ERROR: cannot find project %*s.", static_cast<int>(name.size()), name.data());
    return rsk_answer(s, 0, length);
  }

  double date = 0;
  if (!list_date(run, "DATE", &date)) {
    rsk_fail_message(s, kSlxmlMessageSet, kRiskNotADate, {"DATE"});
    return rsk_answer(s, 0, length);
  }
  Counted out(rsk_strip(rsk_text_item(run, "OUT")));
  Counted path(rsk_strip(rsk_text_item(run, "OUTPATH")));
  EngineNames sources(con);
  if (checked_market_data(s, rsk_strip(rsk_text_item(run, "INPUTDATA")), &sources) != 0) {
    rsk_fail(s, "%1zUnable to execute project %*s.", static_cast<int>(project->name.length),
             project->name.text);
    return rsk_answer(s, 0, length);
  }
  std::string portfolio = rsk_strip(rsk_text_item(run, "PORTFOLIO"));
  char currency[4];
  list_currency(run, currency);
  double report_flag = list_number(run, "RUNREPORT");
  int run_reports = is_missing(report_flag) ? 0 : static_cast<int>(std::trunc(report_flag));

  RunOptionsRecord record;
  PortfolioEntry entry;
  RSKGDS readers{};
  whole_run(&record, &entry, &readers, portfolio);
  char libref[9] = "        ";
  con->all_outvars = 0;
  con->counterparty_depth = con->mitigation_depth = kDefaultCreditDepth;
  // A run that logged an error (a method that failed while running, say) did not do all it
  // was asked: the call fails as the program's step does.
  const long errors_before = xperrors();
  int rc = rskrun(con, project, date, currency, out.length > 0 ? &out : nullptr,
                  path.length > 0 ? &path : nullptr, run_option_block(con, false), sources.head(),
                  run_reports, nullptr, &record, libref);
  if (rc == 0 && xperrors() > errors_before) rc = 1;
  if (rc != 0) {
    rsk_fail(s, "%1zUnable to execute project %*s.", static_cast<int>(project->name.length),
             project->name.text);
    return rsk_answer(s, 0, length);
  }
  xpslog("%3zProject %*s execution completed.", static_cast<int>(project->name.length),
         project->name.text);
  if (run_reports != 0) add_report_paths(s, project);
  return rsk_answer(s, s->request_id, length);
}

constexpr const char* kNoTransformation = "%1zCannot find risk factor transformation set %*s.";
constexpr const char* kNoProjectMethod = "%1zCannot find project method %*s.";

// Project methods are methods (of kind J), looked up as PRICE's PROJECTMETHODS= looks them up.
RSKOBJF* project_method(RSKCON* con, const NameHead* name) { return rsktrn(con, name); }

// Filters a name list keeps; an unknown one is logged and skipped.
int known_filters(rskdox_state* s, const SLIST* request, EngineNames* out) {
  for (const std::string& name : sublist_names(rsk_list_pool(s), request, "FILTERS")) {
    Counted counted(name);
    if (!rskwhr(s->con, &counted)) {
      xpslog("%1zPortfolio filter %*s not found.", static_cast<int>(name.size()), name.data());
      continue;
    }
    if (out->add(name) != 0) return 1;
  }
  return 0;
}

const std::string* get_prices(rskdox_state* s, CLSCALL* c, int* length) {
  initMethod(s, length);
  if (rsk_read_request(s, c->args[0]) != 0) return rsk_answer(s, 0, length);
  RSKCON* con = s->con;
  std::string file = rsk_strip(rsk_text_item(s->request, "TFILE"));
  if (file.empty()) {
    rsk_fail(s, "ERROR: No transaction file given for PRICE.");
    return rsk_answer(s, 0, length);
  }
  Counted portfolio(file);
  if (!rsktdf(con, &portfolio)) {
    rsk_fail(s, "ERROR: cannot find transactions file %*s.", static_cast<int>(file.size()),
             file.data());
    return rsk_answer(s, 0, length);
  }
  EngineNames transformations(con), methods(con), sources(con), filters(con);
  if (checked_names(s, s->request, "RFTRANS", &rskprs, kNoTransformation, &transformations) ||
      checked_names(s, s->request, "PROJECTMETHOD", &project_method, kNoProjectMethod, &methods))
    return rsk_answer(s, 0, length);
  std::string data = rsk_strip(rsk_text_item(s->request, "DATA"));
  OutputItems output(s->request);
  double date = 0;
  if (!list_date(s->request, "DATE", &date)) {
    rsk_fail_message(s, kSlxmlMessageSet, kRiskNotADate, {"DATE"});
    return rsk_answer(s, 0, length);
  }
  // An error logged on the way (an unknown filter, a method failing while it runs) fails the
  // call as it fails a program's step; what was priced is kept.
  const long errors_before = xperrors();
  int failed = checked_market_data(s, data, &sources) || known_filters(s, s->request, &filters);
  char currency[4];
  list_currency(s->request, currency);
  if (failed ||
      rskmtm(con, &portfolio, filters.head(), transformations.head(), methods.head(),
             sources.head(), date, currency, &output.out, output.path_or_null(),
             output.library) != 0 ||
      xperrors() > errors_before)
    rsk_fail(s, "ERROR: Unable to price transactions file %*s.", static_cast<int>(file.size()),
             file.data());
  return rsk_answer(s, 0, length);
}

const std::string* get_rates(rskdox_state* s, CLSCALL* c, int* length) {
  initMethod(s, length);
  if (rsk_read_request(s, c->args[0]) != 0) return rsk_answer(s, 0, length);
  RSKCON* con = s->con;
  EngineNames transformations(con), methods(con), sources(con);
  int id = 0;
  if (slgnl(s->request, "RFTRANS", -1, &id) != 0) {
    rsk_fail(s, "%1zCannot find RFTRANS in the input XML");
    return rsk_answer(s, 0, length);
  }
  if (checked_names(s, s->request, "RFTRANS", &rskprs, kNoTransformation, &transformations))
    return rsk_answer(s, 0, length);
  if (slgnl(s->request, "PROJECTMETHOD", -1, &id) != 0) {
    rsk_fail(s, "%1zCannot find PROJECTMETHOD in the input XML");
    return rsk_answer(s, 0, length);
  }
  if (checked_names(s, s->request, "PROJECTMETHOD", &project_method, kNoProjectMethod, &methods))
    return rsk_answer(s, 0, length);
  std::string data = rsk_strip(rsk_text_item(s->request, "DATA"));
  OutputItems output(s->request);
  double date = 0;
  if (!list_date(s->request, "DATE", &date)) {
    rsk_fail_message(s, kSlxmlMessageSet, kRiskNotADate, {"DATE"});
    return rsk_answer(s, 0, length);
  }
  const long errors_before = xperrors();
  if (checked_market_data(s, data, &sources) != 0 ||
      rskrate(con, transformations.head(), methods.head(), sources.head(), date, &output.out,
              output.path_or_null(), output.library) != 0 ||
      xperrors() > errors_before)
    rsk_fail(s, "ERROR: Unable to compute pricing rates.");
  return rsk_answer(s, 0, length);
}

}  // namespace

bool apply_option_groups(rskdox_state* s, OptionRecord* block, const char* method) {
  const int result = rssopts(s->con, s->request, block);
  if (result == kOptionGroupMissing) {
    rsk_fail_message(s, 598, 9769, {method});
    return false;
  }
  // An option the setter refused (reported) keeps its value; the others are taken, and the
  // method fails so that its caller knows.
  if (result != kOptionSet) rsk_fail_message(s, 598, 9761, {method});
  return true;
}

// The block is the options record the run context keeps for a front end (its third record);
// a record never set is all zero, its names not yet bound to their buffers.
OptionRecord* run_option_block(RSKCON* con, bool create) {
  OptionRecord* block = &con->options->records[2];
  if (block->formats[0].text.text) return block;
  if (!create) return nullptr;
  *block = con->options->records[1];
  rebind_option_names(block);
  return block;
}

RskBody risk_run_body(int slot) {
  switch (slot) {
    case 102:
      return &get_rates;
    case 114:
      return &get_prices;
    case 123:
      return &run_project;
    default:
      return nullptr;
  }
}

}  // namespace qor

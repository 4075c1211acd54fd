// Projects and analyses of the open environment (their saved lists, a new project's template,
// defining, storing and deleting them), the option values of the instance's runs and the
// run-trace and static-trace options of its run context.
#include <initializer_list>
#include <string>
#include <utility>

#include "components/risk_bodies.h"
#include "components/risk_families.h"
#include "components/risk_runs.h"
#include "engine/options.h"
#include "engine/projects.h"
#include "engine/rskcon.h"
#include "host/log.h"
#include "envstore/analysis_lists.h"
#include "envstore/definition_undo.h"
#include "envstore/object_catalog.h"
#include "envstore/option_lists.h"
#include "envstore/project_lists.h"
#include "host/lists.h"
#include "host/missing.h"
#include "records/analysis_define.h"

namespace qor {

namespace {

// Projects and analyses use the family steps for deletion only; their other methods read and
// store the saved lists differently from the families.
// clang-format off
const RskFamily kProject = {
    kObjProject,
    &rskprj,
    &rssprjs,
    "project",
    nullptr,
    nullptr,
    0,
    nullptr,
    "Project %*s cannot be found. Unsuccessful delete attempt.",
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    0,
    false,
    false,
    nullptr,
};

const RskFamily kAnalysis = {
    kObjAnalysis,
    &rskanl,
    &rssanls,
    "analysis",
    nullptr,
    nullptr,
    0,
    nullptr,
    "Analysis %*s cannot be found. Unsuccessful delete attempt.",
    nullptr,
    "Analysis name not defined.",
    "Error in setting analysis %*s.",
    nullptr,
    0,
    true,
    false,
    nullptr,
};
// clang-format on

// The saved list is read from the catalog even when the project is loaded: a client sees
// what the environment holds.
const std::string* project_info(rskdox_state* s, CLSCALL* c, int* length) {
  initMethod(s, length);
  Counted name(rsk_strip(c->args[0].text));
  if (!rsk_name_fits(s, name.value)) return rsk_answer(s, 0, length);
  RSKOBJF* object = rskprj(s->con, &name);
  if (!object) {
    rsk_fail(s, "ERROR: cannot find project %*s.", static_cast<int>(name.length), name.text);
    return rsk_answer(s, 0, length);
  }
  SLIST* saved = nullptr;
  int saved_id = rsk_slnewl(s, &saved, rsk_list_pool(s), 0);
  SLIST* copy = nullptr;
  int copy_id = 0;
  if (saved_id <= 0 || rssofil(s->con, object, saved) != 0 ||
      (copy_id = rsk_slnewl(s, &copy, rsk_list_pool(s), 0)) <= 0 ||
      slcopy(rsk_list_pool(s), saved, copy_id) <= 0) {
    rsk_fail(s, "ERROR: cannot get info for project %*s.", static_cast<int>(name.length),
             name.text);
    return rsk_answer(s, 0, length);
  }
  s->request = copy;
  s->request_id = copy_id;
  slfree(rsk_list_pool(s), saved_id, kSlWithSublists);
  return rsk_answer(s, copy_id, length);
}

// Items of a new project after OBJTYPE; OPTIONS (the environment's option values) comes
// between REPORTS and NUMERAIRE.
const RskTemplateItem kProjectHead[] = {
    {"NAME", 'C', nullptr, nullptr},      {"DESC", 'C', nullptr, nullptr},
    {"TRANSFILE", 'C', nullptr, nullptr}, {"STATISTICS", 'C', nullptr, nullptr},
    {"NETSET", 'N', nullptr, nullptr},    {"FILTERS", 'L', nullptr, nullptr},
    {"PRSLIST", 'L', nullptr, nullptr},   {"ANALYSIS", 'L', nullptr, nullptr},
    {"OUT", 'C', nullptr, nullptr},       {"OUTPATH", 'C', nullptr, nullptr},
    {"OUTLIB", 'C', nullptr, nullptr},    {"REPORTS", 'L', nullptr, nullptr},
};
// The template carries every item SetProjectInfo reads: the netting, asset-liability and
// cash-flow bucket flags (0: off) and the run date DFLTDATE (missing: the run's own date).
const RskTemplateItem kProjectTail[] = {
    {"NUMERAIRE", 'C', nullptr, nullptr},  {"CROSSCLASS", 'C', nullptr, nullptr},
    {"MODELS", 'L', nullptr, nullptr},     {"INPUTDATA", 'L', nullptr, nullptr},
    {"NETTYPE", 'N', nullptr, nullptr},    {"ALTYPE", 'N', nullptr, nullptr},
    {"CFBUCKETBY", 'N', nullptr, nullptr}, {"CFBUCKETTYPE", 'N', nullptr, nullptr},
    {"DFLTDATE", 'M', nullptr, nullptr},
};

// The items SetProjectInfo needs, with their kinds.
constexpr std::initializer_list<std::pair<const char*, char>> kProjectNeeds = {
    {"NAME", 'C'},       {"TRANSFILE", 'C'},  {"STATISTICS", 'C'},   {"NETSET", 'N'},
    {"FILTERS", 'L'},    {"PRSLIST", 'L'},    {"ANALYSIS", 'L'},     {"OUT", 'C'},
    {"OUTPATH", 'C'},    {"REPORTS", 'L'},    {"OPTIONS", 'L'},      {"NUMERAIRE", 'C'},
    {"CROSSCLASS", 'C'}, {"MODELS", 'L'},     {"INPUTDATA", 'L'},    {"NETTYPE", 'N'},
    {"ALTYPE", 'N'},     {"CFBUCKETBY", 'N'}, {"CFBUCKETTYPE", 'N'},
};

// Appends one template item; 0 or nonzero.
int add_item(rskdox_state* s, const RskTemplateItem& item) {
  switch (item.type) {
    case 'C':
      return slinsc(s->request, "", 0, item.name, -1, kSlAppend);
    case 'N':
      return slinsd(s->request, 0.0, item.name, -1, kSlAppend);
    case 'M':
      return slinsd(s->request, missing_value(), item.name, -1, kSlAppend);
    default: {
      SLIST* list = nullptr;
      int id = rsk_slnewl(s, &list, rsk_list_pool(s), 0);
      return id <= 0 ? 1 : slinsl(s->request, id, item.name, -1, kSlAppend);
    }
  }
}

const std::string* new_project(rskdox_state* s, CLSCALL*, int* length) {
  initMethod(s, length);
  int failed = slinsc(s->request, "PROJECT", 7, "OBJTYPE", 7, kSlAppend);
  for (const RskTemplateItem& item : kProjectHead) failed = failed || add_item(s, item);
  if (!failed) {
    SLIST* options = nullptr;
    int id = rsk_slnewl(s, &options, rsk_list_pool(s), 0);
    failed = id <= 0 || rssoptg(s->con, options, &s->con->options->records[1]) != 0 ||
             slinsl(s->request, id, "OPTIONS", 7, kSlAppend) != 0;
  }
  for (const RskTemplateItem& item : kProjectTail) failed = failed || add_item(s, item);
  if (failed) {
    rsk_fail(s, "Error in creating a new project.");
    return rsk_answer(s, 0, length);
  }
  return rsk_answer(s, s->request_id, length);
}

// The project is stored with no list of the caller's, so that its saved list is rebuilt from
// the defined record; it is stored only when its definition succeeded without an error logged.
const std::string* set_project(rskdox_state* s, CLSCALL* c, int* length) {
  initMethod(s, length);
  if (rsk_read_request(s, c->args[1]) != 0) return rsk_answer(s, 0, length);
  char text[256];
  int text_length = 0;
  if (slgnc(s->request, "NAME", 4, text, sizeof text, &text_length) != 0) {
    rsk_fail(s, "Project name not defined.");
    return rsk_answer(s, 0, length);
  }
  std::string name = rsk_text_item(s->request, "NAME");
  if (!rsk_name_fits(s, name)) return rsk_answer(s, 0, length);
  std::string missing = rsk_missing_items(s->request, kProjectNeeds);
  if (!missing.empty()) {
    rsk_fail_message(s, kSlxmlMessageSet, kRiskMissingItems, {"Project", name, missing});
    return rsk_answer(s, 0, length);
  }
  if (!rsk_references_exist(s, kObjProject, name)) return rsk_answer(s, 0, length);
  Counted counted(name);
  DefinitionUndo before(s->con, rskprj(s->con, &counted));
  RSKOBJF* object = nullptr;
  const long errors = xperrors();
  if (rssprjs(s->con, s->request, rsk_list_pool(s), "", &object, nullptr) != 0 || !object ||
      xperrors() != errors || rssofis(s->con, object, nullptr) != 0) {
    rsk_fail(s, "Error in setting project %*s.", static_cast<int>(name.size()), name.data());
    before.put_back(rskprj(s->con, &counted));
    return rsk_answer(s, 0, length);
  }
  return rsk_answer(s, s->request_id, length);
}

const std::string* delete_project(rskdox_state* s, CLSCALL* c, int* length) {
  return family_delete(kProject, s, c, length);
}

const std::string* set_analysis(rskdox_state* s, CLSCALL* c, int* length) {
  return family_set(kAnalysis, s, c->args[1], length);
}

const std::string* delete_analysis(rskdox_state* s, CLSCALL* c, int* length) {
  return family_delete(kAnalysis, s, c, length);
}

// The request's three option groups become the run option block; a request that lacks one
// leaves the block as it was and fails.
const std::string* set_run_options(rskdox_state* s, CLSCALL* c, int* length) {
  initMethod(s, length);
  if (rsk_read_request(s, c->args[0]) != 0) return rsk_answer(s, 0, length);
  if (!apply_option_groups(s, run_option_block(s->con, true), "SetRunOptions"))
    return rsk_answer(s, 0, length);
  return rsk_answer(s, s->request_id, length);
}

// The trace-option methods: a get builds the list into the request list, a set applies the
// request list; each with its message on failure.
struct TraceMethod {
  int (*routine)(RSKCON* con, SLIST* list);
  bool set;
  const char* failed;
};

const TraceMethod kTraceMethods[] = {
    {&rsstrcg, false, "ERROR: Error encounter in creating the trace options list."},
    {&rsstrsg, false, "ERROR: Error encounter in creating the static trace options list."},
    {&rsstrcs, true, "ERROR: Error encounter in setting the trace options list."},
    {&rsstrss, true, "ERROR: Error encounter in setting the static trace options list."},
};

template <int I>
const std::string* trace_options(rskdox_state* s, CLSCALL* c, int* length) {
  const TraceMethod& method = kTraceMethods[I];
  initMethod(s, length);
  if (method.set && rsk_read_request(s, c->args[0]) != 0) return rsk_answer(s, 0, length);
  if (method.routine(s->con, s->request) != 0) rsk_fail(s, "%s", method.failed);
  return rsk_answer(s, s->request_id, length);
}

}  // namespace

RskBody risk_project_body(int slot) {
  switch (slot) {
    case 89:
      return &delete_analysis;
    case 98:
      return &set_analysis;
    case 115:
      return &project_info;
    case 116:
      return &new_project;
    case 117:
      return &delete_project;
    case 118:
      return &set_project;
    case 122:
      return &set_run_options;
    case 125:
      return &trace_options<0>;
    case 126:
      return &trace_options<1>;
    case 127:
      return &trace_options<2>;
    case 128:
      return &trace_options<3>;
    default:
      break;
  }
  if (RskBody body = risk_run_body(slot)) return body;
  return risk_output_body(slot);
}

}  // namespace qor

// Options: the option labels of each group, the option values of the environment, of a project,
// of the defaults and of the next run, the system options, the debug flags of the run context and
// the run-time and static trace options. The gets empty the options list first; the sets read it
// as it is.
#include <cmath>
#include <string>

#include "components/risk_bodies.h"
#include "engine/code_tables.h"
#include "engine/environment_routines.h"
#include "engine/options.h"
#include "engine/projects.h"
#include "engine/rskcon.h"
#include "envstore/list_access.h"
#include "envstore/option_lists.h"
#include "frontend/listmethods/list_methods.h"
#include "host/lists.h"
#include "host/missing.h"

namespace qor {

namespace {

constexpr int kLoadAnywhere = 1;  // rssofiq: the project of the current or an inherited environment

OptionRecord& defaults(RSKCON* con) { return con->options->records[0]; }
OptionRecord& environment_values(RSKCON* con) { return con->options->records[1]; }
// The run values: the front end's own record, a copy of the environment's values until a
// list sets it (a record never set is all zero, its names not bound to their buffers).
OptionRecord* run_values(RSKCON* con) {
  OptionRecord* block = &con->options->records[2];
  if (!block->formats[0].text.text) {
    *block = con->options->records[1];
    rebind_option_names(block);
  }
  return block;
}

// One option group: its code table and the failure text of its labels.
struct LabelGroup {
  CodeTable<OptionEntry> CodeTables::*table;
  const char* failed;
};
const LabelGroup kOutputLabels{&CodeTables::output_options,
                               "Error: cannot get complete list of output options."};
const LabelGroup kAnalysisLabels{&CodeTables::analysis_options,
                                 "Error: cannot get complete list of analysis options."};
const LabelGroup kSystemLabels{&CodeTables::system_options,
                               "Error: cannot get complete list of system options."};

// The labels of rows 2 to n of the group's table (the first row stands for no option), each an
// unnamed text item.
int option_labels(RsoFrame& f, const LabelGroup& group) {
  SLIST* list = f.arg(3).list;
  slclear(list, kSlWithSublists);
  const CodeTable<OptionEntry>& table = f.con->codes.*group.table;
  int failed = 0;
  for (int i = 1; i < table.accepted; ++i) {
    const OptionEntry& e = table.entries[i];
    failed |= slinsc(list, e.label, e.label_length, nullptr, 0, kSlAppend);
  }
  return failed ? rso_fail(f, 1, group.failed) : rso_status(f, 0);
}

template <const LabelGroup& Group>
int labels_method(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  return option_labels(f, Group);
}

// The option record of a project named by argument n, loaded; null after the not-found text.
const OptionRecord* project_values(RsoFrame& f, int n) {
  std::string name = rso_text(f.arg(n), true);
  Counted key(name);
  RSKOBJF* object = name.empty() ? nullptr : rskprj(f.con, &key);
  auto* project = object ? static_cast<RSKPRJ*>(rssofiq(f.con, object, kLoadAnywhere)) : nullptr;
  if (!project) {
    rso_fail(f, 1, "ERROR: cannot find project %*s.", static_cast<int>(name.size()), name.data());
    return nullptr;
  }
  return &project->options;
}

// Slots 151 and 152: one group of the values of origin 1 (defaults), 2 (the environment's) or
// 3 (a project's). An unknown origin leaves the list as it was.
struct OriginGroup {
  int group;
  const char* unknown;
  const char* failed;
};
const OriginGroup kAnalysisOrigin{kOptionGroupAnalysis,
                                  "ERROR: Cannot reset analysis options. origin unknown. ",
                                  "Error: cannot get reset the list of analysis options."};
const OriginGroup kOutputOrigin{kOptionGroupOutput,
                                "ERROR: Cannot reset output options. origin unknown. ",
                                "Error: cannot get complete list of output options."};

int values_by_origin(RsoFrame& f, const OriginGroup& group) {
  SLIST* list = f.arg(5).list;
  long origin = f.arg(3).integer;
  const OptionRecord* record = nullptr;
  switch (origin) {
    case 1:
      slclear(list, kSlWithSublists);
      record = &defaults(f.con);
      break;
    case 2:
      slclear(list, kSlWithSublists);
      record = &environment_values(f.con);
      break;
    case 3:
      slclear(list, kSlWithSublists);
      record = project_values(f, 4);
      if (!record) return 0;
      break;
    default:
      return rso_fail(f, 1, group.unknown);
  }
  if (rssopsg(f.con, list, record, group.group) != 0) return rso_fail(f, 1, group.failed);
  return rso_status(f, 0);
}

template <const OriginGroup& Group>
int origin_method(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  return values_by_origin(f, Group);
}

// The debug options list: its items in order, each tied to one flag of the run context.
struct DebugItem {
  const char* name;
  int RSKCON::*flag;
};
const DebugItem kDebugItems[] = {
    {"DEBUG", &RSKCON::debug},
    {"DEBUGD", &RSKCON::debug_detailed},
    {"DEBUGA", &RSKCON::debug_analysis},
    {"DEBUGC", &RSKCON::debug_groups},
    {"DEBUGF", &RSKCON::debug_files},
    {"DEBUGG", &RSKCON::debug_codegen},
    {"DEBUGM", &RSKCON::debug_memory},
    {"DEBUGO", &RSKCON::debug_output},
    {"DEBUGP", &RSKCON::debug_project},
    {"DEBUGR", &RSKCON::debug_resolution},
    {"DEBUGX", &RSKCON::debug_execution},
    {"DEBUGAF", &RSKCON::debug_af},
    {"DEBUGE", &RSKCON::debug_environment},
    {"DEBUGT", &RSKCON::debug_instruments},
    {"DEBUGV", &RSKCON::debug_vardefs},
    {"TIMER", &RSKCON::timer},
};

// A trace service and the failure text of its method.
struct TraceService {
  int (*service)(RSKCON*, SLIST*);
  bool empties;
  const char* failed;
};
const TraceService kTraceGet{&rsstrcg, true,
                             "ERROR: Error encounter in creating the trace options list."};
const TraceService kTraceSet{&rsstrcs, false,
                             "ERROR: Error encounter in setting the trace options list."};
const TraceService kStaticGet{&rsstrsg, true,
                              "ERROR: Error encounter in creating the static trace options list."};
const TraceService kStaticSet{&rsstrss, false,
                              "ERROR: Error encounter in setting the static trace options list."};

template <const TraceService& Trace>
int trace_method(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  SLIST* list = f.arg(3).list;
  if (Trace.empties) slclear(list, kSlWithSublists);
  return Trace.service(f.con, list) != 0 ? rso_fail(f, 1, Trace.failed) : rso_status(f, 0);
}

}  // namespace

int rsoopto(RSOCALL* c, RSOOBJECT* o, const RSOMDESC* m, void*) {
  return labels_method<kOutputLabels>(c, o, m);
}
int rsoopta(RSOCALL* c, RSOOBJECT* o, const RSOMDESC* m, void*) {
  return labels_method<kAnalysisLabels>(c, o, m);
}
int rsoopts(RSOCALL* c, RSOOBJECT* o, const RSOMDESC* m, void*) {
  return labels_method<kSystemLabels>(c, o, m);
}

int rsoopeg(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  SLIST* list = f.arg(3).list;
  slclear(list, kSlWithSublists);
  if (rssoptg(f.con, list, &environment_values(f.con)) != 0)
    return rso_fail(f, 1, "ERROR: Error encounter in creating the environment option list.");
  return rso_status(f, 0);
}

// The list becomes the environment's values and is saved into the environment at once. When
// either step fails the caller is told so; on success argument 1 stays as the caller passed it.
int rsoopes(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  // A list that lacks a group changes nothing; an option refused (reported) keeps its value
  // while the others are applied and saved. Either fails the method.
  int set = rssopts(f.con, f.arg(3).list, &environment_values(f.con));
  int saved = rssopta(f.con);
  if (saved != 0) return rso_fail(f, 1, "ERROR: fail to save the environment options.");
  if (set != kOptionSet)
    return rso_fail_message(f, 1, 598, set == kOptionGroupMissing ? 9769 : 9761,
                            rso_name(f).c_str());
  return 0;
}

int rsoopar(RSOCALL* c, RSOOBJECT* o, const RSOMDESC* m, void*) {
  return origin_method<kAnalysisOrigin>(c, o, m);
}
int rsoopor(RSOCALL* c, RSOOBJECT* o, const RSOMDESC* m, void*) {
  return origin_method<kOutputOrigin>(c, o, m);
}

int rsooppg(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  SLIST* list = f.arg(4).list;
  slclear(list, kSlWithSublists);
  const OptionRecord* record = project_values(f, 3);
  if (!record) return 0;
  if (rssoptg(f.con, list, record) != 0)
    return rso_fail(f, 1, "ERROR: Error encounter in creating the environment option list.");
  return rso_status(f, 0);
}

// The run values: the options record that the next project run of this front end takes. No
// status is sent; the service's result goes back to the host.
int rsooprs(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  return rssopts(f.con, f.arg(3).list, run_values(f.con));
}

int rsoopdg(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  SLIST* list = f.arg(3).list;
  slclear(list, kSlWithSublists);
  std::string caller = rso_name(f);
  int failed = 0;
  for (const DebugItem& item : kDebugItems)
    failed |= rsoinsd(list, f.con->*item.flag, item.name, -1, caller.c_str());
  if (failed) return rso_fail(f, 1, "ERROR: Error encounter in creating the debug options list.");
  return rso_status(f, 0);
}

// Each flag is set as soon as its item is read (cut towards zero); the first item missing ends
// the method, the flags before it keeping their new values.
int rsoopds(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  const SLIST* list = f.arg(3).list;
  std::string caller = rso_name(f);
  for (const DebugItem& item : kDebugItems) {
    double value = 0;
    if (rsogetd(list, item.name, -1, &value, caller.c_str()) != 0 || is_missing(value) ||
        !std::isfinite(value))
      return rso_fail(f, 1, "Error in getting debug options");
    f.con->*item.flag = static_cast<int>(std::trunc(value));
  }
  return rso_status(f, 0);
}

int rsoopss(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  return rso_status(f, rssopss(f.con, f.arg(3).list, &environment_values(f.con),
                               kOptionGroupSystem) != 0
                           ? 1
                           : 0);
}

namespace {

// The SYSTEM group of one set of values into the list.
int system_group(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, bool environment,
                 const char* failed) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  SLIST* list = f.arg(3).list;
  slclear(list, kSlWithSublists);
  const OptionRecord& record = environment ? environment_values(f.con) : defaults(f.con);
  if (rssopsg(f.con, list, &record, kOptionGroupSystem) != 0) return rso_fail(f, 1, failed);
  return rso_status(f, 0);
}

}  // namespace

// The SYSTEM group of the environment's values (rsoopsg) or of the defaults (rsoopsr).
int rsoopsg(RSOCALL* c, RSOOBJECT* o, const RSOMDESC* m, void*) {
  return system_group(c, o, m, true, "ERROR: Error encounter in creating the system option list.");
}
int rsoopsr(RSOCALL* c, RSOOBJECT* o, const RSOMDESC* m, void*) {
  return system_group(c, o, m, false, kSystemLabels.failed);
}

int rsootrg(RSOCALL* c, RSOOBJECT* o, const RSOMDESC* m, void*) {
  return trace_method<kTraceGet>(c, o, m);
}
int rsootrs(RSOCALL* c, RSOOBJECT* o, const RSOMDESC* m, void*) {
  return trace_method<kTraceSet>(c, o, m);
}
int rsootsg(RSOCALL* c, RSOOBJECT* o, const RSOMDESC* m, void*) {
  return trace_method<kStaticGet>(c, o, m);
}
int rsootss(RSOCALL* c, RSOOBJECT* o, const RSOMDESC* m, void*) {
  return trace_method<kStaticSet>(c, o, m);
}

}  // namespace qor

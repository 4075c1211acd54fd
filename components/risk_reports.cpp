// Reports through the Risk component: the report type names, the reports filed by type, the
// kind of report a name denotes, a batch or web report's list, what a client needs to open a
// report on an output, and the commands of SetCatalogEntryInfo that make a batch-report
// template, define a batch report and delete a batch or web report.
#include <cstring>
#include <string>

#include "components/env_lists.h"
#include "components/report_lists.h"
#include "components/risk_bodies.h"
#include "components/risk_families.h"
#include "engine/environment_routines.h"
#include "engine/file_naming.h"
#include "engine/rskcon.h"
#include "engine/search_path.h"
#include "engine/symbol_table.h"
#include "envstore/object_catalog.h"
#include "envstore/output_lists.h"
#include "envstore/report_lists.h"
#include "envstore/report_registry.h"
#include "host/lists.h"
#include "host/log.h"
#include "records/env_record.h"
#include "records/object_record.h"
#include "results/output_objects.h"
#include "results/reports.h"

namespace qor {

namespace {

// Answers requests about reports: their types, their listing by type, the kind a name denotes, the
// definition of one report and the file needed to open it on an output. Those bodies are reached
// by slot through risk_report_body, while the template, set and delete commands are plain
// functions called by name. All of them start with initMethod, directly or through family_set,
// before they touch the request list. Batch reports are looked up before web reports wherever both
// are accepted, so a batch report hides a web report of the same name.
constexpr const char* kCaller = "RSKDOX";
// Two limits for the same name: this one cuts entries in the listing by type, the next one the
// text that goes with a report's kind.
constexpr int kEntryNameMax = 84;
constexpr int kKindNameMax = 200;

// The catalog entry name of a registered report: its environment's catalog (LIBREF.CATALOG),
// its entry and its entry type joined with periods, cut to room characters.
std::string registered_entry(const RSKOBJF* report, std::size_t room) {
  // For libref RDLIB, catalog ENV, entry DAILY and type REPORT the result is
  // RDLIB.ENV.DAILY.REPORT.
  std::string text;
  if (report->env) text = rsk_trimmed(report->env->libref, 8) + "." + env_name(report->env);
  // A report with no entry name of its own is filed under its report name. The casts give both
  // arms of the conditional one common type.
  const NameHead& entry = report->entry_name.length > 0
                              ? static_cast<const NameHead&>(report->entry_name)
                              : static_cast<const NameHead&>(report->name);
  text += "." + rsk_trimmed(entry.text, entry.length);
  text += "." + rsk_trimmed(report->application_type, sizeof report->application_type);
  // The cut is made from the end, so an overlong name loses its entry type first and keeps its
  // library and catalog.
  if (text.size() > room) text.resize(room);
  return text;
}

// The initializers are positional and must keep the order of RskFamily's fields. Only the set
// command goes through this table here; deletion has its own function because it also accepts web
// reports.
const RskFamily kBatchReport = {
    kObjBatchReport,
    &rskrep,
    &rssreps,
    "report",
    nullptr,
    nullptr,
    0,
    "Can't find report %*s.",
    "Can't find report %*s for deletion.",
    "Error in creating list for report %*s.",
    "Error in input.",
    "Error in setting report %*s.",
    nullptr,
    0,
    true,
    false,
    nullptr,
};

const std::string* report_types(rskdox_state* s, CLSCALL*, int* length) {
  initMethod(s, length);
  if (get_report_types(s->con, s->request) != 0) {
    rsk_fail(s, "Error: cannot get report types.");
    return rsk_answer(s, 0, length);
  }
  return rsk_answer(s, s->request_id, length);
}

const std::string* reports_by_types(rskdox_state* s, CLSCALL*, int* length) {
  initMethod(s, length);
  RSKCON* con = s->con;
  SLPOOL* pool = rsk_list_pool(s);
  SLIST* types = nullptr;
  int types_id = rsk_slnewl(s, &types, pool, 0);
  if (types_id <= 0) {
    rsk_fail(s, "ERROR in creating sublists.");
    return rsk_answer(s, 0, length);
  }
  // The types list is filled through its pointer while still unattached and joins the request list
  // as TYPES afterwards. The lambda supplies each report's catalog entry name within the shorter
  // limit.
  int failed = add_reports_by_types(con, pool, s->request, types, [](const RSKOBJF* report) {
    return registered_entry(report, kEntryNameMax);
  });
  // With |= the insertion is attempted even when the step before it failed, and either failure
  // leads to the single message below.
  failed |= slinsl(s->request, types_id, "TYPES", 5, kSlAppend) != 0;
  if (failed) {
    rsk_fail(s, "Error: cannot get complete list of reports.");
    return rsk_answer(s, 0, length);
  }
  return rsk_answer(s, s->request_id, length);
}

// The kind code is answered whatever it is; status 1 only for a name that is no report.
const std::string* check_report_kind(rskdox_state* s, CLSCALL* c, int* length) {
  initMethod(s, length);
  std::string given = rsk_strip(c->args[0].text);
  Counted name(given);
  std::string text;
  int kind = report_kind(s->con, given, &text, [](const RSKOBJF* report) {
    return registered_entry(report, kKindNameMax);
  });
  // A name that is no report is a failure; for a real report, a text that came back with the kind
  // is passed on only as a note.
  if (kind == kReportNone)
    rsk_fail(s, "%*s is not a report.", static_cast<int>(name.length), name.text);
  else if (!text.empty())
    rsk_note(s, "%s", text.c_str());
  // An insertion into a list it holds cannot fail.
  (void)slinsd(s->request, kind, nullptr, 0, kSlAppend);
  return rsk_answer_with(s, s->request_id, length);
}

const std::string* report_info(rskdox_state* s, CLSCALL* c, int* length) {
  initMethod(s, length);
  Counted name(rsk_strip(c->args[0].text));
  if (!rsk_name_fits(s, name.value)) return rsk_answer(s, 0, length);
  RSKCON* con = s->con;
  RSKOBJF* object = rskrep(con, &name);
  // Remembered because the record pointer is untyped: this flag alone decides below whether it is
  // cast to RSKREP or RSKWEB.
  bool batch = object != nullptr;
  if (!object) object = rskweb(con, &name);
  if (!object) {
    rsk_fail(s, "Can't find report %*s.", static_cast<int>(name.length), name.text);
    return rsk_answer(s, 0, length);
  }
  int rc = 0;
  // With no record in memory the saved list is read from the catalog; otherwise the list is built
  // from the record, which is what the environment currently holds loaded.
  if (!object->record)
    rc = rssofil(con, object, s->request);
  else if (batch)
    rc = rssrepg(con, static_cast<RSKREP*>(object->record), s->request, rsk_list_pool(s), kCaller);
  else
    rc = rsswebg(con, static_cast<RSKWEB*>(object->record), s->request, rsk_list_pool(s), kCaller);
  if (rc != 0) {
    rsk_fail(s, "Error in creating list for report %*s.", static_cast<int>(name.length), name.text);
    return rsk_answer(s, 0, length);
  }
  return rsk_answer(s, s->request_id, length);
}

// The second argument is a report name, or a file name when the third begins with F or f. In
// report mode the file comes from the report's record, and so does the output if the caller gives
// none. The answer carries the full path as FILE.
const std::string* report_open_info(rskdox_state* s, CLSCALL* c, int* length) {
  initMethod(s, length);
  RSKCON* con = s->con;
  const std::string& output_arg = c->args[0].text;
  std::string report_name = rsk_strip(c->args[1].text);
  const std::string& flag = c->args[2].text;
  bool file_mode = !flag.empty() && (flag[0] == 'F' || flag[0] == 'f');
  // Declared outside the branch below because file_name may point at it until the end of the
  // function.
  Counted file(report_name);
  RSKREP* report = nullptr;
  if (!file_mode) {
    Counted name(report_name);
    RSKOBJF* object = rskrep(con, &name);
    report = object ? static_cast<RSKREP*>(rssofiq(con, object, kAccessExecute)) : nullptr;
    if (!report) {
      rsk_fail(s, "Can't find report %*s.", static_cast<int>(name.length), name.text);
      return rsk_answer(s, 0, length);
    }
  }
  // The report pointer is null only in file mode, since the block above returns when no report is
  // found; both this choice and the sample lookup below rely on that.
  const NameHead* file_name =
      file_mode ? static_cast<const NameHead*>(&file) : static_cast<const NameHead*>(&report->file);
  // A first character of blank counts as no output given, whatever follows it.
  std::string output =
      output_arg.empty() || output_arg[0] == ' ' ? std::string() : rsk_strip(output_arg);
  // Only a report record has a sample output to fall back on, so file mode cannot go on without a
  // named output.
  if (output.empty()) {
    if (file_mode) {
      rsk_fail(s, "No output is provided.");
      return rsk_answer(s, 0, length);
    }
    output = rsk_trimmed(report->sample.text, report->sample.length);
  }
  Counted output_name(output);
  RSKOBJF* output_object = rskout(con, &output_name);
  auto* out =
      output_object ? static_cast<RSKOUT*>(rssofiq(con, output_object, kAccessRead)) : nullptr;
  if (!out) {
    rsk_fail(s, "Can't find output %*s.", static_cast<int>(output_name.length), output_name.text);
    return rsk_answer(s, 0, length);
  }
  std::string full;
  if (report_file_path(con, output_object, out, file_name, &full) != 0) {
    rsk_fail(s, "%1zCannot find file %*s in report %*s.", static_cast<int>(file_name->length),
             file_name->text, static_cast<int>(report_name.size()), report_name.data());
    return rsk_answer(s, 0, length);
  }
  if (slinsc(s->request, full.data(), static_cast<int>(full.size()), "FILE", 4, kSlAppend) != 0) {
    rsk_fail(s, "%1zCannot insert file to list.");
    return rsk_answer(s, 0, length);
  }
  // Runs only once the file is found and listed. If it fails, the answer is 0 although FILE is
  // already in the request list.
  if (rssrepi(con, out) != 0) {
    rsk_fail(s, "%1zUnable to create macros.");
    return rsk_answer(s, 0, length);
  }
  return rsk_answer(s, s->request_id, length);
}

}  // namespace

// The template holds OBJTYPE with the value RISKREPORT and four empty text items for the client to
// fill in. After a first failed insertion the || skips the remaining ones.
const std::string* newRiskreportInfo(rskdox_state* s, int* length) {
  initMethod(s, length);
  bool failed = slinsc(s->request, "RISKREPORT", -1, "OBJTYPE", -1, kSlAppend) != 0;
  for (const char* item : {"NAME", "FILENAME", "TYPE", "SAMPOUT"})
    failed = failed || slinsc(s->request, "", 0, item, -1, kSlAppend) != 0;
  if (failed) {
    rsk_fail(s, "Error in creating list.");
    return rsk_answer(s, 0, length);
  }
  return rsk_answer(s, s->request_id, length);
}

const std::string* setRiskreportInfo(rskdox_state* s, const CLSARG& xml, int* length) {
  return family_set(kBatchReport, s, xml, length);
}

// A report that cannot be removed (inherited, no write access, a catalog fault) is reported,
// not claimed as deleted.
const std::string* deleteRiskreport(rskdox_state* s, const CLSARG& name_arg, int* length) {
  initMethod(s, length);
  Counted name(rsk_strip(name_arg.text));
  RSKOBJF* object = rskrep(s->con, &name);
  // Tried only when no batch report has the name, so one call removes at most one of two reports
  // that share it.
  if (!object) object = rskweb(s->con, &name);
  if (!object)
    rsk_failn(s, 200, "Can't find report %*s for deletion.", static_cast<int>(name.length),
              name.text);
  else if (rssofif(s->con, object) != 0)
    rsk_failn(s, 200, "ERROR: Cannot delete report %*s.", static_cast<int>(name.length), name.text);
  // The answer is 0 after a successful deletion too, as there is no list to return; a failure
  // shows only through the message raised above.
  return rsk_answer(s, 0, length);
}

// Null tells the caller that the slot is not one of the report methods.
RskBody risk_report_body(int slot) {
  switch (slot) {
    case 17:
      return &check_report_kind;
    case 77:
      return &report_types;
    case 78:
      return &reports_by_types;
    case 90:
      return &report_info;
    case 105:
      return &report_open_info;
    default:
      return nullptr;
  }
}

}  // namespace qor

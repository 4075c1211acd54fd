// Report methods: batch and web reports as family rows (get, store, template), their names
// (slot 201), the deletion of one (205) and the report type names (189). A report name is looked
// for among the batch reports first, then among the web reports.
#include <cctype>
#include <string>

#include "components/object_lists.h"
#include "components/report_lists.h"
#include "components/risk_bodies.h"
#include "engine/environment_routines.h"
#include "engine/output_routines.h"
#include "engine/rskcon.h"
#include "engine/search_path.h"
#include "engine/symbol_table.h"
#include "envstore/output_properties.h"
#include "envstore/report_registry.h"
#include "frontend/listmethods/report_methods.h"
#include "frontend/listmethods/stored_families.h"
#include "host/lists.h"
#include "records/env_record.h"
#include "records/object_record.h"
#include "records/properties.h"
#include "results/output_objects.h"
#include "results/reports.h"
#include "results/web_reports.h"

namespace qor {

namespace {

constexpr int kBatchReportKind = 17;  // entry type RISK18
constexpr int kWebReportKind = 25;    // entry type RISK25
constexpr const char* kNewList = "Error in creating list.";
constexpr int kEntryFieldRoom = 84;  // the blank-filled field of a registered report's entry

const RsoTemplateItem kBatchTemplate[] = {
    {"NAME", 'C', kNewList},
    {"FILENAME", 'C', kNewList},
    {"TYPE", 'C', kNewList},
    {"SAMPOUT", 'C', kNewList},
};

const RsoTemplateItem kWebTemplate[] = {
    {"NAME", 'C', kNewList},     {"APPLET", 'C', kNewList}, {"TYPE", 'C', kNewList},
    {"CODEBASE", 'C', kNewList}, {"PARAMS", 'L', kNewList},
};

int length_of(const std::string& s) { return static_cast<int>(s.size()); }

// The batch and web reports as family rows; they share their texts.
RsoStoredFamily report_family(int kind, int table, RSKOBJF* (*find)(RSKCON*, const NameHead*),
                              const RsoTemplateItem* items, int count) {
  return RsoStoredFamily{
      {kind, table, find, false, "report", nullptr, "Can't find report %*s for deletion.",
       "Can't find report %*s for deletion.", "Error: cannot get complete list of reports.",
       "Error in creating list for report %*s.", "Error in input.", "Error in setting report %*s.",
       kNewList},
      "Can't find report %*s.",
      "report list",
      false,
      false,
      {false, false, kNewList, items, count},
  };
}

const RsoStoredFamily& batch_report_family() {
  static const RsoStoredFamily family =
      report_family(kBatchReportKind, kCatBatchReports, &rskrep, kBatchTemplate, 4);
  return family;
}

const RsoStoredFamily& web_report_family() {
  static const RsoStoredFamily family =
      report_family(kWebReportKind, kCatWebReports, &rskweb, kWebTemplate, 5);
  return family;
}

// The entry text of a registered report: the library reference of its environment, a name and
// its display type, joined by ".". Reports by type name it by its catalog entry (84 characters
// at most), the kind of a name by the report's name.
std::string entry_text(const RSKOBJF* report, const NameHead& name) {
  std::string text;
  if (report->env) text = rso_trimmed(report->env->libref, 8);
  text += "." + rso_trimmed(name.text, name.length);
  text += "." + rso_trimmed(report->application_type, sizeof report->application_type);
  return text;
}

std::string report_entry_text(const RSKOBJF* report) {
  return entry_text(report, report->entry_name).substr(0, 84);
}

std::string registered_kind_text(const RSKOBJF* report) { return entry_text(report, report->name); }

// A name of a batch report is fetched as that; any other as a web report.
int get_report(RsoFrame& f, const RsoStoredFamily&) {
  Counted key(rso_text(f.arg(3)));
  return rso_stored_get(f, rskrep(f.con, &key) ? batch_report_family() : web_report_family());
}

}  // namespace

int rsorepg(RSOCALL* c, RSOOBJECT* o, const RSOMDESC* m, void*) {
  return rso_run<get_report>(c, o, m, batch_report_family());
}
int rsoreps(RSOCALL* c, RSOOBJECT* o, const RSOMDESC* m, void*) {
  return rso_run<rso_stored_store_list>(c, o, m, batch_report_family());
}
int rsowebs(RSOCALL* c, RSOOBJECT* o, const RSOMDESC* m, void*) {
  return rso_run<rso_stored_store_list>(c, o, m, web_report_family());
}
int rsorepn(RSOCALL* c, RSOOBJECT* o, const RSOMDESC* m, void*) {
  return rso_run<rso_stored_template>(c, o, m, batch_report_family());
}
int rsowebn(RSOCALL* c, RSOOBJECT* o, const RSOMDESC* m, void*) {
  return rso_run<rso_stored_template>(c, o, m, web_report_family());
}

// The letter selects batch ("B"), web ("W") or both ("A", the default) reports; the status is
// the number of failed appends.
int rsorepl(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  SLIST* list = f.arg(3).list;
  slclear(list, kSlWithSublists);
  char letter = 'A';
  if (f.arg(4).given && f.arg(4).ch != ' ' && f.arg(4).ch != '\0')
    letter = static_cast<char>(std::toupper(static_cast<unsigned char>(f.arg(4).ch)));
  int failed = 0;
  if (letter == 'A' || letter == 'B') failed += add_object_names(f.con, kCatBatchReports, list);
  if (letter == 'A' || letter == 'W') failed += add_object_names(f.con, kCatWebReports, list);
  return rso_status(f, failed);
}

// A deletion the environment store refuses or cannot complete sends status 1: the report is
// still there.
int rsorepf(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  std::string name = rso_text(f.arg(3));
  Counted key(name);
  RSKOBJF* report = rskrep(f.con, &key);
  if (!report) report = rskweb(f.con, &key);
  if (!report)
    return rso_fail(f, 1, "Can't find report %*s for deletion.", length_of(name), name.data());
  return rso_status(f, rssofif(f.con, report) != 0 ? 1 : 0);
}

int rsorptt(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  SLIST* list = f.arg(3).list;
  slclear(list, kSlWithSublists);
  SLIST* types = nullptr;
  int types_id = slnewl(f.pool, 0, &types);
  if (types_id <= 0) return rso_fail(f, 1, "ERROR in creating sublists.");
  int failed = add_reports_by_types(f.con, f.pool, list, types, &report_entry_text);
  failed |= slinsl(list, types_id, "TYPES", 5, kSlAppend) != 0;
  if (failed) return rso_fail(f, 1, "Error: cannot get complete list of reports.");
  return rso_status(f, 0);
}

// Answers the kind as the status; a built-in graph report and a registered report send their
// text, a name that is no report "%*s is not a report.".
int rsorepb(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  std::string name = rso_text(f.arg(3));
  std::string text;
  int kind = report_kind(f.con, name, &text, &registered_kind_text);
  if (kind == kReportNone)
    return rso_fail(f, kind, "%*s is not a report.", length_of(name), name.data());
  if (text.empty()) return rso_status(f, kind);
  if (text.size() > 200) text.resize(200);
  return rso_fail(f, kind, "%s", text.c_str());
}

// Runs a batch report (after the output's macro variables are made) or publishes a web report
// for an output.
int rsorepr(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  std::string output_name = rso_text(f.arg(3));
  std::string name = rso_text(f.arg(4));
  Counted output_key(output_name);
  Counted key(name);
  auto* output = static_cast<RSKOUT*>(rssofiq(f.con, rskout(f.con, &output_key), kAccessRead));
  if (!output)
    return rso_fail(f, 1, "Can't find output %*s.", length_of(output_name), output_name.data());
  int rc = 0;
  bool by_failed = false;
  if (RSKOBJF* found = rskrep(f.con, &key)) {
    auto* report = static_cast<RSKREP*>(rssofiq(f.con, found, kAccessExecute));
    if (!report) return rso_fail(f, 1, "Can't find report %*s.", length_of(name), name.data());
    // RESLIB1 is set first. An output made by hand (without a run's property lists) runs its
    // reports with the BY-variable macros unset. One whose BY list is there but cannot be read
    // or named (reported, 598/1427 for too many) runs the report too, which then fails, as in
    // a project run.
    by_failed = rssrepi(f.con, output) != 0 && has_output_properties(output->libref);
    rc = rskrepr(f.con, report);
    if (rc == kSourceMissing) {
      std::string file(report->file.text ? report->file.text : "", report->file.length);
      return rso_fail_message(f, 1, 598, 9741, file.c_str());
    }
  } else if (RSKOBJF* web = rskweb(f.con, &key)) {
    auto* report = static_cast<RSKWEB*>(rssofiq(f.con, web, kAccessExecute));
    if (!report) return rso_fail(f, 1, "Can't find report %*s.", length_of(name), name.data());
    rc = rskwebr(f.con, report, output);
  } else {
    return rso_fail(f, 1, "Can't find report %*s.", length_of(name), name.data());
  }
  if (rc != 0) return rso_fail(f, 1, "%1zFail to run report %*s.", length_of(name), name.data());
  if (by_failed) return rso_fail_message(f, 1, 598, 9760, name.c_str());
  return rso_status(f, 0);
}

// Prepares a batch report's run: FILE (the full path of its source) appended to the list and
// the output's macro variables made. With letter F the report name is the file itself.
int rsorepo(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  std::string output_name = rso_text(f.arg(3));
  std::string name = rso_text(f.arg(4));
  SLIST* list = f.arg(5).list;
  bool is_file = f.arg(6).given && (f.arg(6).ch == 'F' || f.arg(6).ch == 'f');
  RSKREP* report = nullptr;
  std::string file = name;
  if (!is_file) {
    Counted key(name);
    report = static_cast<RSKREP*>(rssofiq(f.con, rskrep(f.con, &key), kAccessExecute));
    if (!report) return rso_fail(f, 1, "Can't find report %*s.", length_of(name), name.data());
    file.assign(report->file.text, report->file.length);
  }
  if (output_name.empty() || output_name[0] == ' ') {
    if (!report) return rso_fail(f, 1, "No output is provided.");
    output_name = rso_trimmed(report->sample.text, report->sample.length);
  }
  Counted output_key(output_name);
  RSKOBJF* output_object = rskout(f.con, &output_key);
  auto* output = static_cast<RSKOUT*>(rssofiq(f.con, output_object, kAccessRead));
  if (!output)
    return rso_fail(f, 1, "Can't find output %*s.", length_of(output_name), output_name.data());
  Counted file_key(file);
  std::string path;
  if (report_file_path(f.con, output_object, output, &file_key, &path) != 0)
    return rso_fail(f, 1, "%1zCannot find file %*s in report %*s.", length_of(file), file.data(),
                    length_of(name), name.data());
  if (slinsc(list, path.data(), length_of(path), "FILE", 4, kSlAppend) != 0)
    return rso_fail(f, 1, "%1zCannot insert file to list.");
  if (rssrepi(f.con, output) != 0) return rso_fail(f, 1, "%1zUnable to create macros.");
  return rso_status(f, 0);
}

// Registered reports by display type: TABLE, GRAPH, COMBO and OTHER, and TYPES naming those
// that are not empty.
int rsorptl(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  struct Display {
    const char* name;
    const char* label;
  };
  static constexpr Display kDisplays[] = {
      {"TABLE", "Table"}, {"GRAPH", "Graph"}, {"COMBO", "Combo"}, {"OTHER", "Other"}};
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  SLIST* list = f.arg(3).list;
  slclear(list, kSlWithSublists);
  SLIST* sublists[5] = {};
  int ids[5] = {};
  for (int i = 0; i < 5; ++i)
    if ((ids[i] = slnewl(f.pool, 0, &sublists[i])) <= 0)
      return rso_fail(f, 1, "ERROR in creating sublists.");
  rssrptc(f.con);
  (void)rssrptl(f.con);  // a report that cannot be loaded is reported and left out
  int failed = 0;
  for (RSKSYM* sym = catalogue_table(f.con, kCatRegisteredReports)->head; sym; sym = sym->list) {
    const auto* report = static_cast<const RSKOBJF*>(sym->value);
    if (!report) continue;
    std::string display(report->application_type, sizeof report->application_type);
    int which = display == "MULTI   "                            ? 0
                : display == "GRAPHS  "                          ? 1
                : display == "DESKTOP " || display == "APPLSCR " ? 2
                                                                 : 3;
    const NameHead& entry = report->entry_name.length > 0
                                ? static_cast<const NameHead&>(report->entry_name)
                                : static_cast<const NameHead&>(report->name);
    std::string item = entry_text(report, entry).substr(0, 84);
    failed |= slinsc(sublists[which], report->name.text, report->name.length, item.data(),
                     length_of(item), kSlAppend) != 0;
  }
  for (int i = 0; i < 4; ++i)
    if (slnitm(sublists[i]) > 0)
      failed |= slinsc(sublists[4], kDisplays[i].label, -1, kDisplays[i].name, -1, kSlAppend) != 0;
  for (int i = 0; i < 4; ++i) failed |= slinsl(list, ids[i], kDisplays[i].name, -1, kSlAppend) != 0;
  failed |= slinsl(list, ids[4], "TYPES", 5, kSlAppend) != 0;
  if (failed) return rso_fail(f, 1, "Error: cannot get complete list of reports.");
  return rso_status(f, 0);
}

// Reads a registered report's saved list: the entry of type BVR named after the report's
// application in its environment's catalog.
int rsorptg(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  std::string name = rso_text(f.arg(3));
  Counted key(name);
  RSKOBJF* report = rssrpt(f.con, &key);
  if (!report || !report->env)
    return rso_fail(f, 1, "Can't find BVR report %*s.", length_of(name), name.data());
  const RSKENV* env = report->env;
  std::string entry = rso_trimmed(env->libref, 8) + "." +
                      rso_trimmed(env->catalog, env->catalog_length) + "." +
                      rso_trimmed(report->entry_name.text, report->entry_name.length) + ".BVR";
  entry.resize(kEntryFieldRoom, ' ');
  if (slfile('R', entry.data(), length_of(entry), f.arg(4).list_id, nullptr) < 0)
    return rso_fail(f, 1, "Fail to get BVR report %*s.", length_of(name), name.data());
  return rso_status(f, 0);
}

int rsorpty(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  SLIST* list = f.arg(3).list;
  slclear(list, kSlWithSublists);
  if (get_report_types(f.con, list, false) != 0)
    return rso_fail(f, 1, "Error: cannot get report types.");
  return rso_status(f, 0);
}

}  // namespace qor

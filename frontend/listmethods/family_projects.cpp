// The project methods of the list-method class: get, store, names, template and delete over
// the project family, the project run through the run driver, and the catalog entries of
// batch reports.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "components/risk_bodies.h"
#include "components/run_lists.h"
#include "engine/environment_routines.h"
#include "engine/file_naming.h"
#include "engine/names.h"
#include "engine/options.h"
#include "engine/output_routines.h"
#include "engine/projects.h"
#include "engine/rskcon.h"
#include "engine/search_path.h"
#include "envstore/environment.h"
#include "envstore/list_access.h"
#include "envstore/object_catalog.h"
#include "envstore/option_lists.h"
#include "frontend/listmethods/run_families.h"
#include "host/lists.h"
#include "host/log.h"
#include "host/missing.h"
#include "records/env_record.h"
#include "records/object_record.h"
#include "records/run_options.h"
#include "results/generated_views.h"
#include "results/reports.h"
#include "run/driver/run_driver.h"

namespace qor {

namespace {

constexpr int kProjectKind = 30;  // entry type RISK3
constexpr int kLoadAnywhere = 1;  // rssofiq: load from the current or an inherited environment

int length_of(const std::string& s) { return static_cast<int>(s.size()); }

// The full paths of the project's batch reports, in the project's order, as unnamed items; a
// report that is not defined or whose file is not on the search path is passed over.
void add_report_paths(RSKCON* con, const RSKPRJ* project, SLIST* list, const char* caller) {
  // Each name passes through three stages: rskrep finds the object, rssofiq gives its loaded
  // record, and rskpthy resolves the record's file to a path. A failure at one stage only moves on
  // to the next name, so the list can be shorter than the project's report list and its positions
  // need not match.
  for (const NameListNode* n = project->reports.head; n; n = n->next) {
    RSKOBJF* object = rskrep(con, &n->name);
    auto* report = object ? static_cast<RSKREP*>(rssofiq(con, object, kLoadAnywhere)) : nullptr;
    if (!report) continue;
    RSKPNAME path{};
    if (rskpthy(con, &report->file, &path, 1) != 0) continue;
    // An insertion into a list it holds cannot fail.
    (void)rsoinsc(list, path.text, path.length, nullptr, 0, caller);
  }
}

}  // namespace

// The one description of projects that the store, names and delete methods hand to the shared
// family routines; rsoprjg and rsoprjn take only their failure texts from it. The initializers are
// positional, so their order must stay that of the fields of RsoObjectFamily. The static is built
// on the first call, and the reference stays valid afterwards.
const RsoObjectFamily& project_family() {
  static const RsoObjectFamily family{
      kProjectKind,
      kCatProjects,
      &rskprj,
      false,
      "project",
      nullptr,
      "Project %*s cannot be found. Unsuccessful delete attempt.",
      "ERROR: fail to delete project %*s.",
      "ERROR: One or more existing projects are not in the returned list.",
      "ERROR: cannot get info for project %*s.",
      "Project name not defined.",
      "Error in setting project %*s.",
      "Error in creating a new project.",
  };
  return family;
}

// The saved list of the project, read from the catalog even when the project is loaded.
int rsoprjg(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  // A result of zero or more is returned at once as the method's own; only a negative one lets the
  // method go on to read its arguments from f. The other methods here open the same way.
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  std::string name = rso_text(f.arg(3), true);
  SLIST* list = f.arg(4).list;
  // Cleared before the lookup, so that a project that cannot be found leaves the caller an empty
  // list and not the items of an earlier call.
  slclear(list, kSlWithSublists);
  Counted key(name);
  RSKOBJF* project = rskprj(f.con, &key);
  if (!project) return rso_fail(f, 1, "ERROR: cannot find project %*s.", length_of(name), name.data());
  if (rssofil(f.con, project, list) != 0)
    return rso_fail(f, 1, project_family().get_failed, length_of(name), name.data());
  return rso_status(f, 0);
}

int rsoprjs(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  return rso_family_store(f, project_family(), f.arg(4).list);
}

int rsoprjl(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  return rso_family_names(f, project_family(), f.arg(3).list, nullptr);
}

// The template: 18 items, the OPTIONS sublist holding the environment's options.
int rsoprjn(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  SLIST* list = f.arg(3).list;
  std::string caller = rso_name(f);
  const char* c = caller.c_str();
  auto text = [&](const char* name) { return rsoinsc(list, "", 0, name, -1, c) == 0; };
  // Makes a sublist and appends it under the name. A caller that passes made also gets the sublist
  // filled with the options of records[1], and this happens before the insertion, so a failure to
  // fill it ends the template without an OPTIONS item.
  auto sublist = [&](const char* name, SLIST** made = nullptr) {
    SLIST* sub = nullptr;
    int id = slnewl(f.pool, 0, &sub);
    if (id <= 0) return false;
    if (made) {
      *made = sub;
      if (rssoptg(f.con, sub, &f.con->options->records[1]) != 0) return false;
    }
    return rsoinsl(list, id, name, -1, c) == 0;
  };
  SLIST* options = nullptr;
  // The && chain runs left to right, so the items go in in the order written and the first failure
  // skips the rest. The 18 items are OBJTYPE, nine empty texts, the number NETSET and seven
  // sublists.
  bool ok = rsoinsc(list, "PROJECT", -1, "OBJTYPE", -1, c) == 0 && text("NAME") &&
            text("DESC") && text("TRANSFILE") && text("STATISTICS") &&
            rsoinsd(list, 0, "NETSET", -1, c) == 0 && sublist("FILTERS") && sublist("PRSLIST") &&
            sublist("ANALYSIS") && text("OUT") && text("OUTPATH") && text("OUTLIB") &&
            sublist("REPORTS") && sublist("OPTIONS", &options) && text("NUMERAIRE") &&
            text("CROSSCLASS") && sublist("MODELS") && sublist("INPUTDATA");
  if (!ok) return rso_fail(f, 1, project_family().template_failed);
  return rso_status(f, 0);
}

int rsoprjf(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  return rso_family_delete(f, project_family(), rso_text(f.arg(3), true));
}

// Runs a project through the run driver on the object's run context and waits for it.
int rsoprjx(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  const SLIST* run = f.arg(3).list;
  RSKCON* con = f.con;
  std::string name = rso_item(run, "PROJECT");
  Counted key(name);
  // An empty name skips the lookup and ends in the same message as an unknown one. rskprj gives
  // only the object; the project record that the run needs comes from rssofiq, and a null from
  // either stops the method here.
  RSKOBJF* entry_object = name.empty() ? nullptr : rskprj(con, &key);
  auto* project =
      entry_object ? static_cast<RSKPRJ*>(rssofiq(con, entry_object, kLoadAnywhere)) : nullptr;
  if (!project) return rso_fail(f, 1, "ERROR: cannot find project %*s.", length_of(name), name.data());
  const int project_length = project->name.length;
  const char* project_text = project->name.text;

  double date = 0;
  if (!list_date(run, "DATE", &date)) return rso_fail_message(f, 1, 690, 58, "DATE");
  Counted out(rso_item(run, "OUT"));
  Counted path(rso_item(run, "OUTPATH"));
  // sources owns its name nodes and frees them through con when the method returns, on the failure
  // paths too. It must therefore outlive the rskrun call, which is given its head.
  RsoNames sources(con);
  std::string data = rso_item(run, "INPUTDATA");
  if (!data.empty() && sources.add(data) != 0)
    return rso_fail(f, 1, "%1zUnable to execute project %*s.", project_length, project_text);
  std::string portfolio = rso_item(run, "PORTFOLIO");
  char currency[4];
  list_currency(run, currency);
  double flag = list_number(run, "RUNREPORT");
  // A missing RUNREPORT counts as 0, and a fraction is cut towards zero: 0.7 gives 0, 1.9 gives 1
  // and -1.5 gives -1. Any nonzero result also asks for the report paths below.
  int run_reports = is_missing(flag) ? 0 : static_cast<int>(std::trunc(flag));

  RunOptionsRecord record;
  PortfolioEntry entry;
  RSKGDS readers{};
  // whole_run gets the addresses of all three structures, but only record goes on to rskrun. Keep
  // entry and readers in scope until the run has returned.
  whole_run(&record, &entry, &readers, portfolio);
  char libref[9] = "        ";
  // A run that logged an error did not do all it was asked: it fails as a program's step does.
  const long errors_before = xperrors();
  int rc = rskrun(con, project, date, currency, out.length > 0 ? &out : nullptr,
                  path.length > 0 ? &path : nullptr, &con->options->records[1], sources.head(),
                  run_reports, nullptr, &record, libref);
  // xperrors is a running count, so only its growth matters: with 3 before the run and 4 after it,
  // the project fails even when rc is 0.
  if (rc != 0 || xperrors() > errors_before)
    return rso_fail(f, 1, "%1zUnable to execute project %*s.", project_length, project_text);
  xpslog("%3zProject %*s execution completed.", project_length, project_text);
  // Reached only after a run that succeeded. The list argument may be absent, and it is not
  // cleared before the paths are added. The temporary string from rso_name lives until the call
  // ends, so its c_str stays valid throughout.
  if (run_reports != 0 && f.arg(4).list)
    add_report_paths(con, project, f.arg(4).list, rso_name(f).c_str());
  return rso_status(f, 0);
}

// ---- Report entries ----

namespace {

// The four parts of library.environment.entry.extension; false when there are not four.
bool split_entry(const std::string& entry, std::string parts[4]) {
  // Cuts at the first three dots and gives the fourth part all that remains: "A.B.C.D" gives A, B,
  // C and D, while "A.B.C.D.E" gives "D.E" as the last. Each part is stripped before it is tested
  // and must then have 1 to 32 characters. On false, the earlier parts may already be filled.
  std::size_t at = 0;
  for (int i = 0; i < 4; ++i) {
    std::size_t dot = i < 3 ? entry.find('.', at) : std::string::npos;
    if (i < 3 && dot == std::string::npos) return false;
    parts[i] = rsk_strip(entry.substr(at, dot == std::string::npos ? std::string::npos : dot - at));
    if (parts[i].empty() || parts[i].size() > 32) return false;
    // On the last pass dot is npos and the sum wraps to 0, which does no harm because the loop
    // ends there.
    at = dot + 1;
  }
  return true;
}

}  // namespace

// Describes the environment of a report's four-level catalog entry.
int rsoppir(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  std::string report = rso_text(f.arg(4), true);
  SLIST* list = f.arg(5).list;
  slclear(list, kSlWithSublists);
  std::string parts[4];
  bool split = split_entry(rso_text(f.arg(3), true), parts);
  RSKENV* env = nullptr;
  // A first part longer than 8 characters cannot fill a library reference, so env stays null and
  // the method ends with the "cannot locate path" message.
  if (split && parts[0].size() <= 8) {
    char libref[8];
    // The reference is exactly eight characters, upper-cased and blank padded with no terminator:
    // "work" becomes "WORK" and four blanks.
    std::memset(libref, ' ', sizeof libref);
    for (std::size_t i = 0; i < parts[0].size(); ++i)
      libref[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(parts[0][i])));
    env = rssenvs(f.con, libref, parts[1].data(), length_of(parts[1]));
  }
  // Only a name that did split is reported here. One that did not split falls through to the test
  // of ok, fails on its first term and gets the other message, with the list still empty.
  if (split && !env)
    return rso_fail(f, 1, "ERROR: cannot locate path for %*s.", length_of(report), report.data());
  std::string caller = rso_name(f);
  const char* c = caller.c_str();
  // The directory of the environment's catalog, without its closing '/'.
  std::string path;
  // A negative directory length counts as 0 and gives an empty path. The trimming stops at one
  // character, so "/" stays as it is while "/a/b/" becomes "/a/b".
  if (env && env->file)
    path.assign(env->file, static_cast<std::size_t>(std::max<int>(env->directory_length, 0)));
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  // These five names are the ones rsopcrl looks up in each report, and it passes over a report
  // that lacks one, so a name changed here must be changed there too.
  bool ok = split && rsoinsc(list, report.data(), length_of(report), "NAME", -1, c) == 0 &&
            rsoinsc(list, path.data(), length_of(path), "PATH", -1, c) == 0 &&
            rsoinsc(list, parts[1].data(), length_of(parts[1]), "ENVNAME", -1, c) == 0 &&
            rsoinsc(list, parts[2].data(), length_of(parts[2]), "ENTRY", -1, c) == 0 &&
            rsoinsc(list, parts[3].data(), length_of(parts[3]), "EXT", -1, c) == 0;
  if (!ok)
    return rso_fail(f, 1, "ERROR: fail to make list for report %*s.", length_of(report),
                    report.data());
  return rso_status(f, 0);
}

// The four-level entry names of a list of reports, each item named by the entry and holding
// the report's name.
int rsopcrl(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  const SLIST* input = f.arg(3).list;
  SLIST* out = f.arg(4).list;
  slclear(out, kSlWithSublists);
  std::string caller = rso_name(f);
  bool failed = false;
  for (int i = 1; i <= slnitm(input); ++i) {
    int id = 0;
    // An item that is not a list ends the walk without setting failed, so the entries made so far
    // are returned with status 0. An incomplete report is only skipped, while a failed library
    // assignment or insertion is remembered and the walk goes on.
    if (slitml(input, i, &id) != 0) break;
    const SLIST* report = slistp(f.pool, id);
    if (!report) break;
    const char* items[] = {"NAME", "PATH", "ENVNAME", "ENTRY", "EXT"};
    std::string v[5];
    bool complete = true;
    for (int k = 0; k < 5; ++k) {
      char probe[2];
      int length = 0;
      // This read only tests that the item is there, and its text is discarded. rso_item fetches
      // the value because it returns a plain string and so cannot report an absent item itself.
      if (slgnc(report, items[k], -1, probe, sizeof probe, &length) != 0) complete = false;
      else v[k] = rso_item(report, items[k]);
    }
    if (!complete) continue;
    char libref[9] = "        ";
    const char* stored = nullptr;
    int stored_length = 0;
    int newly = 0;
    // Turns the report's directory into a library reference, since an entry name starts with a
    // library and not with a path.
    if (zlibnam(v[1].data(), length_of(v[1]), libref, &stored, &stored_length, &newly, nullptr) !=
        0) {
      failed = true;
      continue;
    }
    if (newly) (void)rskpths(f.con, libref);  // unrecorded: stays assigned, loses nothing
    // The reference loses its padding before the parts are joined: "LIB1" with four blanks, then
    // ENV, REP and OUT, give "LIB1.ENV.REP.OUT".
    std::string entry = rsk_strip(std::string(libref, 8)) + "." + v[2] + "." + v[3] + "." + v[4];
    if (entry.size() > 84) entry.resize(84);
    if (rsoinsc(out, v[0].data(), length_of(v[0]), entry.data(), length_of(entry), caller.c_str()) !=
        0)
      failed = true;
  }
  // The reports that did succeed are still in the output list when this status is returned.
  if (failed) return rso_fail(f, 1, "ERROR: fail to make reports list ");
  return rso_status(f, 0);
}

}  // namespace qor

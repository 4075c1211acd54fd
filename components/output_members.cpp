// Member entries of an output's library: the data sets, views and cube files an output holds,
// each with its label.
#include "components/output_members.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "engine/environment_routines.h"
#include "engine/file_naming.h"
#include "engine/output_routines.h"
#include "engine/projects.h"
#include "host/lists.h"
#include "host/log.h"
#include "records/env_record.h"
#include "records/object_record.h"
#include "results/output_datasets.h"
#include "results/output_objects.h"

namespace qor {

namespace {

constexpr int kLabelSet = 598;
constexpr int kNoAccessCheck = 0;
constexpr std::size_t kReportValueMax = 84;

std::string strip(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

std::string counted_text(const char* text, int length) {
  return std::string(text ? text : "", static_cast<std::size_t>(std::max(length, 0)));
}

std::string upper(std::string text) {
  for (char& ch : text) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return text;
}

// The value of a registered report's item: the upper-case two-level catalog name of the
// environment that holds it, its entry (its name when it has none) and its type, joined with
// "." and cut to 84 characters.
std::string registered_report_value(const RSKOBJF* report) {
  std::string catalog;
  if (report->env)
    catalog = upper(strip(counted_text(report->env->libref, 8)) + "." +
                    strip(counted_text(report->env->catalog, 32)));
  std::string label = report->entry_name.length > 0
                          ? counted_text(report->entry_name.text, report->entry_name.length)
                          : counted_text(report->name.text, report->name.length);
  std::string value =
      catalog + "." + label + "." + strip(counted_text(report->application_type, 8));
  if (value.size() > kReportValueMax) value.resize(kReportValueMax);
  return value;
}

}  // namespace

// zdfxst finds a view under the data-set member type, so a generated view is listed as the
// data sets are.
int add_ds_hcub(const char* libref, const char* member, SLIST* datasets, SLIST* cubes, int message,
                SLIST* reports, const char* graph) {
  char label[256] = "";
  int label_length = wkread(kLabelSet, message, label, sizeof label);
  if (label_length < 0) label_length = 0;
  if (label_length >= static_cast<int>(sizeof label)) label_length = sizeof label - 1;
  int name_length = static_cast<int>(std::strlen(member));
  if (zdfxst(libref, member, name_length, "DATASET ") == 0) {
    // An insertion into a list it holds cannot fail.
    (void)slinsc(datasets, label, label_length, member, name_length, kSlAppend);
    if (graph) (void)slinsc(reports, graph, -1, nullptr, 0, kSlAppend);
  }
  if (zdfxst(libref, member, name_length, "HCUB    ") == 0)
    // An insertion into a list it holds cannot fail.
    (void)slinsc(cubes, label, label_length, member, name_length, kSlAppend);
  return 0;
}

namespace {

// VALUES holds the instrument values per state under the label of the former PRICES member, and
// ALLCASHFLOW carries its own label.
constexpr OutputMember kOutputMembers[] = {
    {kOutErrors, nullptr},     {kOutInstvals, nullptr},
    {kOutMktrates, nullptr},   {kOutCombine, nullptr},
    {kOutSummary, nullptr},    {kOutSens, nullptr},
    {kOutSens2, nullptr},      {kOutScen, nullptr},
    {kOutDvar, nullptr},       {kOutPlcurve, "ProfitLossCurvePlot"},
    {kOutPlsurf, "ProfitLossSurfacePlot"},
    {kOutSimstat, "SimulationStatistics"},
    {kOutSimdens, "SimulationDensityPlot"},
    {kOutSimrfim, "SimulationSensitivityPlot"},
    {kOutSimstate, nullptr},   {kOutSimvalue, nullptr},
    {kOutSimreps, nullptr},    {kOutSimrfs, nullptr},
    {kOutMktstate, nullptr},   {kOutAllprice, nullptr},
    {kOutShocks, nullptr},     {kOutModcov, nullptr},
    {kOutStates, nullptr},     {kOutValues, nullptr},
    {kOutOptsum, nullptr},     {kOutOptvalue, nullptr},
    {kOutOptreslt, nullptr},   {kOutAllcashflow, nullptr},
    {kOutPartialdur, nullptr}, {kOutAlgaps, nullptr},
};

}  // namespace

const OutputMember* output_members(int* count) {
  *count = static_cast<int>(sizeof kOutputMembers / sizeof kOutputMembers[0]);
  return kOutputMembers;
}

int add_output_members(const char* libref, SLIST* datasets, SLIST* cubes, SLIST* reports) {
  for (const OutputMember& m : kOutputMembers) {
    const OutputKindInfo* kind = output_kind_info(m.kind);
    add_ds_hcub(libref, kind->name, datasets, cubes, kind->label, reports, m.graph);
  }
  if (slsrchn(datasets, "SIMSTAT", -1) > 0 || slsrchn(datasets, "SIMRFIM", -1) > 0)
    // An insertion into a list it holds cannot fail.
    (void)slinsc(reports, "SimulationOverTime", -1, nullptr, 0, kSlAppend);
  return 0;
}

int add_project_reports(RSKCON* con, const RSKOUT* output, SLIST* reports, bool named_by_entry) {
  NameHead project_name{0, output->project.length, const_cast<char*>(output->project.text)};
  RSKOBJF* object = output->project.length > 0 ? rskprj(con, &project_name) : nullptr;
  auto* project = object ? static_cast<RSKPRJ*>(rssofiq(con, object, kNoAccessCheck)) : nullptr;
  if (!project) return 0;
  for (const NameListNode* n = project->reports.head; n; n = n->next) {
    std::string value;
    if (RSKOBJF* report = rssrpt(con, &n->name)) {
      value = registered_report_value(report);
    } else if (rskrep(con, &n->name) || rskweb(con, &n->name)) {
      value = counted_text(output->name.text, output->name.length);
    } else {
      xpslog("%2zReport %*s in project %*s cannot be found.", static_cast<int>(n->name.length),
             n->name.text, static_cast<int>(project->name.length), project->name.text);
      continue;
    }
    int rc = named_by_entry ? slinsc(reports, n->name.text, n->name.length, value.data(),
                                     static_cast<int>(value.size()), kSlAppend)
                            : slinsc(reports, value.data(), static_cast<int>(value.size()),
                                     n->name.text, n->name.length, kSlAppend);
    if (rc != 0) return 1;
  }
  return 0;
}

}  // namespace qor

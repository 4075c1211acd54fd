// Projects: definition with a copy of the current options, the items set one by one with a
// warning for every object not defined yet, the check before a run that refuses a project
// whose objects are missing, emptying, freeing and printing.
#include "engine/projects.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

#include "engine/environment_routines.h"
#include "engine/higher_routines.h"
#include "engine/lag_values.h"
#include "engine/names.h"
#include "engine/output_routines.h"
#include "engine/portfolio_objects.h"
#include "engine/run_routines.h"
#include "records/analysis_define.h"
#include "engine/cross_classes.h"
#include "engine/currencies.h"
#include "engine/dataset_columns.h"
#include "engine/filters.h"
#include "engine/market_data_registry.h"
#include "engine/methods.h"
#include "engine/models.h"
#include "engine/object_define.h"
#include "engine/print_line.h"
#include "records/execution_block.h"
#include "records/properties.h"
#include "engine/rskcon.h"
#include "engine/statistics_sets.h"
#include "engine/transformation_sets.h"
#include "host/formats.h"
#include "host/log.h"
#include "host/missing.h"

namespace qor {
namespace {

constexpr int kProjectRefill = 10;

using Lookup = bool (*)(RSKCON*, const NameHead*);

// An object lookup of the environment: true when an entry of that name exists.
template <RSKOBJF* (*Find)(RSKCON*, const NameHead*)>
bool exists(RSKCON* con, const NameHead* name) {
  return Find(con, name) != nullptr;
}

// The same, and the object can be read.
template <RSKOBJF* (*Find)(RSKCON*, const NameHead*)>
bool readable(RSKCON* con, const NameHead* name) {
  return higher.rssofiq(con, Find(con, name), kAccessRead) != nullptr;
}

// The analyses are looked up through their slot (the analyses lie above the engine).
RSKOBJF* find_analysis(RSKCON* con, const NameHead* name) { return higher.rskanl(con, name); }

bool model_exists(RSKCON* con, const NameHead* name) { return rskmod(con, name) != nullptr; }

bool method_exists(RSKCON* con, const NameHead* name) { return method_kind(con, name) != 0; }

// A registered report, a batch report or a web report.
bool report_exists(RSKCON* con, const NameHead* name) {
  return higher.rssrpt(con, name) || higher.rskrep(con, name) || higher.rskweb(con, name);
}

// How an item is set: its lookup and warning (none for items without a lookup), and the list
// it is appended to or the name it sets. A method item's warning takes a text naming the kind.
struct ItemRule {
  int item;
  Lookup lookup;
  int warning;
  ProjectNameList RSKPRJ::*list;
  RSKNAME RSKPRJ::*single;
  const char* method_text;
};

const ItemRule kItemRules[] = {
    {kItemPortfolioFile, &exists<rsktdf>, 1102, nullptr, &RSKPRJ::portfolio_file, nullptr},
    {kItemFilter, &exists<rskwhr>, 1103, &RSKPRJ::filters, nullptr, nullptr},
    {kItemMarketSource, &exists<rskids>, 1110, &RSKPRJ::market_sources, nullptr, nullptr},
    {kItemTransformationSet, &exists<rskprs>, 1104, &RSKPRJ::transformation_sets, nullptr, nullptr},
    {kItemAnalysis, &exists<find_analysis>, 1105, &RSKPRJ::analyses, nullptr, nullptr},
    {kItemCrossClass, &exists<rskccs>, 1106, nullptr, &RSKPRJ::cross_class, nullptr},
    {kItemModel, &model_exists, 1108, &RSKPRJ::models, nullptr, nullptr},
    {kItemReport, &report_exists, 1109, &RSKPRJ::reports, nullptr, nullptr},
    {kItemOutputName, nullptr, 0, nullptr, &RSKPRJ::output_name, nullptr},
    {kItemStatistics, &exists<rsktsg>, 1111, nullptr, &RSKPRJ::statistics, nullptr},
    {kItemProjectMethod, &method_exists, 1125, &RSKPRJ::project_methods, nullptr, "Project"},
    {kItemCashFlowBucket, nullptr, 0, nullptr, &RSKPRJ::cf_bucket, nullptr},
    {kItemPostVarMethod, &method_exists, 1125, &RSKPRJ::post_var_methods, nullptr, "PostVar"},
    {kItemPostPriceMethod, &method_exists, 1125, &RSKPRJ::post_price_methods, nullptr, "PostPrice"},
};

const ItemRule* rule_of(int item) {
  for (const ItemRule& r : kItemRules)
    if (r.item == item) return &r;
  return nullptr;
}

// The numeraire: a known currency code of exactly three letters, stored in upper case; 0, or
// 1 after 598/1107 with the numeraire unchanged.
int set_numeraire(RSKCON* con, RSKPRJ* project, const NameHead* name) {
  char code[4] = {};
  bool three = name->length == 3;
  for (int i = 0; three && i < 3; ++i)
    code[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(name->text[i])));
  if (!three || !rskcur(con, code)) {
    xpmlog(598, 1107, name->length, name->text, project->name.length, project->name.text);
    return 1;
  }
  std::memcpy(project->numeraire, code, 3);
  return 0;
}

int set_item(RSKCON* con, RSKPRJ* project, const ItemRule& rule, const NameHead* name) {
  if (rule.lookup && !rule.lookup(con, name)) {
    const NameHead& p = project->name;
    if (rule.method_text)
      xpmlog(598, rule.warning, rule.method_text, name->length, name->text, p.length, p.text);
    else
      xpmlog(598, rule.warning, name->length, name->text, p.length, p.text);
  }
  if (rule.single) {
    rskname(con, &(project->*rule.single), name->text, name->length);
    return 0;
  }
  ProjectNameList& list = project->*rule.list;
  return rsklsta(con, &list.head, &list.tail, name->text, name->length);
}

// The names of a list that the check before a run refuses: each logs the message with its name
// and the project's name. 1 when one was refused, else 0.
int check_names(RSKCON* con, const RSKPRJ* project, const ProjectNameList& list, Lookup usable,
                int message) {
  int result = 0;
  for (const NameListNode* n = list.head; n; n = n->next) {
    if (usable(con, &n->name)) continue;
    xpmlog(598, message, n->name.length, n->name.text, project->name.length, project->name.text);
    result = 1;
  }
  return result;
}

// Portfolio files: the run's own list when it has one, else the project's file when it names
// one; a project with neither is noted without failing.
int check_portfolio_files(RSKCON* con, const RSKPRJ* project) {
  const RSKEXEC* exec = con->exec;
  const NameHead& p = project->name;
  auto check = [&](const NameHead* file) {
    if (readable<rsktdf>(con, file)) return 0;
    xpmlog(598, 1308, file->length, file->text, p.length, p.text);
    return 1;
  };
  if (exec && exec->portfolio_count > 0) {
    int result = 0;
    for (int i = 0; i < exec->portfolio_count; ++i) result |= check(&exec->portfolio_files[i]);
    return result;
  }
  if (project->portfolio_file.length) return check(&project->portfolio_file);
  xpmlog(598, 1302, p.length, p.text);
  return 0;
}

// The cross-classification goes to the run's execution block: the loaded one when the project
// names one, else none. 1 when the named one is missing.
int hand_over_cross_class(RSKCON* con, const RSKPRJ* project) {
  RSKCCS* ccs = nullptr;
  int result = 0;
  if (const RSKNAME& name = project->cross_class; name.length) {
    ccs = static_cast<RSKCCS*>(higher.rssofiq(con, rskccs(con, &name), kAccessRead));
    if (!ccs) {
      xpmlog(598, 1306, name.length, name.text, project->name.length, project->name.text);
      result = 1;
    }
  }
  if (con->exec) con->exec->cross_class = ccs;
  return result;
}

// ---- Printing ----

const char* yes_no(unsigned char flag) { return flag ? "Yes" : "No"; }

// A host date in the DATE9. form.
std::string date_text(double date) { return format_text(date, "DATE", 9); }

void print_list(int heading, const ProjectNameList& list) {
  if (heading) xpmout(598, heading);
  int number = 0;
  for (const NameListNode* n = list.head; n; n = n->next)
    xpmout(598, 2140, ++number, n->name.length, n->name.text);
}

// A name, or "none" when it is empty.
void print_name(int message, const RSKNAME& name) {
  if (name.length)
    xpmout(598, message, name.length, name.text);
  else
    xpmout(598, message, 4, "none");
}

const char* distribution_text(double distribution) {
  if (std::isnan(distribution)) return "Prorate";
  if (distribution == 0) return "Backward";
  if (distribution == 1) return "Forward";
  return "Ratio";
}

void print_cash_flows(const RSKPRJ* p) {
  xpmout(598, 2591);
  xpmout(598, 2592, yes_no(p->al_type));
  xpmout(598, 2593, yes_no(p->bucket_by));
  if (!std::isnan(p->bucket_start)) xpmout(598, 2594, date_text(p->bucket_start).c_str());
  if (p->cf_bucket.length)
    xpmout(598, 2595, p->cf_bucket.length, p->cf_bucket.text,
           p->bucket_relative ? "Relative" : "Absolute");
  xpmout(598, 2596, p->cf_max_size);
  xpmout(598, 2598, distribution_text(p->cf_distribution));
}

}  // namespace

RSKOBJF* rskprj(RSKCON* con, const NameHead* name) {
  return static_cast<RSKOBJF*>(rsksym(con, catalogue_table(con, kCatProjects), name));
}

int rskprjd(RSKCON* con, RSKOBJF** out, const NameHead* name, const NameHead* description,
            RSKOBJF* existing) {
  *out = nullptr;
  RSKOBJF* entry = nullptr;
  if (define_object<RSKPRJ>(con, &entry, name, description, existing, kObjProject,
                            &con->free->projects, kProjectRefill, &rskprjc) != 0)
    return 1;
  auto* project = static_cast<RSKPRJ*>(entry->record);
  project->options = con->options->records[1];
  rebind_option_names(&project->options);
  // The settings whose "none" is the missing value start as none.
  project->default_date = project->cf_distribution = project->bucket_start = missing_value();
  *out = entry;
  return 0;
}

int rskprja(RSKCON* con, RSKPRJ* project, int item, const NameHead* name, const char* libref) {
  static char empty[1] = {0};
  NameHead none{0, 0, empty};
  if (!name || !name->text) name = &none;
  switch (item) {
    case kItemNumeraire:
      set_numeraire(con, project, name);
      return 0;
    case kItemOutputPath:
      rskpnam(con, &project->output_path, name->text, name->length);
      return 0;
    case kItemNetting:
      project->netting = 1;
      return 0;
    case kItemOutputLibrary:
      std::memset(project->output_library, ' ', sizeof project->output_library);
      if (libref) std::memcpy(project->output_library, libref, sizeof project->output_library);
      return 0;
    default:
      if (const ItemRule* rule = rule_of(item)) return set_item(con, project, *rule, name);
      xebug("rskproja: invalid item_type=%i", item);
      return 1;
  }
}

int rskprj0(RSKCON* con, RSKPRJ* project) {
  int result = check_portfolio_files(con, project);
  result |= check_names(con, project, project->filters, &readable<rskwhr>, 1303);
  result |= check_names(con, project, project->transformation_sets, &readable<rskprs>, 1304);
  result |= check_names(con, project, project->analyses, &readable<find_analysis>, 1305);
  result |= check_names(con, project, project->models, &model_exists, 1309);
  result |= check_names(con, project, project->market_sources, &readable<rskids>, 1310);
  result |= hand_over_cross_class(con, project);
  return result;
}

void rskprjc(RSKCON* con, RSKPRJ* project) {
  for (ProjectNameList RSKPRJ::*list :
       {&RSKPRJ::transformation_sets, &RSKPRJ::project_methods, &RSKPRJ::post_var_methods,
        &RSKPRJ::post_price_methods, &RSKPRJ::analyses, &RSKPRJ::models, &RSKPRJ::reports,
        &RSKPRJ::filters, &RSKPRJ::market_sources})
    rsklstf(con, &(project->*list).head, &(project->*list).tail);
  std::memset(static_cast<void*>(project), 0, sizeof *project);
}

void rskprjf(RSKCON* con, RSKPRJ* project) {
  rskprjc(con, project);
  give_free_record(&con->free->projects, project);
}

void rskprjp(RSKCON* con, RSKPRJ* p) {
  xpmout(598, 2141, p->name.length, p->name.text);
  if (p->portfolio_file.length) xpmout(598, 2138, p->portfolio_file.length, p->portfolio_file.text);
  print_list(2133, p->filters);
  print_list(2144, p->transformation_sets);
  print_list(2131, p->project_methods);
  if (p->numeraire[0] == ' ' || p->numeraire[0] == 0)
    xpmout(598, 2137, 4, "none");
  else
    xpmout(598, 2137, 3, p->numeraire);
  print_name(2136, p->cross_class);
  xpmout(598, 2134, yes_no(p->netting));
  if (p->analyses.head) print_list(2145, p->analyses);
  print_name(2135, p->statistics);
  if (p->models.head) print_list(2150, p->models);
  if (p->reports.head) print_list(2146, p->reports);
  if (p->market_sources.head) print_list(2139, p->market_sources);
  if (p->output_name.length) xpmout(598, 2147, p->output_name.length, p->output_name.text);
  if (p->output_path.length) {
    if (con->generic)
      xpmout(598, 2148, -1, "<System-specific pathname>");
    else
      xpmout(598, 2148, p->output_path.length, p->output_path.text);
  }
  if (!std::isnan(p->default_date) && p->default_date != 0)
    xpmout(598, 2132, date_text(p->default_date).c_str());
  if (int n = trimmed_length(p->output_library, sizeof p->output_library); n)
    xpmout(598, 2590, n, p->output_library);
  print_cash_flows(p);
  xpmout(598, 2149);
  rskoptp(con, &p->options, 3);
  xpsout("");
}

int rskprjr() {
  xebug("rskprjr: project remove function not written yet.");
  return 0;
}

}  // namespace qor

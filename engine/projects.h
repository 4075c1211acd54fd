// Projects (RSKPRJ): everything one run needs, by name: the portfolio file, position filters,
// market data sources, transformation sets, methods, analyses, statistics, models, reports,
// the cross-classification, the numeraire, outputs, cash-flow settings and a copy of the
// option settings. Set item by item, checked before a run, printed.
#pragma once
#include <cstdint>

#include "engine/names.h"
#include "engine/options.h"

namespace qor {

struct RSKCON;
struct RSKOBJF;

constexpr int kObjProject = 30;

// Item codes of rskprja.
enum ProjectItem {
  kItemPortfolioFile = 1,
  kItemFilter = 2,
  kItemMarketSource = 3,
  kItemTransformationSet = 4,
  kItemAnalysis = 5,
  kItemCrossClass = 6,
  kItemNumeraire = 7,
  kItemModel = 8,
  kItemReport = 9,
  kItemOutputName = 10,
  kItemOutputPath = 11,
  kItemStatistics = 12,
  kItemNetting = 13,
  kItemProjectMethod = 15,
  kItemOutputLibrary = 18,
  kItemCashFlowBucket = 19,
  kItemPostVarMethod = 20,
  kItemPostPriceMethod = 21,
};

// A list of names with its tail, the nodes from the name-node free list.
struct ProjectNameList {
  NameListNode* head;
  NameListNode* tail;
};

struct RSKPRJ {
  RSKPRJ* link;  // used only while free
  RSKNAME name;
  RSKNAME portfolio_file;
  ProjectNameList transformation_sets;
  ProjectNameList project_methods;     // methods of kind J
  ProjectNameList post_var_methods;    // methods of kind V
  ProjectNameList post_price_methods;  // methods of kind R
  ProjectNameList analyses;
  RSKNAME statistics;
  ProjectNameList models;
  char numeraire[3];  // blanks or zeros for none
  unsigned char netting;
  unsigned char netting_type;  // set by the environment store and the statement handlers
  unsigned char al_type;       // set by the environment store
  RSKNAME cross_class;
  RSKNAME output_name;
  RSKPNAME output_path;
  char output_library[8];
  ProjectNameList reports;
  ProjectNameList filters;
  ProjectNameList market_sources;
  // Written directly by the environment store and the statement handlers.
  OptionRecord options;    // the run context's current options when the project was defined
  double default_date;     // missing for none
  double cf_distribution;  // missing prorates, 0 backward, 1 forward, else a ratio
  std::int32_t cf_max_size;
  RSKNAME cf_bucket;  // the time grid of the cash-flow buckets
  unsigned char bucket_by;
  unsigned char bucket_relative;
  double bucket_start;  // missing for none
};

RSKOBJF* rskprj(RSKCON* con, const NameHead* name);
// Defines a project, or empties the one of the entry; either way the project takes a copy of
// the current options. 0 with *out set, or 1 when registration or memory fails.
[[nodiscard]] int rskprjd(RSKCON* con, RSKOBJF** out, const NameHead* name,
                          const NameHead* description, RSKOBJF* existing);
// Sets or appends one item; an object that does not exist is warned about and named anyway
// (an unknown currency is not set). libref: the 8 characters of item 18. 0, or 1 for an
// invalid item code or when memory runs out.
[[nodiscard]] int rskprja(RSKCON* con, RSKPRJ* project, int item, const NameHead* name,
                          const char* libref);
// Before a run: every portfolio file, filter, transformation set, analysis, model and market
// data source the project names must exist and be readable; hands the cross-classification to
// the run's execution block. 0, or 1 after reporting what is missing.
[[nodiscard]] int rskprj0(RSKCON* con, RSKPRJ* project);
void rskprjc(RSKCON* con, RSKPRJ* project);
void rskprjf(RSKCON* con, RSKPRJ* project);
void rskprjp(RSKCON* con, RSKPRJ* project);
// Removing a project is not provided: reports so and returns 0.
int rskprjr();

}  // namespace qor

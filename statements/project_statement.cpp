// The PROJECT statement: defines (or redefines) a project from the statement's options, item
// by item, reporting every named object that does not exist, and stores it in the current
// environment. It never stops at the first problem: the result is the largest code met.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

#include "records/analysis_define.h"
#include "engine/cross_classes.h"
#include "engine/currencies.h"
#include "engine/filters.h"
#include "engine/market_data_registry.h"
#include "engine/models.h"
#include "engine/options.h"
#include "engine/projects.h"
#include "engine/rskcon.h"
#include "engine/statistics_sets.h"
#include "engine/transformation_sets.h"
#include "envstore/object_catalog.h"
#include "envstore/report_registry.h"
#include "host/log.h"
#include "host/missing.h"
#include "results/generated_views.h"
#include "results/reports.h"
#include "engine/portfolio_objects.h"
#include "statements/definition_slots.h"
#include "statements/statement_slots.h"
#include "statements/statements.h"

namespace qor {

using stmt::given;
using stmt::name_of;

namespace {

// PROJECT slots and flags.
constexpr int kName = 1, kDesc = 2, kPortfolio = 3, kFilter = 4, kRunDate = 5, kRftrans = 6,
              kAnalysis = 7, kCrossClass = 8, kCurrency = 9, kReports = 10, kOut = 11,
              kOutpath = 12, kModels = 13, kMarketData = 14, kStatistics = 15,
              kProjectMethods = 16, kPostVarMethods = 17, kPostPriceMethods = 18, kOptions = 20,
              kCfMaxSize = 24, kOutlib = 25, kCfDist = 27, kCfRatio = 28, kCfBucket = 29,
              kBucketDate = 30, kBucketMode = 31, kBucketBy = 33, kNetsetKind = 34;
constexpr int kFlagNetset = 2, kFlagAltype = 26;

// CFDIST choices and CFBUCKET modes as the grammar stores them.
constexpr int kDistBackward = 1, kDistForward = 2, kDistProrate = 3, kDistRatio = 4;
constexpr int kBucketRelative = 1, kBucketDated = 2;
constexpr int kNetsetComplete = 1;
constexpr int kDefaultMaxSize = 10000;

// A slot's number, or otherwise when the option was not written.
double constant_of(const RSKSTMT* s, int n, double otherwise) {
  return given(s, n) ? stmt::number_value(s, n) : otherwise;
}

// Calls f(name) for every name of a name-list slot.
template <class F>
void each_name(const RSKSTMT* s, int n, F f) {
  stmt::each_text(s, n, [&](const char* text, int length) {
    NameHead name = name_of(text, length);
    f(&name);
  });
}

class ProjectBuilder {
 public:
  ProjectBuilder(RSKCON* con, RSKPRJ* project) : con_(con), project_(project) {}

  // Sets one item (the project's item routine warns of an object that is not defined); a
  // failure reports 670/1140 with the item's word and folds when asked.
  void item(int code, const NameHead* name, const char* word, bool fold = true) {
    if (rskprja(con_, project_, code, name, nullptr) == 0) return;
    xpmlog(670, 1140, word, name->length, name->text, project_name().length,
           project_name().text);
    if (fold) result_ = std::max(result_, 1);
  }

  // Reports a value that is not known (the item is not set).
  void unknown(int message, const NameHead* name) {
    xpmlog(670, message, name->length, name->text, project_name().length, project_name().text);
  }

  void fold(int code) { result_ = std::max(result_, code); }
  int result() const { return result_; }
  const NameHead& project_name() const { return project_->name; }

 private:
  RSKCON* con_;
  RSKPRJ* project_;
  int result_ = 0;
};

}  // namespace

int project_stmt(RSKCON* con, RSKSTMT* s) {
  con->statement_access = get_security_access(con, s, true);
  NameHead name = stmt::name_value(s, kName);
  NameHead description = stmt::name_value(s, kDesc);
  RSKOBJF* object = nullptr;
  if (rskprjd(con, &object, &name, &description, nullptr) != 0 || !object) {
    xpmlog(670, 1089, "project", name.length, name.text);
    return 1;
  }
  auto* project = static_cast<RSKPRJ*>(object->record);
  ProjectBuilder build(con, project);

  NameHead portfolio = stmt::name_value(s, kPortfolio);
  if (portfolio.length > 0) {
    build.item(kItemPortfolioFile, &portfolio, "portfolio file");
  }
  each_name(s, kFilter, [&](const NameHead* n) {
    build.item(kItemFilter, n, "portfolio filter");
  });
  project->default_date = constant_of(s, kRunDate, missing_value());
  each_name(s, kRftrans, [&](const NameHead* n) {
    build.item(kItemTransformationSet, n, "transformation set");
  });

  const NameHead& context = project->name;
  if (get_prmlist(con, rskslot(s, kProjectMethods), &project->project_methods.head,
                  &project->project_methods.tail, &context, 0) != 0) {
    xpmlog(670, 1140, "project method", 0, "", context.length, context.text);
    build.fold(1);
  }
  // An unknown name is reported and left out.
  (void)get_postvarlist(con, rskslot(s, kPostVarMethods), &project->post_var_methods.head,
                        &project->post_var_methods.tail, &context);
  // An unknown name is reported and left out.
  (void)get_postprclist(con, rskslot(s, kPostPriceMethods), &project->post_price_methods.head,
                        &project->post_price_methods.tail, &context);

  each_name(s, kAnalysis, [&](const NameHead* n) {
    build.item(kItemAnalysis, n, "analysis");
  });
  NameHead cross_class = stmt::name_value(s, kCrossClass);
  if (cross_class.length > 0) {
    build.item(kItemCrossClass, &cross_class, "cross classification", false);
  }
  if (rskflag(s, kFlagNetset)) {
    build.item(kItemNetting, &name, "netting set", false);
    if (static_cast<int>(constant_of(s, kNetsetKind, 0)) == kNetsetComplete)
      project->netting_type = 1;
  }

  std::string currency = stmt::first_text(s, kCurrency);
  if (!currency.empty()) {
    for (char& c : currency) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    NameHead code = name_of(currency);
    if (currency.size() == 3 && rskcur(con, currency.c_str())) {
      build.item(kItemNumeraire, &code, "currency");
    } else {
      build.unknown(1142, &code);
      build.fold(1);
    }
  }

  each_name(s, kReports, [&](const NameHead* n) {
    build.item(kItemReport, n, "report");
  });
  NameHead out = stmt::name_value(s, kOut);
  if (out.length > 0) build.item(kItemOutputName, &out, "output name");
  std::string outpath = stmt::rtrim(stmt::first_text(s, kOutpath));
  if (!outpath.empty()) {
    NameHead path = name_of(outpath);
    build.item(kItemOutputPath, &path, "output path");
  }
  char libref[8];
  std::memset(libref, ' ', sizeof libref);
  if (const RSKSLOT* slot = given(s, kOutlib); slot && slot->value_kind == kPsName8)
    std::memcpy(libref, slot->value.name8, sizeof libref);
  (void)rskprja(con, project, kItemOutputLibrary, nullptr, libref);  // a library always takes

  each_name(s, kModels, [&](const NameHead* n) {
    build.item(kItemModel, n, "model");
  });
  each_name(s, kMarketData, [&](const NameHead* n) {
    build.item(kItemMarketSource, n, "market data source", false);
  });
  NameHead statistics = stmt::name_value(s, kStatistics);
  if (statistics.length > 0) {
    build.item(kItemStatistics, &statistics, "statistics set", false);
  }

  // The cash-flow distribution: 0 distributes backward, 1 forward, the missing value pro rata,
  // any other value is the ratio itself; forward when not given.
  switch (static_cast<int>(constant_of(s, kCfDist, 0))) {
    case kDistBackward: project->cf_distribution = 0.0; break;
    case kDistForward: project->cf_distribution = 1.0; break;
    case kDistProrate: project->cf_distribution = missing_value(); break;
    case kDistRatio: project->cf_distribution = constant_of(s, kCfRatio, 1.0); break;
    default: project->cf_distribution = 1.0; break;
  }
  if (rskflag(s, kFlagAltype)) project->al_type = 1;
  double max_size = constant_of(s, kCfMaxSize, kDefaultMaxSize);
  project->cf_max_size = static_cast<std::int32_t>(std::trunc(max_size));

  project->bucket_start = missing_value();
  NameHead bucket = stmt::name_value(s, kCfBucket);
  if (bucket.length > 0) {
    if (rskprja(con, project, kItemCashFlowBucket, &bucket, nullptr) != 0)
      xpmlog(670, 3520, bucket.length, bucket.text, context.length, context.text);
    project->bucket_start = missing_value();
    switch (static_cast<int>(constant_of(s, kBucketMode, 0))) {
      case kBucketRelative: project->bucket_relative = 1; break;
      case kBucketDated:
        project->bucket_relative = 0;
        project->bucket_start = constant_of(s, kBucketDate, missing_value());
        break;
      default: project->bucket_relative = 0; break;
    }
  }
  if (static_cast<int>(constant_of(s, kBucketBy, 0)) == 1) project->bucket_by = 1;

  if (given(s, kOptions)) {
    project->options = con->options->records[1];
    rebind_option_names(&project->options);
    // A session option is kept and reported (670/3667); a refused one (reported) keeps its
    // value and fails the statement, the project being defined with the others.
    build.fold(get_project_options(con, s, &project->options, project->name) != kOptionSet ? 1
                                                                                       : 0);
  }

  build.fold(stmt::store_object(con, s, object, "project") != 0 ? 1 : 0);
  return build.result();
}

}  // namespace qor

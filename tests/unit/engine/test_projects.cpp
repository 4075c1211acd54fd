// Projects: items naming objects not defined yet are warned about and set anyway, the
// numeraire only when it is a known currency; the check before a run refuses a project until
// the objects it names exist; redefinition empties the project and copies the options again;
// the printout.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/analysis_define.h"
#include "engine/cross_classes.h"
#include "engine/filters.h"
#include "engine/models.h"
#include "engine/names.h"
#include "engine/projects.h"
#include "engine/statistics_sets.h"
#include "engine/transformation_sets.h"
#include "results/generated_views.h"
#include "tests/unit/engine/environment_objects.h"
#include "tests/unit/engine/market_data.h"

namespace qor {
namespace {

using testing::define_record;
using testing::RegisteredObjects;
using testing::text;

constexpr int kObjAnalysisKind = RegisteredObjects::kAnalysis,
              kObjPortfolioFileKind = RegisteredObjects::kPortfolioFile,
              kObjBatchReportKind = RegisteredObjects::kBatchReport,
              kObjWebReportKind = RegisteredObjects::kWebReport;

// Fixture for projects. The tests put a name into a project with set, read back what was kept with
// stored, and use create to make the object that the name refers to. Item codes tie the three
// together, so a new item needs a case in both switches.
class Projects : public testing::MarketDataTest {
 protected:
  // Given the catalogue entry of an existing project, this redefines it and returns the same
  // record; without one it makes a new definition.
  RSKPRJ* define_project(const char* name, RSKOBJF* existing = nullptr) {
    return define_record<RSKPRJ>(con, &rskprjd, name, existing);
  }
  void registered(const char* name, int kind) { objects.add(con, name, kind); }
  void method(const char* name, char kind) { testing::define_method(con, name, kind); }
  // The record type does not matter here, only that a record came back, hence the void.
  void defined(testing::DefineRoutine define, const char* name) {
    ASSERT_NE(define_record<void>(con, define, name), nullptr) << name;
  }
  // Defines every object of the kind an item names.
  void create(int item, const char* name) {
    // Items that name no object, such as the output name or the cash-flow bucket, match no case
    // and create nothing, so callers may pass them too.
    switch (item) {
      case kItemPortfolioFile:
        return registered(name, kObjPortfolioFileKind);
      case kItemFilter:
        return defined(&rskwhrd, name);
      case kItemMarketSource:
        // Only the source is defined; no data set is written for it here.
        source(name, kMdParameters, "PARMS");
        return;
      case kItemTransformationSet:
        return defined(&rskprsd, name);
      case kItemAnalysis:
        return registered(name, kObjAnalysisKind);
      case kItemCrossClass:
        return defined(&rskccsd, name);
      case kItemModel: {
        RSKMOD* model = nullptr;
        ASSERT_EQ(rskmodd(con, name, -1, 0, nullptr, &model), 0);
        return;
      }
      case kItemReport:
        // A batch report is one of three things a report item accepts; the others have their own
        // test.
        return registered(name, kObjBatchReportKind);
      case kItemStatistics:
        return defined(&rsktsgd, name);
      case kItemProjectMethod:
        // The letters J, V and R go with the texts Project, PostVar and PostPrice in warning 1125.
        return method(name, 'J');
      case kItemPostVarMethod:
        return method(name, 'V');
      case kItemPostPriceMethod:
        return method(name, 'R');
    }
  }
  // Returns 0 even when the name is warned about; only an invalid item code gives 1. The libref
  // matters to the output library alone.
  int set(RSKPRJ* p, int item, const char* name, const char* libref = nullptr) {
    NameHead n = text(name);
    return rskprja(con, p, item, &n, libref);
  }
  // Items are added at the tail, so the tail is the name set last. An empty list gives an empty
  // string.
  static std::string last_of(const ProjectNameList& list) {
    return list.tail ? std::string(list.tail->name.text, list.tail->name.length) : "";
  }
  static std::string of(const RSKNAME& n) { return n.text ? std::string(n.text, n.length) : ""; }
  // What an item set: the last name of its list, or its single value.
  static std::string stored(const RSKPRJ* p, int item) {
    switch (item) {
      case kItemPortfolioFile:
        return of(p->portfolio_file);
      case kItemFilter:
        return last_of(p->filters);
      case kItemMarketSource:
        return last_of(p->market_sources);
      case kItemTransformationSet:
        return last_of(p->transformation_sets);
      case kItemAnalysis:
        return last_of(p->analyses);
      case kItemCrossClass:
        return of(p->cross_class);
      case kItemModel:
        return last_of(p->models);
      case kItemReport:
        return last_of(p->reports);
      case kItemStatistics:
        return of(p->statistics);
      case kItemProjectMethod:
        return last_of(p->project_methods);
      case kItemPostVarMethod:
        return last_of(p->post_var_methods);
      case kItemPostPriceMethod:
        return last_of(p->post_price_methods);
      case kItemOutputName:
        return of(p->output_name);
      case kItemCashFlowBucket:
        return of(p->cf_bucket);
      // Numeraire, netting, output path and output library are not covered; tests read those
      // fields directly.
      default:
        return "";
    }
  }
  RegisteredObjects objects;
};

TEST_F(Projects, ItemsNamingMissingObjectsWarnAndAreSetAnyway) {
  struct Case {
    int item;
    int warning;
    const char* method_text;  // the kind text of a method warning
  } cases[] = {
      {kItemPortfolioFile, 1102, nullptr},   {kItemFilter, 1103, nullptr},
      {kItemMarketSource, 1110, nullptr},    {kItemTransformationSet, 1104, nullptr},
      {kItemAnalysis, 1105, nullptr},        {kItemCrossClass, 1106, nullptr},
      {kItemModel, 1108, nullptr},           {kItemReport, 1109, nullptr},
      {kItemStatistics, 1111, nullptr},      {kItemProjectMethod, 1125, "Project"},
      {kItemPostVarMethod, 1125, "PostVar"}, {kItemPostPriceMethod, 1125, "PostPrice"},
      {kItemOutputName, 0, nullptr},         {kItemCashFlowBucket, 0, nullptr},
  };
  // One project takes all the items, so a list item ends up holding "Missing" followed by its
  // "Present" name, while a single value is replaced.
  RSKPRJ* p = define_project("Proj");
  ASSERT_NE(p, nullptr);
  for (const auto& c : cases) {
    platform::clear_message_events();
    EXPECT_EQ(set(p, c.item, "Missing"), 0) << c.item;
    // Stays empty for the output name and the cash-flow bucket, which are not looked up and must
    // log nothing.
    std::vector<std::pair<int, int>> expected;
    if (c.warning) expected.emplace_back(598, c.warning);
    EXPECT_EQ(testing::message_ids(), expected) << c.item;
    if (c.warning) {
      std::vector<std::string> args = platform::message_events().front().args;
      std::vector<std::string> want = {"Missing", "Proj"};
      // A method warning puts the kind first, for example "Project", "Missing", "Proj".
      if (c.method_text) want.insert(want.begin(), c.method_text);
      EXPECT_EQ(args, want) << c.item;
    }
    EXPECT_EQ(stored(p, c.item), "Missing") << c.item;
    // Once the object exists, naming it is quiet.
    std::string name = "Present" + std::to_string(c.item);
    // The item code in the name keeps the objects apart, for instance when several items register
    // objects in the same catalogue.
    create(c.item, name.c_str());
    platform::clear_message_events();
    EXPECT_EQ(set(p, c.item, name.c_str()), 0) << c.item;
    EXPECT_EQ(testing::message_ids(), (std::vector<std::pair<int, int>>{})) << c.item;
    EXPECT_EQ(stored(p, c.item), name) << c.item;
  }
}

TEST_F(Projects, ReportsAreRegisteredBatchOrWebReports) {
  RSKPRJ* p = define_project("Proj");
  ASSERT_NE(p, nullptr);
  registered("Batch", kObjBatchReportKind);
  registered("Web", kObjWebReportKind);
  NameHead reg = text("Registered");
  // Entered directly in the table of registered reports, not as an object, so each of the three
  // names is found by a different route.
  ASSERT_EQ(rsksymd(con, catalogue_table(con, kCatRegisteredReports), &reg, &reg), 0);
  platform::clear_message_events();
  for (const char* name : {"Registered", "Batch", "Web"}) EXPECT_EQ(set(p, kItemReport, name), 0);
  EXPECT_TRUE(testing::message_ids().empty());
}

// The cases depend on their order, because a refused code leaves the earlier one in place: USD set
// by "usd" survives "US", "XQZ" and "EURO", then "Eur" replaces it and the empty code leaves EUR.
TEST_F(Projects, TheNumeraireIsAKnownThreeLetterCode) {
  struct Case {
    const char* code;
    int message;
    const char* stored;
  } cases[] = {
      {"usd", 0, "USD"},     {"US", 1107, "USD"}, {"XQZ", 1107, "USD"},
      {"EURO", 1107, "USD"}, {"Eur", 0, "EUR"},   {"", 1107, "EUR"},
  };
  RSKPRJ* p = define_project("Proj");
  ASSERT_NE(p, nullptr);
  for (const auto& c : cases) {
    platform::clear_message_events();
    // A refused code still returns 0; the message is the only sign of it.
    EXPECT_EQ(set(p, kItemNumeraire, c.code), 0) << c.code;
    EXPECT_EQ(testing::count_message(598, 1107), c.message ? 1 : 0) << c.code;
    // The field is read as exactly three characters, without relying on a terminator.
    EXPECT_EQ(std::string(p->numeraire, 3), c.stored) << c.code;
  }
}

TEST_F(Projects, ItemsWithoutLookupAndInvalidItemCodes) {
  RSKPRJ* p = define_project("Proj");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(set(p, kItemNetting, "ignored"), 0);
  // Naming the item is enough to switch netting on; the text plays no part.
  EXPECT_EQ(p->netting, 1);
  EXPECT_EQ(set(p, kItemOutputPath, "/some/dir"), 0);
  EXPECT_EQ(std::string(p->output_path.text, p->output_path.length), "/some/dir");
  // The library comes from the libref argument, blank padded to eight characters, and the name is
  // left empty.
  EXPECT_EQ(set(p, kItemOutputLibrary, "", "OUTLIB  "), 0);
  EXPECT_EQ(std::string(p->output_library, 8), "OUTLIB  ");
  // An invalid item code is an internal error, not a warning about the name.
  for (int item : {0, 14, 16, 17, 22, -1}) EXPECT_EQ(set(p, item, "X"), 1) << item;
  // The messages of the whole test are looked at, so the valid items above must not have warned
  // either.
  for (const auto& id : testing::message_ids()) EXPECT_NE(id.first, 598);
}

TEST_F(Projects, ThePreRunCheckRefusesMissingObjectsUntilTheyExist) {
  struct Case {
    int item;
    int message;
  } cases[] = {
      {kItemPortfolioFile, 1308}, {kItemFilter, 1303}, {kItemTransformationSet, 1304},
      {kItemAnalysis, 1305},      {kItemModel, 1309},  {kItemMarketSource, 1310},
      {kItemCrossClass, 1306},
  };
  for (const auto& c : cases) {
    // Each round defines the project afresh. Were the portfolio file of the first round still in
    // it, note 1302, expected in the later rounds, would not appear.
    RSKPRJ* p = define_project("Proj");
    ASSERT_NE(p, nullptr);
    std::string name = "Obj" + std::to_string(c.item);
    set(p, c.item, name.c_str());
    platform::clear_message_events();
    EXPECT_EQ(rskprj0(con, p), 1) << c.item;
    std::vector<std::pair<int, int>> expected = {{598, c.message}};
    // Without a portfolio file the note comes before the refusal, so a missing filter gives 1302
    // and then 1303. In the portfolio file's own round there is a file name, and the note is
    // absent.
    if (c.item != kItemPortfolioFile) expected.insert(expected.begin(), {598, 1302});
    EXPECT_EQ(testing::message_ids(), expected) << c.item;
    // The refusal is the last message, whether or not the note precedes it.
    EXPECT_EQ(platform::message_events().back().args, (std::vector<std::string>{name, "Proj"}))
        << c.item;
    create(c.item, name.c_str());
    platform::clear_message_events();
    // The item is not set again: the project keeps only the name, and the check looks it up each
    // time.
    EXPECT_EQ(rskprj0(con, p), 0) << c.item;
  }
}

TEST_F(Projects, ThePortfolioFilesOfTheRunAndTheCrossClassification) {
  RSKPRJ* p = define_project("Proj");
  ASSERT_NE(p, nullptr);
  // Without any portfolio file the check notes it and passes.
  EXPECT_EQ(rskprj0(con, p), 0);
  EXPECT_EQ(testing::message_ids(), (std::vector<std::pair<int, int>>{{598, 1302}}));
  // The run's own files are checked instead of the project's.
  set(p, kItemPortfolioFile, "NotChecked");
  // The execution block points into this vector, so its entries are changed in place below and it
  // must not grow.
  std::vector<RSKPNAME> files(2);
  rskpnam(con, &files[0], "RunBook", -1);
  rskpnam(con, &files[1], "RunMissing", -1);
  registered("RunBook", kObjPortfolioFileKind);
  exec.portfolio_count = 2;
  exec.portfolio_files = files.data();
  platform::clear_message_events();
  EXPECT_EQ(rskprj0(con, p), 1);
  // A single refusal, although "NotChecked" does not exist either: the project's own file was not
  // looked up.
  EXPECT_EQ(testing::message_ids(), (std::vector<std::pair<int, int>>{{598, 1308}}));
  EXPECT_EQ(platform::message_events().front().args.front(), "RunMissing");
  // Lowering the count drops "RunMissing" from the run without touching the array.
  exec.portfolio_count = 1;
  // A file that is registered but cannot be read fails too.
  NameHead unread = text("Unread");
  RSKOBJF* entry = nullptr;
  // This makes the catalogue entry directly instead of through the fixture's helper, so the name
  // is found and the failure must come from reading the file.
  ASSERT_EQ(rssofid(con, &entry, &unread, nullptr, kObjPortfolioFileKind), 0);
  rskpnam(con, &files[0], "Unread", -1);
  EXPECT_EQ(rskprj0(con, p), 1);
  // The readable file is put back so that the checks that follow depend only on the items they
  // set.
  rskpnam(con, &files[0], "RunBook", -1);
  // The cross-classification goes to the execution block, or none when none is named.
  NameHead ccs_name = text("Book");
  ASSERT_EQ(rskccsd(con, &entry, &ccs_name, nullptr, nullptr), 0);
  set(p, kItemCrossClass, "Book");
  EXPECT_EQ(rskprj0(con, p), 0);
  EXPECT_EQ(exec.cross_class, entry->record);
  // Methods, reports, the statistics set and the numeraire are not checked.
  set(p, kItemProjectMethod, "NoMethod");
  set(p, kItemReport, "NoReport");
  set(p, kItemStatistics, "NoStats");
  // Three names without objects behind them, and the check still passes.
  EXPECT_EQ(rskprj0(con, p), 0);
  RSKPRJ* other = define_project("Other");
  EXPECT_EQ(rskprj0(con, other), 0);
  // The block held the record of "Book" from the check before, so null shows that the check resets
  // it and does not leave the old one.
  EXPECT_EQ(exec.cross_class, nullptr);
}

TEST_F(Projects, RedefinitionEmptiesTheProjectAndCopiesTheOptionsAgain) {
  // Set before the definition, because a project copies the option record when it is defined and
  // does not follow later changes.
  con->options->records[1].alpha = 0.01;
  RSKPRJ* p = define_project("Proj");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->options.alpha, 0.01);
  // The copied format must point to the buffer inside the project. A plain copy of the bytes would
  // leave the pointer on the buffer of the source record.
  EXPECT_EQ(p->options.formats[0].text.text, p->options.formats[0].text.buffer);
  set(p, kItemAnalysis, "A1");
  set(p, kItemFilter, "F1");
  // Taken before the redefinition, which gives the nodes back. Later the addresses are only
  // compared, not read through.
  NameListNode* given_back[] = {p->analyses.head, p->filters.head};
  con->options->records[1].alpha = 0.05;
  // Lower case on purpose: the project is found whatever the case of its name.
  NameHead name = text("proj");
  RSKOBJF* entry = rskprj(con, &name);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(define_project("Proj", entry), p);
  EXPECT_EQ(p->options.alpha, 0.05);
  EXPECT_EQ(p->analyses.head, nullptr);
  EXPECT_EQ(p->filters.head, nullptr);
  // A date that is not set is a missing value, which is a NaN and so cannot be tested with an
  // equality.
  EXPECT_TRUE(std::isnan(p->default_date));
  // The nodes went back to the name-node free list.
  set(p, kItemModel, "M1");
  // Either node will do, since the order in which the two lists were given back is not fixed here.
  EXPECT_TRUE(p->models.head == given_back[0] || p->models.head == given_back[1]);
  rskprjf(con, p);
  // The freed record itself becomes the head of the free list, ready for reuse.
  EXPECT_EQ(con->free->projects, p);
  EXPECT_EQ(rskprjr(), 0);
}

// Every item is set once, and filters and analyses twice so that lists with more than one name are
// printed too. The second half covers what the golden file cannot: the defaults and the sections
// left out.
TEST_F(Projects, Printout) {
  RSKPRJ* p = define_project("Risk");
  ASSERT_NE(p, nullptr);
  set(p, kItemPortfolioFile, "Book");
  set(p, kItemFilter, "Bonds");
  set(p, kItemFilter, "Swaps");
  set(p, kItemTransformationSet, "Shift");
  set(p, kItemProjectMethod, "Setup");
  set(p, kItemNumeraire, "chf");
  set(p, kItemCrossClass, "ByDesk");
  set(p, kItemNetting, "");
  set(p, kItemAnalysis, "VaR");
  set(p, kItemAnalysis, "Stress");
  set(p, kItemStatistics, "Sums");
  set(p, kItemModel, "Garch");
  set(p, kItemReport, "Daily");
  set(p, kItemMarketSource, "Rates");
  set(p, kItemOutputName, "Results");
  set(p, kItemOutputPath, "/data/out");
  set(p, kItemOutputLibrary, "", "RESLIB  ");
  set(p, kItemCashFlowBucket, "Monthly");
  // Days count from 1 January 1960: 23376 up to the start of 2024, then 31 for January and 29 for
  // February.
  p->default_date = 23436;  // 1 March 2024
  p->bucket_start = 23437;
  p->bucket_relative = 1;
  p->cf_max_size = 500;
  p->cf_distribution = 0.25;
  std::string listing = testing::capture_listing([&] { rskprjp(con, p); });
  // The whole text is compared, so a deliberate change to the printout needs project.lst changed
  // with it.
  testing::compare_golden("project.lst", listing);
  // Under GENERIC the output path is hidden; an empty project prints its defaults.
  con->generic = 1;
  RSKPRJ* empty = define_project("Empty");
  set(empty, kItemOutputPath, "/data/out");
  // Reuses the variable, so the searches below see only the printout of the empty project.
  listing = testing::capture_listing([&] { rskprjp(con, empty); });
  EXPECT_NE(listing.find("Output path: <System-specific pathname>\n"), std::string::npos);
  EXPECT_NE(listing.find("Numeraire currency: none\n"), std::string::npos);
  // Printed although nothing was set, whereas the first project had a distribution of 0.25.
  EXPECT_NE(listing.find("Distribution: Prorate\n"), std::string::npos);
  // An unset date and an empty list drop their headings altogether instead of printing them with
  // no value.
  EXPECT_EQ(listing.find("Default date"), std::string::npos);
  EXPECT_EQ(listing.find("Analyses"), std::string::npos);
}

}  // namespace
}  // namespace qor

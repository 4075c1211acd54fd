// Import of objects from another environment and conversion of version-6 environments: every
// kind built so far arrives in the target equal to the source's, the counts say what was really
// copied, names that cannot be imported are reported while the others still are, and a refused
// conversion leaves the target as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/instrument_types.h"
#include "engine/projects.h"
#include "envstore/env_import.h"
#include "envstore/instrument_type_lists.h"
#include "envstore/object_catalog.h"
#include "envstore/project_lists.h"
#include "envstore/variable_lists.h"
#include "modules/vectors/vector383.h"
#include "platform/library/fault_hooks.h"
#include "results/generated_views.h"
#include "results/reports.h"
#include "tests/unit/engine/variable_builder.h"
#include "tests/unit/envstore/list_dump.h"
#include "tests/unit/envstore/store_fixture.h"

namespace qor {
namespace {

using namespace testing;

// A saved object list written straight into a catalog, as the store writes it.
struct RawObject {
  const char* entry;
  const char* type;
  const char* objtype;
  const char* name;
};

const RawObject kRawObjects[] = {
    {"GRID1", "RISK19  ", "TIMEGRID", "Grid1"}, {"REP1", "RISK18  ", "RISKREPORT", "Rep1"},
    {"WEB1", "RISK25  ", "RISKWEBREP", "Web1"}, {"PRICE1", "RISK24  ", "GENTRANS", "Price1"},
    {"FILT1", "RISK11  ", "FILTER", "Filt1"},   {"MKT1", "RISK8   ", "INPUTDS", "Mkt1"},
    {"CAL1", "RISK22  ", "CALENDAR", "Cal1"},   {"SRC1", "RISK10  ", "TSOURCE", "Src1"},
};

// Whether objects of an entry type are copied as saved: their kind has no list pair of its own
// yet (a kind with its own pair is loaded and written again, and needs its real items).
bool saved_as_it_stands(const char* type) {
  const ObjectKind* k = object_kind(rssobfx(type));
  return k && (!k->get || !k->set);
}

SLIST* raw_list(Lists& lists, const RawObject& o, const char* version = "V9      ") {
  SLIST* list = lists.make();
  EXPECT_EQ(slinsc(list, o.objtype, -1, "OBJTYPE", -1, kSlAppend), 0);
  EXPECT_EQ(slinsc(list, o.name, -1, "NAME", -1, kSlAppend), 0);
  EXPECT_EQ(slinsd(list, 42.5, "WEIGHT", -1, kSlAppend), 0);
  EXPECT_EQ(slinsc(list, "some text", -1, "NOTE", -1, kSlAppend), 0);
  EXPECT_EQ(slinsc(list, version, 8, "VERSION", -1, kSlAppend), 0);
  return list;
}

// The saved list of entry.type of a catalog as one line; "-" when it cannot be read.
std::string saved(const TempLibrary& lib, const std::string& catalog, const std::string& entry,
                  const char* type) {
  Lists lists;
  SLIST* list = lists.make();
  if (load_entry(lib, catalog, entry, type, list) != 0) return "-";
  return list_line(list);
}

// The VARIABLE list of every variable of the current environment's own, by name.
std::vector<std::string> variable_forms(RSKCON* con) {
  std::vector<std::string> out;
  Lists lists;
  for (RSKVAR* v = con->variables_head; v; v = v->next) {
    if (v->kind == kKindSystem || rsksym(con, &con->reserved_names, &v->name) ||
        (v->kind == kKindReference && has_attr(v, kAttrInternal)))
      continue;
    SLIST* list = lists.make();
    EXPECT_EQ(rssvarg(con, v, list, lists.pool, ""), 0);
    out.push_back(list_line(list));
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::string project_form(RSKCON* con, const char* name) {
  NameHead n = text(name);
  auto* object = static_cast<RSKOBJF*>(rsksym(con, catalogue_table(con, kCatProjects), &n));
  if (!object) return "-";
  auto* p = static_cast<RSKPRJ*>(rssofiq(con, object, 0));
  if (!p) return "-";
  Lists lists;
  SLIST* list = lists.make();
  EXPECT_EQ(rssprjg(con, p, list, lists.pool, ""), 0);
  return list_line(list);
}

// The source environment IMPLIB.SRC: variables, an instrument type with a variable, a
// project, objects of the kinds that are saved as they stand, and a model.
void make_source(const TempLibrary& lib) {
  StoreContext s;
  RSKCON* con = s.con;
  ASSERT_EQ(open_env(con, "IMPLIB.SRC", 1), 0);
  define_mixed_set(con);
  ASSERT_EQ(rssvarx(con, con->environment), 0);
  const std::string swap = "Swap", empty, notional = "Notional";
  NameHead name = head(swap), none = head(empty), var = head(notional);
  RSKCLS* t = nullptr;
  ASSERT_EQ(rskclsd(con, &t, &name, &none, nullptr, 1, 0, con->environment), 0);
  ASSERT_EQ(rskclsv(con, t, &var), 0);
  ASSERT_EQ(rssclsa(con, t, nullptr), 0);
  NameHead daily = text("Daily");
  RSKOBJF* project = nullptr;
  ASSERT_EQ(rskprjd(con, &project, &daily, nullptr, nullptr), 0);
  auto* p = static_cast<RSKPRJ*>(project->record);
  p->cf_max_size = 2500;
  ASSERT_EQ(rssofis(con, project, nullptr), 0);
  // A batch report and a web report.
  NameHead report = text("Summary"), file = text("/reports/summary.qor"), risk = text("Risk"),
           sample = text("sample.pdf"), page = text("Page"), described = text("Daily risk"),
           host = text("http://host"), code = text("/code");
  NameHead addresses[] = {text("a@x.org"), text("b@y.org")};
  RSKOBJF* batch = nullptr;
  RSKOBJF* web = nullptr;
  ASSERT_EQ(rskrepd(con, &batch, &report, nullptr, &file, &risk, &sample, nullptr), 0);
  ASSERT_EQ(rskwebd(con, &web, &page, nullptr, &described, &risk, &host, &code, 2, addresses, 2, 1,
                    nullptr),
            0);
  ASSERT_EQ(rssofis(con, batch, nullptr), 0);
  ASSERT_EQ(rssofis(con, web, nullptr), 0);
  Lists lists;
  for (const RawObject& o : kRawObjects)
    if (saved_as_it_stands(o.type)) {
      ASSERT_EQ(save_entry(lib, "SRC", o.entry, o.type, raw_list(lists, o)), 0) << o.entry;
    }
  for (const char* type : {"MODEL   ", "MODPARMS", "SOURCE  "})
    ASSERT_EQ(save_entry(lib, "SRC", "M1", type, raw_list(lists, kRawObjects[0])), 0);
}

struct Import : ::testing::Test {
  TempLibrary lib{"IMPLIB"};
  StoreContext s;
  RSKCON* con = s.con;
  void SetUp() override {
    make_source(lib);
    ASSERT_EQ(open_env(con, "IMPLIB.TGT", 1), 0);
    platform::clear_message_events();
  }
  int begin() {
    NameHead source = text("IMPLIB.SRC");
    return rssimp0(con, &source);
  }
};

TEST_F(Import, EveryKindArrivesInTheTargetEqualToTheSource) {
  RSKENV* target = con->environment;
  std::vector<std::string> source_variables;
  std::string source_project;
  {
    // The source as an opened environment shows it (its variables built).
    StoreContext reader;
    ASSERT_EQ(open_env(reader.con, "IMPLIB.SRC", 0), 0);
    source_variables = variable_forms(reader.con);
    source_project = project_form(reader.con, "Daily");
  }
  ASSERT_EQ(source_variables.size(), 11u);
  platform::clear_message_events();
  ASSERT_EQ(begin(), 0);
  EXPECT_NE(con->environment, target);  // the source is open meanwhile
  EXPECT_EQ(rssimpv(con, 1, nullptr, 0, 0), 0);
  EXPECT_EQ(rssimpi(con, 1, nullptr, 0, 0), 0);
  EXPECT_EQ(rssimpm(con, 1, nullptr, 0, 0, nullptr, kObjModelParameters), 0);
  EXPECT_EQ(rssimpo(con, 1, nullptr, 0, 0, nullptr, 30), 0);
  // Every report, and with them every web report.
  EXPECT_EQ(rssimpr(con, 1, nullptr, 0, 0), 0);
  int raw = 0, reports = 2;
  for (const RawObject& o : kRawObjects) {
    if (!saved_as_it_stands(o.type)) continue;
    int kind = rssobfx(o.type);
    ++raw;
    if (kind == 17 || kind == 25) continue;  // imported with the reports
    EXPECT_EQ(rssimpo(con, 1, nullptr, 0, 0, nullptr, kind), 0) << kind;
  }
  // 11 user variables, the type, the model, the project, the reports and the saved lists.
  EXPECT_EQ(imported_count(con), 11 + 1 + 1 + 1 + reports + raw);
  EXPECT_EQ(rssimpx(con), 0);
  EXPECT_EQ(con->environment, target);
  EXPECT_EQ(imported_count(con), 0);
  EXPECT_EQ(count_message(598, 3852), 0);
  EXPECT_EQ(count_message(598, 3853), 0);

  // The target's catalog holds each object as the source saved it.
  for (const RawObject& o : kRawObjects)
    if (saved_as_it_stands(o.type)) {
      EXPECT_EQ(saved(lib, "TGT", o.entry, o.type), saved(lib, "SRC", o.entry, o.type)) << o.entry;
    }
  for (const char* type : {"MODEL   ", "MODPARMS", "SOURCE  "})
    EXPECT_EQ(saved(lib, "TGT", "M1", type), saved(lib, "SRC", "M1", type)) << type;
  EXPECT_EQ(saved(lib, "TGT", "SUMMARY", "RISK18  "), saved(lib, "SRC", "SUMMARY", "RISK18  "));
  EXPECT_EQ(saved(lib, "TGT", "PAGE", "RISK25  "), saved(lib, "SRC", "PAGE", "RISK25  "));
  EXPECT_NE(saved(lib, "TGT", "PAGE", "RISK25  "), "-");
  // The reloaded target defines the same variables, type and project, and so does a fresh
  // open of it.
  EXPECT_EQ(variable_forms(con), source_variables);
  EXPECT_EQ(project_form(con, "Daily"), source_project);
  NameHead swap = text("Swap");
  ASSERT_NE(rskcls(con, &swap), nullptr);
  StoreContext fresh;
  ASSERT_EQ(open_env(fresh.con, "IMPLIB.TGT", 0), 0);
  EXPECT_EQ(variable_forms(fresh.con), source_variables);
  EXPECT_EQ(project_form(fresh.con, "Daily"), source_project);
  EXPECT_EQ(saved(lib, "TGT", "SWAP", "RISK1   "), saved(lib, "SRC", "SWAP", "RISK1   "));
}

TEST_F(Import, NamesThatCannotBeImportedAreReportedAndTheOthersStillAre) {
  ASSERT_EQ(begin(), 0);
  struct Case {
    std::string names;  // NUL-separated
    int rc;
    int counted;
    int not_found;  // 598/3850
    int system;     // 598/3851
  } cases[] = {
      {names({"EUR_1Y", "Nothing", "Npv"}), 1, 2, 1, 0},
      // System variables, which every environment defines: nothing copied, nothing failed.
      {names({"_date_"}), 0, 0, 0, 1},
      {"", 0, 0, 0, 1},  // a variable of the system kind, named below
      {names({"Curve"}), 0, 1, 0, 0},
  };
  RSKVAR* system = con->variables_head;
  while (system && system->kind != kKindSystem) system = system->next;
  ASSERT_NE(system, nullptr);
  cases[2].names = std::string(system->name.text, system->name.length) + '\0';
  for (const Case& c : cases) {
    SCOPED_TRACE(c.names);
    platform::clear_message_events();
    int before = imported_count(con);
    EXPECT_EQ(rssimpv(con, 0, c.names.data(), static_cast<int>(c.names.size()), 0), c.rc);
    EXPECT_EQ(imported_count(con) - before, c.counted);
    EXPECT_EQ(count_message(598, 3850), c.not_found);
    EXPECT_EQ(count_message(598, 3851), c.system);
  }
  // A list of names: a number among them fails alone.
  Lists lists;
  SLIST* list = lists.make();
  EXPECT_EQ(slinsc(list, "Daily", -1, nullptr, 0, kSlAppend), 0);
  EXPECT_EQ(slinsd(list, 7, nullptr, 0, kSlAppend), 0);
  EXPECT_EQ(rssimpo(con, 0, nullptr, 0, slid(list), nullptr, 30), 1);
  EXPECT_EQ(imported_count(con), 4);
  EXPECT_EQ(rssimpx(con), 0);
  EXPECT_NE(find_var(con, "EUR_1Y"), nullptr);
  EXPECT_NE(find_var(con, "Npv"), nullptr);
  EXPECT_NE(find_var(con, "Curve"), nullptr);
  EXPECT_EQ(find_var(con, "EUR_2Y"), nullptr);  // not named
  EXPECT_NE(project_form(con, "Daily"), "-");
}

TEST_F(Import, AnObjectThatCannotBeStoredIsNotCounted) {
  ASSERT_EQ(begin(), 0);
  std::string daily = names({"Daily"});
  platform::library::fail_next(platform::library::Fault::Write, 1);
  EXPECT_EQ(rssimpo(con, 0, daily.data(), static_cast<int>(daily.size()), 0, nullptr, 30), 1);
  platform::library::clear_faults();
  EXPECT_EQ(count_message(598, 3852), 1);
  EXPECT_EQ(imported_count(con), 0);
  EXPECT_EQ(rssimpx(con), 0);  // nothing imported: nothing reloaded
  EXPECT_EQ(project_form(con, "Daily"), "-");
}

TEST_F(Import, AModelReplacesTheTargetsModelOfTheSameName) {
  Lists lists;
  ASSERT_EQ(save_entry(lib, "TGT", "M1", "MODSPEC ", raw_list(lists, kRawObjects[1])), 0);
  ASSERT_EQ(save_entry(lib, "TGT", "M1", "MODEL   ", raw_list(lists, kRawObjects[1])), 0);
  ASSERT_EQ(begin(), 0);
  std::string m1 = names({"M1"});
  EXPECT_EQ(
      rssimpm(con, 0, m1.data(), static_cast<int>(m1.size()), 0, nullptr, kObjModelParameters), 0);
  EXPECT_EQ(rssimpx(con), 0);
  EXPECT_EQ(saved(lib, "TGT", "M1", "MODEL   "), saved(lib, "SRC", "M1", "MODEL   "));
  EXPECT_EQ(saved(lib, "TGT", "M1", "MODSPEC "), "-");  // the old model went whole
}

TEST_F(Import, AFailedOpenOfTheSourceStillRestoresTheTarget) {
  RSKENV* target = con->environment;
  NameHead missing = text("IMPLIB.NOSUCH");
  EXPECT_EQ(rssimp0(con, &missing), 1);
  EXPECT_EQ(rssimpv(con, 1, nullptr, 0, 0), 1);
  EXPECT_EQ(rssimpx(con), 0);
  EXPECT_EQ(con->environment, target);
  EXPECT_EQ(con->import[0], 0);
  // A second import after an unended one starts cleanly.
  ASSERT_EQ(begin(), 0);
  ASSERT_EQ(begin(), 0);
  EXPECT_EQ(rssimpx(con), 0);
  EXPECT_EQ(con->environment, target);
}

// The TFILE list of a portfolio file with its two members.
SLIST* tfile_list(Lists& lists, const char* name, const char* file, const char* info) {
  SLIST* list = lists.make();
  EXPECT_EQ(slinsc(list, "TFILE", -1, "OBJTYPE", -1, kSlAppend), 0);
  EXPECT_EQ(slinsc(list, name, -1, "NAME", -1, kSlAppend), 0);
  EXPECT_EQ(slinsc(list, file, -1, "FILENAME", -1, kSlAppend), 0);
  EXPECT_EQ(slinsc(list, info, -1, "INFONAME", -1, kSlAppend), 0);
  EXPECT_EQ(slinsc(list, "/data/book", -1, "PATH", -1, kSlAppend), 0);
  EXPECT_EQ(slinsc(list, "Positions", -1, "POSNAME", -1, kSlAppend), 0);
  for (const char* item : {"N", "NTYPES", "NVALLIST"})
    EXPECT_EQ(slinsd(list, 0, item, -1, kSlAppend), 0);
  EXPECT_EQ(slinsc(list, "V9      ", 8, "VERSION", -1, kSlAppend), 0);
  return list;
}

TEST_F(Import, APortfolioFileBringsItsFilesAndABadMemberNameIsRefused) {
  RSKENV* target = con->environment;
  std::string target_out(target->output_path.text, target->output_path.length);
  Lists lists;
  ASSERT_EQ(
      save_entry(lib, "SRC", "BOOK", "RISK7   ", tfile_list(lists, "Book", "BOOKDATA", "BOOKINFO")),
      0);
  ASSERT_EQ(
      save_entry(lib, "SRC", "BAD", "RISK7   ", tfile_list(lists, "Bad", "../../escape", "X")), 0);
  ASSERT_EQ(begin(), 0);
  std::string source_out(con->environment->output_path.text, con->environment->output_path.length);
  std::filesystem::create_directories(source_out);
  std::ofstream(source_out + "/bookdata.qor7bput") << "records";
  std::ofstream(source_out + "/bookinfo.qor7bput") << "info";
  std::string book = names({"Book"}), both = names({"Book", "Bad"});
  EXPECT_EQ(rssimpo(con, 0, both.data(), static_cast<int>(both.size()), 0, nullptr, 37), 1);
  EXPECT_EQ(imported_count(con), 1);
  EXPECT_EQ(rssimpx(con), 0);
  std::ifstream data(target_out + "/bookdata.qor7bput"), info(target_out + "/bookinfo.qor7bput");
  std::string d, i;
  data >> d;
  info >> i;
  EXPECT_EQ(d, "records");
  EXPECT_EQ(i, "info");
  Lists read;
  SLIST* stored = read.make();
  ASSERT_EQ(load_entry(lib, "TGT", "BOOK", "RISK7   ", stored), 0);
  char member[64] = {};
  int n = 0;
  EXPECT_EQ(slgnc(stored, "FILENAME", -1, member, sizeof member, &n), 0);
  EXPECT_EQ(std::string(member, n).substr(0, 8), "BOOKDATA");
  EXPECT_EQ(saved(lib, "TGT", "BAD", "RISK7   "), "-");
}

TEST_F(Import, TheReloadKeepsTheTargetsPendingDefinitions) {
  // A variable saved with one label, then defined again in the session and not saved yet.
  ASSERT_EQ(define(con, VarSpec{.name = "Mine", .label = "saved"}), 0);
  ASSERT_EQ(rssvarx(con, con->environment), 0);
  ASSERT_EQ(define(con, VarSpec{.name = "Mine", .label = "pending"}), 0);
  ASSERT_TRUE(con->vardefs_changed);
  ASSERT_EQ(begin(), 0);
  std::string daily = names({"Daily"});
  EXPECT_EQ(rssimpo(con, 0, daily.data(), static_cast<int>(daily.size()), 0, nullptr, 30), 0);
  EXPECT_EQ(rssimpx(con), 0);
  RSKVAR* mine = find_var(con, "Mine");
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(str(mine->properties.description), "pending");
  EXPECT_NE(project_form(con, "Daily"), "-");
}

TEST(ImportIntoAWorkCopy, TheObjectsGoToTheWorkCopyAndTheSaveKeepsThem) {
  TempLibrary lib{"IMPLIB"};
  make_source(lib);
  StoreContext s(true);
  RSKCON* con = s.con;
  ASSERT_EQ(open_env(con, "IMPLIB.TGT", 1), 0);
  RSKENV* copy = con->environment;
  ASSERT_NE(con->second_environment, nullptr);
  NameHead source = text("IMPLIB.SRC");
  ASSERT_EQ(rssimp0(con, &source), 0);
  EXPECT_EQ(con->second_environment, nullptr);  // the source is opened without a work copy
  EXPECT_EQ(rssimpv(con, 1, nullptr, 0, 0), 0);
  EXPECT_EQ(rssimpx(con), 0);
  EXPECT_EQ(con->environment, copy);
  EXPECT_NE(find_var(con, "EUR_1Y"), nullptr);
  EXPECT_TRUE(con->env_changed);
  EXPECT_EQ(rssenva(con), 0);
  StoreContext fresh;
  ASSERT_EQ(open_env(fresh.con, "IMPLIB.TGT", 0), 0);
  EXPECT_NE(find_var(fresh.con, "EUR_1Y"), nullptr);
}

// Conversion: a library assigned with the version-6 engine over the directory of a source.
struct Convert : ::testing::Test {
  TempLibrary lib{"CNVLIB"};
  StoreContext s;
  RSKCON* con = s.con;
  void SetUp() override {
    StoreContext maker;
    ASSERT_EQ(open_env(maker.con, "CNVLIB.OLD", 1), 0);
    Lists lists;
    // Lists of the kinds that load without items of their own, so that the converted
    // environment opens.
    for (const RawObject& o : kRawObjects)
      if (saved_as_it_stands(o.type)) {
        ASSERT_EQ(save_entry(lib, "OLD", o.entry, o.type, raw_list(lists, o, "V6      ")), 0);
      }
    ASSERT_EQ(save_entry(lib, "OLD", "M1", "MODEL   ", raw_list(lists, kRawObjects[0])), 0);
    ASSERT_EQ(save_entry(lib, "OLD", "NOTES", "RISK12  ", raw_list(lists, kRawObjects[0])), 0);
    ASSERT_EQ(xhlasn2("V6LIB", lib.dir().c_str(), -1, "V6"), 0);
    // The target as it stands before a conversion: an environment of its own.
    ASSERT_EQ(open_env(maker.con, "CNVLIB.NEW", 1), 0);
    ASSERT_EQ(save_entry(lib, "NEW", "KEEP", "RISK19  ", raw_list(lists, kRawObjects[0])), 0);
    platform::clear_message_events();
  }
  void TearDown() override { (void)xhldas2("V6LIB"); }  // cleanup
  int convert(const std::string& from, const std::string& to) {
    NameHead f = head(from), t = head(to);
    return rssimpc(con, &f, &t);
  }
};

TEST_F(Convert, ARefusedConversionLeavesTheTargetUntouched) {
  std::vector<std::string> before = entries_of("CNVLIB", "NEW");
  std::string kept = saved(lib, "NEW", "KEEP", "RISK19  ");
  ASSERT_EQ(open_env(con, "CNVLIB.NEW", 0), 0);  // the target in use
  struct Case {
    std::string from;
    int rc;
    int message;
  } cases[] = {
      {"CNVLIB.OLD", -1, 3858},  // a V9 library: not a version-6 environment
      {"V6LIB.NOSUCH", 1, 3857},
      {"V6LIB.OLD", 1, 3856},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    platform::clear_message_events();
    EXPECT_EQ(convert(c.from, "CNVLIB.NEW"), c.rc);
    EXPECT_EQ(count_message(598, c.message), 1);
    EXPECT_EQ(entries_of("CNVLIB", "NEW"), before);
    EXPECT_EQ(saved(lib, "NEW", "KEEP", "RISK19  "), kept);
  }
  EXPECT_EQ(convert("V6LIB.OLD", "V6LIB.OLD"), 1);  // onto itself
  EXPECT_EQ(count_message(598, 3857), 1);  // a V6 library is no target (and was not created)
}

TEST_F(Convert, ObjectsAreRewrittenOtherEntriesCopiedAndTheTargetOpens) {
  EXPECT_EQ(convert("V6LIB.OLD", "CNVLIB.NEW"), 0);
  std::vector<std::string> entries = entries_of("CNVLIB", "NEW");
  EXPECT_EQ(std::count(entries.begin(), entries.end(), "KEEP.RISK19"), 0);  // old files gone
  EXPECT_EQ(std::count(entries.begin(), entries.end(), "INHERIT.RISK12"), 1);
  Lists lists;
  for (const RawObject& o : kRawObjects) {
    // The same list but for its version.
    if (saved_as_it_stands(o.type)) {
      EXPECT_EQ(saved(lib, "NEW", o.entry, o.type), list_line(raw_list(lists, o))) << o.entry;
    }
  }
  EXPECT_EQ(saved(lib, "NEW", "M1", "MODEL   "), saved(lib, "OLD", "M1", "MODEL   "));
  EXPECT_EQ(saved(lib, "NEW", "NOTES", "RISK12  "), saved(lib, "OLD", "NOTES", "RISK12  "));
  EXPECT_EQ(stored_inherit("CNVLIB.NEW"), std::vector<std::string>{});
  StoreContext fresh;
  ASSERT_EQ(open_env(fresh.con, "CNVLIB.NEW", 0), 0);
  for (const RawObject& o : kRawObjects) {
    if (!saved_as_it_stands(o.type)) continue;
    NameHead name = text(o.name);
    int table = object_table_of_kind(rssobfx(o.type));
    EXPECT_NE(rsksym(fresh.con, catalogue_table(fresh.con, table), &name), nullptr) << o.name;
  }
}

// A version-6 portfolio file's information member is named after the file ("Info" replacing
// characters 29 to 32 of a long name). Its records are rewritten by the run's portfolio files
// (tested there); a file whose members were never written is converted without members, and
// one whose members cannot be read as portfolio members fails the conversion.
TEST_F(Convert, APortfolioFileBringsItsFilesAndItsInformationMemberIsNamedAfterTheFile) {
  std::string source_out;
  {
    StoreContext reader;
    ASSERT_EQ(open_env(reader.con, "CNVLIB.OLD", 0), 0);
    RSKENV* env = reader.con->environment;
    source_out.assign(env->output_path.text, env->output_path.length);
  }
  struct Case {
    const char* entry;
    std::string file;
    std::string info;  // the information member after the conversion
  } cases[] = {
      {"BOOK", "BOOKDATA", "BOOKDATAInfo"},
      {"LONG", std::string(30, 'L'), std::string(28, 'L') + "Info"},
  };
  Lists lists;
  auto store = [&](const char* entry, const std::string& file) {
    SLIST* list = lists.make();
    EXPECT_EQ(slinsc(list, "TFILE", -1, "OBJTYPE", -1, kSlAppend), 0);
    EXPECT_EQ(slinsc(list, entry, -1, "NAME", -1, kSlAppend), 0);
    EXPECT_EQ(slinsc(list, file.data(), static_cast<int>(file.size()), "FILENAME", -1, kSlAppend),
              0);
    EXPECT_EQ(slinsc(list, "OLDINFO", -1, "INFONAME", -1, kSlAppend), 0);
    return save_entry(lib, "OLD", entry, "RISK7   ", list);
  };
  for (const Case& c : cases) ASSERT_EQ(store(c.entry, c.file), 0);
  EXPECT_EQ(convert("V6LIB.OLD", "CNVLIB.NEW"), 0);
  {
    StoreContext fresh;
    ASSERT_EQ(open_env(fresh.con, "CNVLIB.NEW", 0), 0);
    RSKENV* target = fresh.con->environment;
    std::string target_out(target->output_path.text, target->output_path.length);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.entry);
      SLIST* list = lists.make();
      ASSERT_EQ(load_entry(lib, "NEW", c.entry, "RISK7   ", list), 0);
      char info[64] = {};
      int n = 0;
      EXPECT_EQ(slgnc(list, "INFONAME", -1, info, sizeof info, &n), 0);
      EXPECT_EQ(std::string(info, n), c.info);
      std::string lower_info = c.info;
      for (char& ch : lower_info)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      EXPECT_FALSE(std::filesystem::exists(target_out + "/" + lower_info + ".qor7bput"));
    }
  }
  // Members that are no portfolio members: the records cannot be rewritten.
  std::filesystem::create_directories(source_out);
  std::ofstream(source_out + "/bookdata.qor7bput") << "records";
  std::ofstream(source_out + "/oldinfo.qor7bput") << "information";
  EXPECT_EQ(convert("V6LIB.OLD", "CNVLIB.NEW"), 1);
}

TEST(ImportSlots, TheImportServicesFillTheirSlots) {
  struct Case {
    int slot;
    void* routine;
  } cases[] = {
      {40, reinterpret_cast<void*>(&rssimp0)}, {41, reinterpret_cast<void*>(&rssimpc)},
      {42, reinterpret_cast<void*>(&rssimpi)}, {43, reinterpret_cast<void*>(&rssimpm)},
      {44, reinterpret_cast<void*>(&rssimpo)}, {45, reinterpret_cast<void*>(&rssimpr)},
      {46, reinterpret_cast<void*>(&rssimpv)}, {47, reinterpret_cast<void*>(&rssimpx)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(static_cast<void* const*>(static_cast<void*>(&rskctbl))[3 + c.slot], c.routine)
        << "slot " << c.slot;
}

}  // namespace
}  // namespace qor

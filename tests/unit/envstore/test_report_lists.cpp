// Report lists and the report registry: batch and web reports written by one context are read
// by a fresh one and written again the same; optional items and refusals; the registry built
// from the report index data sets of the open environments with the report type codes; the
// symbols of a report run; property rewrites of a saved object.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "engine/rskvar.h"
#include "engine/names.h"
#include "envstore/env_internal.h"
#include "envstore/object_catalog.h"
#include "envstore/object_properties.h"
#include "envstore/output_lists.h"
#include "envstore/output_properties.h"
#include "envstore/report_lists.h"
#include "envstore/report_registry.h"
#include "host/library.h"
#include "host/symbols.h"
#include "results/aggregation.h"
#include "results/generated_views.h"
#include "results/output_objects.h"
#include "results/reports.h"
#include "tests/unit/envstore/list_dump.h"
#include "tests/unit/envstore/store_fixture.h"

namespace qor {
namespace {

using namespace testing;

// Callers get the engine record, not the catalog object, and must look the object up with rskrep
// when they need it. A failed definition is reported by EXPECT, since ASSERT cannot be used in a
// function that returns a value, so the test goes on and the result may be null.
RSKREP* define_report(RSKCON* con, const std::string& name, const std::string& file,
                      const std::string& type, const std::string& sample) {
  NameHead n = head(name), f = head(file), t = head(type), s = head(sample);
  RSKOBJF* object = nullptr;
  EXPECT_EQ(rskrepd(con, &object, &n, nullptr, &f, &t, &s, nullptr), 0);
  return object ? static_cast<RSKREP*>(object->record) : nullptr;
}

// A web report over texts that the test keeps alive.
struct WebTexts {
  // The tests fill this struct by position. These four are all strings, so changing their order
  // still compiles but silently swaps the texts.
  std::string description, type, host, code_base;
  std::vector<std::string> addresses;
  // Left empty by the tests: define_web rebuilds it from addresses on each call.
  std::vector<NameHead> heads;
};

// Takes the texts by non-const reference because it fills t.heads, so the array of heads passed to
// rskwebd outlives this call.
RSKWEB* define_web(RSKCON* con, const std::string& name, WebTexts& t, int kind, int bookmark) {
  NameHead n = head(name), d = head(t.description), ty = head(t.type), h = head(t.host),
           b = head(t.code_base);
  // Without the clear, a second call with the same texts would append the addresses again and pass
  // a doubled count.
  t.heads.clear();
  for (auto& a : t.addresses) t.heads.push_back(head(a));
  RSKOBJF* object = nullptr;
  // The heads are complete before data() is taken, so no later push_back can move the array. With
  // no addresses the count is 0 and the pointer may be null.
  EXPECT_EQ(rskwebd(con, &object, &n, nullptr, &d, &ty, &h, &b, kind, t.heads.data(),
                    static_cast<int>(t.heads.size()), bookmark, nullptr),
            0);
  return object ? static_cast<RSKWEB*>(object->record) : nullptr;
}

TEST(ReportLists, ReportsAreReadByAFreshContextAndWrittenAgainTheSame) {
  TempLibrary lib("REPLIB");
  // Declared outside the writer's block, because the lists must outlive the context that fills
  // them.
  Lists lists;
  SLIST* batch = lists.make();
  SLIST* web = lists.make();
  std::string first_batch, first_web;
  WebTexts texts{"Daily risk", "Risk", "http://host", "/code", {"a@x.org", "b@y.org"}, {}};
  {
    // The writer's context ends with this block. Nothing is stored with rssofis, so the two lists
    // are all that reaches the second context.
    StoreContext s;
    RSKCON* con = s.con;
    ASSERT_EQ(open_env(con, "REPLIB.A", 1), 0);
    RSKREP* report = define_report(con, "Summary", "/reports/summary.qor", "Risk", "sample.pdf");
    RSKWEB* page = define_web(con, "Page", texts, 2, 1);
    ASSERT_TRUE(report && page);
    first_batch = written<RSKREP, rssrepg>(con, report);
    first_web = written<RSKWEB, rsswebg>(con, page);
    ASSERT_EQ(rssrepg(con, report, batch, lists.pool, ""), 0);
    ASSERT_EQ(rsswebg(con, page, web, lists.pool, ""), 0);
  }
  StoreContext fresh;
  RSKCON* con = fresh.con;
  ASSERT_EQ(open_env(con, "REPLIB.B", 1), 0);
  RSKOBJF* object = nullptr;
  ASSERT_EQ(rssreps(con, batch, lists.pool, "", &object, nullptr), 0);
  EXPECT_EQ((written<RSKREP, rssrepg>(con, static_cast<RSKREP*>(object->record))), first_batch);
  ASSERT_EQ(rsswebs(con, web, lists.pool, "", &object, nullptr), 0);
  // Equal dumps would not reveal an item that the writer leaves out both times, so the address
  // count, kind and bookmark are also checked on the record itself.
  auto* page = static_cast<RSKWEB*>(object->record);
  EXPECT_EQ((written<RSKWEB, rsswebg>(con, page)), first_web);
  EXPECT_EQ(page->address_count, 2);
  EXPECT_EQ(page->kind, 2);
  EXPECT_EQ(page->bookmark, 1);
}

// The three kinds saved through the object store and loaded by a context that opens the
// environment afresh: each is written again the same.
TEST(ReportLists, SavedKindsAreLoadedByAContextThatOpensTheEnvironment) {
  TempLibrary lib("REPLIB");
  TempLibrary destination("REPDST");
  std::filesystem::create_directories(destination.dir() + "/Results");
  // These names serve twice: to find the objects for saving, and to find them again in the fresh
  // context.
  NameHead rep = head("Summary"), page = head("Page"), out = head("Results");
  std::string batch_line, web_line, output_line;
  WebTexts texts{"Daily risk", "Risk", "http://host", "", {"a@x.org"}, {}};
  {
    StoreContext s;
    RSKCON* con = s.con;
    ASSERT_EQ(open_env(con, "REPLIB.S", 1), 0);
    RSKREP* report = define_report(con, "Summary", "/r/summary.qor", "Risk", "");
    RSKWEB* web = define_web(con, "Page", texts, 1, 0);
    NameHead d = head(destination.dir());
    RSKOBJF* output = nullptr;
    ASSERT_EQ(rskoutd(con, &output, &out, nullptr, &d, 0, nullptr), 0);
    auto* record = static_cast<RSKOUT*>(output->record);
    // rskoutd is not given a project or a run time, so both are set on the record, and this must
    // happen before the dump and the save below.
    rskname(con, &record->project, "Daily", 5);
    record->run_time = 1.5e9;
    batch_line = written<RSKREP, rssrepg>(con, report);
    web_line = written<RSKWEB, rsswebg>(con, web);
    output_line = written<RSKOUT, rssoutg>(con, record);
    // The define helpers return records while rssofis takes objects, so the two reports are looked
    // up by name; the output object is already at hand.
    for (RSKOBJF* object : {rskrep(con, &rep), rskweb(con, &page), output})
      ASSERT_EQ(rssofis(con, object, nullptr), 0);
  }
  StoreContext fresh;
  RSKCON* con = fresh.con;
  // Opened with 0 where the writer passed 1: the environment exists already and its stored objects
  // are wanted.
  ASSERT_EQ(open_env(con, "REPLIB.S", 0), 0);
  // Two steps for each kind: the lookup finds the catalog object by name, and rssofiq gives the
  // engine record that belongs to it.
  auto* report = static_cast<RSKREP*>(rssofiq(con, rskrep(con, &rep), kAccessRead));
  auto* web = static_cast<RSKWEB*>(rssofiq(con, rskweb(con, &page), kAccessRead));
  auto* output = static_cast<RSKOUT*>(rssofiq(con, rskout(con, &out), kAccessRead));
  ASSERT_TRUE(report && web && output);
  EXPECT_EQ((written<RSKREP, rssrepg>(con, report)), batch_line);
  EXPECT_EQ((written<RSKWEB, rsswebg>(con, web)), web_line);
  EXPECT_EQ((written<RSKOUT, rssoutg>(con, output)), output_line);
  // Opening the environment gave the reports their type codes.
  EXPECT_EQ(report->type_code, 1);
  // Both reports have the type Risk, so they share one code, and as the only type it gets code 1.
  EXPECT_EQ(web->type_code, 1);
}

TEST(ReportLists, OptionalItemsOfWebReportsAndRefusals) {
  TempLibrary lib("REPLIB");
  StoreContext s;
  RSKCON* con = s.con;
  ASSERT_EQ(open_env(con, "REPLIB.C", 1), 0);
  Lists lists;
  SLIST* list = lists.make();
  EXPECT_EQ(slinsc(list, "Bare", -1, "NAME", -1, kSlAppend), 0);
  EXPECT_EQ(slinsc(list, "Risk", -1, "TYPE", -1, kSlAppend), 0);
  EXPECT_EQ(slinsc(list, "http://host", -1, "WEBHOST", -1, kSlAppend), 0);
  // KIND is held in the list as a number with a fraction. The value 3.9 arrives as 3 below, which
  // shows that the reader cuts the fraction off and does not round to 4.
  EXPECT_EQ(slinsd(list, 3.9, "KIND", -1, kSlAppend), 0);
  // An empty address list is accepted and gives a count of 0, whereas a list without the ADDRLIST
  // item is refused, as the loop at the end checks.
  SLIST* none = lists.make();
  EXPECT_EQ(slinsl(list, slid(none), "ADDRLIST", -1, kSlAppend), 0);
  RSKOBJF* object = nullptr;
  ASSERT_EQ(rsswebs(con, list, lists.pool, "", &object, nullptr), 0);
  auto* bare = static_cast<RSKWEB*>(object->record);
  // The list has no description, code base or bookmark item; the texts come out with length 0 and
  // the bookmark as 0.
  EXPECT_EQ(bare->description.length, 0);
  EXPECT_EQ(bare->code_base.length, 0);
  EXPECT_EQ(bare->address_count, 0);
  EXPECT_EQ(bare->kind, 3);
  EXPECT_EQ(bare->bookmark, 0);

  // A name that is a web report already cannot become a batch report.
  platform::clear_message_events();
  NameHead n = head("Bare"), f = head("x.qor");
  RSKOBJF* refused = nullptr;
  // Called directly and not through define_report, because that helper expects the definition to
  // succeed.
  EXPECT_EQ(rskrepd(con, &refused, &n, nullptr, &f, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(count_message(598, 1425), 1);

  // No memory for the texts: an error, not the end of the process; nothing is defined.
  slsnc(list, "NAME", -1, "NoRoom", -1);
  EXPECT_EQ(slinsc(list, "A description", -1, "DESC", -1, kSlAppend), 0);
  // The pool is taken away for this one call only and put back before any check, since the calls
  // below use the same context and need it.
  QORPOOL* pool = con->env_pool;
  con->env_pool = nullptr;
  platform::clear_message_events();
  EXPECT_EQ(rsswebs(con, list, lists.pool, "", &object, nullptr), 1);
  con->env_pool = pool;
  EXPECT_EQ(count_message(598, 500), 1);
  NameHead no_room = head("NoRoom");
  EXPECT_EQ(rskweb(con, &no_room), nullptr);

  // Missing required items.
  for (const char* item : {"NAME", "TYPE", "WEBHOST", "ADDRLIST"}) {
    // Each round starts from a new copy of the full list, so exactly one required item is missing
    // at a time.
    Lists copy;
    SLIST* partial = copy.make();
    slcopy(copy.pool, list, slid(partial));
    // The name is set before the item is removed. In the NAME round the reverse order could put
    // the name back, and the list would no longer lack it.
    slsnc(partial, "NAME", -1, "Partial", -1);
    slditm(partial, slsrchn(partial, item, -1));
    EXPECT_EQ(rsswebs(con, partial, copy.pool, "", &object, nullptr), 1) << item;
  }
}

// Writes a report index data set named like env's catalog, with its index member.
void write_index(const TempLibrary& lib, const std::string& catalog,
                 const std::vector<std::vector<std::string>>& rows, bool with_index = true) {
  // The inner empty braces leave the first part of the row unfilled; the four texts of r go into
  // the second part, in the order of the columns below.
  std::vector<TestRow> data;
  for (const auto& r : rows) data.push_back(TestRow{{}, r});
  // On failure ASSERT leaves only this helper; the calling test carries on without the data set.
  ASSERT_EQ(write_test_dataset(lib.libref(), catalog,
                               {TestColumn("APPLNAME", 8), TestColumn("APPLTYPE", 8),
                                TestColumn("DESCRIPT", 84), TestColumn("REPTYPE", 32)},
                               data),
            0);
  // The member is an empty file. The registry test reads its rows with such a file in place, so
  // its presence matters and not its content.
  if (with_index) std::ofstream(lib.path(catalog, "qor7bndx")) << "";
}

TEST(ReportRegistry, ReportsOfTheIndexDataSetsAndTheirTypeCodes) {
  TempLibrary lib("REPLIB");
  StoreContext s;
  RSKCON* con = s.con;
  // B has to exist before A can inherit it, and A is opened last so that it is the current
  // environment.
  ASSERT_EQ(open_env(con, "REPLIB.B", 1), 0);
  OpenRequest inherit;
  inherit.inherit = names({"REPLIB.B"});
  ASSERT_EQ(open_env(con, "REPLIB.A", 1, inherit), 0);
  // The second row has neither description nor report type, and the third shares its description
  // with a row of B; both are special cases in the table below.
  write_index(lib, "a", {{"APP1", "TYP1", "Daily summary", "Risk"},
                         {"APP2", "TYP2", "", ""},
                         {"APP3", "TYP3", "Shared", "Credit"}});
  write_index(lib, "b", {{"APP9", "TYP9", "Shared", "Risk"}, {"APP8", "TYP8", "Far", "Market"}});
  RSKREP* batch = define_report(con, "Batch", "b.qor", "Credit", "");
  WebTexts texts{"", "Market", "h", "", {}, {}};
  RSKWEB* web = define_web(con, "Web", texts, 0, 0);

  // The lookups with rssrpt below depend on this call, which builds the registry from both data
  // sets.
  ASSERT_EQ(rssrptl(con), 0);
  struct Case {
    const char* name;
    const char* application;
    int level;
    const char* type;  // "" for none
  };
  // A report is found by its description, or by application and type joined with a dot when it has
  // none, as in APP2.TYP2. Shared is in both data sets: the row of A wins, giving APP3 and Credit
  // instead of APP9 and Risk, and its level is rebound, not current. Far is only in B and stays
  // inherited.
  const Case cases[] = {{"Daily summary", "APP1", kLevelCurrent, "Risk"},
                        {"APP2.TYP2", "APP2", kLevelCurrent, ""},
                        {"Shared", "APP3", kLevelRebound, "Credit"},
                        {"Far", "APP8", kLevelInherited, "Market"}};
  TypeNamesVector* types = &con->options->type_names;
  for (const Case& c : cases) {
    NameHead n = head(c.name);
    RSKOBJF* report = rssrpt(con, &n);
    ASSERT_NE(report, nullptr) << c.name;
    EXPECT_EQ(str(report->entry_name), c.application) << c.name;
    EXPECT_EQ(report->level, c.level) << c.name;
    EXPECT_EQ(report->kind, 1);
    // Only an inherited report points to B, the first environment A inherits; a rebound one
    // belongs to A like a current one.
    EXPECT_EQ(report->env, c.level == kLevelInherited ? con->environment->inherit_first->env
                                                      : con->environment)
        << c.name;
    NameHead type{};
    if (*c.type) {
      ASSERT_EQ(rskgtyg(con, types, report->report_type, &type), 0) << c.name;
      EXPECT_EQ(str(type), c.type);
    } else {
      // Code 0 stands for no type, so there is no name to ask for.
      EXPECT_EQ(report->report_type, 0);
    }
  }
  // Risk, Credit and Market each occur twice among the index rows and the two defined reports. The
  // count is taken before the rskgtys calls below, so those cannot affect it.
  EXPECT_EQ(types->count, 3);  // Risk, Market and Credit, each once
  EXPECT_EQ(batch->type_code, rskgtys(con, types, "Credit", 6));
  EXPECT_EQ(web->type_code, rskgtys(con, types, "Market", 6));

  // After rssrptc a report that was found above is no longer known.
  EXPECT_EQ(rssrptc(con), 0);
  NameHead daily = head("Daily summary");
  EXPECT_EQ(rssrpt(con, &daily), nullptr);
}

TEST(ReportRegistry, AnIndexDataSetWithoutItsIndexMemberIsNotRead) {
  TempLibrary lib("REPLIB");
  StoreContext s;
  RSKCON* con = s.con;
  ASSERT_EQ(open_env(con, "REPLIB.D", 1), 0);
  write_index(lib, "d", {{"APP1", "TYP1", "Unlisted", ""}}, false);
  // A missing index member is not an error: the call returns 0 and the row is simply passed over.
  ASSERT_EQ(rssrptl(con), 0);
  NameHead n = head("Unlisted");
  EXPECT_EQ(rssrpt(con, &n), nullptr);
}

// Gives the text of a macro variable, or a marker when it cannot be read. The value is copied into
// a string first, because the buffer from xjsymgc has to be released with xjsymfr.
std::string symbol(const char* name) {
  char* value = nullptr;
  int length = 0;
  if (xjsymgc(xalanch(nullptr), name, -1, &value, &length) != 0) return "<unset>";
  std::string out(value, static_cast<std::size_t>(length));
  xjsymfr(xalanch(nullptr), value);
  return out;
}

// Sets the symbols to a dash instead of deleting them, so a test can tell a symbol that rssrepi
// left alone from one it set.
void unset_symbols() {
  for (const char* name : {"RESLIB1", "REPCURR", "CCVAR1", "CCVAR2", "CCVARS", "CCNVAR"})
    xjsympc(xalanch(nullptr), name, -1, "-", 1, 'G');
}

// Builds the chain of class variables that an aggregation points to and owns everything in it, so
// it must stay alive as long as the aggregation is used.
struct ByVariables {
  // Held by pointer so that each variable keeps its address while the vector grows; the nodes
  // refer to those addresses.
  std::vector<std::unique_ptr<RSKVAR>> variables;
  std::vector<AggregationClassNode> nodes;
  RSKGRP aggregation{};
  ByVariables(RSKCON* con, const std::vector<std::string>& names) {
    // Sized once before linking. Growing the vector later could move the nodes and leave the next
    // pointers and the head of the chain dangling.
    nodes.resize(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
      variables.push_back(std::make_unique<RSKVAR>());
      RSKVAR* v = variables.back().get();
      rskname(con, &v->name, names[i].data(), static_cast<int>(names[i].size()));
      rskname(con, &v->format, "BEST12.", 7);
      v->data_type = 1;
      nodes[i].variable = v;
      // For Desk and Currency the first node points to the second, and the second ends the chain
      // with null.
      nodes[i].next = i + 1 < names.size() ? &nodes[i + 1] : nullptr;
    }
    // An empty chain is an explicit null, because data() of an empty vector need not be null.
    aggregation.class_variables = names.empty() ? nullptr : nodes.data();
  }
};

TEST(ReportRun, SymbolsOfTheOutputAndItsByVariables) {
  TempLibrary lib("RUNOUT");
  StoreContext s;
  RSKCON* con = s.con;
  std::memcpy(con->report_currency, "EUR", 3);
  RSKOUT output{};
  // The libref is a field of eight characters padded with blanks and has no terminating zero.
  std::memset(output.libref, ' ', 8);
  std::memcpy(output.libref, "RUNOUT", 6);
  ByVariables by(con, {"Desk", "Currency"});
  // A named string, so that the text still exists when rssprpb reads the description.
  std::string desk = "Trading desk";
  by.variables[0]->properties.description = head(desk);
  // The libref is given padded to eight characters here and unpadded in later calls; the writer
  // takes both.
  ASSERT_EQ(rssprpb(con, &by.aggregation, "RUNOUT  "), 0);
  Lists lists;
  SLIST* read = lists.make();
  ASSERT_EQ(rssprlb(con, "RUNOUT", read), 0);
  // The description of a variable comes back as its LABEL, and the sublist of each variable is
  // named after it in capitals.
  EXPECT_NE(list_line(read).find("LABEL=\"Trading desk\""), std::string::npos);
  EXPECT_NE(list_line(read).find("CURRENCY=(NAME=\"Currency\""), std::string::npos);

  unset_symbols();
  // The output holds only the libref and no link to the aggregation, so the BY variables can only
  // come from what rssprpb wrote to that library.
  ASSERT_EQ(rssrepi(con, &output), 0);
  EXPECT_EQ(symbol("RESLIB1"), "RUNOUT");
  EXPECT_EQ(symbol("REPCURR"), "EUR");
  EXPECT_EQ(symbol("CCVAR1"), "Desk");
  EXPECT_EQ(symbol("CCVAR2"), "Currency");
  EXPECT_EQ(symbol("CCVARS"), "Desk Currency");
  EXPECT_EQ(symbol("CCNVAR"), "2");

  // Without BY variables only the library and the currency are set.
  ByVariables none(con, {});
  // Writing an empty aggregation replaces the two variables stored before; without this step
  // rssrepi would still find Desk and Currency.
  ASSERT_EQ(rssprpb(con, &none.aggregation, "RUNOUT"), 0);
  unset_symbols();
  ASSERT_EQ(rssrepi(con, &output), 0);
  EXPECT_EQ(symbol("RESLIB1"), "RUNOUT");
  EXPECT_EQ(symbol("CCVARS"), "-");
  EXPECT_EQ(symbol("CCNVAR"), "-");

  // Names that do not fit the 1024 characters of CCVARS are refused with a message.
  std::vector<std::string> long_names;
  // Ten names have 30 characters and thirty have 31, which makes 1230; with the 39 blanks between
  // them the text needs 1269 characters, more than the 1024 allowed.
  for (int i = 0; i < 40; ++i) long_names.push_back("Variable_" + std::to_string(i) + std::string(20, 'x'));
  ByVariables many(con, long_names);
  ASSERT_EQ(rssprpb(con, &many.aggregation, "RUNOUT"), 0);
  unset_symbols();
  platform::clear_message_events();
  EXPECT_EQ(rssrepi(con, &output), 1);
  EXPECT_EQ(count_message(598, 1427), 1);
  // The first variable would fit on its own, yet it is not set either: a refused run does not
  // leave CCVAR1 filled beside an unset CCVARS.
  EXPECT_EQ(symbol("CCVAR1"), "-");
  EXPECT_EQ(symbol("CCVARS"), "-");
}

// A run without a cross-classification writes PROJECT, OPTIONS and GENERAL but no BYVARS: its
// output has no BY variables, which is no failure and says nothing.
TEST(ReportRun, AnOutputWithoutCrossClassificationHasNoByVariables) {
  TempLibrary lib("NOCROSS");
  StoreContext s;
  RSKCON* con = s.con;
  NameHead name = head("Run1"), path = head("/data/out");
  ASSERT_EQ(rssprpr(con, nullptr, 21000, "USD", &name, &path, &con->options->records[1], nullptr,
                    "NOCROSS"),
            0);
  RSKOUT output{};
  std::memset(output.libref, ' ', 8);
  std::memcpy(output.libref, "NOCROSS", 7);
  Lists lists;
  SLIST* read = lists.make();
  // An item left from earlier use shows that rssprlb empties the list even when there is nothing
  // to read.
  ASSERT_EQ(slinsc(read, "stale", 5, "LEFT", -1, kSlAppend), 0);
  unset_symbols();
  std::string log = capture_log([&] {
    EXPECT_EQ(rssprlb(con, "NOCROSS", read), 0);
    EXPECT_EQ(rssrepi(con, &output), 0);
  });
  EXPECT_EQ(slnitm(read), 0);
  EXPECT_EQ(log, "");
  EXPECT_EQ(symbol("RESLIB1"), "NOCROSS");
  EXPECT_EQ(symbol("CCVARS"), "-");
}

TEST(OutputProperties, RunPropertiesAreWrittenAndReadBack) {
  TempLibrary lib("RUNOUT");
  StoreContext s;
  RSKCON* con = s.con;
  NameHead name = head("Run1"), path = head("/data/out");
  // Declared in reverse because the first node needs the address of the second; the chain runs
  // Rates, then Spreads.
  NameListNode second{nullptr, {}};
  NameListNode first{&second, {}};
  rskname(con, &first.name, "Rates", 5);
  rskname(con, &second.name, "Spreads", 7);
  EXPECT_EQ(rssprpr(con, nullptr, 21000, "USD", &name, &path, &con->options->records[1], &first,
                    "RUNOUT"),
            0);
  Lists lists;
  SLIST* general = lists.make();
  SLIST* options = lists.make();
  SLIST* project = lists.make();
  ASSERT_EQ(rssprlg(con, "RUNOUT", general), 0);
  ASSERT_EQ(rssprlr(con, "RUNOUT", options), 0);
  ASSERT_EQ(rssprlp(con, "RUNOUT", project), 0);
  std::string line = list_line(general);
  // Both names of the chain appear in their order under the same item name, IDSNAME, so a search
  // by name alone does not tell them apart.
  EXPECT_NE(line.find("OUTNAME=\"Run1\" OUTPATH=\"/data/out\" "
                      "MDSLIST=(IDSNAME=\"Rates\" IDSNAME=\"Spreads\" ) CURRENCY=\"USD\" "
                      "EFFDATE=21000"),
            std::string::npos)
      << line;
  // Positions in a list start at 1, so a result above 0 means the item was found.
  EXPECT_GT(slsrchn(options, "SYSTEM", -1), 0);
  // The project information can be read although it holds no items.
  EXPECT_EQ(slnitm(project), 0);

  // Reading from a library that has no PROPERS catalog logs its line and fails.
  TempLibrary empty("NOPROP");
  // Unlike a catalog that merely lacks BYVARS, which reads as empty without a message, a missing
  // catalog makes both readers return 1 and log a line.
  std::string log = capture_log([&] {
    EXPECT_EQ(rssprlg(con, "NOPROP", general), 1);
    EXPECT_EQ(rssprlb(con, "NOPROP", general), 1);
  });
  EXPECT_NE(log.find("Error in reading general output information from catalog."),
            std::string::npos);
  EXPECT_NE(log.find("Error in reading cross classifications from catalog."), std::string::npos);

  // A library that is not assigned cannot take the entries: the writers fail with their line.
  ByVariables by(con, {"Desk"});
  log = capture_log([&] {
    EXPECT_EQ(rssprpb(con, &by.aggregation, "NOSUCHLB"), 1);
    // Any nonzero result will do here, while rssprpb is held to exactly 1.
    EXPECT_NE(rssprpr(con, nullptr, 0, nullptr, &name, &path, nullptr, nullptr, "NOSUCHLB"), 0);
  });
  EXPECT_NE(log.find("Error in writing cross classifications to catalog."), std::string::npos);
  EXPECT_NE(log.find("Error in writing project information to catalog."), std::string::npos);
}

TEST(ObjectProperties, PropertiesOfASavedObjectAreRewritten) {
  TempLibrary lib("REPLIB");
  StoreContext s;
  RSKCON* con = s.con;
  ASSERT_EQ(open_env(con, "REPLIB.E", 1), 0);
  define_report(con, "Saved", "s.qor", "", "");
  NameHead n = head("Saved");
  RSKOBJF* object = rskrep(con, &n);
  ASSERT_NE(object, nullptr);
  // The entry has to be saved first, since rssptys rewrites an existing entry and does not create
  // one.
  ASSERT_EQ(rssofis(con, object, nullptr), 0);
  NameHead text = head("Rewritten description");
  PropertyStamp stamp{kPropertiesSet, 12345};
  rssptyd(con, &object->properties, &text, &stamp);
  // Cleared because the steps above may have set it; the 1 checked afterwards then comes from
  // rssptys.
  con->env_changed = 0;
  ASSERT_EQ(rssptys(con, con->environment, &n, kObjBatchReport, &object->properties), 0);
  EXPECT_EQ(con->env_changed, 1);
  Lists lists;
  SLIST* list = lists.make();
  // Reads the entry back from the library, so the checks see what was saved and not the object in
  // memory.
  ASSERT_EQ(load_entry(lib, "E", "Saved", "RISK18  ", list), 0);
  std::string line = list_line(list);
  EXPECT_NE(line.find("PROPERTIES=(DESC=\"Rewritten description\" MODIFIED=12345 )"),
            std::string::npos)
      << line;
  // The file name survives: the rewrite replaces the properties and keeps the rest of the entry.
  EXPECT_NE(line.find("FILENAME=\"s.qor\""), std::string::npos);

  // An object without a saved entry is not rewritten.
  NameHead missing = head("Unsaved");
  // The arguments are the same as in the successful call except for the name, so the missing entry
  // is what causes the refusal.
  EXPECT_EQ(rssptys(con, con->environment, &missing, kObjBatchReport, &object->properties), 1);
}

}  // namespace
}  // namespace qor

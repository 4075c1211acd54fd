// Definition data sets: variables, arrays, reference pairs and categories written to WORK and
// read back into a fresh context list the same; formats completed from width and decimals;
// bad observations and groups with their messages, the stops after too many failures, and
// the columns, spelling and labels that the writers give their data sets.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/arrays.h"
#include "engine/definition_datasets.h"
#include "engine/run_lists.h"
#include "engine/system_variables.h"
#include "engine/time_grids.h"
#include "engine/variable_print.h"
#include "engine/variables.h"
#include "host/dataset.h"
#include "host/missing.h"
#include "tests/unit/engine/engine_context.h"
#include "tests/unit/engine/variable_builder.h"

namespace qor {
namespace {

using testing::define;
using testing::find_var;
using testing::text;
using testing::VarSpec;

// Eight characters, padded with blanks: open_work copies exactly eight bytes into the request, and
// the engine routines get the same form.
constexpr char kWork[] = "WORK    ";

// A data set column and its values: texts, numbers as texts ("." missing).
struct Column {
  std::string name;
  bool numeric;
  // Numeric columns use a buffer of 8 bytes whatever stands here, but the descriptor is built from
  // this value, so a numeric column should state 8.
  int length;
};
using Rows = std::vector<std::vector<std::string>>;

// WORK.member opened for input or output; null when it cannot be.
XODS* open_work(const std::string& member, unsigned mode) {
  XOOPENREQ request;
  // The whole request is zeroed first so that the fields not set below have a defined value. The
  // caller closes the handle it gets back.
  std::memset(&request, 0, sizeof request);
  std::memcpy(request.libref, kWork, 8);
  std::memcpy(request.member, member.data(), member.size());
  request.member_length = static_cast<int>(member.size());
  std::memset(request.memtype, ' ', 8);
  request.mode = mode;
  XODS* h = nullptr;
  return xoopen(&h, &request) == 0 ? h : nullptr;
}

// Writes WORK.member with the columns and rows through the host's data set routines.
void write_dataset(const std::string& member, const std::vector<Column>& columns,
                   const Rows& rows) {
  XODS* h = open_work(member, kXoModeOutput);
  ASSERT_NE(h, nullptr);
  // One buffer for each column, at its full length. The put list is given the addresses of these
  // buffers, so they are all created before it is built and later only their contents change.
  std::vector<std::vector<char>> buffers;
  for (const Column& c : columns) buffers.emplace_back(c.numeric ? 8 : c.length);
  XVPUT* list = nullptr;
  // The host expects a fixed order: start the list with the number of columns, attach a descriptor
  // and buffer for each, end the list, and only then add observations.
  ASSERT_EQ(xvputi(h, static_cast<int>(columns.size()), &list), 0);
  for (std::size_t i = 0; i < columns.size(); ++i) {
    XVDESC d;
    const Column& c = columns[i];
    ASSERT_EQ(xvnamei(&d, c.name.data(), static_cast<int>(c.name.size()),
                      c.numeric ? kXoNumeric : kXoCharacter, c.length),
              0);
    ASSERT_EQ(xvputd(list, &d, buffers[i].data()), 0);
  }
  ASSERT_EQ(xvpute(list), 0);
  for (const auto& row : rows) {
    for (std::size_t i = 0; i < columns.size(); ++i) {
      // A row may be shorter than the column list; the columns it leaves out are written as
      // missing numbers or blank texts.
      const std::string& v = i < row.size() ? row[i] : std::string();
      if (columns[i].numeric) {
        // An empty text and "." both give a missing value. Other texts go through strtod, so one
        // that is no number, such as NUM, is written as 0.
        double x = v.empty() || v == "." ? missing_value() : std::strtod(v.c_str(), nullptr);
        std::memcpy(buffers[i].data(), &x, 8);
      } else {
        // The buffer still holds the value of the previous row, so it is blanked before the copy.
        // NUM in a column of 18 is followed by 15 blanks, and a text longer than the column is cut
        // at its length.
        std::memset(buffers[i].data(), ' ', buffers[i].size());
        std::memcpy(buffers[i].data(), v.data(), std::min(v.size(), buffers[i].size()));
      }
    }
    // Adds one observation from what the buffers hold at this moment.
    ASSERT_EQ(xyvput(list, kXyvputAdd), 0);
  }
  // The list belongs to the open data set, so it is released before the handle is closed.
  xvputt(list);
  ASSERT_EQ(xoclose(h, 0), 0);
}

// A data set as read back: its columns' descriptors and its rows as texts (numbers by %g).
struct Contents {
  std::vector<XVDESC> columns;
  Rows rows;
};

// Returns empty contents when the data set cannot be opened, so the caller's comparison fails and
// not this function.
Contents read_dataset(const std::string& member) {
  Contents out;
  XODS* h = open_work(member, kXoModeInput);
  if (!h) return out;
  int count = 0;
  EXPECT_EQ(xvallvr(h, &count), 0);
  // The host numbers the columns from 1.
  for (int i = 1; i <= count; ++i) {
    XVDESC d;
    EXPECT_EQ(xvname(h, i, &d), 0);
    out.columns.push_back(d);
  }
  // Reading ends at the first result other than 0, whether that is the end of the data or an
  // error.
  while (xoget(h) == 0) {
    std::vector<std::string> row;
    for (const XVDESC& d : out.columns) {
      if (d.type == kXoNumeric) {
        double x = 0;
        EXPECT_EQ(xvget1f(h, d.number, &x), 0);
        char buf[32];
        std::snprintf(buf, sizeof buf, "%g", x);
        row.push_back(is_missing(x) ? "." : buf);
      } else {
        std::string s(static_cast<std::size_t>(d.length), ' ');
        EXPECT_EQ(xvget1c(h, d.number, s.data(), d.length), 0);
        // Stored texts are padded with blanks, which are cut here. For a text of blanks only the
        // search gives npos, and npos + 1 wraps to 0, so the whole text is erased.
        s.erase(s.find_last_not_of(' ') + 1);
        row.push_back(s);
      }
    }
    out.rows.push_back(row);
  }
  (void)xoclose(h, 0);
  return out;
}

NameHead member_name(const char* member) { return text(member); }

// Readers and writers share this signature, so one helper runs them all. The last argument is the
// name used in messages such as 1091, for example WORK.vars.
int call(int (*routine)(RSKCON*, const char*, const NameHead*, const NameHead*), RSKCON* con,
         const char* member) {
  NameHead m = member_name(member);
  std::string display = std::string("WORK.") + member;
  // Points into display, which therefore has to live until the routine has returned.
  NameHead d{0, static_cast<std::uint16_t>(display.size()), display.data()};
  return routine(con, kWork, &m, &d);
}

// The arguments of the first message (set 598, number) recorded since the last clear.
std::vector<std::string> args_of(int number) {
  // Later messages with the same number are not seen: where three observations raise 1092, the
  // arguments are those of the first. Without such a message the result is empty and the
  // comparison with the expected arguments fails.
  for (const auto& e : platform::message_events())
    if (e.set == 598 && e.number == number) return e.args;
  return {};
}

// Makes a grid of two points, at 3 and 6 months. An array over this grid ends up with 2 points.
RSKTGD* define_grid(RSKCON* con, const char* name) {
  NameHead n = text(name);
  RSKOBJF* entry = nullptr;
  EXPECT_EQ(rsktgdd(con, &entry, &n, nullptr, nullptr), 0);
  auto* grid = static_cast<RSKTGD*>(entry->record);
  EXPECT_EQ(rsktgda(con, grid, 3, kUnitMonth), 0);
  EXPECT_EQ(rsktgda(con, grid, 6, kUnitMonth), 0);
  return grid;
}

// The variables and arrays sections that rskvarp lists.
std::string listing(RSKCON* con) {
  // The two sections are captured one after the other and joined, so a single comparison covers
  // both variables and arrays.
  std::string out = testing::capture_listing([&] { rskvarp(con, nullptr, 0); });
  out += testing::capture_listing([&] { rskvarp(con, nullptr, 2); });
  return out;
}

class DefinitionDatasets : public testing::EnvironmentTest {
 protected:
  // The mixed set of the variable tests with what else the data sets carry: a date, a rate
  // in weeks, a lagged risk factor with a group and a measurement level, a second category and
  // pair, and an array over a time grid defined after the array of rates, against name order.
  void define_mixed_set() {
    // The qualification is needed: the unqualified name would find this method and not the shared
    // helper.
    testing::define_mixed_set(con);
    define_grid(con, "Quarters");
    VarSpec specs[] = {
        {.name = "Start", .kind = kKindInstrument, .type = kTypeDate, .role = 201},
        {.name = "EUR_1W", .role = kRoleIr, .currency = "EUR", .maturity = 1, .unit = 2},
        {.name = "Spread",
         .role = kRoleVar,
         .group = "Credit spreads",
         .lag = "Quarters",
         .measurement = 2},
        {.name = "Buckets", .type = kTypeArray, .role = kRoleVar},
    };
    for (const auto& s : specs) ASSERT_EQ(define(con, s), 0) << s.name;
    RSKVAR* rate = find_var(con, "EUR_1Y");
    // EUR_1Y has a pair in the map Curves already. Adding a second key to the same map checks that
    // pairs are written one by one and not merged by map.
    NameHead cat = text("Euro"), map = text("Curves"), key = text("EUR12M");
    EXPECT_EQ(rskvarb(con, rate, &cat), 0);
    EXPECT_EQ(rskvara(con, rate, &map, &key), 0);
    NameHead spreads = text("Spreads"), week = text("EUR_1W");
    EXPECT_EQ(rskvarb(con, find_var(con, "Spread"), &spreads), 0);
    // The new element goes to the end of Curve, after EUR_2Y and EUR_1Y. This order differs from
    // the name order, so a writer that sorted the elements would be noticed.
    ASSERT_EQ(rskarya(con, find_var(con, "Curve"), &week), 0);
    // The array gets its size from the time grid and has no elements of its own; the grid name and
    // flag are set directly on the record.
    RSKVAR* buckets = find_var(con, "Buckets");
    rskname(con, &buckets->lag_grid_name, "Quarters", -1);
    buckets->array_flag = 1;
  }
};

TEST_F(DefinitionDatasets, WrittenDefinitionsReadBackIntoAFreshContextListTheSame) {
  define_mixed_set();
  ASSERT_EQ(call(rskvarw, con, "vars"), 0);
  ASSERT_EQ(call(rskaryw, con, "arrays"), 0);
  ASSERT_EQ(call(rskrefw, con, "refs"), 0);
  ASSERT_EQ(call(rskcatw, con, "cats"), 0);
  // Run in both contexts before their listings are taken, since it adds to the definitions;
  // comparing one context with it and one without it would show differences that the data sets did
  // not cause.
  ASSERT_EQ(rskvar0(con), 0);
  const std::string before = listing(con);

  testing::EngineContext fresh;
  RSKCON* other = fresh.con;
  testing::EngineContext::bare_environment(other);
  // The four data sets carry the name of a time grid but not its points, so the grid has to be
  // defined again in the fresh context.
  define_grid(other, "Quarters");
  platform::clear_message_events();
  // The variables are read first because the other three data sets refer to them by name, and
  // pairs or categories of an unknown name are skipped.
  EXPECT_EQ(call(rskvarr, other, "vars"), 0);
  EXPECT_EQ(call(rskaryr, other, "arrays"), 0);
  EXPECT_EQ(call(rskrefr, other, "refs"), 0);
  EXPECT_EQ(call(rskcatr, other, "cats"), 0);
  // Only the closing summaries may appear; another message would mean that a definition was not
  // accepted as written.
  for (auto [set, number] : testing::message_ids())
    EXPECT_TRUE(number == 1088 || number == 1091) << set << "/" << number;
  // The first number counts what was read, the second what was defined without fault. The 13
  // variables do not include Curve and Buckets, which travel in the arrays data set.
  EXPECT_EQ(args_of(1091), (std::vector<std::string>{"13", "13", "WORK.vars"}));
  EXPECT_EQ(args_of(1088), (std::vector<std::string>{"2", "2", "WORK", "arrays"}));
  ASSERT_EQ(rskvar0(other), 0);
  EXPECT_EQ(listing(other), before);

  // What the listing does not show travels too.
  RSKVAR* spread = find_var(other, "Spread");
  EXPECT_EQ(std::string(spread->lag_grid_name.text, spread->lag_grid_name.length), "Quarters");
  EXPECT_EQ(spread->measurement, 2);
  EXPECT_EQ(find_var(other, "EUR_1W")->maturity_unit, kUnitWeek);
  RSKVAR* buckets = find_var(other, "Buckets");
  EXPECT_EQ(buckets->array_flag, 1);
  // Not a stored number: the 2 points come from the grid Quarters of the fresh context, at 3 and 6
  // months.
  EXPECT_EQ(buckets->points, 2);
  // The spec of Start gives no format, yet the date has a format width of 9 after the reading.
  EXPECT_EQ(find_var(other, "Start")->format_width, 9);
  EXPECT_EQ(other->env_changed, 1);
  // The loading flag switches checks off, so a reader must leave it at 0 for the definitions that
  // follow.
  EXPECT_EQ(other->loading, 0);
}

TEST_F(DefinitionDatasets, WritersGiveTheirColumnsNamesLengthsAndLabels) {
  define_mixed_set();
  ASSERT_EQ(call(rskvarw, con, "vars"), 0);
  ASSERT_EQ(call(rskaryw, con, "arrays"), 0);
  ASSERT_EQ(call(rskrefw, con, "refs"), 0);
  ASSERT_EQ(call(rskcatw, con, "cats"), 0);
  // Each expected text is name:length:label in column order, so a moved, renamed or resized column
  // fails the comparison. The spelling counts as well: the categories use Name where the others
  // use NAME.
  struct Case {
    const char* member;
    std::vector<std::string> columns;  // name:length:label
  } cases[] = {
      {"vars",
       {"NAME:32:Variable name", "KIND:18:Variable kind", "TYPE:18:Data type", "ROLE:18:Role",
        "GROUP:32:Group", "LENGTH:8:Length", "MLEVEL:16:Measurement level", "DROP:8:Drop flag",
        "SELECTED:8:Selected", "FORMAT:18:Format", "CURRENCY:3:Currency", "FROMCUR:3:From currency",
        "MATURITY:8:Maturity", "MUNIT:18:Maturity unit", "REFNAME1:32:Referenced name 1",
        "REFNAME2:32:Referenced name 2", "SCALE:8:Scale", "LABEL:256:Label",
        "LAGGRID:32:Lag time grid"}},
      {"arrays", {"ARRAYNAM:32:Array name", "TYPE:16:Item", "CONTENT:256:Content"}},
      {"refs", {"NAME:32:Risk factor", "REFVAR:32:Referenced variable", "REFKEY:32:Key"}},
      {"cats", {"Name:32:Risk factor", "Category:32:Category"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> got;
    for (const XVDESC& d : read_dataset(c.member).columns)
      got.push_back(std::string(d.name) + ":" + std::to_string(d.length) + ":" + d.label);
    EXPECT_EQ(got, c.columns) << c.member;
  }
}

TEST_F(DefinitionDatasets, WritersLeaveOutWhatIsNotAUserDefinition) {
  ASSERT_EQ(rskvar1(con), 0);  // system variables, all reserved
  define_mixed_set();
  // Here the maps are added before the writing, unlike in the round trip above, so that the writer
  // has something internal to leave out.
  ASSERT_EQ(rskvar0(con), 0);  // adds the internal reference maps
  ASSERT_EQ(call(rskvarw, con, "vars"), 0);
  std::vector<std::string> names;
  for (const auto& row : read_dataset("vars").rows) names.push_back(row[0]);
  // The names come in byte order, which puts EURUSD before EUR_1W because U sorts before the
  // underscore. Curve and Buckets are missing since arrays are not written here.
  EXPECT_EQ(names, (std::vector<std::string>{"Budget", "EURUSD", "EUR_1W", "EUR_1Y", "EUR_2Y",
                                             "Issuer", "Notional", "Npv", "RateRef", "Shock",
                                             "Spread", "Start", "VolEur"}));
  Contents vars = read_dataset("vars");
  // EUR_1Y: kind, type, role keywords, maturity with its unit's label, the label.
  const auto& rate = vars.rows[3];
  EXPECT_EQ((std::vector<std::string>{rate[1], rate[2], rate[3], rate[12], rate[13], rate[17]}),
            (std::vector<std::string>{"FACTOR", "NUM", "IR", "12", "Month", "Euro one year"}));
  // Budget: the role keyword of a project variable.
  EXPECT_EQ(vars.rows[0][3], "VAR");

  ASSERT_EQ(call(rskaryw, con, "arrays"), 0);
  // Each property and each element is an observation of its own, and what an array lacks gets
  // none: Buckets has no label or currency. Arrays follow in the order of their definition, not by
  // name, and an array over a grid has a TIMEGRID observation in place of elements.
  Rows expected = {{"Curve", "ROLE", "IR"},
                   {"Curve", "GROUP", "Interest Rate"},
                   {"Curve", "LABEL", "Euro curve"},
                   {"Curve", "CURRENCY", "EUR"},
                   {"Curve", "ELEMENT", "EUR_2Y"},
                   {"Curve", "ELEMENT", "EUR_1Y"},
                   {"Curve", "ELEMENT", "EUR_1W"},
                   {"Buckets", "ROLE", "VAR"},
                   {"Buckets", "GROUP", "Risk Factor"},
                   {"Buckets", "TIMEGRID", "Quarters"}};
  EXPECT_EQ(read_dataset("arrays").rows, expected);
  ASSERT_EQ(call(rskrefw, con, "refs"), 0);
  // One observation for each pair, so the two keys of EUR_1Y in the same map give two rows.
  EXPECT_EQ(read_dataset("refs").rows,
            (Rows{{"EUR_1Y", "Curves", "EUR1"}, {"EUR_1Y", "Curves", "EUR12M"}}));
  ASSERT_EQ(call(rskcatw, con, "cats"), 0);
  EXPECT_EQ(read_dataset("cats").rows,
            (Rows{{"EUR_1Y", "Rates"}, {"EUR_1Y", "Euro"}, {"Spread", "Spreads"}}));
}

// KIND and ROLE are left out on purpose: the reader accepts their absence, and the test then
// checks the defaults.
const std::vector<Column> kFormatColumns = {{"NAME", false, 32},
                                            {"TYPE", false, 18},
                                            {"FORMAT", false, 18},
                                            {"FORMATL", true, 8},
                                            {"FORMATD", true, 8}};

TEST_F(DefinitionDatasets, FormatWidthAndDecimalsCompleteTheFormatName) {
  // Names are put in capitals and completed: best with 12 and 2 becomes BEST12.2. A width of 0
  // adds nothing and leaves COMMA., and missing numbers leave COMMA12.2 as it is. For best with
  // 8.7 and 33 the width is cut to 8 and the decimals are dropped, giving BEST8. Without a name,
  // width and decimals alone make no format.
  struct Case {
    const char* format;
    const char* width;
    const char* decimals;
    const char* expected;  // "" for no format
  } cases[] = {
      {"best", "12", "2", "BEST12.2"},    {"DATE.", "9", ".", "DATE9."},
      {"comma", "0", ".", "COMMA."},      {"COMMA12.2", ".", ".", "COMMA12.2"},
      {"best", "8.7", "33", "BEST8."},    {"", "8", "2", ""},
      {"comma.", "10", "2", "COMMA10.2"},
  };
  Rows rows;
  int i = 0;
  for (const auto& c : cases)
    rows.push_back({"V" + std::to_string(++i), "NUM", c.format, c.width, c.decimals});
  write_dataset("formats", kFormatColumns, rows);
  ASSERT_EQ(call(rskvarr, con, "formats"), 0);
  // The variables are named by position, V1 to V7, so the counter restarts to find them in the
  // same order.
  i = 0;
  for (const auto& c : cases) {
    RSKVAR* v = find_var(con, ("V" + std::to_string(++i)).c_str());
    ASSERT_NE(v, nullptr) << c.expected;
    EXPECT_EQ(std::string(v->format.text, v->format.length), c.expected);
    // Without KIND and ROLE an observation is an instrument attribute of role VAR.
    EXPECT_EQ(v->kind, kKindInstrument);
    EXPECT_EQ(v->role, 201);
  }
  // The width and decimals are also kept as numbers on the variable and must agree with the
  // completed name: V7 was comma. with 10 and 2.
  EXPECT_EQ(find_var(con, "V1")->format_width, 12);
  EXPECT_EQ(find_var(con, "V7")->format_width, 10);
  EXPECT_EQ(find_var(con, "V7")->format_decimals, 2);
}

TEST_F(DefinitionDatasets, DefaultRolesFollowTheKind) {
  write_dataset("kinds", {{"NAME", false, 32}, {"KIND", false, 18}, {"TYPE", false, 18}},
                {{"Inst", "", "NUM"},
                 {"Factor", "factor", "num"},
                 {"Out", "OUTPUT", "NUM"},
                 {"I", "I", "CHAR"}});
  ASSERT_EQ(call(rskvarr, con, "kinds"), 0);
  struct Case {
    const char* name;
    int kind, role;
  } cases[] = {{"Inst", kKindInstrument, 201},
               {"Factor", kKindFactor, kRoleVar},
               {"Out", kKindOutput, kRoleComputed},
               {"I", kKindInstrument, 201}};
  for (const auto& c : cases) {
    RSKVAR* v = find_var(con, c.name);
    ASSERT_NE(v, nullptr) << c.name;
    EXPECT_EQ(v->kind, c.kind) << c.name;
    EXPECT_EQ(v->role, c.role) << c.name;
  }
}

const std::vector<Column> kVariableColumns = {{"NAME", false, 32},    {"KIND", false, 18},
                                              {"TYPE", false, 18},    {"ROLE", false, 18},
                                              {"CURRENCY", false, 3}, {"CATEGORY", false, 32}};

// Seven of the eight observations fail: two with 1093, one with 1610, three with 1092 and one with
// 1675. That leaves Good as the one counted as defined, hence 8 and 1 in the summary. The reading
// as a whole still returns 0.
TEST_F(DefinitionDatasets, BadObservationsAreReportedAndTheRestIsRead) {
  ASSERT_EQ(rskvar1(con), 0);
  write_dataset("badvars", kVariableColumns,
                {
                    {"", "FACTOR", "NUM"},               // 1093: no name
                    {"InstType", "INSTRUMENT", "CHAR"},  // 1610: reserved
                    {"K", "BOGUS", "NUM"},               // 1092: kind
                    {"T", "FACTOR", "WHAT"},             // 1092: type
                    {"R", "FACTOR", "NUM", "NOPE"},      // 1092: role
                    {"Rate", "FACTOR", "NUM", "IR"},     // 1093: no currency
                    {"Good", "FACTOR", "NUM", "IR", "EUR", "Rates"},
                    {"Cat", "INSTRUMENT", "NUM", "", "", "X"},  // category of an instrument
                });
  ASSERT_EQ(call(rskvarr, con, "badvars"), 0);
  EXPECT_EQ(testing::count_message(598, 1093), 2);
  EXPECT_EQ(testing::count_message(598, 1610), 1);
  EXPECT_EQ(testing::count_message(598, 1092), 3);
  EXPECT_EQ(testing::count_message(598, 1675), 1);
  // The arguments are the refused keyword, the variable and the data set. K is the first of the
  // three observations with 1092.
  EXPECT_EQ(args_of(1092), (std::vector<std::string>{"BOGUS", "K", "WORK.badvars"}));
  EXPECT_EQ(args_of(1091), (std::vector<std::string>{"8", "1", "WORK.badvars"}));
  RSKVAR* good = find_var(con, "Good");
  ASSERT_NE(good, nullptr);
  EXPECT_EQ(good->category_count, 1);
  // The category is handled after the variable has been defined, so the failure comes too late to
  // prevent Cat, which is nevertheless not counted.
  EXPECT_NE(find_var(con, "Cat"), nullptr);  // defined, though its observation failed
  EXPECT_EQ(find_var(con, "Rate"), nullptr);
}

TEST_F(DefinitionDatasets, ReadingStopsAfterTwentyFailedObservations) {
  // With 19 failures the good last observation is the twentieth and is still read: 20 read, 1
  // defined. With 20 failures reading stops before it, and with 25 it stops at the same place, so
  // both give 20 read and none defined.
  struct Case {
    int failures;
    bool stopped;
    const char* read;
    const char* defined;
  } cases[] = {{19, false, "20", "1"}, {20, true, "20", "0"}, {25, true, "20", "0"}};
  for (const auto& c : cases) {
    Rows rows(static_cast<std::size_t>(c.failures), std::vector<std::string>{"", "FACTOR", "NUM"});
    // The name differs in each round because variables defined in an earlier round stay in the
    // context, and a shared name would be found even when the last observation was not read.
    const std::string last = "Last" + std::to_string(c.failures);
    rows.push_back({last, "FACTOR", "NUM"});
    write_dataset("failing", kVariableColumns, rows);
    platform::clear_message_events();
    // Stopping early is reported by message 1096 and not by the result, which remains 0.
    EXPECT_EQ(call(rskvarr, con, "failing"), 0);
    EXPECT_EQ(testing::count_message(598, 1096), c.stopped ? 1 : 0) << c.failures;
    EXPECT_EQ(testing::count_message(598, 1093), c.stopped ? 20 : c.failures);
    EXPECT_EQ(args_of(1091), (std::vector<std::string>{c.read, c.defined, "WORK.failing"}));
    if (c.stopped) {
      EXPECT_EQ(args_of(1096), (std::vector<std::string>{"20", "WORK.failing"}));
    }
    EXPECT_EQ(find_var(con, last.c_str()) != nullptr, !c.stopped) << c.failures;
  }
}

TEST_F(DefinitionDatasets, ColumnProblemsOfRequiredColumnsRefuseTheDataSet) {
  // A missing TYPE (1002) or a numeric one (1004) refuses the data set. LENGTH is optional, so a
  // character LENGTH raises 1003 but the reading goes on and returns 0.
  struct Case {
    std::vector<Column> columns;
    int result;
    int message;
  } cases[] = {
      {{{"NAME", false, 32}}, 1, 1002},
      {{{"NAME", false, 32}, {"TYPE", true, 8}}, 1, 1004},
      {{{"NAME", false, 32}, {"TYPE", false, 8}, {"LENGTH", false, 8}}, 0, 1003},
  };
  for (const auto& c : cases) {
    // The row has three values for up to three columns; surplus values are ignored. In the second
    // case the text NUM goes into a numeric column and is written as 0, which does not matter
    // because the type of the column is already refused.
    write_dataset("columns", c.columns, {{"A", "NUM", "x"}});
    platform::clear_message_events();
    EXPECT_EQ(call(rskvarr, con, "columns"), c.result) << c.message;
    EXPECT_EQ(testing::count_message(598, c.message), 1) << c.message;
  }
  // The wrongly typed LENGTH was left unread: the type's default length.
  EXPECT_EQ(find_var(con, "A")->value_length, 8);
  platform::clear_message_events();
  EXPECT_EQ(call(rskvarr, con, "nosuch"), 1);
  EXPECT_EQ(args_of(1001), (std::vector<std::string>{"WORK", "nosuch"}));
  EXPECT_EQ(call(rskaryr, con, "nosuch"), 1);
  // The data set still has the columns of the last round above: NAME, TYPE and LENGTH.
  EXPECT_EQ(call(rskcatr, con, "columns"), 1);  // no CATEGORY column
  EXPECT_EQ(testing::count_message(598, 1002), 1);
  // A writer whose data set cannot be opened.
  platform::clear_message_events();
  NameHead vars = text("vars");
  EXPECT_EQ(rskvarw(con, "NOLIB   ", &vars, &vars), 1);
  // The library appears in the message without the blanks that pad it to eight characters.
  EXPECT_EQ(args_of(1001), (std::vector<std::string>{"NOLIB", "vars"}));
}

TEST_F(DefinitionDatasets, AnEnvironmentCatalogThatCannotBeOpenedRefusesTheReading) {
  write_dataset("one", {{"NAME", false, 32}, {"TYPE", false, 8}}, {{"A", "NUM"}});
  write_dataset("cats1", {{"NAME", false, 32}, {"CATEGORY", false, 32}}, {{"A", "C"}});
  // Eight characters without a terminator, as the field holds them. The environment now names a
  // library that cannot be opened, while the data sets in WORK stay readable, so the refusal can
  // come only from the catalog.
  std::memcpy(con->environment->libref, "NOLIB   ", 8);
  EXPECT_EQ(call(rskvarr, con, "one"), 1);
  EXPECT_EQ(args_of(1094), (std::vector<std::string>{"WORK", "one"}));
  platform::clear_message_events();
  // The category reader refuses as well but records no message, unlike the variable reader with
  // its 1094.
  EXPECT_EQ(call(rskcatr, con, "cats1"), 1);
  EXPECT_TRUE(platform::message_events().empty());
  EXPECT_EQ(find_var(con, "A"), nullptr);
}

// An array is described by several observations with the same ARRAYNAM, where TYPE says what
// CONTENT holds. The readers work on such groups, not on single observations.
const std::vector<Column> kArrayColumns = {
    {"ARRAYNAM", false, 32}, {"TYPE", false, 16}, {"CONTENT", false, 256}};

TEST_F(DefinitionDatasets, ArrayGroupsReportTheirFaultsAndTheGoodOnesAreDefined) {
  for (const char* r : {"R1", "R2"})
    ASSERT_EQ(define(con, {.name = r, .role = kRoleIr, .currency = "EUR", .maturity = 1}), 0);
  ASSERT_EQ(define(con, {.name = "When", .type = kTypeDate, .role = kRoleVar}), 0);
  // The rows of Curve show how loosely TYPE is matched: element and ELEMENTS, rolex and GROUPING
  // are all understood, and desc sets the description. EURO is cut to the currency EUR, and the
  // unknown OTHER is passed over. Its ROLE comes after the elements, so a group has to be gathered
  // completely before the array is defined.
  write_dataset("badarrays", kArrayColumns,
                {
                    {"Unknown", "ROLE", "NOSUCH"},  // 3142
                    {"Roleless", "ELEMENT", "R1"},  // 1084
                    {"NoCurrency", "ROLE", "IR"},   // 1085: an IR array needs one
                    {"BadElement", "ROLE", "VAR"},  // 1086: a DATE element
                    {"BadElement", "ELEMENT", "When"},
                    {"BadElement", "ELEMENT", "R1"},
                    {"Curve", "element", "R2"},  // ROLE after the elements, any case
                    {"Curve", "ELEMENTS", "R1"},
                    {"Curve", "rolex", "ir"},
                    {"Curve", "Currency", "EURO"},
                    {"Curve", "desc", "Euro rates"},
                    {"Curve", "GROUPING", "Rates"},
                    {"Curve", "OTHER", "ignored"},
                    {"Curve", "CATEGORY", "Curves"},
                });
  // The result is 1 although Curve was defined completely, so callers cannot take it to mean that
  // nothing was read.
  EXPECT_EQ(call(rskaryr, con, "badarrays"), 1);
  EXPECT_EQ(args_of(3142), (std::vector<std::string>{"NOSUCH", "Unknown"}));
  EXPECT_EQ(args_of(1084), (std::vector<std::string>{"Roleless"}));
  EXPECT_EQ(args_of(1085), (std::vector<std::string>{"NoCurrency"}));
  EXPECT_EQ(args_of(1086), (std::vector<std::string>{"When", "BadElement"}));
  // The counts are of groups, not of observations: five arrays read and one without fault.
  // BadElement exists afterwards but is not among the defined ones.
  EXPECT_EQ(args_of(1088), (std::vector<std::string>{"5", "1", "WORK", "badarrays"}));
  EXPECT_EQ(find_var(con, "Unknown"), nullptr);
  EXPECT_EQ(find_var(con, "Roleless"), nullptr);
  RSKVAR* bad = find_var(con, "BadElement");
  ASSERT_NE(bad, nullptr);  // defined; the refused element is left out
  // When was refused for its type, which leaves R1.
  EXPECT_EQ(bad->dimension, 1);
  RSKVAR* curve = find_var(con, "Curve");
  ASSERT_NE(curve, nullptr);
  EXPECT_EQ(curve->role, kRoleIr);
  EXPECT_EQ(std::string(curve->currency, 3), "EUR");
  EXPECT_EQ(std::string(curve->group, curve->group_length), "Rates");
  EXPECT_EQ(std::string(curve->properties.description.text, curve->properties.description.length),
            "Euro rates");
  // R2 and R1, both kept although they stood before the ROLE observation.
  EXPECT_EQ(curve->dimension, 2);
  EXPECT_EQ(curve->category_count, 1);
  // The flag is also back at 0 on this path, where groups had faults and the result was 1.
  EXPECT_EQ(con->loading, 0);
}

TEST_F(DefinitionDatasets, ArrayReadingStopsAfterTwentyGroupsWithoutAnArray) {
  // With 20 groups the data ends together with the twentieth failure, so there is no stop to
  // report. With 21 the reader stops before the last group and writes 1097; either way 20 groups
  // are read and none is defined.
  struct Case {
    int groups;
    bool stopped;
    const char* read;
  } cases[] = {{20, false, "20"}, {21, true, "20"}};
  for (const auto& c : cases) {
    Rows rows;
    // Each group is a single LABEL observation without a ROLE, which is enough to fail with 1084.
    for (int i = 0; i < c.groups; ++i) rows.push_back({"A" + std::to_string(i), "LABEL", "x"});
    write_dataset("roleless", kArrayColumns, rows);
    platform::clear_message_events();
    EXPECT_EQ(call(rskaryr, con, "roleless"), 0) << c.groups;
    EXPECT_EQ(testing::count_message(598, 1084), 20) << c.groups;
    EXPECT_EQ(testing::count_message(598, 1097), c.stopped ? 1 : 0) << c.groups;
    if (c.stopped) {
      EXPECT_EQ(args_of(1097), (std::vector<std::string>{"20", "WORK", "roleless"}));
    }
    EXPECT_EQ(args_of(1088), (std::vector<std::string>{c.read, "0", "WORK", "roleless"}));
  }
}

TEST_F(DefinitionDatasets, PairsAndCategoriesSkipGroupsOfNamesTheyCannotUse) {
  ASSERT_EQ(define(con, {.name = "Rate", .role = kRoleVar}), 0);
  ASSERT_EQ(define(con, {.name = "Inst", .kind = kKindInstrument, .role = 201}), 0);
  // Stands for another environment, with BASE as its catalog name. The variable Inherited is tied
  // to it, so it is known here but does not belong to the current environment.
  RSKENV other{};
  std::memcpy(other.catalog, "BASE", 4);
  other.catalog_length = 4;
  ASSERT_EQ(define(con, {.name = "Inherited", .role = kRoleVar, .env = &other, .use_env = true}),
            0);
  // Both readers go through the same rows: unknown is the message for a name that is not a usable
  // risk factor, foreign the one for a variable of another environment.
  struct Case {
    int (*reader)(RSKCON*, const char*, const NameHead*, const NameHead*);
    std::vector<Column> columns;
    int unknown, foreign;
  } cases[] = {
      {rskrefr, {{"NAME", false, 32}, {"REFVAR", false, 32}, {"REFKEY", false, 32}}, 1671, 1672},
      {rskcatr, {{"NAME", false, 32}, {"CATEGORY", false, 32}}, 1673, 1674},
  };
  for (const auto& c : cases) {
    // For the category reader the third value of each row has no column and is left out, so the
    // values M and N serve as categories.
    write_dataset("pairs", c.columns,
                  {{"Missing", "M", "K1"},
                   {"Missing", "M", "K2"},
                   {"Inst", "M", "K"},
                   {"Inherited", "M", "K"},
                   {"Rate", "M", "K1"},
                   {"Rate", "N", "K2"}});
    platform::clear_message_events();
    EXPECT_EQ(call(c.reader, con, "pairs"), 0);
    // Two messages for three observations: Missing has two rows but is reported once as a group,
    // and the instrument Inst adds the other.
    EXPECT_EQ(testing::count_message(598, c.unknown), 2) << c.unknown;
    EXPECT_EQ(args_of(c.unknown), (std::vector<std::string>{"Missing"}));
    EXPECT_EQ(args_of(c.foreign), (std::vector<std::string>{"Inherited", "BASE"}));
  }
  RSKVAR* rate = find_var(con, "Rate");
  // Rate comes after the groups that were skipped and still gets both of its rows from each
  // reader: the pairs M with K1 and N with K2, and the categories M and N.
  EXPECT_EQ(rate->pair_count, 2);
  EXPECT_EQ(rate->category_count, 2);
  EXPECT_EQ(find_var(con, "Inherited")->pair_count, 0);
}

}  // namespace
}  // namespace qor

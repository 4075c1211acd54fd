// The frontier and gap graphs through the output manager: an ALGAPS fixture of two BY groups
// (written by a DATA step) drawn in modes 1, 2 and 3 with an HTML page open, its tables
// against the listing, the graphs' order, titles and data values, the escaping of a BY value;
// a missing column; the frontier's column labels, templates and axis switch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "host/log.h"
#include "host/missing.h"
#include "host/objects.h"
#include "platform/kernel/log_sink.h"
#include "platform/output/output_manager.h"
#include "platform/program/driver.h"
#include "results/output_graphs.h"
#include "support/runtime.h"

namespace qor {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<std::string> matches(const std::string& text, const std::string& pattern) {
  std::vector<std::string> out;
  std::regex re(pattern);
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator();
       ++it)
    out.push_back((*it)[1].str());
  return out;
}

KpwFormat format(const char* name, int width, int decimals) {
  KpwFormat f{};
  std::snprintf(f.name, sizeof f.name, "%s", name);
  f.width = width;
  f.decimals = decimals;
  return f;
}

class OutputGraphs : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("qor_graphs_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "gaps");
    fs::create_directories(dir / "nodate");
    std::string program = "libname gaps '" + (dir / "gaps").string() + "';\n" + "libname nodate '" +
                          (dir / "nodate").string() + "';\n" + R"(
data gaps.algaps;
  length region $ 8 altype $ 5;
  input region $ altype $ date : date9. bucketamt cumbucketamt;
  format date date9.;
  datalines;
A<&B ASSET 01JAN2025 100 100
A<&B ASSET 01FEB2025 -40 60
A<&B ASSET 01MAR2025 25.5 85.5
North LIAB 01JAN2025 -10 -10
North LIAB 01APR2025 30 20
;
run;
data nodate.algaps;
  length region $ 8 altype $ 5;
  input region $ altype $ bucketamt;
  datalines;
A ASSET 1
;
run;
)";
    ASSERT_EQ(platform::run_program_text(program), 0);
  }
  void TearDown() override {
    if (platform::output::html_is_open()) {
      EXPECT_EQ(platform::output::close_html(), 0);
    }
    EXPECT_EQ(platform::run_program_text("libname gaps clear; libname nodate clear;"), 0);
    fs::remove_all(dir);
  }

  // Replaces GAPS.ALGAPS by the rows given: region, type, date, amount, cumulative amount.
  static int write_algaps(const std::string& rows) {
    return platform::run_program_text(R"(
data gaps.algaps;
  length region $ 8 altype $ 5;
  input region $ altype $ date : date9. bucketamt cumbucketamt;
  format date date9.;
  datalines;
)" + rows);
  }

  GapGraphRun gap_run(const char* libref, int mode) {
    GapGraphRun r{};
    r.manager = platform::output::manager_object();
    std::memset(r.libref, ' ', sizeof r.libref);
    std::memcpy(r.libref, libref, std::strlen(libref));
    r.class_names = kClasses;
    r.class_count = 2;
    r.altype_class = 1;
    std::memcpy(r.currency, "EUR", 3);
    r.mode = mode;
    r.date_format = format("DATE", 9, 0);
    r.value_format = format("COMMA", 12, 2);
    return r;
  }

  // Runs graph_simplegap with a page open; the page and the listing come back.
  int draw(const GapGraphRun& run, std::string* page, std::string* listing) {
    fs::path html = dir / "page.html";
    std::FILE* lst = std::tmpfile();
    platform::set_listing_stream(lst);
    EXPECT_EQ(platform::output::open_html(html.string(), ""), 0);
    int rc = graph_simplegap(&run);
    EXPECT_EQ(platform::output::close_html(), 0);
    platform::set_listing_stream(stdout);
    std::rewind(lst);
    listing->clear();
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, lst)) > 0) listing->append(buf, n);
    std::fclose(lst);
    *page = read_file(html);
    return rc;
  }

  static constexpr const char* kClasses[2] = {"REGION", "ALTYPE"};
  fs::path dir;
};

TEST_F(OutputGraphs, GapGraphsFollowTheModeWithOneTablePerGroup) {
  struct Case {
    int mode;
    std::vector<std::string> titles;
  };
  const std::vector<Case> cases = {
      {1,
       {"Asset Liability Analysis For region=A&lt;&amp;B (ASSET)",
        "Asset Liability Analysis For region=North (LIAB)"}},
      {2,
       {"Cumulative Asset Liability Analysis For region=A&lt;&amp;B (ASSET)",
        "Cumulative Asset Liability Analysis For region=North (LIAB)"}},
      {3,
       {"Asset Liability Analysis For region=A&lt;&amp;B (ASSET)",
        "Cumulative Asset Liability Analysis For region=A&lt;&amp;B (ASSET)",
        "Asset Liability Analysis For region=North (LIAB)",
        "Cumulative Asset Liability Analysis For region=North (LIAB)"}},
  };
  const std::vector<std::string> bucket = {"100", "-40", "25.5", "-10", "30"};
  const std::vector<std::string> cumulative = {"100", "60", "85.5", "-10", "20"};
  for (const Case& c : cases) {
    std::string page, listing;
    ASSERT_EQ(draw(gap_run("GAPS", c.mode), &page, &listing), 0) << c.mode;
    EXPECT_EQ(matches(page, "<svg[^>]*>\\n(?:<style>[^<]*</style>\\n)?<title>([^<]*)</title>"), c.titles) << c.mode;
    EXPECT_EQ(page.find("A<&B"), std::string::npos);
    // One table per group, each in a section headed by its group.
    EXPECT_EQ(matches(page, "(<table )").size(), 2u);
    EXPECT_EQ(matches(page, "<h2[^>]*>([^<]*)</h2>\\s*(?:<div class=\"table-scroll\">\\s*)?<table"),
              (std::vector<std::string>{"Asset Liability Analysis: region=A&lt;&amp;B",
                                        "Asset Liability Analysis: region=North"}));
    std::vector<std::string> cells = matches(page, "<td[^>]*>([^<]*)</td>");
    ASSERT_EQ(cells.size(), 20u);
    EXPECT_EQ(cells[0], "01JAN2025");
    EXPECT_EQ(cells[1], "ASSET");
    EXPECT_EQ(cells[2], "100.00");
    EXPECT_EQ(cells[6], "-40.00");
    EXPECT_EQ(cells[13], "LIAB");
    for (std::size_t row = 0; row < 5; ++row) {
      std::string line = cells[row * 4] + " +" + cells[row * 4 + 1] + " +" + cells[row * 4 + 2] +
                         " +" + cells[row * 4 + 3];
      EXPECT_TRUE(std::regex_search(listing, std::regex(line))) << line << "\n" << listing;
    }
    EXPECT_NE(listing.find("Cashflow Bucket Value (EUR)"), std::string::npos);
    // The marks carry the fixture's values, group by group and graph by graph.
    std::vector<std::string> ys = matches(page, "data-y=\"([^\"]*)\"");
    std::vector<std::string> expected;
    for (auto [first, last] : {std::pair{0, 3}, std::pair{3, 5}}) {
      if (c.mode != 2)
        expected.insert(expected.end(), bucket.begin() + first, bucket.begin() + last);
      if (c.mode != 1)
        expected.insert(expected.end(), cumulative.begin() + first, cumulative.begin() + last);
    }
    EXPECT_EQ(ys, expected) << c.mode;
    std::vector<std::string> svgs;
    for (const auto& e : fs::directory_iterator(dir)) {
      std::string name = e.path().filename().string();
      if (name.ends_with(".svg")) svgs.push_back(name);
    }
    EXPECT_EQ(svgs.size(), c.titles.size());
    for (const auto& s : svgs) fs::remove(dir / s);
  }
}

// A group with assets, liabilities and their gap at the same bucket dates (ALGAPS sorted by
// type, then date): the title names the types, each type is a series of the legend, each bucket has
// one bar per type, no two bars overlap, and each type's cumulative line runs forward in time.
TEST_F(OutputGraphs, GapGraphsDrawEachTypeAsItsOwnSeries) {
  ASSERT_EQ(write_algaps(R"(
R ALGap 01JAN2025 60 60
R ALGap 01FEB2025 -20 40
R ASSET 01JAN2025 100 100
R ASSET 01FEB2025 10 110
R LIAB 01JAN2025 -40 -40
R LIAB 01FEB2025 -30 -70
;
run;
)"),
            0);
  std::string page, listing;
  ASSERT_EQ(draw(gap_run("GAPS", 3), &page, &listing), 0);
  std::size_t cumulative = page.find("Cumulative Asset Liability");
  ASSERT_NE(cumulative, std::string::npos);
  std::string bars = page.substr(0, cumulative), steps = page.substr(cumulative);
  // The title names every type of the group.
  EXPECT_EQ(
      matches(page, "<title>([^<]*Analysis[^<]*)</title>"),
      (std::vector<std::string>{"Asset Liability Analysis For region=R (ALGap, ASSET, LIAB)",
                                "Cumulative Asset Liability Analysis For region=R (ALGap, ASSET, LIAB)"}));
  EXPECT_EQ(matches(bars, "<g class=\"series\" data-series=\"([^\"]*)\""),
            (std::vector<std::string>{"ALGap", "ASSET", "LIAB"}));
  std::vector<std::string> legend = matches(bars, "class=\"legend-text\"[^>]*>([^<]*)<");
  EXPECT_EQ(legend, (std::vector<std::string>{"ALGap", "ASSET", "LIAB"}));
  // Six bars, each with its own stretch of the axis.
  std::vector<std::pair<double, double>> spans;
  std::regex rect("<rect class=\"bar\" x=\"([^\"]*)\" y=\"[^\"]*\" width=\"([^\"]*)\"");
  for (auto it = std::sregex_iterator(bars.begin(), bars.end(), rect); it != std::sregex_iterator();
       ++it)
    spans.emplace_back(std::stod((*it)[1].str()),
                       std::stod((*it)[1].str()) + std::stod((*it)[2].str()));
  ASSERT_EQ(spans.size(), 6u);
  std::sort(spans.begin(), spans.end());
  for (std::size_t i = 1; i < spans.size(); ++i) EXPECT_LE(spans[i - 1].second, spans[i].first);
  // Each cumulative line: x never goes back.
  std::vector<std::string> lines = matches(steps, "<polyline class=\"line\" points=\"([^\"]*)\"");
  EXPECT_EQ(lines.size(), 3u);
  for (const std::string& path : lines) {
    double last = -1;
    std::regex vertex("(?:^| )([-0-9.]+),");
    for (auto it = std::sregex_iterator(path.begin(), path.end(), vertex);
         it != std::sregex_iterator(); ++it) {
      double x = std::stod((*it)[1].str());
      EXPECT_GE(x, last) << path;
      last = x;
    }
  }
  // The table has one row per date and type.
  EXPECT_EQ(matches(page, "<td>(ASSET|LIAB|ALGap)</td>").size(), 6u);
}

// Groups are named by their BY variables' labels and formatted values; a variable on its total
// ("+", ".", "._") is left out, so the grand total reads "Totals"; blank values and a blank
// asset/liability type read "(blank)", other special missing values say so.
TEST_F(OutputGraphs, GapGroupsAreNamedByLabelsAndFormattedValues) {
  ASSERT_EQ(platform::run_program_text(R"(
data gaps.algaps;
  length desk $ 8 altype $ 5;
  input desk $ tier altype $ date : date9. bucketamt;
  cumbucketamt = bucketamt;
  if desk = '-' then desk = ' ';
  if altype = '-' then altype = ' ';
  if bucketamt = 5 then tier = .a;
  format date date9. tier z3.;
  label desk = 'Trading desk' tier = 'Credit tier';
  datalines;
+ . ALGap 01JAN2025 1
Retail . LIAB 01JAN2025 2
Treasury 1 ASSET 01JAN2025 3
- 2 - 01JAN2025 4
Treasury 3 ASSET 01JAN2025 5
;
run;
)"),
            0);
  GapGraphRun run = gap_run("GAPS", 1);
  const char* classes[] = {"DESK", "TIER", "ALTYPE"};
  run.class_names = classes;
  run.class_count = 3;
  run.altype_class = 2;
  std::string page, listing;
  ASSERT_EQ(draw(run, &page, &listing), 0);
  struct Case {
    std::string group, types;
  };
  const std::vector<Case> cases = {
      {"Totals", "ALGap"},
      {"Trading desk=Retail", "LIAB"},
      {"Trading desk=Treasury, Credit tier=001", "ASSET"},
      {"Trading desk=(blank), Credit tier=002", "(blank)"},
      {"Trading desk=Treasury, Credit tier=missing .A", "ASSET"},
  };
  std::vector<std::string> titles = matches(page, "<svg[^>]*>\\n(?:<style>[^<]*</style>\\n)?<title>([^<]*)</title>");
  std::vector<std::string> headings = matches(page, "<h2[^>]*>([^<]*)</h2>");
  ASSERT_EQ(titles.size(), cases.size());
  ASSERT_EQ(headings.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(titles[i], "Asset Liability Analysis For " + cases[i].group + " (" +
                             cases[i].types + ")");
    EXPECT_EQ(headings[i], "Asset Liability Analysis: " + cases[i].group);
  }
  // The blank type names its series, its legend entry and its table cell.
  EXPECT_EQ(matches(page, "<td>(\\(blank\\))</td>").size(), 1u);
  EXPECT_NE(page.find("data-series=\"(blank)\""), std::string::npos);
}

// A group whose amounts are all missing keeps its table (missing values as the listing shows
// them) and draws its graphs as a notice without axes, and the page's contents list it
// "(no data)"; the other groups draw as before.
TEST_F(OutputGraphs, GapGroupWithoutAmountsShowsTheNotice) {
  ASSERT_EQ(write_algaps(R"(
East ASSET 01JAN2025 . .
East ASSET 01FEB2025 . .
West ASSET 01JAN2025 5 5
;
run;
)"),
            0);
  std::string page, listing;
  ASSERT_EQ(draw(gap_run("GAPS", 3), &page, &listing), 0);
  std::vector<std::string> svgs = matches(page, "(<svg[^]*?</svg>)");
  ASSERT_EQ(svgs.size(), 4u);
  for (std::size_t i = 0; i < svgs.size(); ++i) {
    bool east = i < 2;
    EXPECT_EQ(svgs[i].find("class=\"empty-notice\"") != std::string::npos, east) << i;
    EXPECT_EQ(svgs[i].find("x-axis") == std::string::npos, east) << i;
  }
  EXPECT_EQ(matches(page, "(<table )").size(), 2u);
  EXPECT_EQ(matches(page, "<li><a href=\"#s[0-9]+\">([^<]*)</a> <span class=\"empty-mark\">"),
            std::vector<std::string>{"Asset Liability Analysis: region=East"});
}

// A frontier of 10,000 points is one simplified line without markers: the file stays small.
TEST_F(OutputGraphs, LongFrontierIsDrawnAsASimplifiedLine) {
  double date = 23741, objective = 0, constraint = 0;
  FrontierPlot plot{};
  plot.manager = platform::output::manager_object();
  plot.date_format = format("DATE", 9, 0);
  plot.objective = 5;
  std::memset(plot.analysis_name, ' ', sizeof plot.analysis_name);
  std::memcpy(plot.analysis_name, "Long", 4);
  plot.date_field = &date;
  plot.objective_field = &objective;
  plot.constraint_field = &constraint;
  ASSERT_EQ(platform::output::open_html((dir / "long.html").string(), ""), 0);
  ASSERT_EQ(optplotd(1, &plot), 0);
  constexpr int kPoints = 10000;
  for (int i = 0; i < kPoints; ++i) {
    constraint = 1e-4 * i;             // the risk
    objective = std::sqrt(constraint);  // the return it buys
    ASSERT_EQ(static_cast<int>(wobmth(plot.data, nullptr, kpw::kAddRow, 0, nullptr)), 0);
  }
  ASSERT_EQ(optplotp(&plot, 1, 1), 0);
  ASSERT_EQ(platform::output::close_html(), 0);
  std::string svg = read_file(dir / "EfficientFrontier1.svg");
  EXPECT_EQ(matches(svg, "data-points=\"([0-9]+)\""), std::vector<std::string>{"10000"});
  EXPECT_EQ(svg.find("class=\"point\""), std::string::npos);
  EXPECT_LT(svg.size(), 100000u);
}

TEST_F(OutputGraphs, GapGraphsNeedTheirColumns) {
  struct Case {
    const char* libref;
    int mode;
    int result;
  };
  // Without CumBucketAmt mode 1 still draws; without DATE nothing is drawn and the result is 1.
  for (const Case& c : {Case{"NODATE", 1, 1}, Case{"NODATE", 2, 1}}) {
    platform::clear_message_events();
    std::string page, listing;
    EXPECT_EQ(draw(gap_run(c.libref, c.mode), &page, &listing), c.result);
    EXPECT_EQ(page.find("<svg"), std::string::npos);
    bool logged = false;
    for (const auto& e : platform::message_events()) logged |= e.set == 203;
    EXPECT_TRUE(logged);
  }
  EXPECT_EQ(
      platform::run_program_text("data gaps.algaps; set gaps.algaps; drop cumbucketamt; run;"), 0);
  std::string page, listing;
  EXPECT_EQ(draw(gap_run("GAPS", 1), &page, &listing), 0);
  EXPECT_EQ(matches(page, "(<svg )").size(), 2u);
  EXPECT_EQ(draw(gap_run("GAPS", 2), &page, &listing), 1);
}

TEST_F(OutputGraphs, FrontierLabelsTemplatesAndAxisSwitch) {
  struct Case {
    int objective, axis_switch, cases;
    std::string return_label, risk_label, layout_marker;
    std::vector<std::string> xs, ys, zs;
  };
  // Several cases: the surface over Risk and Date, coloured by Return.
  const std::vector<Case> cases = {
      {3, 0, 1, "At Risk Value", "Return", "", {"1", "2"}, {"10", "20"}, {}},
      {3, 1, 1, "Return", "At Risk Value", "", {"10", "20"}, {"1", "2"}, {}},
      {1, 0, 2, "Standard Deviation", "Return", "class=\"surface\"", {"1", "2"},
       {"23741", "23741"}, {"10", "20"}},
  };
  for (const Case& c : cases) {
    double date = 23741, objective = 0, constraint = 0;  // 01JAN2025
    FrontierPlot plot{};
    plot.manager = platform::output::manager_object();
    plot.date_format = format("DATE", 9, 0);
    plot.value_format = format("COMMA", 12, 2);
    plot.objective = c.objective;
    plot.axis_switch = c.axis_switch;
    std::memset(plot.analysis_name, ' ', sizeof plot.analysis_name);
    std::memcpy(plot.analysis_name, "Opt1", 4);
    plot.date_field = &date;
    plot.objective_field = &objective;
    plot.constraint_field = &constraint;
    fs::path html = dir / "frontier.html";
    ASSERT_EQ(platform::output::open_html(html.string(), ""), 0);
    ASSERT_EQ(optplotd(1, &plot), 0);
    for (auto [o, k] : {std::pair{1.0, 10.0}, std::pair{2.0, 20.0}}) {
      objective = o;
      constraint = k;
      ASSERT_EQ(static_cast<int>(wobmth(plot.data, nullptr, kpw::kAddRow, 0, nullptr)), 0);
    }
    ASSERT_EQ(optplotp(&plot, 2, c.cases), 0);
    ASSERT_EQ(platform::output::close_html(), 0);
    std::string page = read_file(html);
    EXPECT_EQ(matches(page, "<th data-column=\"Return\"[^>]*>([^<]*)</th>"),
              std::vector<std::string>{c.return_label});
    EXPECT_EQ(matches(page, "<th data-column=\"Risk\"[^>]*>([^<]*)</th>"),
              std::vector<std::string>{c.risk_label});
    EXPECT_EQ(
        matches(page, "<title>(Efficient[^<]*)</title>"),
        std::vector<std::string>{"Efficient Frontier (AnalysisName: Opt1 SimulationCase: 2)"});
    EXPECT_EQ(matches(page, "<circle[^>]*data-x=\"([^\"]*)\""), c.xs);
    EXPECT_EQ(matches(page, "<circle[^>]*data-y=\"([^\"]*)\""), c.ys);
    EXPECT_EQ(matches(page, "<circle[^>]*data-z=\"([^\"]*)\""), c.zs);
    EXPECT_EQ(page.find("class=\"surface\"") != std::string::npos, !c.layout_marker.empty());
    EXPECT_EQ(page.find("class=\"legend\""), std::string::npos);
    // The table's caption names the analysis and case it shows.
    EXPECT_EQ(matches(page, "<table[^>]*data-object=\"OptSum\"[^>]*>\\s*<caption>([^<]*)</caption>"),
              std::vector<std::string>{
                  "Efficient frontier points of analysis Opt1, simulation case 2"});
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().extension() == ".svg") fs::remove(e.path());
  }
}

}  // namespace
}  // namespace qor

// The output manager's pieces: "nice" tick steps, the escaping of texts for HTML and SVG, the
// shortest number texts of the data attributes, and the manager's refusals (an unknown
// template, a row before the column list is closed, a graph of an open data object).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "host/objects.h"
#include "platform/kernel/log_sink.h"
#include "platform/output/output_manager.h"
#include "platform/output/svg_writer.h"
#include "support/runtime.h"

namespace qor::platform::output {
namespace {

// The mantissa of a step: 1, 2, 2.5 or 5 (times a power of ten).
double mantissa(double step) {
  double m = step / std::pow(10.0, std::floor(std::log10(step) + 1e-12));
  return std::round(m * 100) / 100;
}

TEST(ChartAxes, NumberTicksTakeNiceStepsAndTextsOfTheirStep) {
  struct Case {
    std::vector<double> values;
    bool include_zero;
    std::vector<std::string> texts;  // empty: only the properties are checked
  };
  const std::vector<Case> cases = {
      {{0.0001, 0.0028},
       false,
       {"0.0000", "0.0005", "0.0010", "0.0015", "0.0020", "0.0025", "0.0030"}},
      {{0.0012, 0.0013}, false, {}},
      {{1e-4, 2e-4}, false, {}},
      {{3e-9, 7e-9}, false, {}},
      {{0.019999999999999997, 0.04}, false, {}},
      {{0, 1e6}, false, {"0", "200,000", "400,000", "600,000", "800,000", "1,000,000"}},
      {{-3.2e10, 4.1e10}, false, {}},
      {{-250, -40}, false, {"-250", "-200", "-150", "-100", "-50", "0"}},
      {{-250, -40}, true, {"-250", "-200", "-150", "-100", "-50", "0"}},
      {{-0.75, 0.5}, false, {}},
      {{5}, false, {"4.4", "4.6", "4.8", "5.0", "5.2", "5.4", "5.6"}},
      {{0}, false, {"-1.0", "-0.5", "0.0", "0.5", "1.0"}},
      {{}, false, {"0.0", "0.2", "0.4", "0.6", "0.8", "1.0"}},
      {{0.1, 0.37, std::nan("")}, false, {}},
  };
  for (const Case& c : cases) {
    for (bool horizontal : {true, false}) {
      Axis a = number_axis(c.values, horizontal ? 500 : 300, horizontal, c.include_zero);
      SCOPED_TRACE(testing::PrintToString(c.values) + (horizontal ? " x" : " y"));
      ASSERT_GE(a.ticks.size(), 3u);
      const std::set<double> nice = {1, 2, 2.5, 5};
      EXPECT_TRUE(nice.count(mantissa(a.step))) << a.step;
      EXPECT_DOUBLE_EQ(a.low, a.ticks.front());
      EXPECT_DOUBLE_EQ(a.high, a.ticks.back());
      for (double v : c.values) {
        if (std::isfinite(v)) {
          EXPECT_TRUE(a.low <= v + a.step * 1e-9 && v <= a.high + a.step * 1e-9) << v;
        }
      }
      std::set<std::string> distinct(a.texts.begin(), a.texts.end());
      EXPECT_EQ(distinct.size(), a.texts.size());
      for (std::size_t i = 0; i < a.ticks.size(); ++i) {
        EXPECT_LE(a.texts[i].size(), 10u) << a.texts[i];
        std::string digits = a.texts[i];
        std::erase(digits, ',');
        EXPECT_NEAR(std::stod(digits), a.ticks[i], a.step * 1e-6) << a.texts[i];
        EXPECT_NE(digits.rfind("-0", 0) == 0 && std::stod(digits) == 0, true);
      }
      if (horizontal && !c.texts.empty()) {
        EXPECT_EQ(a.texts, c.texts);
      }
    }
  }
}

TEST(ChartAxes, TickTextsCarryOnlyTheDigitsOfTheStep) {
  struct Case {
    double value, step;
    std::string text;
  };
  for (const Case& c : std::vector<Case>{{0.0028000000000000004, 0.0001, "0.0028"},
                                         {0.00030000000000000003, 0.0001, "0.0003"},
                                         {0.0025, 0.0025, "0.0025"},
                                         {7.5, 2.5, "7.5"},
                                         {-0.0, 0.5, "0.0"},
                                         {1e-17, 0.1, "0.0"},
                                         {400000, 200000, "400,000"},
                                         {2.5e10, 2.5e10, "2.5e10"},
                                         {-5e10, 2.5e10, "-5e10"},
                                         {4e-10, 2e-10, "4e-10"},
                                         {std::nan(""), 1, "."}})
    EXPECT_EQ(tick_text(c.value, c.step), c.text) << c.value << " " << c.step;
  EXPECT_EQ(value_texts({0.001, 0.011}), (std::vector<std::string>{"0.001", "0.011"}));
  EXPECT_EQ(value_texts({0.019999999999999997, 0.03}), (std::vector<std::string>{"0.02", "0.03"}));
}

TEST(ChartAxes, DateTicksFallOnDaysMonthsOrYears) {
  struct Case {
    std::vector<double> days;  // from 1 January 1960
    std::vector<std::string> texts;
  };
  const std::vector<Case> cases = {
      // 16 and 17 March 2024: days around them.
      {{23451, 23452}, {"15MAR2024", "16MAR2024", "17MAR2024"}},
      // One date: the days around it.
      {{23451}, {"15MAR2024", "16MAR2024", "17MAR2024"}},
      // A quarter: months.
      {{23376, 23466}, {"JAN2024", "FEB2024", "MAR2024", "APR2024"}},
      // Eight years: years.
      {{22000, 24920},
       {"2020", "2021", "2022", "2023", "2024", "2025", "2026", "2027", "2028", "2029"}},
  };
  for (const Case& c : cases) {
    Axis a = date_axis(c.days, 500);
    EXPECT_TRUE(a.dates);
    EXPECT_EQ(a.texts, c.texts) << testing::PrintToString(c.days);
    for (double d : c.days) {
      EXPECT_TRUE(a.low <= d && d <= a.high) << d;
    }
  }
  EXPECT_TRUE(is_date_format("DATE9."));
  EXPECT_TRUE(is_date_format("yymmdd10."));
  EXPECT_FALSE(is_date_format("COMMA16.2"));
  EXPECT_FALSE(is_date_format("D10.3"));
}

TEST(ChartAxes, TextsWrapToTheirWidth) {
  std::vector<std::string> lines =
      wrap_text("A very long curve label that would run over the edge of the canvas", 11, 120);
  EXPECT_GT(lines.size(), 1u);
  for (const auto& l : lines) EXPECT_LE(text_width(l, 11), 120) << l;
  lines = wrap_text("ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJ", 11, 60);
  EXPECT_GT(lines.size(), 1u);
  for (const auto& l : lines) EXPECT_LE(text_width(l, 11), 60) << l;
  // Texts are never stroked.
  EXPECT_NE(svg_text(1, 2, "tick", "x<y").find("stroke=\"none\">x&lt;y</text>"), std::string::npos);
}

TEST(SvgWriter, TextsAreEscapedAndNumbersRoundTrip) {
  struct Case {
    std::string in, out;
  };
  for (const Case& c : std::vector<Case>{{"A<&B", "A&lt;&amp;B"},
                                         {"say \"x\" 'y'", "say &quot;x&quot; &#39;y&#39;"},
                                         {"a\nb\tc", "a b c"},
                                         {"</svg><script>", "&lt;/svg&gt;&lt;script&gt;"}})
    EXPECT_EQ(escape_markup(c.in), c.out);
  EXPECT_EQ(number_text(25.5), "25.5");
  EXPECT_EQ(number_text(-40), "-40");
  EXPECT_EQ(number_text(0.1 + 0.2), "0.30000000000000004");
  EXPECT_EQ(number_text(std::nan("")), ".");
}

TEST(SvgWriter, SameDataSameBytesAndEveryMarkCarriesItsValues) {
  Chart c;
  c.title = "T<1>";
  c.kind = TemplateKind::Bars;
  c.series = {{"S&1", {{1, 10}, {2, -5}, {3, std::nan("")}}}};
  std::string a = svg_chart(c, true), b = svg_chart(c, true);
  EXPECT_EQ(a, b);
  EXPECT_NE(a.find("data-x=\"1\" data-y=\"10\" data-series=\"S&amp;1\""), std::string::npos);
  EXPECT_NE(a.find("data-x=\"2\" data-y=\"-5\""), std::string::npos);
  EXPECT_EQ(a.find("data-x=\"3\""), std::string::npos);  // a missing value draws no mark
  EXPECT_NE(a.find("<title>T&lt;1&gt;</title>"), std::string::npos);
}

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(SvgWriter, OnePointShowsSeriesGetALegendAndDatesTheirTicks) {
  Chart one;
  one.series = {{"PL", {{0.03, 12.5}}}};
  std::string svg = svg_chart(one, false);
  EXPECT_EQ(count(svg, "<circle"), 1u);  // a one-point line draws its point
  EXPECT_EQ(count(svg, "<polyline"), 0u);
  EXPECT_EQ(count(svg, "class=\"legend\""), 0u);
  EXPECT_NE(svg.find("font-family=\"DejaVu Sans, Arial, Helvetica, sans-serif\""),
            std::string::npos);
  EXPECT_EQ(svg.find("stroke=\"#000\" fill=\"none\"><text"), std::string::npos);

  Chart gaps;
  gaps.kind = TemplateKind::Bars;
  gaps.x_dates = true;
  gaps.series = {{"ASSET", {{23741, 100}, {23772, 50}}}, {"LIAB", {{23741, -40}, {23772, -30}}}};
  svg = svg_chart(gaps, false);
  EXPECT_EQ(count(svg, "class=\"legend-text\""), 2u);
  EXPECT_TRUE(std::regex_search(svg, std::regex(">(\\d\\d)?(DEC2024|JAN2025|FEB2025)</text>")));
  // The two bars of a date stand side by side.
  std::regex rect("<rect class=\"bar\" x=\"([^\"]*)\" y=\"[^\"]*\" width=\"([^\"]*)\"");
  std::vector<std::pair<double, double>> spans;
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), rect); it != std::sregex_iterator();
       ++it)
    spans.emplace_back(std::stod((*it)[1].str()),
                       std::stod((*it)[1].str()) + std::stod((*it)[2].str()));
  ASSERT_EQ(spans.size(), 4u);
  std::sort(spans.begin(), spans.end());
  for (std::size_t i = 1; i < spans.size(); ++i) EXPECT_LE(spans[i - 1].second, spans[i].first);
}

int call(WOBOBJECT* object, int method, std::vector<WOBARG> args) {
  std::vector<void*> argv;
  for (auto& a : args) argv.push_back(&a);
  return static_cast<int>(
      wobmth(object, nullptr, method, static_cast<int>(argv.size()), argv.data()));
}

TEST(OutputManager, RefusesWhatItCannotDraw) {
  WOBOBJECT* manager = nullptr;
  ASSERT_EQ(call(xobinit(nullptr), kRootGetObject,
                 {{kArgClassName, kWobText, "kpw", 3},
                  {kArgObjectName, kWobText, "manager", 7},
                  {kArgResult, kWobObjectSlot, &manager, 0}}),
            0);
  ASSERT_EQ(manager, manager_object());
  WOBOBJECT* data = nullptr;
  ASSERT_EQ(call(manager, kpw::kGetObject,
                 {{kArgClassName, kWobText, "kpw", 3},
                  {kArgObjectName, kWobText, "data", 4},
                  {kpw::kName, kWobText, "T", 1},
                  {kArgResult, kWobObjectSlot, &data, 0}}),
            0);
  double x = 1;
  EXPECT_EQ(call(data, kpw::kAddRow, {}), kpw::kStatusBadState);
  ASSERT_EQ(call(data, kpw::kAddColumn,
                 {{kpw::kName, kWobText, "Date", 4},
                  {kpw::kColumnType, kpw::kInteger, nullptr, kpw::kNumericColumn},
                  {kpw::kValueAddress, kpw::kAddress, &x, 0}}),
            0);
  EXPECT_EQ(call(data, kpw::kCloseColumns, {}), 0);
  EXPECT_EQ(call(data, kpw::kAddRow, {}), 0);
  clear_message_events();
  WOBOBJECT* table = nullptr;
  EXPECT_EQ(call(manager, kpw::kTable,
                 {{kpw::kDataObject, kpw::kAddress, data, 0},
                  {kpw::kTemplate, kWobText, "no.such", 7},
                  {kpw::kOutputSlot, kWobObjectSlot, &table, 0}}),
            kpw::kStatusBadTemplate);
  ASSERT_EQ(message_events().size(), 1u);
  EXPECT_EQ(message_events()[0].number, 4);
  EXPECT_EQ(call(manager, kpw::kGraph,
                 {{kpw::kName, kWobText, "G", 1},
                  {kpw::kTemplate, kWobText, "risk.risk.graphics.algap", 24},
                  {kpw::kDataObject, kpw::kAddress, data, 0}}),
            kpw::kStatusBadState);
  EXPECT_EQ(call(manager, 9999, {}), static_cast<int>(kStatusNoMethod));
}

}  // namespace
}  // namespace qor::platform::output

// The chart pieces and the chart writer: ticks in one number form per axis, date and category
// axes, series styles and statistic colours, point markers, the simplification of long lines,
// legends, and the SVG charts drawn with them (lines, bars, charts without values).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "platform/output/chart_parts.h"
#include "platform/output/svg_writer.h"

namespace qor::platform::output {
namespace {

// The mantissa of a step: 1, 2, 2.5 or 5 (times a power of ten).
double mantissa(double step) {
  // The 1e-12 counters rounding in log10: a step that is an exact power of ten can come out a hair
  // below its whole exponent, and floor would then drop one decade and give 10 instead of 1. For
  // 0.0005 the logarithm is about -3.3, floor gives -4, and 0.0005 / 0.0001 is 5. The step must be
  // above zero.
  double m = step / std::pow(10.0, std::floor(std::log10(step) + 1e-12));
  // Two decimals are enough for 2.5 and remove the noise of the division, so the result can be
  // looked up exactly in a set of doubles.
  return std::round(m * 100) / 100;
}

// The cases with texts pin down the exact output. The others, mostly ranges with awkward rounding
// or extreme sizes, are held to the properties in the loop, which apply to each case on both a
// horizontal and a vertical axis.
TEST(ChartAxes, NumberTicksTakeNiceStepsAndTextsOfTheirStep) {
  struct Case {
    std::vector<double> values;
    bool include_zero;
    std::vector<std::string> texts;  // empty: only the properties are checked
  };
  // The two cases from -250 to -40 agree because, with a step of 50, the first tick at or above
  // -40 is 0 anyway, so asking for zero adds nothing. A single value gets ticks on both sides of
  // it, no value at all gives the range 0 to 1, and a NaN among the values must not disturb the
  // range.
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
      // The two directions also get different lengths, 500 and 300, so one set of values may lead
      // to different steps.
      Axis a = number_axis(c.values, horizontal ? 500 : 300, horizontal, c.include_zero);
      SCOPED_TRACE(testing::PrintToString(c.values) + (horizontal ? " x" : " y"));
      ASSERT_GE(a.ticks.size(), 3u);
      const std::set<double> nice = {1, 2, 2.5, 5};
      EXPECT_TRUE(nice.count(mantissa(a.step))) << a.step;
      // The axis must start and end exactly on a tick, so low and high are the outer ticks and not
      // the extremes of the data.
      EXPECT_DOUBLE_EQ(a.low, a.ticks.front());
      EXPECT_DOUBLE_EQ(a.high, a.ticks.back());
      // Each finite value must lie on the axis. The slack of a billionth of a step allows for
      // rounding in the tick positions, as when 0.019999999999999997 stands for 0.02.
      for (double v : c.values) {
        if (std::isfinite(v)) {
          EXPECT_TRUE(a.low <= v + a.step * 1e-9 && v <= a.high + a.step * 1e-9) << v;
        }
      }
      // A set drops duplicates, so equal sizes mean that no two ticks read the same. Texts with
      // too few decimals for the step would fail here.
      std::set<std::string> distinct(a.texts.begin(), a.texts.end());
      EXPECT_EQ(distinct.size(), a.texts.size());
      for (std::size_t i = 0; i < a.ticks.size(); ++i) {
        EXPECT_LE(a.texts[i].size(), 10u) << a.texts[i];
        std::string digits = a.texts[i];
        // std::stod stops at the first comma, so "200,000" would read as 200 if the separators
        // stayed in.
        std::erase(digits, ',');
        // Reading the text back must give the tick to within a millionth of a step, so a text may
        // drop floating-point noise but no digit that matters.
        EXPECT_NEAR(std::stod(digits), a.ticks[i], a.step * 1e-6) << a.texts[i];
        // Rejects a minus zero: "-0.0" starts with "-0" and reads as 0, while "-0.5" starts the
        // same way but is not 0 and passes.
        EXPECT_NE(digits.rfind("-0", 0) == 0 && std::stod(digits) == 0, true);
      }
      // The listed texts belong to the horizontal axis of length 500; the vertical one is held to
      // the properties above only.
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
  // The step decides the decimals: with 0.0001 the value 0.0028000000000000004 is cut to four
  // places, and with 0.1 the stray 1e-17 becomes "0.0". Minus zero loses its sign, and NaN is
  // written as a single point.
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
  // No step is passed here, so the decimals must come from the values themselves: both need three.
  EXPECT_EQ(value_texts({0.001, 0.011}), (std::vector<std::string>{"0.001", "0.011"}));
  EXPECT_EQ(value_texts({0.019999999999999997, 0.03}), (std::vector<std::string>{"0.02", "0.03"}));
  // Category values take one form too: tiny ones the exponent form, large ones separators.
  EXPECT_EQ(value_texts({1.5e-8, 3e-8, 0}), (std::vector<std::string>{"1.5e-8", "3.0e-8", "0"}));
  // "0.00000001" is exactly 10 characters and stays in fixed point. In the case above, 1.5e-8
  // would need the 11 characters of "0.000000015", which moves the whole list to the exponent
  // form.
  EXPECT_EQ(value_texts({1e-8, 2e-8}), (std::vector<std::string>{"0.00000001", "0.00000002"}));
  // One decimal in 12500.5 gives 250 a decimal too, so that the list lines up.
  EXPECT_EQ(value_texts({250, 12500.5}), (std::vector<std::string>{"250.0", "12,500.5"}));
}

TEST(ChartAxes, DateTicksFallOnDaysMonthsOrYears) {
  struct Case {
    std::vector<double> days;  // from 1 January 1960
    std::vector<std::string> texts;
  };
  // The ticks must enclose the data, which explains the last text of the longer cases: day 23466
  // is 31 March 2024, so the months run on to APR2024, and day 24920 falls in March 2028, so the
  // years run on to 2029.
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
  // The format name is recognised in either case and with its width attached. D10.3 shows that a
  // leading D alone does not make a date format.
  EXPECT_TRUE(is_date_format("DATE9."));
  EXPECT_TRUE(is_date_format("yymmdd10."));
  EXPECT_FALSE(is_date_format("COMMA16.2"));
  EXPECT_FALSE(is_date_format("D10.3"));
}

TEST(ChartAxes, TextsWrapToTheirWidth) {
  // This text can break at its spaces. The one after it has none and must be broken inside the
  // word, since no line may be wider than the limit in either case.
  std::vector<std::string> lines =
      wrap_text("A very long curve label that would run over the edge of the canvas", 11, 120);
  EXPECT_GT(lines.size(), 1u);
  for (const auto& l : lines) EXPECT_LE(text_width(l, 11), 120) << l;
  lines = wrap_text("ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJ", 11, 60);
  EXPECT_GT(lines.size(), 1u);
  for (const auto& l : lines) EXPECT_LE(text_width(l, 11), 60) << l;
  // Texts are never stroked: every chart's shared style says so once, and no text says otherwise.
  EXPECT_NE(std::string(kChartStyle).find("text{fill:#222;stroke:none}"), std::string::npos);
  // Looking for the quote and bracket that close the start tag ties the escaped text to the
  // element's content and not to an attribute.
  EXPECT_NE(svg_text(1, 2, "tick", "x<y").find("\">x&lt;y</text>"), std::string::npos);
  EXPECT_EQ(svg_text(1, 2, "tick", "x<y").find("stroke"), std::string::npos);
  // Even a chart with nothing in it must carry the shared style.
  EXPECT_NE(svg_chart(Chart{}, true).find(kChartStyle), std::string::npos);
}

// Coordinates are written as a screen shows them: to a tenth of a pixel, without a trailing ".0".
TEST(SvgWriter, CoordinatesToATenthOfAPixel) {
  // Rounding comes before the sign and the decimals are written: -0.04 rounds to zero and must not
  // become "-0", and 100.96 rounds to 101.0 and loses its ".0".
  struct Case {
    double v;
    const char* text;
  } cases[] = {{12.0, "12"}, {12.34, "12.3"}, {12.36, "12.4"}, {-0.04, "0"},
               {-7.5, "-7.5"}, {100.96, "101"}, {0.0, "0"}};
  for (const Case& c : cases) EXPECT_EQ(pixel_text(c.v), c.text) << c.v;
}

TEST(SvgWriter, TextsAreEscapedAndNumbersRoundTrip) {
  struct Case {
    std::string in, out;
  };
  // Quotes are escaped as well as brackets because the same texts also go into attributes such as
  // data-series. A line break or a tab becomes one space.
  for (const Case& c : std::vector<Case>{{"A<&B", "A&lt;&amp;B"},
                                         {"say \"x\" 'y'", "say &quot;x&quot; &#39;y&#39;"},
                                         {"a\nb\tc", "a b c"},
                                         {"</svg><script>", "&lt;/svg&gt;&lt;script&gt;"}})
    EXPECT_EQ(escape_markup(c.in), c.out);
  EXPECT_EQ(number_text(25.5), "25.5");
  EXPECT_EQ(number_text(-40), "-40");
  // Unlike tick texts, these numbers keep each digit needed to read back the same double, so the
  // noise in 0.1 + 0.2 has to show.
  EXPECT_EQ(number_text(0.1 + 0.2), "0.30000000000000004");
  EXPECT_EQ(number_text(std::nan("")), ".");
}

TEST(SvgWriter, SameDataSameBytesAndEveryMarkCarriesItsValues) {
  Chart c;
  c.title = "T<1>";
  c.kind = TemplateKind::Bars;
  // The series name holds a markup character and its last value is missing, so one chart covers
  // escaping in attributes, a negative bar and a skipped mark.
  c.series = {{"S&1", {{1, 10}, {2, -5}, {3, std::nan("")}}}};
  std::string a = svg_chart(c, true), b = svg_chart(c, true);
  // Two calls on the same chart must agree byte for byte, so nothing that changes between calls,
  // such as a clock or a random id, may reach the output.
  EXPECT_EQ(a, b);
  EXPECT_NE(a.find("data-x=\"1\" data-y=\"10\" data-series=\"S&amp;1\""), std::string::npos);
  EXPECT_NE(a.find("data-x=\"2\" data-y=\"-5\""), std::string::npos);
  EXPECT_EQ(a.find("data-x=\"3\""), std::string::npos);  // a missing value draws no mark
  EXPECT_NE(a.find("<title>T&lt;1&gt;</title>"), std::string::npos);
}

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  // The search restarts one character after each hit, so overlapping matches are counted too.
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(SvgWriter, OnePointShowsSeriesGetALegendAndDatesTheirTicks) {
  Chart one;
  // A line needs two points to be seen, so the only point here has to be drawn as a circle, and no
  // line element may appear. A single series gets no legend unless one is asked for.
  one.series = {{"PL", {{0.03, 12.5}}}};
  std::string svg = svg_chart(one, false);
  EXPECT_EQ(count(svg, "<circle"), 1u);  // a one-point line draws its point
  EXPECT_EQ(count(svg, "class=\"line\""), 0u);
  EXPECT_EQ(count(svg, "class=\"legend\""), 0u);
  EXPECT_NE(svg.find("font-family=\"DejaVu Sans, Arial, Helvetica, sans-serif\""),
            std::string::npos);
  // A text placed directly in a stroked group would inherit the stroke and be drawn with an
  // outline.
  EXPECT_EQ(svg.find("stroke=\"#000\" fill=\"none\"><text"), std::string::npos);

  Chart gaps;
  gaps.kind = TemplateKind::Bars;
  gaps.x_dates = true;
  // The days are 31 December 2024 and 31 January 2025. The tick pattern below therefore accepts
  // the months around them, with or without a day in front.
  gaps.series = {{"ASSET", {{23741, 100}, {23772, 50}}}, {"LIAB", {{23741, -40}, {23772, -30}}}};
  svg = svg_chart(gaps, false);
  // The chart does not ask for a legend; having two series is enough to get one.
  EXPECT_EQ(count(svg, "class=\"legend-text\""), 2u);
  EXPECT_TRUE(std::regex_search(svg, std::regex(">(\\d\\d)?(DEC2024|JAN2025|FEB2025)</text>")));
  // The two bars of a date stand side by side.
  std::regex rect("<rect class=\"bar\" x=\"([^\"]*)\" y=\"[^\"]*\" width=\"([^\"]*)\"");
  // Left and right edge of each bar, the right one being x plus width.
  std::vector<std::pair<double, double>> spans;
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), rect); it != std::sregex_iterator();
       ++it)
    spans.emplace_back(std::stod((*it)[1].str()),
                       std::stod((*it)[1].str()) + std::stod((*it)[2].str()));
  // Two series on two dates. Without this check a pattern that no longer matches would leave the
  // list empty and the loop below would pass on nothing.
  ASSERT_EQ(spans.size(), 4u);
  std::sort(spans.begin(), spans.end());
  // With the bars sorted by left edge, it is enough that each one ends before the next begins to
  // show that no two overlap.
  for (std::size_t i = 1; i < spans.size(); ++i) EXPECT_LE(spans[i - 1].second, spans[i].first);
}

// True when a tick text is in exponent form ("2.5e-7").
bool exponent_form(const std::string& t) { return t.find('e') != std::string::npos; }

// The number a tick text stands for (separators dropped).
double read_tick(std::string t) {
  std::erase(t, ',');
  return std::stod(t);
}

TEST(TickTexts, OneNumberFormPerAxis) {
  struct Case {
    std::vector<double> ticks;
    double step;
    std::vector<std::string> texts;
  };
  const double nan = std::nan("");
  const std::vector<Case> cases = {
      // Amounts near 1e-8 crossing zero: exponent form throughout, zero plain.
      {{-6e-8, -4e-8, -2e-8, 0, 2e-8, 4e-8, 6e-8},
       2e-8,
       {"-6e-8", "-4e-8", "-2e-8", "0", "2e-8", "4e-8", "6e-8"}},
      // Tiny: the mantissas all carry the digit the step needs.
      {{0, 2.5e-9, 5e-9, 7.5e-9, 1e-8}, 2.5e-9, {"0", "2.5e-9", "5.0e-9", "7.5e-9", "1.0e-8"}},
      // Small but writable in 10 characters: fixed point.
      {{0, 0.0005, 0.001}, 0.0005, {"0.0000", "0.0005", "0.0010"}},
      {{1e-5, 2e-5, 3e-5}, 1e-5, {"0.00001", "0.00002", "0.00003"}},
      // Crossing zero with decimals, no minus zero.
      {{-0.5, -0.25, -0.0, 0.25, 0.5}, 0.25, {"-0.50", "-0.25", "0.00", "0.25", "0.50"}},
      // Thousands separated once a tick reaches 1,000, then on every tick of the axis.
      {{0, 250, 500, 750}, 250, {"0", "250", "500", "750"}},
      {{0, 2500, 5000, 7500}, 2500, {"0", "2,500", "5,000", "7,500"}},
      {{-3000, -1500, 0}, 1500, {"-3,000", "-1,500", "0"}},
      // Where the separators would make a text too long, the plain digits stay.
      {{1234567.5, 1234568, 1234568.5}, 0.5, {"1234567.5", "1234568.0", "1234568.5"}},
      {{0, 5000, 10000, 15000}, 5000, {"0", "5,000", "10,000", "15,000"}},
      {{-20000, -10000, 0}, 10000, {"-20,000", "-10,000", "0"}},
      {{10000.5, 10001, 10001.5}, 0.5, {"10,000.5", "10,001.0", "10,001.5"}},
      {{0, 5e6, 1e7}, 5e6, {"0", "5,000,000", "10,000,000"}},
      // Huge: fixed point would take 11 characters or more.
      {{0, 5e7, 1e8}, 5e7, {"0", "5e7", "1e8"}},
      {{-5e10, -2.5e10, 0, 2.5e10}, 2.5e10, {"-5.0e10", "-2.5e10", "0", "2.5e10"}},
      // A single value, a missing one.
      {{42}, 1, {"42"}},
      {{nan, 1}, 1, {".", "1"}},
      // Nothing in 10 characters tells these apart: the exact fixed form stays.
      {{1000000.001, 1000000.002}, 0.001, {"1,000,000.001", "1,000,000.002"}},
  };
  // The whole axis goes in at once because the form of one text depends on the other ticks: beside
  // 2.5e-9, the tick 5e-9 is written "5.0e-9", though alone it would need no decimal.
  for (const Case& c : cases)
    EXPECT_EQ(tick_texts(c.ticks, c.step), c.texts) << testing::PrintToString(c.ticks);
}

TEST(TickTexts, NumberAxesKeepOneFormAndShortTexts) {
  // Ranges an axis meets: tiny, huge, negative, crossing zero, a single value.
  const std::vector<std::vector<double>> ranges = {
      {-6.3e-8, 5.1e-8},
      {1.2e-12, 3.4e-12},
      {0, 7e-7},
      {-3e-9, -1e-9},
      {12345, 98765},
      {-2.5e7, 4e7},
      {3e9, 9e12},
      {-1e15, 0},
      {0.001, 0.0013},
      {-0.75, 0.5},
      {1e-8},
      {-123456.7},
      {5e12},
      {99999, 100001},
      {1.5e-300, 2e-300},
  };
  for (const auto& values : ranges) {
    for (bool horizontal : {true, false}) {
      // The argument for including zero is left at its default here.
      Axis a = number_axis(values, horizontal ? 500 : 300, horizontal);
      SCOPED_TRACE(testing::PrintToString(values) + (horizontal ? " x" : " y"));
      ASSERT_GE(a.ticks.size(), 3u);
      // Counts the texts in exponent form, so that the check after the loop can tell an axis that
      // mixes forms.
      std::size_t exponents = 0;
      for (std::size_t i = 0; i < a.ticks.size(); ++i) {
        const std::string& t = a.texts[i];
        EXPECT_LE(t.size(), 10u) << t;
        EXPECT_NEAR(read_tick(t), a.ticks[i], a.step * 1e-6) << t;
        if (exponent_form(t)) ++exponents;
        // The separator rule concerns fixed-point texts only; exponent texts and a plain "0" are
        // left out of it.
        if (exponent_form(t) || t == "0") continue;
        // For these ranges a text has a separator exactly when its tick is 1,000 or more in size,
        // whatever the sign. A missing comma fails as much as a needless one.
        EXPECT_EQ(t.find(',') != std::string::npos, std::fabs(a.ticks[i]) >= 1000) << t;
      }
      std::size_t zeros = static_cast<std::size_t>(std::count(a.texts.begin(), a.texts.end(), "0"));
      // Either no text is in exponent form or all are, apart from a zero, which stays "0". Seven
      // ticks from -6e-8 to 6e-8 would count as 6 exponents plus 1 zero.
      EXPECT_TRUE(exponents == 0 || exponents + zeros == a.texts.size())
          << testing::PrintToString(a.texts);
      EXPECT_EQ(std::set<std::string>(a.texts.begin(), a.texts.end()).size(), a.texts.size());
    }
  }
  // A grid's axis takes the same form.
  Axis grid = span_axis(-6e-8, 6e-8, 300, true);
  // This axis is built from its two ends instead of from values. It crosses zero, so a plain "0"
  // is allowed among the exponent texts.
  for (const auto& t : grid.texts) EXPECT_TRUE(exponent_form(t) || t == "0") << t;
}

TEST(SeriesStyles, DistinctBeyondEightSeriesAndOneColourPerStatistic) {
  // Colour, dash and marker together make up a style, so two series may share one of them as long
  // as another differs.
  std::set<std::tuple<std::string, std::string, int>> seen;
  for (std::size_t i = 0; i < 64; ++i) {
    SeriesStyle s = series_style(i);
    EXPECT_EQ(s.colour, series_colour(i)) << i;
    // The first eight have neither a dash nor a special marker, so given the distinct count below
    // they can differ only by colour. Charts with few series thus keep plain lines.
    if (i < 8) {
      EXPECT_EQ(s.dash, "") << i;
      EXPECT_EQ(s.marker, 0) << i;
    }
    seen.insert({s.colour, s.dash, s.marker});
  }
  // A set keeps one copy of each style, so 64 entries mean that no style came back within the
  // first 64 series.
  EXPECT_EQ(seen.size(), 64u);
  // Series 0 and 8 must differ in both dash and marker, so that they can be told apart by the line
  // as well as by the points.
  EXPECT_NE(series_style(8).dash, series_style(0).dash);
  EXPECT_NE(series_style(8).marker, series_style(0).marker);

  const std::vector<std::string> statistics = {"VaR",  "VaR lower", "VaR upper",   "limit",
                                               "mean", "density",   "distribution"};
  std::set<std::string> colours;
  for (const auto& s : statistics) {
    std::string c = statistic_colour(s);
    EXPECT_TRUE(std::regex_match(c, std::regex("#[0-9A-Fa-f]{6}"))) << s << " " << c;
    EXPECT_EQ(c, statistic_colour(std::string(s))) << s;  // the same on every call
    colours.insert(c);
  }
  // No two of the known statistics may share a colour.
  EXPECT_EQ(colours.size(), statistics.size());
  // Any unknown name gets one common neutral colour, and that colour must not be taken by a known
  // statistic, or the two would be confused.
  std::string neutral = statistic_colour("no such statistic");
  EXPECT_EQ(neutral, statistic_colour("another"));
  EXPECT_EQ(colours.count(neutral), 0u);
}

TEST(SeriesStyles, MarkersTakeTheirShapeColourAndData) {
  struct Case {
    int marker;
    std::string element;
  };
  // Marker 6 expects a circle again: the six shapes 0 to 5 repeat from the start.
  for (const Case& c : std::vector<Case>{{0, "<circle"},
                                         {1, "<rect"},
                                         {2, "<path"},
                                         {3, "<path"},
                                         {4, "<path"},
                                         {5, "<path"},
                                         {6, "<circle"}}) {
    SeriesStyle style{"#123456", "", c.marker};
    std::string m = svg_marker(style, 100, 50, "data-x=\"1\" data-y=\"2\"");
    SCOPED_TRACE(m);
    // rfind with position 0 can match only at the start of the text, so this checks how the
    // element begins.
    EXPECT_EQ(m.rfind(c.element + " class=\"point\"", 0), 0u);
    EXPECT_NE(m.find("fill=\"#123456\""), std::string::npos);
    EXPECT_NE(m.find(" data-x=\"1\" data-y=\"2\"/>"), std::string::npos);
    // Every coordinate of the mark lies within 5 pixels of its centre (100, 50).
    std::regex number("\\b(?:x|y|cx|cy)=\"(-?\\d+(?:\\.\\d)?)\"");
    // Cut off before the fill, so that the data attributes are not read as geometry. The pattern
    // above would also match the x in data-x="1", and 1 is far from both 100 and 50.
    std::string geometry = m.substr(0, m.find(" fill="));
    // Paths give their corners as "x,y" pairs, which the attribute pattern does not see.
    std::regex pair("(-?\\d+(?:\\.\\d)?),(-?\\d+(?:\\.\\d)?)");
    std::size_t coordinates = 0;
    for (const std::regex& r : {number, pair})
      for (auto it = std::sregex_iterator(geometry.begin(), geometry.end(), r);
           it != std::sregex_iterator(); ++it) {
        double v = std::stod((*it)[1].str());
        // A lone number does not say whether it is an x or a y, so it may be near either centre.
        // When a pair matched, its second number is known to be a y and is checked against 50
        // alone.
        EXPECT_TRUE(std::fabs(v - 100) <= 5 || std::fabs(v - 50) <= 5) << v;
        if (it->size() > 2 && (*it)[2].matched) {
          EXPECT_LE(std::fabs(std::stod((*it)[2].str()) - 50), 5);
        }
        ++coordinates;
      }
    // Guards against passing on nothing, when neither pattern finds a coordinate.
    EXPECT_GE(coordinates, 1u);
  }
  // Different markers draw different shapes.
  std::set<std::string> shapes;
  // Position, colour and data are the same for all six, so the strings can differ only by shape.
  for (int k = 0; k < 6; ++k) shapes.insert(svg_marker({"#000000", "", k}, 0, 0, ""));
  EXPECT_EQ(shapes.size(), 6u);
}

TEST(Legends, EntriesDrawTheirDashesAndMarkers) {
  // The fields are text, colour, kind of mark, dash and marker, with the later ones optional. The
  // four entries cover a default line, a dashed one, one with its own dash and marker, and a box.
  std::vector<LegendEntry> entries = {
      {"solid", "#0072B2"},
      {"dashed", "#D55E00", LegendEntry::Dashed},
      {"styled", "#009E73", LegendEntry::Point, "2 2", 1},
      {"bars", "#CC79A7", LegendEntry::Box},
  };
  double height = 0;
  std::string svg = svg_legend(0, 0, 200, entries, &height);
  EXPECT_GT(height, 0);
  // A dashed entry that names no dash of its own gets "5 3", while the styled entry further down
  // keeps its own "2 2".
  EXPECT_NE(svg.find("stroke=\"#D55E00\" stroke-width=\"2\" stroke-dasharray=\"5 3\""),
            std::string::npos);
  EXPECT_NE(svg.find("stroke=\"#009E73\" stroke-width=\"2\" stroke-dasharray=\"2 2\""),
            std::string::npos);
  EXPECT_NE(svg.find("<rect class=\"legend-mark\""), std::string::npos);
  EXPECT_EQ(svg.find("class=\"point\""), std::string::npos);  // points are data marks only
  // The whole legend is written as one line of output, however many entries it has.
  EXPECT_EQ(std::count(svg.begin(), svg.end(), '\n'), 1);
  for (const auto& e : entries) EXPECT_NE(svg.find(">" + e.text + "</text>"), std::string::npos);
}

// The distance of (x, y) from the segment (ax, ay)-(bx, by).
double segment_distance(double x, double y, double ax, double ay, double bx, double by) {
  double dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
  // t is the place of the nearest point along the segment, 0 at its start and 1 at its end.
  // Clamping keeps it on the segment: for (5, 3) and the segment (0, 0)-(4, 0), t is 20 / 16 =
  // 1.25, cut to 1, so the distance is measured to (4, 0). A segment of no length uses its start
  // and avoids dividing by zero.
  double t = len2 > 0 ? std::clamp(((x - ax) * dx + (y - ay) * dy) / len2, 0.0, 1.0) : 0;
  return std::hypot(ax + t * dx - x, ay + t * dy - y);
}

// The distance of (x, y) from the polyline through the points first..last of px, py.
double polyline_distance(double x, double y, const std::vector<double>& px,
                         const std::vector<double>& py, std::size_t first, std::size_t last) {
  // Starting from the first point also covers first equal to last, when the loop does not run. The
  // point at index first must exist.
  double best = std::hypot(px[first] - x, py[first] - y);
  for (std::size_t k = first; k < last; ++k)
    best = std::min(best, segment_distance(x, y, px[k], py[k], px[k + 1], py[k + 1]));
  return best;
}

TEST(Simplified, KeepsLinesWithinTheTolerance) {
  struct Case {
    std::string name;
    std::vector<double> px, py;
    std::size_t most;  // the most points it may keep
  };
  std::vector<Case> cases;
  // Builds a case by calling point with the index and the count, both as doubles, so that each
  // shape is a small formula. A count of 0 gives an empty line.
  auto add = [&](std::string name, std::size_t n, std::size_t most, auto point) {
    Case c{std::move(name), {}, {}, most};
    for (std::size_t i = 0; i < n; ++i) {
      auto [x, y] = point(static_cast<double>(i), static_cast<double>(n));
      c.px.push_back(x);
      c.py.push_back(y);
    }
    cases.push_back(std::move(c));
  };
  unsigned seed = 12345;
  auto noise = [&] {
    // A fixed seed and unsigned arithmetic, which wraps in a defined way, give the same noise on
    // every run. The low 8 bits are dropped because they repeat quickly in this kind of generator.
    // The result runs from 0 to 0.9999.
    seed = seed * 1103515245u + 12345u;
    return static_cast<double>((seed >> 8) % 10000) / 10000.0;
  };
  add("straight", 10000, 2, [](double i, double n) {
    return std::pair{60 + 600 * i / (n - 1), 300 - 200 * i / (n - 1)};
  });
  add("smooth", 10000, 400, [](double i, double n) {
    return std::pair{60 + 600 * i / (n - 1), 200 + 100 * std::sin(i / n * 12)};
  });
  // The line is 600 pixels wide, which is 1200 steps of half a pixel, the tolerance. The limit
  // allows four points for each step plus the two ends, so it does not grow with the number of
  // points.
  add("noisy", 10000, 4 * 1200 + 2, [&](double i, double n) {
    return std::pair{60 + 600 * i / (n - 1), 100 + 200 * noise()};
  });
  // A closed shape runs back over the same x, so the result may not rely on x increasing. The
  // limit equals the number of points, so only the distances are tested here.
  add("circle", 2000, 2000, [](double i, double n) {
    return std::pair{300 + 150 * std::cos(i / n * 6.283), 200 + 150 * std::sin(i / n * 6.283)};
  });
  add("two", 2, 2, [](double i, double) { return std::pair{i, i}; });
  add("one", 1, 1, [](double i, double) { return std::pair{i, i}; });
  add("none", 0, 0, [](double i, double) { return std::pair{i, i}; });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The result holds indices into the line and not coordinates, so the checks below can relate
    // each kept segment to the points it replaces.
    std::vector<std::size_t> kept = simplified(c.px, c.py);
    EXPECT_LE(kept.size(), c.most);
    // front() and back() below need at least one element, so the empty line ends here.
    if (c.px.empty()) {
      EXPECT_TRUE(kept.empty());
      continue;
    }
    ASSERT_GE(kept.size(), std::min<std::size_t>(2, c.px.size()));
    EXPECT_EQ(kept.front(), 0u);
    EXPECT_EQ(kept.back(), c.px.size() - 1);
    // Sorted and without equal neighbours means strictly increasing: the points keep their order
    // and none is drawn twice.
    EXPECT_TRUE(std::is_sorted(kept.begin(), kept.end()));
    EXPECT_EQ(std::adjacent_find(kept.begin(), kept.end()), kept.end());
    std::vector<double> sx, sy;
    for (std::size_t k : kept) sx.push_back(c.px[k]), sy.push_back(c.py[k]);
    // Every point of the whole line near the simplified one ...
    double worst = 0;
    // Takes the largest distance of any original point from the simplified line. It may be half a
    // pixel, plus a little for rounding.
    for (std::size_t i = 0; i < c.px.size(); ++i)
      worst = std::max(worst, polyline_distance(c.px[i], c.py[i], sx, sy, 0, sx.size() - 1));
    EXPECT_LE(worst, 0.5 + 1e-9);
    // ... and every point of a kept segment near the part of the whole line it stands for.
    worst = 0;
    // Here each kept segment is compared only with the original points between its two ends, so it
    // cannot pass by lying near some other stretch of the line. Writing j + 1 < size keeps a line
    // of one point out of the loop.
    for (std::size_t j = 0; j + 1 < kept.size(); ++j)
      for (double t : {0.25, 0.5, 0.75}) {
        double x = sx[j] + t * (sx[j + 1] - sx[j]), y = sy[j] + t * (sy[j + 1] - sy[j]);
        worst = std::max(worst, polyline_distance(x, y, c.px, c.py, kept[j], kept[j + 1]));
      }
    EXPECT_LE(worst, 0.5 + 1e-9);
  }
  // A point that is not finite stays and splits the line.
  std::vector<double> px = {0, 1, 2, 3, std::nan(""), 5, 6, 7}, py = {0, 0, 0, 0, 0, 0, 0, 0};
  // Indices 0 to 3 are straight and keep their ends, the NaN at 4 stays, and 5 to 7 again keep
  // only their ends.
  EXPECT_EQ(simplified(px, py), (std::vector<std::size_t>{0, 3, 4, 5, 7}));
}

// The values of attribute name in every element of svg that has it.
std::vector<std::string> attributes(const std::string& svg, const std::string& element,
                                    const std::string& name) {
  std::vector<std::string> out;
  // [^>]* keeps the match inside one start tag, so each element gives at most one value, in
  // document order. The element name must be followed by a space.
  std::regex e("<" + element + " [^>]*" + name + "=\"([^\"]*)\"");
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), e); it != std::sregex_iterator();
       ++it)
    out.push_back((*it)[1].str());
  return out;
}

TEST(SvgWriter, LongLinesAreSimplifiedWithoutMarkers) {
  // The limit itself, one above it and far above it, so that a shift of the limit by one would be
  // noticed.
  for (std::size_t n : {kMarkedPointsMax, kMarkedPointsMax + 1, std::size_t{10000}}) {
    Chart c;
    c.title = "P/L";
    ChartSeries s{"PL", {}};
    for (std::size_t i = 0; i < n; ++i) {
      double x = static_cast<double>(i) / static_cast<double>(n);
      // A slow wave of size 1e-8 with a ripple of 1e-10 on top: values tiny enough to force
      // exponent ticks, on a line with fine detail.
      s.points.push_back({x, std::sin(x * 9) * 1e-8 + std::sin(x * 700) * 1e-10});
    }
    c.series = {s};
    std::string svg = svg_chart(c, true);
    SCOPED_TRACE(n);
    // The line states how many points the data had, even when fewer are drawn.
    EXPECT_EQ(attributes(svg, "polyline", "data-points"),
              std::vector<std::string>{std::to_string(n)});
    std::vector<std::string> marks = attributes(svg, "circle", "data-x");
    if (n <= kMarkedPointsMax) {
      // Up to the limit each point gets its own circle; beyond it there are no marks at all, not
      // even on the points that were kept.
      EXPECT_EQ(marks.size(), n);  // every point marked, with its values
      EXPECT_EQ(attributes(svg, "circle", "data-y").size(), n);
    } else {
      EXPECT_TRUE(marks.empty());
      EXPECT_EQ(svg.find("class=\"point\""), std::string::npos);
    }
    // The y ticks: one form (exponent) for amounts near 1e-8.
    std::regex tick("class=\"tick\"[^>]*>([^<]*)</text>");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), tick); it != std::sregex_iterator();
         ++it)
      EXPECT_LE((*it)[1].str().size(), 10u);
    if (n == 10000) {
      // Each point is written as "x,y", so the commas count the points drawn.
      std::string points = attributes(svg, "polyline", "points").front();
      EXPECT_LE(std::count(points.begin(), points.end(), ','), 4 * 1200);
      EXPECT_LT(svg.size(), 100000u) << svg.size();  // the whole line was over 1 MB
    }
  }
}

TEST(SvgWriter, SeriesBeyondEightTakeDashesAndMarkers) {
  Chart c;
  c.kind = TemplateKind::LinesBySeries;
  for (int k = 0; k < 10; ++k)
    c.series.push_back({"S" + std::to_string(k), {{0, 1.0 * k}, {1, 2.0 * k}, {2, 1.5 * k}}});
  std::string svg = svg_chart(c, false);
  std::vector<std::string> dashes = attributes(svg, "polyline", "stroke-dasharray");
  // Exactly two dashes in this order: the first eight lines must have no dash attribute at all,
  // and the last two must carry the dashes of their styles.
  EXPECT_EQ(dashes, (std::vector<std::string>{series_style(8).dash, series_style(9).dash}));
  EXPECT_EQ(attributes(svg, "rect", "data-series").size(), 3u * 2);  // squares of series 9, 10
  // Cutting the text at the legend keeps the square markers of the plot out of the checks below.
  std::string legend = svg.substr(svg.find("<g class=\"legend\">"));
  EXPECT_NE(legend.find("stroke-dasharray=\"" + series_style(9).dash + "\""), std::string::npos);
  EXPECT_EQ(attributes(legend, "rect", "class"),
            (std::vector<std::string>{"legend-mark", "legend-mark"}));
}

// A surface joins the points of neighbouring vertical values cell by cell, as many cells as the
// shorter row allows; one row or no value gives no cell.
TEST(SvgWriter, SurfaceCellsJoinNeighbouringRows) {
  struct Case {
    std::vector<ChartPoint> points;  // x, y (the row), z
    int rows, cells;
  };
  // Stands for a missing coordinate or value in the cases below.
  const double m = NAN;
  // Two rows of 3 points give 2 cells, joined by position: x 3 in one row meets x 4 in the next.
  // Rows of 3, 2 and 1 points give 1 + 0 cells. A point without z still takes its place in its
  // row, so the fourth case has two rows of 2 and 1 cell. A point without x or y is dropped, which
  // leaves the last case with no rows.
  for (const Case& k : std::vector<Case>{
           {{{1, 10, 1}, {2, 10, 2}, {3, 10, 3}}, 1, 0},
           {{{1, 10, 1}, {2, 10, 2}, {3, 10, 3}, {1, 11, 2}, {2, 11, 3}, {4, 11, 4}}, 2, 2},
           {{{1, 10, 1}, {2, 10, 2}, {3, 10, 3}, {1, 11, 2}, {2, 11, 3}, {2, 12, 1}}, 3, 1},
           {{{3, 10, 1}, {1, 10, 2}, {2, 11, m}, {1, 11, 1}}, 2, 1},
           {{{m, 10, 1}, {1, m, 1}}, 0, 0}}) {
    Chart c;
    c.kind = TemplateKind::Surface;
    c.z_label = "Return";
    c.series.push_back({"Return", k.points});
    std::string svg = svg_chart(c, false);
    SCOPED_TRACE(svg);
    if (k.rows == 0) {
      EXPECT_NE(svg.find("empty-notice"), std::string::npos);
      continue;
    }
    EXPECT_NE(svg.find("data-cells=\"" + std::to_string(k.cells) + "\" data-rows=\"" +
                       std::to_string(k.rows) + "\""),
              std::string::npos);
    EXPECT_EQ(attributes(svg, "polygon", "data-z").size(), static_cast<std::size_t>(k.cells));
    // Each point gets a circle, including the one whose z is missing and those in rows that form
    // no cell.
    EXPECT_EQ(attributes(svg, "circle", "data-z").size(), k.points.size());
    EXPECT_EQ(svg.find("<polyline"), std::string::npos);
  }
}

TEST(SvgWriter, FewShortLegendEntriesStandInOneRow) {
  struct Case {
    std::size_t series;
    std::string name;
    bool row;
  };
  // Six short names still fit in a row and seven do not, while three names of 60 wide letters fail
  // on width although they are few.
  for (const Case& k : std::vector<Case>{{1, "ASSET", true},
                                         {3, "LIAB", true},
                                         {6, "S", true},
                                         {7, "S", false},
                                         {3, std::string(60, 'W'), false}}) {
    Chart c;
    // Asked for explicitly, since a single series would otherwise get no legend.
    c.legend = true;
    for (std::size_t i = 0; i < k.series; ++i)
      c.series.push_back({k.name + std::to_string(i), {{0, 1}, {1, 2}}});
    std::string svg = svg_chart(c, false);
    SCOPED_TRACE(testing::PrintToString(std::pair{k.series, k.name}));
    std::regex text("class=\"legend-text\" x=\"([^\"]*)\" y=\"([^\"]*)\"");
    std::set<std::string> xs, ys;
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), text); it != std::sregex_iterator();
         ++it)
      xs.insert((*it)[1].str()), ys.insert((*it)[2].str());
    // With n entries a row has n different x and one y, and a column one x and n different y, so
    // the sum is n + 1 either way. A legend broken over several rows would give another sum.
    EXPECT_EQ(xs.size() + ys.size(), k.series + 1);  // a row shares y, a column x
    EXPECT_EQ(ys.size() == 1 && (k.series == 1 || xs.size() == k.series), k.row);
    // A row leaves the plot the whole width.
    EXPECT_EQ(svg.find("x2=\"604\"") != std::string::npos, k.row);
  }
}

TEST(SvgWriter, BarsStayVisibleForFewAndManyCategories) {
  struct Case {
    std::size_t categories, series;
  };
  for (const Case& k : std::vector<Case>{{1, 1}, {2, 3}, {3, 3}, {12, 3}, {60, 3}, {200, 2}}) {
    Chart c;
    c.kind = TemplateKind::Bars;
    c.x_dates = true;
    for (std::size_t s = 0; s < k.series; ++s) {
      ChartSeries series{"S" + std::to_string(s), {}};
      for (std::size_t i = 0; i < k.categories; ++i) {
        // Uneven buckets: the first ones a day apart, then months.
        double day = 23451 + (i < 3 ? static_cast<double>(i) : 30.0 * static_cast<double>(i));
        // Odd series are negative, so bars go both ways from zero. The size is at least 1000, so
        // no bar is empty and each category must show all its series.
        series.points.push_back(
            {day, (s % 2 ? -1.0 : 1.0) * 1000 * static_cast<double>(i + s + 1)});
      }
      c.series.push_back(series);
    }
    std::string svg = svg_chart(c, false);
    SCOPED_TRACE(testing::PrintToString(std::pair{k.categories, k.series}));
    std::regex rect(
        "<rect class=\"bar\" x=\"([^\"]*)\" y=\"[^\"]*\" "
        "width=\"([^\"]*)\"[^>]*data-x=\"([^\"]*)\"");
    // Bars are grouped by the text of their data-x, so the bars of one date come together
    // whichever series drew them.
    std::map<std::string, std::vector<std::pair<double, double>>> by_x;
    double left = 1e9, right = -1e9;
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), rect); it != std::sregex_iterator();
         ++it) {
      double x = std::stod((*it)[1].str()), w = std::stod((*it)[2].str());
      by_x[(*it)[3].str()].push_back({x, x + w});
      left = std::min(left, x);
      right = std::max(right, x + w);
    }
    ASSERT_EQ(by_x.size(), k.categories);
    // The widest bar of each category: at least 5 pixels, or nearly all its slot.
    double slot = 0;
    std::vector<std::pair<double, double>> groups;
    for (auto& [x, spans] : by_x) {
      ASSERT_EQ(spans.size(), k.series);
      double widest = 0, lo = 1e9, hi = -1e9;
      for (auto [a, b] : spans)
        widest = std::max(widest, b - a), lo = std::min(lo, a), hi = std::max(hi, b);
      // From the leftmost to the rightmost edge of the category's bars, gaps between them
      // included.
      groups.push_back({lo, hi});
      slot = std::max(slot, widest);
    }
    // The plot's ends: the horizontal axis line.
    std::smatch axis;
    ASSERT_TRUE(std::regex_search(
        svg, axis, std::regex("x-axis\"><line x1=\"([^\"]*)\" y1=\"[^\"]*\" x2=\"([^\"]*)\"")));
    double x0 = std::stod(axis[1].str()), x1 = std::stod(axis[2].str());
    double plot = (x1 - x0) / static_cast<double>(k.categories);
    // On a plot 600 pixels wide, 60 categories get 10 pixels each and min(5, 7.5) asks for 5,
    // while 200 categories get 3 each and only 2.25 is asked for.
    EXPECT_GE(slot, std::min(5.0, 0.75 * plot));
    // The groups stand apart and inside the plot.
    std::sort(groups.begin(), groups.end());
    for (std::size_t i = 1; i < groups.size(); ++i)
      EXPECT_LE(groups[i - 1].second, groups[i].first);
    EXPECT_GE(left, x0);
    EXPECT_LE(right, x1);
  }
  // Value ticks of 1,000 and more are thousands-separated.
  Chart gaps;
  gaps.kind = TemplateKind::Bars;
  // The largest value, 10400, takes the ticks past 10,000, so that tick must appear with its
  // comma.
  gaps.series = {{"ASSET", {{1, 10400}, {2, 400}, {3, 1025}}}};
  std::string svg = svg_chart(gaps, false);
  EXPECT_NE(svg.find(">10,000</text>"), std::string::npos);
}

TEST(SvgWriter, AChartWithoutValuesShowsANotice) {
  Chart c;
  c.title = "Gaps";
  c.kind = TemplateKind::Bars;
  // Covers both ways of having nothing to draw: points whose values are all missing, and a series
  // without points.
  c.series = {{"ASSET", {{1, std::nan("")}, {2, std::nan("")}}}, {"LIAB", {}}};
  std::string svg = svg_chart(c, true);
  // Without a value there is no range to scale, so the notice replaces the axes as well as the
  // bars.
  EXPECT_EQ(svg.find("x-axis"), std::string::npos);
  EXPECT_EQ(svg.find("y-axis"), std::string::npos);
  EXPECT_NE(svg.find("class=\"empty-notice\""), std::string::npos);
  EXPECT_EQ(svg.find("class=\"bar\""), std::string::npos);
}

}  // namespace
}  // namespace qor::platform::output

// The output manager's pieces: "nice" tick steps, the escaping of texts for HTML and SVG, the
// shortest number texts of the data attributes, and the manager's refusals (an unknown
// template, a row before the column list is closed, a graph of an open data object).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "host/objects.h"
#include "platform/kernel/log_sink.h"
#include "platform/output/output_manager.h"
#include "platform/output/svg_writer.h"
#include "support/runtime.h"

namespace qor::platform::output {
namespace {

TEST(SvgWriter, TicksTakeNiceSteps) {
  struct Case {
    double low, high;
    std::vector<double> ticks;
  };
  const std::vector<Case> cases = {
      {0, 100, {0, 20, 40, 60, 80, 100}},
      {-40, 100, {-40, -20, 0, 20, 40, 60, 80, 100}},
      {0.1, 0.37, {0.1, 0.15, 0.2, 0.25, 0.3, 0.35}},
      {23741, 23831, {23760, 23780, 23800, 23820}},
      {5, 5, {}},
  };
  for (const Case& c : cases) {
    std::vector<double> t = nice_ticks(c.low, c.high, 5);
    ASSERT_EQ(t.size(), c.ticks.size()) << c.low << " " << c.high;
    for (std::size_t i = 0; i < t.size(); ++i) EXPECT_NEAR(t[i], c.ticks[i], 1e-9) << c.low;
  }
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
                 {{kArgClassName, kWobText, "kpw", 3}, {kArgObjectName, kWobText, "data", 4},
                  {kpw::kName, kWobText, "T", 1}, {kArgResult, kWobObjectSlot, &data, 0}}),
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

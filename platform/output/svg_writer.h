// A small SVG chart writer: axes with "nice" tick steps, lines, bars, step lines, a legend
// and a title. Output is byte-stable, and every mark carries its data values as attributes
// (data-x, data-y, data-series) so that readers compare numbers, not pixels.
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/output/templates.h"

namespace qor::platform::output {

struct ChartPoint {
  double x, y;
};

struct ChartSeries {
  std::string name;
  std::vector<ChartPoint> points;
};

struct Chart {
  std::string title, x_label, y_label;
  TemplateKind kind = TemplateKind::Line;
  std::vector<ChartSeries> series;
  bool legend = false;
  // Texts of the horizontal axis's tick values (a date format, say); numbers when empty.
  std::function<std::string(double)> x_text;
};

// The chart as an <svg> element; with standalone, a whole SVG document.
std::string svg_chart(const Chart& chart, bool standalone);

// Text made safe for HTML and SVG content and attribute values: & < > " ' become entities,
// control characters become blanks.
std::string escape_markup(std::string_view text);

// The shortest decimal text that reads back as the same double; "." for a NaN.
std::string number_text(double value);

// Tick values from low to high at a "nice" step (1, 2 or 5 times a power of ten).
std::vector<double> nice_ticks(double low, double high, int target_count);

}  // namespace qor::platform::output

// A small SVG chart writer: axes with "nice" tick steps (chart_parts.h), lines with point
// markers (long lines simplified and unmarked), bars per series over categories, step lines, a
// legend and a title; a chart without a value shows a notice instead of axes. Output is
// byte-stable, and every mark carries its data values as attributes (data-x, data-y,
// data-series; a line its count of points, data-points) so that readers compare numbers, not
// pixels.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/output/chart_parts.h"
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
  // A legend is drawn with more than one series, or with one when legend is set.
  bool legend = false;
  // The horizontal values are day numbers: the axis shows dates.
  bool x_dates = false;
};

// The chart as an <svg> element; with standalone, a whole SVG document.
std::string svg_chart(const Chart& chart, bool standalone);

// Text made safe for HTML and SVG content and attribute values: & < > " ' become entities,
// control characters become blanks.
std::string escape_markup(std::string_view text);

// The shortest decimal text that reads back as the same double; "." for a NaN.
std::string number_text(double value);

}  // namespace qor::platform::output

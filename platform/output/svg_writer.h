// A small SVG chart writer: axes with "nice" tick steps (chart_parts.h), lines with point
// markers (long lines simplified and unmarked), bars per series over categories, step lines, a
// legend and a title; a surface of cells between the point rows of neighbouring vertical values,
// coloured by a third value, with its colour scale; a chart without a value shows a notice
// instead of axes. Output is
// byte-stable, and every mark carries its data values as attributes (data-x, data-y,
// data-series; a line its count of points, data-points) so that readers compare numbers, not
// pixels.
#pragma once
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "platform/output/chart_parts.h"
#include "platform/output/templates.h"

namespace qor::platform::output {

struct ChartPoint {
  double x, y;
  double z = std::numeric_limits<double>::quiet_NaN();  // a surface's colour value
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
  // The vertical values are day numbers (a surface's vertical axis shows dates).
  bool y_dates = false;
  // A surface: the title of its colour scale (the points' z values).
  std::string z_label;
};

// The chart as an <svg> element; with standalone, a whole SVG document.
std::string svg_chart(const Chart& chart, bool standalone);

// The bar of the diverging colour scale at x, width wide, from top to bottom: the scale's colours
// from -1 (bottom) to 1 in 40 steps, the ticks of scale (an axis over the values the colours
// stand for) with their texts, and the title turned upright at their right.
std::string svg_colour_bar(double x, double width, double top, double bottom, const Axis& scale,
                           std::string_view title);

// Text made safe for HTML and SVG content and attribute values: & < > " ' become entities,
// control characters become blanks.
std::string escape_markup(std::string_view text);

// The shortest decimal text that reads back as the same double; "." for a NaN.
std::string number_text(double value);

}  // namespace qor::platform::output

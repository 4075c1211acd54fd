// The pieces every chart of the system is drawn with: axes with "nice" tick steps and tick texts
// in one number form per axis, date axes, a colour-blind-safe palette with line and marker
// styles beyond its colours, one colour per statistic, a diverging colour scale, point markers,
// the simplification of long lines, text that wraps to a width, legends, and the estimate of a
// text's width that keeps labels inside the canvas and apart from each other.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qor::platform::output {

// The font of every chart.
inline constexpr const char* kChartFont = "DejaVu Sans, Arial, Helvetica, sans-serif";
// The drawing definitions every chart shares, written once after its <svg> element: the colour
// of its texts (filled, never stroked), so that no text repeats them.
inline constexpr const char* kChartStyle = "<style>text{fill:#222;stroke:none}</style>\n";

// The colour of the series at that position: a palette that stays distinguishable with the
// common colour-vision deficiencies and dark enough on white.
const char* series_colour(std::size_t index);

// How one series is drawn: its colour, its line's dashes (an SVG stroke-dasharray, "" solid)
// and its point marker (0 circle, 1 square, 2 triangle, 3 diamond, 4 cross, 5 triangle down).
struct SeriesStyle {
  std::string colour;
  std::string dash;
  int marker = 0;
};

// The style of the series at that position: the first eight are the palette's colours, solid,
// with circles; each further round of eight changes the dashes and the marker, so that no two
// of the first 64 series look the same. series_colour(i) is series_style(i).colour.
SeriesStyle series_style(std::size_t index);

// One point mark in the style's shape and colour (its fill; the cross also its stroke), of
// class "point", centred at (x, y), with the extra attributes appended.
std::string svg_marker(const SeriesStyle& style, double x, double y, std::string_view attributes);

// The colour of a statistic, the same in every chart: "VaR" (the value-at-risk lines), "VaR
// lower", "VaR upper", "limit", "mean", "density", "distribution"; any other name gets one
// neutral grey.
const char* statistic_colour(std::string_view statistic);

// A series with more points than this is drawn as a line without point markers.
inline constexpr std::size_t kMarkedPointsMax = 100;

// The points of a polyline in pixels that a drawing keeps: ascending indices, the first and the
// last point always among them, such that the line through them lies within tolerance pixels
// of the whole line and the whole line within tolerance pixels of it. Long, dense lines keep at
// most about four points per tolerance of horizontal extent. A point that is not finite is kept
// and breaks the line into parts simplified on their own.
std::vector<std::size_t> simplified(const std::vector<double>& px, const std::vector<double>& py,
                                    double tolerance = 0.5);

// The points a line draws: every one where all is set (a line with its markers), else the
// simplified ones.
std::vector<std::size_t> drawn_points(const std::vector<double>& px, const std::vector<double>& py,
                                      bool all);

// The d attribute of an SVG path through the points at those indices ("M x y L x y ...").
std::string path_data(const std::vector<double>& px, const std::vector<double>& py,
                      const std::vector<std::size_t>& indices);

// A colour of a diverging scale: t from -1 (blue) through 0 (near white) to 1 (vermillion).
// Not finite: grey.
std::string diverging_colour(double t);

// The step for about target_count intervals over span: 1, 2, 2.5 or 5 times a power of ten.
double nice_step(double span, int target_count);

// Tick values from low to high at a nice step (the multiples of the step inside the range).
std::vector<double> nice_ticks(double low, double high, int target_count);

// The texts of one axis's ticks at that step, all in one number form: fixed point with as many
// decimals as the step needs (thousands separated by "," once a tick reaches 1,000; plain digits
// where the separators would make a text too long), or, when fixed point cannot write every tick in
// 10 characters, exponent form ("2.5e-7", zero "0") for every tick. No text is longer than 10
// characters where the ticks can be told apart in that.
std::vector<std::string> tick_texts(const std::vector<double>& ticks, double step);

// The text of a single tick at that step (as tick_texts gives it for an axis of that tick).
std::string tick_text(double value, double step);

// An axis: the data values at its two ends, its ticks and their texts.
struct Axis {
  double low = 0, high = 1;
  double step = 0;
  bool dates = false;
  std::vector<double> ticks;
  std::vector<std::string> texts;
  // The pixel position of v between the pixels p0 (at low) and p1 (at high).
  double at(double v, double p0, double p1) const {
    return p0 + (v - low) / (high - low) * (p1 - p0);
  }
};

// A numeric axis over the finite values, pixels long, horizontal or vertical: its ends are
// ticks, the ticks are as many as their texts leave room for (at least three where the values
// allow), one value or none gives a small range around it.
Axis number_axis(const std::vector<double>& values, double pixels, bool horizontal,
                 bool include_zero = false);

// An axis from low to high exactly (the edges of a grid): its ticks are the multiples of a
// nice step inside the range, at least three where their texts leave room.
Axis span_axis(double low, double high, double pixels, bool horizontal);

// An axis of categories: one slot each for the values (ascending, distinct), evenly spaced
// whatever their distance; tick i stands at the middle of slot i (the axis runs from -0.5 to
// the count less 0.5). The values are written in one form (dates as days, months or years
// where dates is set), and only every so many slots gets a tick where the texts need the room.
Axis category_axis(const std::vector<double>& values, double pixels, bool dates);

// A date axis over day numbers (days from 1 January 1960): ticks at whole days, weeks, months
// or years, with texts such as 16MAR2024, MAR2024 or 2024.
Axis date_axis(const std::vector<double>& days, double pixels);

// True for the name of a date format (DATE9., MONYY7., YYMMDD10., ...).
bool is_date_format(std::string_view format);

// The estimated width in pixels of a text in the chart font at that size (a little generous,
// so that texts placed by it do not touch).
double text_width(std::string_view text, double font_size);

// The text broken at blanks (or, for a word too long, inside it) into lines no wider than width.
std::vector<std::string> wrap_text(std::string_view text, double font_size, double width);

// The room left of a plot that the vertical axis's tick texts and its title take.
double axis_room(const Axis& y);

// Texts of category values (the columns of a grid) in one number form as tick_texts writes
// them: with the decimals that write each value exactly (at most 12).
std::vector<std::string> value_texts(const std::vector<double>& values);

// An SVG <text> element: class, position, anchor and size; with max_width > 0 the text wraps
// into lines (<tspan>s) of that width, each line height 1.2 times the size. Escaped, never
// stroked.
std::string svg_text(double x, double y, std::string_view cls, std::string_view text,
                     const char* anchor = "middle", double size = 11, double max_width = 0,
                     std::string_view extra = {});

// A plot box in pixels.
struct PlotBox {
  double x0, y0, x1, y1;
};

// The two axes of a plot: lines, tick marks and texts and the titles. The axis lines carry the
// stroke; the texts only a fill. y_right puts the vertical axis at the box's right edge.
// Empty x ticks draw the horizontal axis line alone. With x_values, the horizontal ticks are
// positions in it (a category axis): the tick texts' data-value is the value at that position.
std::string svg_axes(const PlotBox& b, const Axis& x, const Axis& y, std::string_view x_title,
                     std::string_view y_title, bool y_right = false,
                     const std::vector<double>& x_values = {});

// The notice of a chart whose values are all missing, in place of its axes and marks: a text of
// class "empty-notice" centred at (x, y), wrapped to width.
std::string svg_empty_notice(double x, double y, double width);

// One entry of a legend: its text, its colour and how the series is drawn: a line (with the
// dashes given, or "5 3" for Dashed when none are), a box, or a point marker (on a line).
struct LegendEntry {
  enum Mark { Line, Dashed, Box, Point };
  LegendEntry() = default;
  LegendEntry(std::string text, std::string colour, Mark mark = Line, std::string dash = {},
              int marker = 0)
      : text(std::move(text)),
        colour(std::move(colour)),
        mark(mark),
        dash(std::move(dash)),
        marker(marker) {}
  std::string text;
  std::string colour;
  Mark mark = Line;
  std::string dash;
  int marker = 0;
};

// A legend in a column at (x, y) no wider than width, its texts wrapped; the height it takes
// goes to height when given.
std::string svg_legend(double x, double y, double width, const std::vector<LegendEntry>& entries,
                       double* height = nullptr);

// The width a legend takes as one row (svg_legend_row), and that row from (x, y): the entries
// one after the other, their texts unwrapped; 12 pixels high.
double legend_row_width(const std::vector<LegendEntry>& entries);
std::string svg_legend_row(double x, double y, const std::vector<LegendEntry>& entries);

// The text of a number with two decimals (the coordinates of the marks).
std::string pixel_text(double v);

}  // namespace qor::platform::output

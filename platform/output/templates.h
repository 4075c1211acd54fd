// The output system's templates: each names a table layout (every column, headings from the
// labels) or a graph (which columns make the axes and how the marks are drawn). Callers name
// them; an unknown name is refused.
#pragma once
#include <string_view>

namespace qor::platform::output {

enum class TemplateKind { Table, Line, LinesBySeries, Bars, Steps, Surface };

struct Template {
  const char* name;
  TemplateKind kind;
  const char* x_column;  // graphs: the column on the horizontal axis
  const char* y_column;  // graphs: the column on the vertical axis
  // graphs: the column whose values name the series (one line or set of bars each, with a
  // legend); null: one series
  const char* series_column = nullptr;
  // graphs: the column whose values colour the marks (a surface over the two axes); null: none
  const char* colour_column = nullptr;
};

// The template of that name, or null.
const Template* find_template(std::string_view name);

}  // namespace qor::platform::output

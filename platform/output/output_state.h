// The output manager's records: data objects, their columns and rows, tables and the HTML
// destination. Shared by the object methods (kpw_methods.cpp) and the writers
// (output_writers.cpp); the manager's mutex guards all of it.
#pragma once
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "host/lists.h"
#include "host/objects.h"
#include "platform/output/html_pages.h"
#include "platform/output/templates.h"

namespace qor::platform::output {

struct Column {
  std::string name, label, format_name;
  int type = 0;         // kpw::kNumericColumn or kpw::kTextColumn
  int format_code = 0;  // the format's value with its decimals (0: BEST)
  int width = 0;
  const void* field = nullptr;
  bool numeric() const;
};

struct Cell {
  double number;     // NaN for text cells
  std::string text;  // the formatted value, without leading or trailing blanks
};

struct DataObject {
  WOBOBJECT head;  // first: the object's class
  std::string name;
  std::vector<Column> columns;
  std::vector<std::vector<Cell>> rows;
  bool columns_closed = false, ended = false, closed = false;
  int column_of(const std::string& name) const;  // -1 when there is none
};

struct Table {
  WOBOBJECT head;
  DataObject* data = nullptr;
  const Template* layout = nullptr;
  std::string caption;  // the table's caption on the page; none when empty
  bool shown = true, written = false;
};

// The page is kept as its sections (one per procedure title, one per BY group of a procedure's
// tables) and written whole at the close, with its table of contents before them.
struct HtmlDestination {
  std::string file, temp, graphs_dir;
  std::FILE* out = nullptr;
  std::vector<PageGroup> sections;
  // The graphs of the last section, and those of them without data (the empty-group notice).
  int section_graphs = 0, section_empty_graphs = 0;
  std::string procedure;  // the procedure whose tables the last section holds
  std::string step;       // the step running, and the number of sections when it began
  std::size_t step_sections = 0;
  int step_depth = 0;
};

struct ManagerState {
  WOBOBJECT head;
  std::recursive_mutex mu;
  std::deque<DataObject> objects;
  std::deque<Table> tables;
  std::map<std::string, int> graph_numbers;  // the last number given to a graph name
  HtmlDestination html;
};

ManagerState& manager_state();

// Writers: the title into the HTML page; a table into the listing and the page; a graph as an
// SVG file (and inline in the page) with one listing line naming the file. 0 or a negative
// status after a numbered message.
void write_title(ManagerState& m, const std::string& title, int level);
void write_table(ManagerState& m, Table& t);
[[nodiscard]] int write_graph(ManagerState& m, const std::string& name, const std::string& label,
                              const Template& layout, const DataObject& data,
                              const std::string& title);

// The groups the graph displays drew from libref.member into <GRAPHDIR>/<libref>_<member> so
// far, as their index page lists them (heading: the BY line; total: the grand total; empty: a
// group without data; the body the SVG); the displays' record of them is dropped, so that the
// next drawing there starts afresh.
std::vector<PageGroup> take_drawn_groups(const std::string& libref, const std::string& member);

// The BY group a graph's information list stands on: the position in its BYGRPINFO of the group
// whose values are those of BYGROUP (1 when the graph has no BY variables).
int current_group(const SLIST* info);

// Adds a section to the open HTML page: the group's heading and flags, body as its markup.
void page_section(ManagerState& m, const PageGroup& group, const std::string& body);

// Writes text to path through a temporary file beside it, renamed over it; false on failure
// (the old file stays).
[[nodiscard]] bool write_file_atomically(const std::string& path, const std::string& text);

}  // namespace qor::platform::output

// The output manager of the output delivery system: output data objects with columns bound to
// value fields, tables made from them with a template, graphs, procedure titles; and the
// destinations they go to: the listing always, an HTML file with inline SVG while one is open.
#pragma once
#include <string>
#include <vector>

#include "host/objects.h"


namespace qor::platform::output {

// The object-system root (its method 147 hands out the manager) and the manager itself.
WOBOBJECT* root_object();
WOBOBJECT* manager_object();

// Opens the HTML destination: the page is written beside file and renamed over it at close;
// graph files go to graphs_dir (empty: the directory of file). An open destination is closed
// first. 0, or 1 after a numbered message.
[[nodiscard]] int open_html(const std::string& file, const std::string& graphs_dir);
// Closes the HTML destination; 0, or 1 after a numbered message (the old file then stays).
[[nodiscard]] int close_html();
bool html_is_open();

// A table of a procedure's listing output (PRINT, CONTENTS, SQL ...) for the HTML page: the
// texts as the listing shows them, numbers in their formats. Each procedure and each BY group
// of its tables is a section of the page.
struct ListingTable {
  std::string procedure;  // the procedure's name: the section is "The <name> Procedure"
  std::string caption;    // the table's title (the data set, "Variables" ...); may be empty
  std::string byline;     // the BY group's line ("desk=A year=2024"), empty without BY groups
  std::vector<std::string> headings;
  std::vector<bool> numeric;  // right-aligned columns sorted by their values
  std::vector<std::vector<std::string>> cells;
  std::vector<std::vector<double>> values;  // the numbers behind numeric cells (may be empty)
};
// Puts the table on the open HTML page (nothing without one).
void page_listing_table(const ListingTable& table);

// While the HTML page is open it gets a copy of the listing: the lines a step writes there that
// are not the listing form of one of its tables go on the page as preformatted text, in the
// step's section. A step's tables mark their listing lines with a ListingAsTable while they
// write them; the driver tells where steps begin and end.
class ListingAsTable {
 public:
  ListingAsTable();
  ~ListingAsTable();
  ListingAsTable(const ListingAsTable&) = delete;
  ListingAsTable& operator=(const ListingAsTable&) = delete;
};
void begin_step(const std::string& name);  // "DATA" or the procedure's name
void end_step();

// The result graphs of a result data set ("LIBREF.MEMBER"; the member names the kind: PLCURVE,
// PLSURF, SIMDENS, SIMSTAT, SIMRFIM or SIMTIME) as `qor graph` draws them: a risk-graph object
// opens the data set and its display draws every BY group into
// <GRAPHDIR>/<libref>_<member>/g<n>.svg with index.html beside them. The groups drawn, in
// order, go to *groups (the grand total, whose class variables are all at their totals, marked
// as such). 0, or 1 with the cause in *message (a group that cannot be drawn does not keep the
// others from being drawn).
struct PageGroup;
[[nodiscard]] int draw_result_graph(const std::string& dataset, std::vector<PageGroup>* groups,
                                    std::string* message);
// Draws the result graphs of a data set as draw_result_graph does, beside the open HTML page,
// and puts each group on the page as a section of its own; nothing without an open page. 0, or
// 1 after a numbered message.
[[nodiscard]] int page_result_graphs(const std::string& dataset);

struct Chart;
// Writes a chart as the next SVG graph file of that name beside the run's graph files (the
// HTML destination's graph directory, else WORK): its path, or empty after a numbered message.
std::string write_chart_file(const std::string& name, const Chart& chart);

}  // namespace qor::platform::output

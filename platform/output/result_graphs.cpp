// The result graphs of a result data set, drawn as `qor graph` and the HTML page draw them: a
// risk-graph object opens the data set, starts its display and moves through every BY group;
// the display (graph_display.cpp) draws each group. The page then takes the groups drawn and
// shows each in a section of its own.
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "host/classes.h"
#include "host/lists.h"
#include "host/log.h"
#include "host/options.h"
#include "host/slist_documents.h"
#include "platform/kernel/options_store.h"
#include "platform/objects/object_monitor.h"
#include "platform/output/html_pages.h"
#include "platform/output/output_manager.h"
#include "platform/output/output_state.h"
#include "platform/output/svg_writer.h"

namespace qor::platform::output {
namespace {

constexpr int kOutputSet = 425;
constexpr int kMsgNotDrawn = 11, kMsgNoClasses = 12;

// The status and message of a risk-graph method's answer document.
struct Answer {
  double status = 1;
  std::string message;
};

// A risk-graph method call: the status and message of its answer document. The information
// list method answers the list's id as its status.
Answer graph_call(const std::string& instance, const std::string& method,
                  std::vector<CLSARG> args = {}) {
  CLSCALL c;
  c.cls = "riskgraph";
  c.instance = instance;
  c.method = method;
  c.args = std::move(args);
  Answer a;
  if (object_monitor().call(c) != kCallAnswered || c.status != 0) {
    a.message = c.message;
    return a;
  }
  SLPOOL* pool = slpool_new(2);
  SLIST* list = nullptr;
  SLXMLERROR error;
  if (pool && slnewl(pool, 0, &list) != 0 &&
      xml2sl(pool, list, c.result.data(), static_cast<int>(c.result.size()), &error) == 0) {
    (void)slgnd(list, "status", -1, &a.status, 1);  // absent, the default stands
    char text[512];
    int length = 0;
    if (a.status != 0 && slgnc(list, "message", -1, text, sizeof text, &length) == 0)
      a.message.assign(text, static_cast<std::size_t>(std::clamp(length, 0, 511)));
  } else {
    a.message = slxml_error_text(error);
  }
  if (pool) slpool_free(pool);
  return a;
}

CLSARG text_arg(const std::string& text) {
  CLSARG a;
  a.kind = kClsText;
  a.text = text;
  return a;
}

CLSARG integer_arg(long value) {
  CLSARG a;
  a.kind = kClsInteger;
  a.integer = value;
  a.number = static_cast<double>(value);
  return a;
}

std::string upper(std::string s) {
  for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return s;
}

std::string trimmed(std::string s) {
  std::size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

SLIST* sublist(const SLIST* l, const char* name) {
  int id = 0;
  if (!l || slgnl(l, name, -1, &id) != 0 || id <= 0) return nullptr;
  return slistp(nullptr, id);
}

// Whether the result library holds the run's cross-classification (catalog entry
// PROPERS.BYVARS), which the graphs take their BY variables from: a run without a
// cross-classification writes none, and its results have no graphs to draw.
bool has_cross_classification(const std::string& libref) {
  SLPOOL* pool = slpool_new(2);
  int id = pool ? slnewl(pool, 0) : 0;
  const std::string entry = libref + ".PROPERS.BYVARS.SLIST";
  bool found =
      id != 0 && slfile('R', entry.data(), static_cast<int>(entry.size()), id, nullptr) == 0;
  if (pool) slpool_free(pool);
  return found;
}

std::string graph_directory_option() {
  char buf[1024] = {};
  if (xoptcgt("GRAPHDIR", buf, sizeof buf) != 0) return {};
  return trimmed(buf);
}

// The kind of graph a result data set's member draws, as the page's headings name it.
std::string kind_title(const std::string& member) {
  std::string m = upper(member);
  if (m == "PLCURVE") return "Profit and loss curve";
  if (m == "PLSURF") return "Profit and loss surface";
  if (m == "SIMTIME") return "Simulation over time";
  return "Simulation density";
}

}  // namespace

int draw_result_graph(const std::string& dataset, std::vector<PageGroup>* groups,
                      std::string* message) {
  CLSCALL made;
  made.cls = "riskgraph";
  made.method = "New";
  if (object_monitor().call(made) != kCallAnswered || made.status != 0 || made.made.empty()) {
    *message = made.message.empty() ? "no risk-graph object" : made.message;
    return 1;
  }
  const std::string id = made.made;
  int rc = 0;
  auto failed = [&](const Answer& a) {
    if (a.status == 0) return false;
    if (message->empty()) *message = a.message.empty() ? "the graph failed" : a.message;
    return true;
  };
  if (failed(graph_call(id, "rsogopn", {text_arg(dataset), text_arg("")}))) rc = 1;
  if (rc == 0 && failed(graph_call(id, "rsogdpy", {CLSARG{}}))) rc = 1;
  std::string lib, member;
  if (rc == 0) {
    // The information list lives in this process: its BYGRPINFO counts the groups.
    Answer list = graph_call(id, "rsoggl");
    const SLIST* info = slistp(nullptr, static_cast<int>(list.status));
    char text[256];
    int length = 0;
    if (info && slgnc(info, "LIBNAME", -1, text, sizeof text, &length) == 0)
      lib = trimmed(std::string(text, static_cast<std::size_t>(std::clamp(length, 0, 255))));
    if (info && slgnc(info, "MEMNAME", -1, text, sizeof text, &length) == 0)
      member = trimmed(std::string(text, static_cast<std::size_t>(std::clamp(length, 0, 255))));
    // The display has drawn the group the graph opened on (the grand total where there is
    // one); the graph moves to each other group in turn. A group that cannot be drawn is
    // reported and the others are still drawn.
    const int shown = current_group(info);
    for (int g = 1, n = slnitm(sublist(info, "BYGRPINFO")); g <= n; ++g)
      if (g != shown &&
          failed(graph_call(id, "rsogupd", {text_arg("BYGROUP"), integer_arg(g), integer_arg(0)})))
        rc = 1;
  }
  graph_call(id, "rsogdpt");
  graph_call(id, "rsogcls");
  CLSCALL end;
  end.instance = id;
  end.method = "Delete";
  object_monitor().call(end);
  if (groups && !member.empty()) *groups = take_drawn_groups(lib, member);
  return rc;
}

int page_result_graphs(const std::string& dataset) {
  std::string graphs_dir;
  {
    ManagerState& m = manager_state();
    std::lock_guard lk(m.mu);
    if (!m.html.out) return 0;
    graphs_dir = m.html.graphs_dir;
  }
  std::size_t dot = dataset.find('.');
  if (dot != std::string::npos && !has_cross_classification(dataset.substr(0, dot))) {
    xpmlog(kOutputSet, kMsgNoClasses, dataset.c_str());
    return 0;
  }
  // The displays draw under option GRAPHDIR: beside the page while they draw for it.
  const std::string saved = graph_directory_option();
  set_option_text("GRAPHDIR", graphs_dir);
  std::vector<PageGroup> groups;
  std::string message;
  int rc = draw_result_graph(dataset, &groups, &message);
  set_option_text("GRAPHDIR", saved);
  if (rc != 0) xpmlog(kOutputSet, kMsgNotDrawn, dataset.c_str(), message.c_str());
  std::string member = dot == std::string::npos ? dataset : dataset.substr(dot + 1);
  ManagerState& m = manager_state();
  std::lock_guard lk(m.mu);
  for (PageGroup& g : groups) {
    // The kind of graph, then the group as the graph's own pages head it ("Totals" for the
    // grand total); a group without a BY line is headed with its kind alone.
    std::string title = g.heading.empty() && !g.total ? std::string() : group_title(g);
    g.heading = kind_title(member) + (title.empty() ? "" : ": " + title);
    g.total = false;
    page_section(m, g,
                 "<figure class=\"graph\" data-graph=\"" + escape_markup(upper(member)) + "\">\n" +
                     g.body + "</figure>\n");
  }
  return rc;
}

}  // namespace qor::platform::output

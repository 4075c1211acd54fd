// The post-processing of the asset/liability gap data set and its graphs.
#include "results/output_gaps.h"

#include <algorithm>
#include <cstring>

#include "engine/options.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "host/objects.h"
#include "records/execution_block.h"
#include "results/aggregation.h"
#include "results/output_datasets.h"
#include "results/output_graphs.h"
#include "results/output_objects.h"
#include "support/runtime.h"

namespace qor {
namespace {

// The field may fill all n bytes without a terminator; strnlen keeps the read inside it. Leading
// blanks stay, and an all-blank field gives an empty string.
std::string trimmed(const char* p, std::size_t n) {
  std::string s(p, strnlen(p, n));
  const std::size_t e = s.find_last_not_of(' ');
  return e == std::string::npos ? std::string() : s.substr(0, e + 1);
}


}  // namespace

// Name and size fall back separately: a named format with width 0 keeps its name but takes the
// fallback width.
KpwFormat format_of(const FormatRecord& f, const char* fallback, int width, int decimals) {
  KpwFormat k{};
  std::string name = trimmed(f.name, sizeof f.name);
  if (name.empty()) name = fallback;
  std::snprintf(k.name, sizeof k.name, "%s", name.c_str());
  k.width = f.width > 0 ? f.width : width;
  // Decimals count only together with a width of their own. With the fallback 16 and 2, a record
  // of width 0 and decimals 5 gives 16.2, while width 10 and decimals 0 gives 10.0.
  k.decimals = f.width > 0 ? f.decimals : decimals;
  return k;
}

GeneratedCode algaps_code(const std::string& libref, const std::vector<std::string>& classes) {
  CodeWriter w;
  const std::string lib = w.name(libref, 8);
  std::string by = "by";
  for (const std::string& c : classes) by += " " + w.name(c);
  w.line("proc sort data=" + lib + ".algaps; " + by + "; run;");
  w.line("data " + lib + ".algaps; set " + lib + ".algaps;");
  // The total rows are renamed after the sort, so they keep the place that "+" gave them within
  // their group.
  w.line("if altype ='+' then altype ='ALGap'; run;", true);
  return w.take();
}

std::vector<std::string> algaps_class_names(RSKCON* con) {
  std::vector<std::string> names;
  OutputRunState* s = output_run_state(con);
  RSKGRP* g = s ? s->aggregation : nullptr;
  // Nodes without a named variable are skipped, so an index into the result is not always the
  // node's position in the list.
  for (const AggregationClassNode* n = g ? g->class_variables : nullptr; n; n = n->next)
    if (n->variable && n->variable->name.text)
      names.emplace_back(n->variable->name.text, n->variable->name.length);
  return names;
}

int process_algaps(RSKCON* con, RSKOUT* output) {
  if (!output) return 0;
  const std::string libref = trimmed(output->libref, sizeof output->libref);
  return submit_generated(con, algaps_code(libref, algaps_class_names(con)), con->debug != 0);
}

int gap_graph_setting(void* manager) {
  if (!manager) return 0;
  int value = 0;
  static const char kHtml[] = "HTML";
  WOBARG name{kpw::kName, kWobText, kHtml, 4};
  // The manager writes the setting through this address into the local value, which stays 0 if
  // nothing is written.
  WOBARG slot{kpw::kValueSlot, kpw::kAddress, &value, 0};
  void* argv[] = {&name, &slot};
  const auto rc = wobmth(static_cast<WOBOBJECT*>(manager), nullptr, kpw::kQuerySetting, 2, argv);
  return rc == 0 ? value : 0;
}

// Mode 1 draws the bucket amounts, 2 the cumulative amounts and 3 both; any other mode returns 0
// with nothing drawn.
int draw_gap_graphs(RSKCON* con, RSKOUT* output, int bucket_mode) {
  if (!output || bucket_mode < 1 || bucket_mode > 3) return 0;
  GapGraphRun run{};
  run.manager = static_cast<WOBOBJECT*>(con->output_manager);
  std::memcpy(run.libref, output->libref, sizeof run.libref);
  const std::vector<std::string> names = algaps_class_names(con);
  std::vector<const char*> pointers;
  // With -1 no index matches, so graph_simplegap groups by every class variable.
  run.altype_class = -1;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // The pointers borrow from names, which must stay unchanged until graph_simplegap returns.
    pointers.push_back(names[i].c_str());
    std::string upper = names[i];
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    if (upper == "ALTYPE") run.altype_class = static_cast<int>(i);
  }
  run.class_names = pointers.data();
  run.class_count = static_cast<int>(pointers.size());
  // The currency is three characters without a terminator; blanks stand in when there is no
  // execution block.
  std::memcpy(run.currency, con->exec ? con->exec->run.currency : "   ", 3);
  run.mode = bucket_mode;
  if (con->options) {
    const OptionRecord& o = con->options->records[1];
    run.value_format = format_of(o.formats[0], "COMMA", 16, 2);
    run.date_format = format_of(o.formats[3], "DATE", 9, 0);
  }
  return graph_simplegap(&run);
}

}  // namespace qor

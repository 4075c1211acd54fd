// The asset/liability gap data set after a run's outputs close: ALGAPS sorted by the run's
// class variables with its total rows named "ALGap" (generated code run through code
// submission), then the gap graphs when the output manager has a page open.
#pragma once
#include <string>
#include <vector>

#include "results/generated_views.h"
#include "results/output_graphs.h"

namespace qor {

struct RSKCON;
struct RSKOUT;
struct FormatRecord;

// The code that sorts libref.ALGAPS by the class names and renames its total rows; a name
// that cannot go into generated code empties it and is kept as refused.
GeneratedCode algaps_code(const std::string& libref, const std::vector<std::string>& classes);

// The class-variable names of the run's aggregation, in key order (none without one).
std::vector<std::string> algaps_class_names(RSKCON* con);

// Post-processes ALGAPS of the output's library; 0, or 1 when a name is refused (598/3617,
// nothing submitted).
[[nodiscard]] int process_algaps(RSKCON* con, RSKOUT* output);

// A format option as the graphs take it: its name, width and decimals, or the fallback when
// the option names none.
KpwFormat format_of(const FormatRecord& f, const char* fallback, int width, int decimals);

// Asks the output manager for its "HTML" setting; 0 when it has none or cannot say.
int gap_graph_setting(void* manager);

// The gap graphs of the output's ALGAPS (graph_simplegap); its result.
[[nodiscard]] int draw_gap_graphs(RSKCON* con, RSKOUT* output, int bucket_mode);

}  // namespace qor

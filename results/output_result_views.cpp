// The generated views SIMREPS and OPTRESLT: SQL views over the simulated values and the
// optimisation values of a run, assembled from message texts of set 598 with the output's
// library and handed to the code submission service.
#include <algorithm>
#include <string>
#include <vector>

#include "engine/rskcon.h"
#include "host/log.h"
#include "results/output_archive.h"
#include "results/output_datasets.h"
#include "results/output_objects.h"

namespace qor {
namespace {

constexpr int kCodeRoom = 2048;

std::string code_text(int number, const std::string& first = {}, const std::string& second = {}) {
  char code[kCodeRoom] = {};
  char formatted[kCodeRoom] = {};
  if (wkread(598, number, code, sizeof code) <= 0) return {};
  int n = xpsstr(formatted, sizeof formatted, code, first.c_str(), second.c_str());
  // The submission service joins the pieces as they stand: each brings its line end.
  return std::string(formatted, n > 0 ? static_cast<std::size_t>(n) : 0) + "\n";
}

}  // namespace

std::vector<CodePiece> result_view_code(int kind, const std::string& libref) {
  std::string view = kind == kOutSimreps ? "SIMREPS" : "OPTRESLT";
  if (!valid_code_name(libref, 8)) return {};
  std::vector<CodePiece> pieces{{code_text(5900), true}, {code_text(5901, libref, view), false}};
  int first = kind == kOutSimreps ? 5902 : 5916;
  int last = kind == kOutSimreps ? 5908 : 5920;
  for (int n = first; n <= last; ++n) pieces.push_back({code_text(n, libref), false});
  pieces.push_back({code_text(5900), true});
  return pieces;
}

namespace {

void create_result_view(RSKCON* con, RSKOUT* output, int kind) {
  std::string libref(output->libref, 8);
  while (!libref.empty() && (libref.back() == ' ' || libref.back() == 0)) libref.pop_back();
  std::vector<CodePiece> pieces = result_view_code(kind, libref);
  if (pieces.empty()) return;
  if (con->debug) xpslog("%3zSubmitting SQL View:");
  // runs what was queued, then queues the view for the next run: the submitted steps report
  // their own errors
  for (const CodePiece& p : pieces) (void)submit_code(con, p);
}

}  // namespace

std::vector<CodePiece> sort_opt_values_code(const std::string& libref) {
  if (!valid_code_name(libref, 8)) return {};
  return {{code_text(5900), true},
          {"proc sort data = " + libref + ".optvalue;\n", false},
          {"by AnalysisNumber AnalysisPart;run;\n", false},
          {code_text(5900), true}};
}

int sort_opt_values(RSKCON* con, const RSKOUT* output) {
  std::string libref(output->libref, 8);
  while (!libref.empty() && (libref.back() == ' ' || libref.back() == 0)) libref.pop_back();
  std::vector<CodePiece> pieces = sort_opt_values_code(libref);
  if (pieces.empty()) return 1;
  if (con->debug) xpslog("%3zSubmitting SORT:");
  int rc = 0;
  for (const CodePiece& p : pieces) rc = std::max(rc, submit_code(con, p));
  return rc;
}

void create_sim_reps(RSKCON* con, RSKOUT* output) { create_result_view(con, output, kOutSimreps); }

void create_opt_result(RSKCON* con, RSKOUT* output) {
  create_result_view(con, output, kOutOptreslt);
}

}  // namespace qor

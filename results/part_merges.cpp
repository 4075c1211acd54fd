// The generated merges of the price data sets of a split run: the values, states and
// analysis records of analysis parts merged by their keys (the first analysis record of every
// part numbered 0 while the merge runs and missing after it), the positions of part 1; or the
// values, positions and cash flows of portfolio parts merged and the states of part 1.
#include "results/part_merges.h"

#include <cstring>

#include "results/output_objects.h"
#include "records/run_options.h"

namespace qor {
namespace {

std::string parts(int a, int an, int p, int pn) {
  return std::to_string(a) + "_" + std::to_string(an) + "_" + std::to_string(p) + "_" +
         std::to_string(pn);
}

}  // namespace

GeneratedCode analysis_parts_merge_code(const ViewSettings& s, const std::string& in_lib, int n,
                                        bool cashflows) {
  CodeWriter w;
  std::string out = w.name(s.libref, 8);
  std::string in = w.name(in_lib, 8);
  auto part = [&](int i, const char* suffix) {
    return in + ".allprice_" + parts(i, n, 1, 1) + "_" + suffix;
  };
  w.line("data " + out + ".allprice_v; merge");
  for (int i = 1; i <= n; ++i) w.line("\t" + part(i, "v"));
  w.line("\t;\tby InstNumber StateNumber");
  w.line("\t; run;");
  w.line("data " + out + ".allprice_s; merge");
  for (int i = 1; i <= n; ++i) w.line("\t" + part(i, "s"));
  w.line("\t;\tby StateNumber");
  w.line("\t; run;");
  for (int i = 1; i <= n; ++i) first_analysis_number(w, "\t" + part(i, "a"), "0.");
  w.line("data " + out + ".allprice_a; merge");
  for (int i = 1; i <= n; ++i) w.line("\t" + part(i, "a"));
  w.line("\t;\tby analysisnumber analysispart");
  // A part holds the records of the factors of its own states: the records of every part
  // join by all the names they carry.
  if (s.names == kViewNameAndName2) w.line("\tname name2");
  else if (s.names == kViewName) w.line("\tname");
  w.line("\t;\n\trun;");
  for (int i = 1; i <= n; ++i) first_analysis_number(w, "\t" + part(i, "a"), ". ");
  first_analysis_number(w, out + ".allprice_a", ". ");
  w.line("data " + out + ".allprice_p; set");
  w.line("\t" + in + ".allprice_1_" + std::to_string(n) + "_1_1_p");
  w.line("\t; run;", true);
  if (cashflows) {
    w.line("data " + out + ".cashflow; merge");
    for (int i = 1; i <= n; ++i) w.line("\t" + in + ".cashflow_" + parts(i, n, 1, 1));
    w.line("\t;\tby InstNumber StateNumber CFNumber");
    w.line("\t; run;", true);
  }
  return w.take();
}

GeneratedCode portfolio_parts_merge_code(const ViewSettings& s, const std::string& in_lib, int m,
                                         bool cashflows) {
  CodeWriter w;
  std::string out = w.name(s.libref, 8);
  std::string in = w.name(in_lib, 8);
  auto part = [&](int j, const char* suffix) {
    return in + ".allprice_" + parts(1, 1, j, m) + "_" + suffix;
  };
  w.line("data " + out + ".allprice_v; merge");
  for (int j = 1; j <= m; ++j) w.line("\t" + part(j, "v"));
  w.line("\t;\tby InstNumber StateNumber");
  w.line("\t; run;");
  w.line("data " + out + ".allprice_s; set");
  w.line("\t" + part(1, "s"));
  w.line("\t; run;");
  w.line("data " + out + ".allprice_a; set");
  w.line("\t" + part(1, "a") + ";");
  w.line("\t;\n\trun;");
  w.line("data " + out + ".allprice_p; merge");
  for (int j = 1; j <= m; ++j) w.line("\t" + part(j, "p"));
  w.line("\t;\tby InstNumber");
  w.line("\t; run;", true);
  if (cashflows) {
    w.line("data " + out + ".cashflow; merge");
    for (int j = 1; j <= m; ++j) w.line("\t" + in + ".cashflow_" + parts(1, 1, j, m));
    w.line("\t;\tby InstNumber StateNumber CFNumber");
    w.line("\t; run;", true);
  }
  return w.take();
}

namespace {

using MergeCode = GeneratedCode (*)(const ViewSettings&, const std::string&, int, bool);

int submit_merge(RSKCON* con, RSKOUT* output, const PortfolioEntry* entry, MergeCode make,
                 int parts, int cashflows) {
  if (!entry || !output) return 0;
  ViewSettings s = view_settings(con, output);
  std::string in = trimmed_field(entry->library, sizeof entry->library);
  return submit_generated(con, make(s, in, parts, cashflows != 0), s.debug);
}

}  // namespace

int merge_allprice_from_analparts(RSKCON* con, RSKOUT* output, const PortfolioEntry* entry,
                                  int cashflows) {
  return submit_merge(con, output, entry, analysis_parts_merge_code,
                      entry ? entry->analysis_parts : 0, cashflows);
}

int merge_allprice_from_portparts(RSKCON* con, RSKOUT* output, const PortfolioEntry* entry,
                                  int cashflows) {
  return submit_merge(con, output, entry, portfolio_parts_merge_code,
                      entry ? entry->portfolio_parts : 0, cashflows);
}

}  // namespace qor

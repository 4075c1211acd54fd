// What a reading run knows of the analyses of a results utility file before its layout is
// sized: their definitions alone. Shared by the unit tests and the fuzz driver of the file.
#pragma once
#include <vector>

#include "run/driver/results_file.h"

namespace qor {

inline std::vector<ResultsAnalysis> definitions_of(const std::vector<ResultsAnalysis>& written) {
  std::vector<ResultsAnalysis> out;
  for (const ResultsAnalysis& a : written) {
    ResultsAnalysis d;
    d.number = a.number;
    d.name = a.name;
    d.kind = a.kind;
    d.simulation = a.simulation;
    d.cf_mode = a.cf_mode;
    d.definition_factors = a.definition_factors;
    d.outvar_names = a.outvar_names;
    out.push_back(d);
  }
  return out;
}

}  // namespace qor

// Arguments of the analysis define services that several tests build their definitions from: a
// name of a literal text and a full set of simulation options.
#pragma once
#include <cstring>

#include "records/analysis_define.h"
#include "engine/names.h"

namespace qor::testing {

// A name of a literal text.
inline NameHead lit(const char* text) {
  return NameHead{0, static_cast<std::uint16_t>(std::strlen(text)), const_cast<char*>(text)};
}

// Simulation options with every option given (input data set MKT.COVS, dates 20000 and 21000,
// 500 draws, seed 77, generator 2, stress 1.5, error model 2 with 7 degrees of freedom,
// shocked covariances and parameters, decay 0.94).
inline SimulationArgs simulation(const int* horizons, int count, ZINTERVAL* interval) {
  SimulationArgs s{};
  static NameHead inputds = lit("MKT.COVS");
  s.pl = 1;
  s.ret = 1;
  s.inputds = &inputds;
  s.interval = interval;
  s.start_date = 20000;
  s.end_date = 21000;
  s.horizon_count = count;
  s.horizons = horizons;
  s.draws = 500;
  s.seed = 77;
  s.generator = 2;
  s.stress = 1.5;
  s.error_model = 2;
  s.t_df = 7;
  s.shock_cov = 1;
  s.wishart = 4;
  s.shock_parms = 1;
  s.parms_stress = 0.5;
  s.lambda = 0.94;
  s.adjustmis = 0;
  return s;
}

}  // namespace qor::testing

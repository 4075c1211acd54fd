// Programs that the model tests run: the VAR(1) series and its fit, and the series of the
// single-equation fits (the recursions of tests/reference/models/make_model_reference.py).
#pragma once
#include "platform/kernel/log_sink.h"

namespace qor::platform::models {

inline constexpr const char* kVarProgram = R"(
data mlib.series;
  s = 12345; y1 = 0; y2 = 0;
  do t = 1 to 60;
    s = mod(69069 * s + 1, 4294967296); e1 = s / 4294967296 - 0.5;
    s = mod(69069 * s + 1, 4294967296); e2 = 0.5 * (s / 4294967296 - 0.5);
    x = mod(t, 7) - 3;
    n1 = 0.5 + 0.6 * y1 + 0.1 * y2 + 0.3 * x + e1;
    n2 = -0.2 + 0.2 * y1 + 0.4 * y2 - 0.5 * x + e2;
    y1 = n1; y2 = n2;
    date = intnx('month', '01jan2020'd, t - 1);
    output;
  end;
  keep date t x y1 y2;
run;
proc qmodel outmodel=mlib.mods.var1 data=mlib.series;
  endogenous y1 y2;
  exogenous x;
  parms c1 b1 a11 a12 c2 b2 a21 a22;
  y1 = c1 + b1 * x + a11 * lag1(y1) + a12 * lag1(y2);
  y2 = c2 + b2 * x + a21 * lag1(y1) + a22 * lag1(y2);
  id date / interval=month;
  fit;
run;
)";


// y = 1 + 2x + shock, x = 1 ... 20, with x2 = 2x, a weight w, an instrument z and ye = 3 + 2x.
inline constexpr const char* kOlsData = R"(
data mlib.ols;
  s = 12345;
  do x = 1 to 20;
    s = mod(69069 * s + 1, 4294967296);
    y = 1.0 + 2.0 * x + (s / 4294967296 - 0.5);
    x2 = 2 * x; w = 1; z = 1; ye = 3 + 2 * x;
    output;
  end;
  keep x y x2 w z ye;
run;
)";


// Whether message (set, number) was issued since the events were last cleared.
inline bool has_event(int set, int number) {
  for (const auto& e : message_events())
    if (e.set == set && e.number == number) return true;
  return false;
}

}  // namespace qor::platform::models

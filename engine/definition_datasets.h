// Definition data sets: the environment's variables, arrays, reference pairs and risk-factor
// categories written to host data sets and read back into the current environment. Every
// routine takes the library reference (8 characters, blank padded), the member name and the
// display name of the data set used in messages.
#pragma once

#include "engine/names.h"

namespace qor {

struct RSKCON;

// One observation per user variable. The reader defines (or redefines) every variable of the
// data set; 0 also when observations were refused, 1 when the data set or the environment's
// catalog cannot be opened or NAME or TYPE is missing.
[[nodiscard]] int rskvarr(RSKCON* con, const char* libref, const NameHead* member,
                          const NameHead* display);
// 0, or 1 when the data set cannot be opened or written.
[[nodiscard]] int rskvarw(RSKCON* con, const char* libref, const NameHead* member,
                          const NameHead* display);

// Arrays: one observation per attribute, the observations of an array consecutive.
[[nodiscard]] int rskaryr(RSKCON* con, const char* libref, const NameHead* member,
                          const NameHead* display);
[[nodiscard]] int rskaryw(RSKCON* con, const char* libref, const NameHead* member,
                          const NameHead* display);
// Reference pairs of risk factors: one observation per pair.
[[nodiscard]] int rskrefr(RSKCON* con, const char* libref, const NameHead* member,
                          const NameHead* display);
[[nodiscard]] int rskrefw(RSKCON* con, const char* libref, const NameHead* member,
                          const NameHead* display);
// Categories of risk factors: one observation per category.
[[nodiscard]] int rskcatr(RSKCON* con, const char* libref, const NameHead* member,
                          const NameHead* display);
[[nodiscard]] int rskcatw(RSKCON* con, const char* libref, const NameHead* member,
                          const NameHead* display);

}  // namespace qor

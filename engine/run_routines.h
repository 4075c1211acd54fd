// Routines of the run that floors below it call: declared here and defined by the run, whose
// headers include this one. Below the run they are reached through their slots
// (engine/higher_routines.h), never by name.
#pragma once

#include "records/names.h"

namespace qor {

struct RSKCON;
struct RSKENV;
struct RSKOBJF;
struct RSKTDF;
struct RSKOUTD;

// Rewrites a portfolio file written under the older (version-6) environment version in the
// current form: both members in source's output directory are read, their header and records
// taken in the older name-record form and written in the current one, and put into target's
// output directory, the information member under the name info (renamed into place only when
// both are complete). 0; else nonzero after a message (598/1745, 1755, 1783 or 1748).
[[nodiscard]] int copy_portfolio_from_v6(RSKCON* con, const RSKTDF* file, RSKENV* source,
                                         RSKENV* target, const char* info, int info_length);

// The pass over a cell's stored results that hands every row of the descriptor's kind to
// action in place of rskput, analysis by analysis (run/driver/level_pass.h); the largest code.
[[nodiscard]] int analyses_levels(RSKCON* con, unsigned char* cell, RSKOUTD* descriptor,
                                  int (*action)(RSKCON* con, RSKOUTD* descriptor));

}  // namespace qor

// The run's routines that the engine calls: declared here, below both, and defined by the run,
// whose headers include this one.
#pragma once

#include "records/names.h"

namespace qor {

struct RSKCON;
struct RSKOBJF;
struct RSKOUTD;

// The object entry of the portfolio file of that name (inherited environments included), or
// null.
RSKOBJF* rsktdf(RSKCON* con, const NameHead* name);

// The pass over a cell's stored results that hands every row of the descriptor's kind to
// action in place of rskput, analysis by analysis (run/driver/level_pass.h); the largest code.
int analyses_levels(RSKCON* con, unsigned char* cell, RSKOUTD* descriptor,
                    int (*action)(RSKCON* con, RSKOUTD* descriptor));

}  // namespace qor

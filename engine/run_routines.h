// The run's routines that the engine calls: declared here, below both, and defined by the run,
// whose headers include this one.
#pragma once

#include "records/names.h"

namespace qor {

struct RSKCON;
struct RSKENV;
struct RSKOBJF;
struct RSKTDF;
struct RSKOUTD;

// The object entry of the portfolio file of that name (inherited environments included), or
// null.
RSKOBJF* rsktdf(RSKCON* con, const NameHead* name);

// Rewrites a portfolio file written under the older (version-6) environment version in the
// current form: every instrument of its members in source's output directory is read and
// written again into target's, the information member under the name info. The instrument
// types must be built. 0; the new members replace any old ones only when every instrument
// was written; else nonzero after the message of the step that failed.
int copy_portfolio_from_v6(RSKCON* con, const RSKTDF* file, RSKENV* source, RSKENV* target,
                           const char* info, int info_length);

// The pass over a cell's stored results that hands every row of the descriptor's kind to
// action in place of rskput, analysis by analysis (run/driver/level_pass.h); the largest code.
int analyses_levels(RSKCON* con, unsigned char* cell, RSKOUTD* descriptor,
                    int (*action)(RSKCON* con, RSKOUTD* descriptor));

}  // namespace qor

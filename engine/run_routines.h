// The run's routines that the engine calls: declared here, below both, and defined by the run,
// whose headers include this one.
#pragma once

#include "records/names.h"

namespace qor {

struct RSKCON;
struct RSKOBJF;

// The object entry of the portfolio file of that name (inherited environments included), or
// null.
RSKOBJF* rsktdf(RSKCON* con, const NameHead* name);

}  // namespace qor

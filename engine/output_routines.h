// The results' routines that the engine calls: declared here and defined by the results, whose
// headers include this one. The engine reaches them through their slots
// (engine/higher_routines.h), never by name.
#pragma once

#include "records/names.h"

namespace qor {

struct RSKCON;
struct RSKOBJF;
struct RSKOUTD;

// Writes one observation of the descriptor's kind from the run's output record: kRcOk, or
// kRcWrite when a row of the descriptor could not be written (reported with the first one;
// the data set is then dropped at its close, which reports it as not stored).
[[nodiscard]] int rskput(RSKCON* con, RSKOUTD* descriptor);

// The object entry of the batch report, or of the web report, of that name; null when none.
RSKOBJF* rskrep(RSKCON* con, const NameHead* name);
RSKOBJF* rskweb(RSKCON* con, const NameHead* name);

}  // namespace qor

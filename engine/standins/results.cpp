// Stand-in for the results and outputs: reports are found in their catalogue tables.
// Replaced by the results (output data sets and objects, generated views, the aggregation
// structure).
#include "engine/standins/results.h"

#include "engine/rskcon.h"

namespace qor {

RSKOBJF* rskrep(RSKCON* con, const NameHead* name) {
  return static_cast<RSKOBJF*>(rsksym(con, catalogue_table(con, kCatBatchReports), name));
}

RSKOBJF* rskweb(RSKCON* con, const NameHead* name) {
  return static_cast<RSKOBJF*>(rsksym(con, catalogue_table(con, kCatWebReports), name));
}

}  // namespace qor

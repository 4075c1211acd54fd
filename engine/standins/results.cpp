// Stand-in for the results and outputs: reports are found in their catalogue tables, and an
// observation put to an open output descriptor is counted, not written.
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

int rskput(RSKCON*, RSKOUTD* descriptor) {
  if (descriptor && descriptor->open) ++descriptor->observations;
  return 0;
}

int import_output_data(RSKCON*, RSKENV*, RSKENV*, SLIST*) { return 0; }

}  // namespace qor

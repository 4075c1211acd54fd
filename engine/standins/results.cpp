// Stand-in for the results and outputs: an observation put to an open output descriptor is
// counted, not written, and the aggregation structure hands out its class-variable list.
// Replaced by the results (output data sets, generated views, the aggregation structure).
#include "engine/standins/results.h"

namespace qor {

int rskput(RSKCON*, RSKOUTD* descriptor) {
  if (descriptor && descriptor->open) ++descriptor->observations;
  return 0;
}

AggregationClassNode* rskgrpz(RSKCON*, RSKGRP* aggregation) {
  return aggregation ? aggregation->class_variables : nullptr;
}

}  // namespace qor

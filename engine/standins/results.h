// Stand-in for the results and outputs services that the engine and the environment store
// call, as far as the results do not provide them yet: the reader of a generated data set.
// Output objects (results/output_objects.h), output data sets (results/output_datasets.h),
// the aggregation structure (results/aggregation.h) and batch and web reports
// (results/reports.h) are the results' own; this header gathers them for its callers.
#pragma once
#include <cstdint>

#include "engine/names.h"
#include "results/aggregation.h"
#include "results/output_objects.h"
#include "results/reports.h"

namespace qor {

struct RSKCON;

// The reader of a generated data set (the values of an earlier run, one per analysis part);
// its fields come with the generated views.
struct RSKGDS {
  void* reserved[8];
};

// An output data set descriptor (results/output_datasets.h).
struct RSKOUTD;

// Writes one observation of the descriptor's kind from the run's output record; 0.
int rskput(RSKCON* con, RSKOUTD* descriptor);

}  // namespace qor

// The output data sets proper.
#include "results/output_datasets.h"

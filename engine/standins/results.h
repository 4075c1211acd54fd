// The results and outputs services that the engine and the environment store call.
// Output objects (results/output_objects.h), output data sets (results/output_datasets.h),
// the aggregation structure (results/aggregation.h) and batch and web reports
// (results/reports.h) and the readers of generated data sets (results/generated_views.h) are
// the results' own; this header gathers them for its callers.
#pragma once
#include <cstdint>

#include "engine/names.h"
#include "results/aggregation.h"
#include "results/generated_views.h"
#include "results/output_objects.h"
#include "results/reports.h"

namespace qor {

struct RSKCON;

// An output data set descriptor (results/output_datasets.h).
struct RSKOUTD;

// Writes one observation of the descriptor's kind from the run's output record; 0.
int rskput(RSKCON* con, RSKOUTD* descriptor);

// The cube writer's marks around a crossing of the run's cells: rskhcb1 finds the crossing's
// hierarchy and selects its table, rskhcb2 closes the table. Stand-ins until the cube outputs
// land: no output has a cube writer yet, so there is no table to select or close; 0.
int rskhcb1(RSKCON* con, void* cube_writer);
int rskhcb2(RSKCON* con, void* cube_writer);

}  // namespace qor

// The output data sets proper.
#include "results/output_datasets.h"

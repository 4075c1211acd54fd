// The output state and the output object of tests that store base values through the run's
// price outputs and read them back: an initial record, currency EUR, the instrument columns'
// widths, and WORK.stored as the output.
#pragma once
#include <cstring>

#include "engine/names.h"
#include "results/output_datasets.h"
#include "results/output_objects.h"

namespace qor::testing {

inline void prepare_stored_values_output(RSKCON* con, OutputRunState* state, RSKOUT* output) {
  init_output_record(&state->record);
  state->initial = state->record;
  std::memcpy(state->currency, "EUR", 3);
  state->inst_id_width = 12;
  state->inst_type_width = 8;
  state->inst_source_width = 8;
  std::memcpy(output->libref, "WORK    ", 8);
  rskname(con, &output->name, "stored", -1);
}

}  // namespace qor::testing

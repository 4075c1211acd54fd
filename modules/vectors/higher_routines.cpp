#include "modules/vectors/higher_routines.h"

#include "analysis/instrument_statistics.h"
#include "analysis/simulation_kernel.h"
#include "credit/counterparty_scoring.h"
#include "records/analysis_define.h"
#include "run/driver/phase_dispatch.h"
#include "run/driver/results_file.h"
#include "run/driver/run_setup.h"
#include "run/pricing/instrument_dependencies.h"
#include "engine/higher_routines.h"
#include "working/working_memory.h"

namespace qor {

void fill_higher_routines() {
  HigherRoutines& h = higher;
  h.run_allocate = &run_allocate;
  h.bind_cpty_reference = &bind_cpty_reference;
  h.release_run_setup = &release_run_setup;
  h.end_instrument_setup = &end_instrument_setup;
  h.resolve_kind_base = &resolve_kind_base;
  h.build_result = &build_result;
  h.rskresr = &rskresr;
  h.rskanl = &rskanl;
  h.rsasta0 = &rsasta0;
  h.place_outvar_slots = &place_outvar_slots;
}

}  // namespace qor

// The routines of higher floors that the lower floors call: one table of routine addresses,
// declared here on the engine's floor (the lowest floor that calls upward) and filled by
// modules/vectors/ when a module starts (fill_higher_routines). A lower floor never names a
// routine that a floor above it defines; it calls the slot, `higher.<routine>(...)`, so the
// direction of every such call shows where it is made.
#pragma once
#include <cstddef>

#include "records/execution_block.h"

namespace qor {

struct AnalysisProcessing;
struct CptyReference;
struct RSKCON;
struct NameHead;
struct RSKEXEC;
struct RSKOBJF;
struct RSKPRJ;

struct HigherRoutines {
  // working/: the run's working memory (working/working_memory.h).
  void* (*run_allocate)(RSKCON* con, std::size_t size, MemoryCounter counter,
                        const char* label);
  // run/: pricing (credit/counterparty_scoring.h).
  int (*bind_cpty_reference)(RSKCON* con, const CptyReference* reference);
  // run/: the run's set-up and driver, as the working memory and the processing structures
  // call them (run/driver/run_setup.h, run/driver/phase_dispatch.h, run/driver/results_file.h).
  void (*release_run_setup)(RSKEXEC* x);
  void (*end_instrument_setup)(RSKCON* con);
  int (*resolve_kind_base)(RSKCON* con, AnalysisProcessing* aps);
  int (*build_result)(RSKCON* con, AnalysisProcessing* aps);
  int (*rskresr)(RSKCON* con, int sizing);
  // analysis/: looking analyses up and their run-wide set-up (records/analysis_define.h,
  // analysis/instrument_statistics.h, analysis/simulation_kernel.h).
  RSKOBJF* (*rskanl)(RSKCON* con, const NameHead* name);
  int (*rsasta0)(RSKCON* con, RSKPRJ* project);
  void (*place_outvar_slots)(RSKCON* con);
};

// The slots; empty until a module (or a test program) fills them.
extern HigherRoutines higher;

}  // namespace qor

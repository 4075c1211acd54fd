// What the simulation kinds whose states come from data (historical simulation and
// user-supplied states) share: the system variables they set, the per-horizon counters of
// adjusted states attached to a case, and the state range of phase 1 in a run split into
// analysis parts (replications dealt out to the parts in turn).
#pragma once
#include <cstddef>

#include "analysis/simulation_kernel.h"

namespace qor {

struct RSKCON;
struct RSKMDS;
struct NameListNode;

// The analysis' INPUTDS as a one-name list in node; null (the run's sources) when it names none.
NameListNode* inputds_names(const RSKANL* anl, NameListNode* node);
// Marks the factors the reader found as the market-data factors of the analysis, in the
// reader's order.
void flag_source_factors(const RSKMDS& reader);

// The kind's work record of a structure, taken zeroed from the run's pool in phase 0 with the
// structure's label message; it is not carried to a results file. Null when there is no room.
void* take_kind_work(RSKCON* con, AnalysisProcessing* aps, std::size_t size, int label);
// The work record of a structure of that kind (null before phase 0 or for another kind).
void* kind_work(const AnalysisProcessing* aps, int kind);

// Sets a numeric system variable of the simulation (SimulationCase, SimulationTime, ...).
void set_simulation_number(RSKCON* con, int slot, double value);

// One zeroed counter per horizon, attached to the case's node of the case-pass list. Without
// memory the step ends with 598/500 (exit 1016).
std::int32_t* case_adjustment_counts(RSKCON* con, SimulationLayout* s);

// Phase 1 of a data-driven kind: lag handling prepared (1 when it cannot be), the state range
// fixed (the first replication is p - 1 for analysis part p, the first state the run's count
// of states so far), the kernel run with the generator, the end state taken, lag handling
// ended and the kind's reader closed. The generator's result, so that a case that could not
// be read marks the analysis failed.
[[nodiscard]] int run_data_generator(RSKCON* con, AnalysisProcessing* aps,
                                     SimulationGenerator generator,
                                     void (*close)(RSKCON* con, AnalysisProcessing* aps));

}  // namespace qor

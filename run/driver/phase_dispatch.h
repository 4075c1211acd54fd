// The phase dispatch of a project run: for every analysis kind, the routine of each phase
// (result layout, state generation, states read back, per-instrument work, value weighting,
// roll-up, completion, output by output data set kind) and the dispatchers that walk the
// run's analyses and call them. A phase a kind does nothing in has no step; a kind routine
// that this build does not have yet gives "analysis kind not available" and fails that
// analysis, never a silent skip.
#pragma once
#include <cstdint>

#include "engine/analysis_kinds.h"

namespace qor {

struct RSKCON;
struct RSKOUTD;

using LayoutRoutine = int (*)(RSKCON* con, AnalysisProcessing* aps, RSKANL* anl);
using StatesRoutine = int (*)(RSKCON* con, AnalysisProcessing* aps);
using InstrumentRoutine = int (*)(RSKCON* con, AnalysisProcessing* aps, unsigned char* area,
                                  int first, int last);
using WeightRoutine = int (*)(RSKCON* con, AnalysisProcessing* aps, unsigned char* area,
                              int flag);
using RollUpRoutine = int (*)(RSKCON* con, AnalysisProcessing* aps, unsigned char* to,
                              unsigned char* from, int mode, int initialised);
using AreaRoutine = int (*)(RSKCON* con, AnalysisProcessing* aps, unsigned char* area);
using OutputRoutine = int (*)(RSKCON* con, AnalysisProcessing* aps, unsigned char* area,
                              RSKOUTD* descriptor);

// One step of a kind in one phase: acts false means the kind does nothing there; acts true
// with no routine means the kind's routine is not built yet.
template <class Routine>
struct PhaseStep {
  bool acts;
  Routine routine;
  const char* name;  // the routine's name, for the not-available report
};

// How a kind's states are read back from a market-state data set.
enum class ReadBack : unsigned char { kNothing, kDeterministic, kSimulated, kInternalError,
                                      kByCashFlowMode };
// When a kind's roll-up runs: never, in every mode but the special ones, in the normal mode
// only, or in every mode.
enum class RollUpWhen : unsigned char { kNever, kNotSpecial, kNormalOnly, kAlways };
// How a kind's value weighting is chosen: none, the kind's routine, or by cash-flow mode.
enum class WeightBy : unsigned char { kNone, kRoutine, kCashFlowMode };

// The output routine of one output data set kind.
struct OutputStep {
  std::int32_t output_kind;  // 0 ends the list; -1: every output kind
  PhaseStep<OutputRoutine> step;
};
constexpr int kMaxOutputSteps = 5;

struct KindPhases {
  std::int32_t kind;
  PhaseStep<LayoutRoutine> layout;
  std::int32_t factor_class;  // 0: none flagged
  PhaseStep<StatesRoutine> generate;
  ReadBack read;
  PhaseStep<InstrumentRoutine> per_instrument;
  WeightBy weight_by;
  PhaseStep<WeightRoutine> weight;
  RollUpWhen roll_up_when;
  PhaseStep<RollUpRoutine> roll_up;
  PhaseStep<AreaRoutine> complete;
  OutputStep outputs[kMaxOutputSteps];
  // The resolution of a cash-flow analysis' base before the structures are built.
  PhaseStep<StatesRoutine> resolve;
};

// The row of a kind code; null for a code that is not an analysis kind.
const KindPhases* kind_phases(int kind);

// Reports that the routine of an analysis kind is not available (598/2898) and gives 1.
[[nodiscard]] int kind_not_available(RSKCON* con, AnalysisProcessing* aps, const char* routine);

// Resolves the base of a cash-flow analysis or the simulation of an optimisation before the
// structures are built, through the kind's resolve routine; 0, or 1 (a kind without one is
// reported as not available).
[[nodiscard]] int resolve_kind_base(RSKCON* con, AnalysisProcessing* aps);

// Phase 0 of one structure: the kind's layout routine, then its factor class flagged. The
// kind's code; an unknown kind is an internal error and 1.
[[nodiscard]] int build_result(RSKCON* con, AnalysisProcessing* aps);

// Phase 1 of one structure, generating or reading back its states; the kind's code.
[[nodiscard]] int generate_kind_states(RSKCON* con, AnalysisProcessing* aps);
// Closes the market data that the analyses' layouts opened for their state generation and
// that no generation closed: a run that reads its states back, an analysis part that
// generates none, a failed analysis, a run that ends before its state phase.
void release_state_sources(RSKCON* con);
[[nodiscard]] int read_kind_states(RSKCON* con, AnalysisProcessing* aps);

// The dispatchers of phases 2 to 5: each walks the run's structures in order, skips failed
// ones, makes each the current analysis while its routine runs, passes its part of the cell,
// marks a structure whose routine fails as failed (598/2739) and returns the largest code.
[[nodiscard]] int analyses_per_instrument(RSKCON* con, unsigned char* cell, int first, int last);
// The per-instrument step of one structure, with its own local state range (the pricing
// phase walks the analyses itself, each with its range).
[[nodiscard]] int analysis_per_instrument(RSKCON* con, AnalysisProcessing* aps, unsigned char* cell, int first,
                            int last);
[[nodiscard]] int analyses_weight(RSKCON* con, unsigned char* cell, int flag);
// The roll-up of one cell into another; mode 0 is the normal mode, 1 and above the special
// modes of the roll-up phase.
[[nodiscard]] int analyses_roll_up(RSKCON* con, unsigned char* to, unsigned char* from, int mode,
                     int initialised);
[[nodiscard]] int analyses_complete(RSKCON* con, unsigned char* cell);
// Writes the rows of the output data set kind for every analysis whose kind writes it.
[[nodiscard]] int analyses_output(RSKCON* con, unsigned char* cell, RSKOUTD* descriptor);

}  // namespace qor

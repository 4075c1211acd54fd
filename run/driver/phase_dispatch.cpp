// The dispatch tables of the analysis kinds and the dispatchers of the phases. The kinds'
// routines are filled in as the kinds are built; until then a step that acts and has no
// routine reports the kind as not available and fails its analysis.
#include "run/driver/phase_dispatch.h"

#include "records/analysis_record.h"
#include "analysis/cash_flow.h"
#include "analysis/cash_flow_resolution.h"
#include "analysis/covariance_simulation.h"
#include "analysis/delta_normal.h"
#include "analysis/delta_gamma.h"
#include "analysis/instrument_statistics.h"
#include "analysis/mark_to_market.h"
#include "analysis/model_simulation.h"
#include "analysis/pl_curve.h"
#include "analysis/portfolio_definition.h"
#include "analysis/portfolio_optimisation.h"
#include "analysis/simulation_kernel.h"
#include "analysis/historical_simulation.h"
#include "analysis/user_states.h"
#include "analysis/simulation_outputs.h"
#include "analysis/position_equivalents.h"
#include "analysis/scenario.h"
#include "engine/projects.h"
#include "engine/rskcon.h"
#include "host/log.h"
#include "results/output_datasets.h"
#include "working/processing_structure.h"
#include "run/driver/state_phase.h"

namespace qor {

namespace {

// A step with acts false makes the dispatchers return 0 before they look at the routine, so the
// null routine and null name are not reported as a failure.
template <class R>
constexpr PhaseStep<R> none() {
  return {false, nullptr, nullptr};
}
// A step whose routine this build does not have yet.
template <class R>
constexpr PhaseStep<R> later(const char* name) {
  // Here acts is true and the routine null, the pair that sends a dispatcher to kind_not_available
  // and makes the step return 1 instead of being skipped. The name is kept so that an entry still
  // tells which routine belongs there.
  return {true, nullptr, name};
}

// One idle step per routine signature, so that a row of the table stays typed. kNoStates also
// fills the last column, the resolve step, because that routine takes the same arguments as a
// state routine: the run block and the analysis structure.
constexpr auto kNoLayout = none<LayoutRoutine>();
constexpr auto kNoStates = none<StatesRoutine>();
constexpr auto kNoInstrument = none<InstrumentRoutine>();
constexpr auto kNoWeight = none<WeightRoutine>();
constexpr auto kNoRollUp = none<RollUpRoutine>();
constexpr auto kNoArea = none<AreaRoutine>();

constexpr OutputStep out(int kind, const char* name) {
  return {kind, later<OutputRoutine>(name)};
}
// A step whose routine is built.
template <class R>
constexpr PhaseStep<R> step(R routine, const char* name) {
  return {true, routine, name};
}
// Two output kinds have a special meaning to analyses_output: 0 ends a kind's list, and -1 matches
// whatever descriptor is passed.
constexpr OutputStep built(int kind, OutputRoutine routine, const char* name) {
  return {kind, step(routine, name)};
}

// A simulation kind (6, 7, 8, 9, 15): its layout and state routines by name, the rest shared.
constexpr KindPhases simulation(int kind, const char* layout, const char* states) {
  // The values follow the member order of KindPhases: kind, layout, factor class, state
  // generation, read-back, per instrument, weighting source and routine, roll-up condition and
  // routine, completion, outputs, resolve. Factor class 3 is what build_result passes to
  // flag_risk_factors. The layout and state steps are placeholders here, which the overload below
  // replaces.
  return {kind,
          later<LayoutRoutine>(layout),
          3,
          later<StatesRoutine>(states),
          ReadBack::kSimulated,
          step(&rsasim2, "rsasim2"),
          WeightBy::kRoutine,
          step(&sim_process_vw, "sim_process_vw"),
          RollUpWhen::kAlways,
          step(&rsasim3, "rsasim3"),
          step(&rsasim4, "rsasim4"),
          {built(kOutCombine, &rsasim5, "rsasim5"), built(kOutSimstat, &rsasim5, "rsasim5"),
           built(kOutSummary, &rsasim7, "rsasim7"), built(kOutSimdens, &rsasim6, "rsasim6"),
           built(kOutSimvalue, &rsasim9, "rsasim9")},
          kNoStates};
}

// A simulation kind whose layout and state routines are built.
constexpr KindPhases simulation(int kind, LayoutRoutine layout, const char* layout_name,
                                StatesRoutine states, const char* states_name) {
  // Starts from the shared simulation row and overwrites just the two steps that differ by kind,
  // so a change to the shared weighting, roll-up, completion or output steps reaches kinds 6, 7,
  // 8, 9 and 15 together. Kind 17 has a row of its own and must be changed separately.
  KindPhases k = simulation(kind, layout_name, states_name);
  k.layout = step(layout, layout_name);
  k.generate = step(states, states_name);
  return k;
}

// One row per kind, found by its first value and not by position, so gaps such as 11 and 16 are
// harmless and simply count as unknown kinds. An empty output list means that the kind writes no
// rows through analyses_output. Only kinds 13 and 17 have a resolve step in the last column.
const KindPhases kKinds[] = {
    // 1 mark-to-market: the base state serves; nothing in any phase, and nothing to read back.
    {1, kNoLayout, 0, kNoStates, ReadBack::kNothing, kNoInstrument, WeightBy::kNone,
     kNoWeight, RollUpWhen::kNever, kNoRollUp, kNoArea, {}, kNoStates},
    {2, step(&rsadel0, "rsadel0"), 2, step(&rsadel1, "rsadel1"), ReadBack::kDeterministic,
     step(&rsadel2, "rsadel2"), WeightBy::kNone, kNoWeight, RollUpWhen::kNotSpecial,
     step(&rsasum_part, "rsasum"), kNoArea,
     {built(kOutCombine, &rsadel8, "rsadel8"), built(kOutSummary, &rsadel7, "rsadel7"),
      built(kOutSens, &rsadel5, "rsadel5"), built(kOutSens2, &rsadel6, "rsadel6")},
     kNoStates},
    {3, step(&rsaplc0, "rsaplc0"), 0, step(&rsaplc1, "rsaplc1"), ReadBack::kDeterministic,
     step(&rsaplc2, "rsaplc2"), WeightBy::kNone, kNoWeight, RollUpWhen::kNotSpecial,
     step(&rsasum_part, "rsasum"), kNoArea,
     {built(kOutCombine, &rsaplc5, "rsaplc5"), built(kOutPlcurve, &rsaplc5, "rsaplc5")},
     kNoStates},
    {4, step(&rsapls0, "rsapls0"), 0, step(&rsapls1, "rsapls1"), ReadBack::kDeterministic,
     step(&rsapls2, "rsapls2"), WeightBy::kNone, kNoWeight, RollUpWhen::kNotSpecial,
     step(&rsasum_part, "rsasum"), kNoArea,
     {built(kOutCombine, &rsapls5, "rsapls5"), built(kOutPlsurf, &rsapls5, "rsapls5")},
     kNoStates},
    {5, step(&rsascn0, "rsascn0"), 0, step(&rsascn1, "rsascn1"), ReadBack::kDeterministic,
     step(&rsascn2, "rsascn2"), WeightBy::kRoutine, step(&scen_process_vw, "scen_process_vw"),
     RollUpWhen::kAlways, step(&rsascn3, "rsascn3"), step(&rsascn4, "rsascn4"),
     {built(kOutCombine, &rsascn5, "rsascn5"), built(kOutScen, &rsascn5, "rsascn5")}, kNoStates},
    simulation(6, &rsacsm0, "rsacsm0", &rsacsm1, "rsacsm1"),
    simulation(7, &rsamsm0, "rsamsm0", &rsamsm1, "rsamsm1"),
    simulation(8, &rsahsm0, "rsahsm0", &rsahsm1, "rsahsm1"),
    simulation(9, &rsassm0, "rsassm0", &rsassm1, "rsassm1"),
    {10, step(&rsadvr0, "rsadvr0"), 4, step(&rsadvr1, "rsadvr1"), ReadBack::kDeterministic,
     step(&rsadvr2, "rsadvr2"), WeightBy::kNone, kNoWeight, RollUpWhen::kNormalOnly,
     step(&rsadvr3, "rsadvr3"), step(&rsadvr4, "rsadvr4"),
     {built(kOutCombine, &rsadvr5, "rsadvr5"), built(kOutSummary, &rsadvr5, "rsadvr5"),
      built(kOutDvar, &rsadvr5, "rsadvr5")},
     kNoStates},
    {12, step(&rsapeq0, "rsapeq0"), 0, step(&rsapeq1, "rsapeq1"), ReadBack::kDeterministic,
     step(&rsapeq2, "rsapeq2"), WeightBy::kNone, kNoWeight, RollUpWhen::kNormalOnly,
     step(&rsapeq3, "rsapeq3"), step(&rsapeq4, "rsapeq4"),
     {built(kOutCombine, &rsapeq5, "rsapeq5"), built(kOutSummary, &rsapeq5, "rsapeq5")},
     kNoStates},
    {13, step(&rsacfl0, "rsacfl0"), 0, step(&rsacfl1, "rsacfl1"), ReadBack::kByCashFlowMode,
     step(&rsacfl2, "rsacfl2"), WeightBy::kCashFlowMode, step(&rsacflw, "rsacflw"),
     RollUpWhen::kAlways, step(&rsacfl3, "rsacfl3"), step(&rsacfl4, "rsacfl4"),
     {built(-1, &rsacfl5, "rsacfl5")}, {true, &rsacflg, "rsacflg"}},
    // 14 current exposure: only its layout (the exposure slot and its 24-byte part).
    {14, {true, &rsacex0, "rsacex0"}, 0, kNoStates, ReadBack::kNothing, kNoInstrument,
     WeightBy::kNone, kNoWeight, RollUpWhen::kNever, kNoRollUp, kNoArea, {}, kNoStates},
    simulation(15, &rsapex0, "rsapex0", &rsapex1, "rsapex1"),
    {17, step(&rsaport0, "rsaport0"), 3, step(&rsaport1, "rsaport1"), ReadBack::kSimulated,
     step(&rsaport2, "rsaport2"), WeightBy::kRoutine, step(&sim_process_vw, "sim_process_vw"),
     RollUpWhen::kAlways, step(&rsasim3, "rsasim3"), step(&rsasim4, "rsasim4"),
     {built(kOutSimvalue, &rsasim9, "rsasim9"), built(kOutOptsum, &rsaport6, "rsaport6"),
      built(kOutOptvalue, &rsaport5, "rsaport5"), built(kOutSummary, &rsasim7, "rsasim7")},
     {true, &rsaportg, "rsaportg"}},
};

// An analysis structure may have no project; the message then gets length 0 and an empty text in
// place of the project's name.
void report_failed(AnalysisProcessing* aps) {
  const RSKNAME& a = aps->analysis->name;
  const RSKNAME* p = aps->project ? &aps->project->name : nullptr;
  xpmlog(598, 2739, a.length, a.text, p ? p->length : 0, p ? p->text : "");
}

// Runs one structure's step the dispatcher way: the structure is current while the routine
// runs; a failure marks it failed with 598/2739.
template <class Call>
int dispatch_one(RSKCON* con, AnalysisProcessing* aps, Call&& call) {
  // The current analysis is cleared afterwards, not put back to its earlier value, so a routine
  // that dispatched another step from inside its own would find no current analysis on return. Any
  // non-zero code counts as a failure, including the 1 from kind_not_available, in which case the
  // user sees 2898 followed by 2739.
  con->analysis = aps;
  int rc = call();
  con->analysis = nullptr;
  if (rc != 0) {
    mark_failed(aps);
    report_failed(aps);
  }
  return rc;
}

// Walks the usable structures of the run in order; the largest code.
template <class Each>
int for_each_usable(RSKCON* con, Each&& each) {
  // A run without an execution block or layout has nothing to walk and gives 0.
  AnalysisRunLayout* layout = con->exec ? con->exec->layout : nullptr;
  int worst = 0;
  if (!layout) return 0;
  for (AnalysisProcessing* aps = layout->head; aps; aps = aps->next) {
    // The flag is read when the structure is reached, so an analysis that failed in an earlier
    // step or cell is passed over while the others go on. With codes 0, 1, 0 from three analyses,
    // the third still runs and the walk returns 1.
    if (aps->failed) continue;
    int rc = each(aps);
    if (rc > worst) worst = rc;
  }
  return worst;
}

// The text passed in must hold one %i, which receives the kind. On null the callers return 1 from
// inside dispatch_one, so an unknown kind also fails its analysis.
const KindPhases* phases_or_error(RSKCON* con, AnalysisProcessing* aps, const char* what) {
  const KindPhases* k = kind_phases(aps->analysis->kind);
  if (!k) output_internal_error(con, what, aps->analysis->kind);
  return k;
}

}  // namespace

// Returns a pointer into the constant table, valid for the whole program, or null for a kind
// without a row, such as 11.
const KindPhases* kind_phases(int kind) {
  for (const KindPhases& k : kKinds)
    if (k.kind == kind) return &k;
  return nullptr;
}

// The statement that defines an analysis of a kind, as the user wrote it.
const char* kind_statement(int kind) {
  // Several kinds share one statement: 1 and 14, and the four simulations 6 to 9. The default is a
  // general phrase, so that the message still reads as a sentence for a kind not listed.
  switch (kind) {
    case 1:
    case 14: return "CUREXPOSURE";
    case 2: return "SENSITIVITY";
    case 3: return "PLCURVE";
    case 4: return "PLSURFACE";
    case 5: return "SCENARIO";
    case 6:
    case 7:
    case 8:
    case 9: return "SIMULATION";
    case 10: return "DELTANORMAL";
    case 12: return "POSEQ";
    case 13: return "CASHFLOW";
    case 15: return "POTEXP";
    case 17: return "OPTIMIZATION";
    default: return "an analysis statement";
  }
}

// The message names the analysis and the statement the user wrote; which phase routine is
// missing is not the user's concern.
int kind_not_available(RSKCON*, AnalysisProcessing* aps, const char*) {
  // The constant 1 lets callers return this result directly as the failure code of the step.
  const RSKNAME& a = aps->analysis->name;
  xpmlog(598, 2898, a.length, a.text, kind_statement(aps->analysis->kind));
  return 1;
}

// Needs a kind that has a row in the table. A kind without a resolve routine is reported as not
// available, and whatever non-zero code the routine gives is reduced to 1.
int resolve_kind_base(RSKCON* con, AnalysisProcessing* aps) {
  const KindPhases* k = kind_phases(aps->analysis->kind);
  if (!k->resolve.routine) return kind_not_available(con, aps, k->resolve.name);
  return k->resolve.routine(con, aps) != 0 ? 1 : 0;
}

// Runs outside dispatch_one: it neither sets the current analysis nor marks a failure, so the
// caller has to act on the code returned. A kind whose layout does not act, such as 1, passes with
// 0.
int build_result(RSKCON* con, AnalysisProcessing* aps) {
  const KindPhases* k = kind_phases(aps->analysis->kind);
  if (!k) {
    output_internal_error(con, "rskrun0: build_result: unknown type %i.", aps->analysis->kind);
    return 1;
  }
  int rc = 0;
  if (k->layout.acts)
    rc = k->layout.routine ? k->layout.routine(con, aps, aps->analysis)
                           : kind_not_available(con, aps, k->layout.name);
  // The table is constant, so the cash-flow case adjusts a local copy. Kind 13 has class 0 in its
  // row: with mode 5 it becomes 3 and the factors are flagged, with mode 1 it stays 0 and nothing
  // is flagged.
  int factor_class = k->factor_class;
  // A cash-flow analysis over a simulation flags its factors as the simulation does.
  if (aps->analysis->kind == 13 && aps->analysis->cf_mode >= 4 && aps->analysis->cf_mode <= 7)
    factor_class = 3;
  // Factors are flagged only after the layout succeeded; a failed layout leaves them as they were.
  if (rc == 0 && factor_class > 0) flag_risk_factors(con, aps, factor_class);
  return rc;
}

// Like build_result, this only returns the code and leaves marking the analysis to the caller.
// Kinds 1 and 14 have no generation step and give 0.
int generate_kind_states(RSKCON* con, AnalysisProcessing* aps) {
  const KindPhases* k = kind_phases(aps->analysis->kind);
  if (!k) {
    output_internal_error(con, "rskrun1: generate_states: unknown type %i.",
                          aps->analysis->kind);
    return 1;
  }
  if (!k->generate.acts) return 0;
  return k->generate.routine ? k->generate.routine(con, aps)
                             : kind_not_available(con, aps, k->generate.name);
}

// Accepts a null run block and a run without a layout, so it can be called however far the run
// got.
void release_state_sources(RSKCON* con) {
  AnalysisRunLayout* layout = con && con->exec ? con->exec->layout : nullptr;
  if (!layout) return;
  // Failed analyses too: a layout that succeeded keeps its source open until its generation.
  for (AnalysisProcessing* aps = layout->head; aps; aps = aps->next) {
    if (!aps->analysis) continue;
    // The three closers are called for each analysis whatever its kind, so each of them has to
    // cope with an analysis that never opened its source.
    close_historical_series(con, aps);
    close_user_states(con, aps);
    rsamodf(con, aps);
  }
}

int read_kind_states(RSKCON* con, AnalysisProcessing* aps) {
  const KindPhases* k = kind_phases(aps->analysis->kind);
  // An unknown kind is given kInternalError here, so that it ends in the default branch of the
  // switch below and is reported there with its number.
  ReadBack read = k ? k->read : ReadBack::kInternalError;
  // The cash-flow row cannot fix how states are read, so the mode decides: 0 reads nothing, 1 and
  // 3 read as deterministic, 4 to 7 as simulated. Mode 2, like any other value, is an internal
  // error and returns 1. After this block the kByCashFlowMode value no longer reaches the switch.
  if (k && read == ReadBack::kByCashFlowMode) {
    int mode = aps->analysis->cf_mode;
    if (mode == 0) return 0;
    if (mode == 1 || mode == 3) {
      read = ReadBack::kDeterministic;
    } else if (mode >= 4 && mode <= 7) {
      read = ReadBack::kSimulated;
    } else {
      output_internal_error(con, "rskrun1: read_states(): unknown cashflow tool: %i.", mode);
      return 1;
    }
  }
  switch (read) {
    case ReadBack::kNothing:
      return 0;
    case ReadBack::kDeterministic:
      return read_nonsim_states(con, aps);
    case ReadBack::kSimulated:
      return read_sim_states(con, aps);
    default:
      output_internal_error(con, "rskrun1: read_states(): unknown analysis type %i.",
                            aps->analysis->kind);
      return 1;
  }
}

int analysis_per_instrument(RSKCON* con, AnalysisProcessing* aps, unsigned char* cell, int first,
                            int last) {
  // The table lookup is done inside the dispatch so that an unknown kind fails the analysis too.
  // The routine gets only this analysis's own part of the cell, found by its area offset, and the
  // first and last values unchanged. This entry does not test the failed flag; the walk in
  // analyses_per_instrument does.
  return dispatch_one(con, aps, [&] {
    const KindPhases* k = phases_or_error(con, aps, "rskrun2: perform_analysis: unknown type %i.");
    if (!k) return 1;
    if (!k->per_instrument.acts) return 0;  // no states: nothing per instrument
    if (!k->per_instrument.routine) return kind_not_available(con, aps, k->per_instrument.name);
    return k->per_instrument.routine(con, aps, cell + aps->area_offset, first, last);
  });
}

int analyses_per_instrument(RSKCON* con, unsigned char* cell, int first, int last) {
  return for_each_usable(con, [&](AnalysisProcessing* aps) {
    return analysis_per_instrument(con, aps, cell, first, last);
  });
}

int analyses_weight(RSKCON* con, unsigned char* cell, int flag) {
  return for_each_usable(con, [&](AnalysisProcessing* aps) {
    // Tested before the dispatch, so an analysis without output-variable weighting is passed over
    // without becoming current and without an error for its kind.
    if (!aps->analysis->outvar_weighting) return 0;
    return dispatch_one(con, aps, [&] {
      const KindPhases* k = phases_or_error(con, aps, "rskrun3: process_vw: unknown type %i.");
      if (!k) return 1;
      const char* name = k->weight.name;
      if (!k->weight.acts) return 0;
      if (!k->weight.routine) return kind_not_available(con, aps, name);
      return k->weight.routine(con, aps, cell + aps->area_offset, flag);
    });
  });
}

int analyses_roll_up(RSKCON* con, unsigned char* to, unsigned char* from, int mode,
                     int initialised) {
  // The same offset is applied to both cells, so the target and the source must be laid out by the
  // same run layout.
  return for_each_usable(con, [&](AnalysisProcessing* aps) {
    return dispatch_one(con, aps, [&] {
      const KindPhases* k =
          phases_or_error(con, aps, "rskrun3: roll_up_analysis: unknown type %i.");
      if (!k) return 1;
      // With a mode other than 0 only the kAlways kinds run. For example, mode 1 rolls up a
      // scenario analysis (kind 5) but returns 0 for kinds 2 and 10, whose conditions both ask for
      // mode 0. Kinds 1 and 14 are kNever and match no condition.
      bool runs = k->roll_up_when == RollUpWhen::kAlways ||
                  (k->roll_up_when == RollUpWhen::kNotSpecial && mode == 0) ||
                  (k->roll_up_when == RollUpWhen::kNormalOnly && mode == 0);
      if (!runs || !k->roll_up.acts) return 0;
      if (!k->roll_up.routine) return kind_not_available(con, aps, k->roll_up.name);
      return k->roll_up.routine(con, aps, to + aps->area_offset, from + aps->area_offset, mode,
                                initialised);
    });
  });
}

int analyses_complete(RSKCON* con, unsigned char* cell) {
  return for_each_usable(con, [&](AnalysisProcessing* aps) {
    return dispatch_one(con, aps, [&] {
      const KindPhases* k =
          phases_or_error(con, aps, "rskrun4: perform_analysis: unknown type %i.");
      if (!k) return 1;
      // Kinds 2, 3 and 4 have per-instrument and roll-up steps but no completion step, so their
      // parts are left as the roll-up made them.
      if (!k->complete.acts) return 0;
      if (!k->complete.routine) return kind_not_available(con, aps, k->complete.name);
      return k->complete.routine(con, aps, cell + aps->area_offset);
    });
  });
}

int analyses_output(RSKCON* con, unsigned char* cell, RSKOUTD* descriptor) {
  // Without a descriptor there is nothing to write, which is a success and not a failure of the
  // analyses.
  if (!descriptor) return 0;
  return for_each_usable(con, [&](AnalysisProcessing* aps) {
    return dispatch_one(con, aps, [&] {
      const KindPhases* k =
          phases_or_error(con, aps, "rskrun5: output_analysis: unknown type %i.");
      if (!k) return 1;
      // The first matching entry decides and ends the search, so an entry placed after a -1 entry
      // would not be reached. Cash flow (kind 13) has a single -1 entry, so rsacfl5 is called for
      // every descriptor and has to tell the output kinds apart itself.
      for (const OutputStep& o : k->outputs) {
        if (o.output_kind == 0) break;
        if (o.output_kind != -1 && o.output_kind != descriptor->kind) continue;
        if (!o.step.routine) return kind_not_available(con, aps, o.step.name);
        return o.step.routine(con, aps, cell + aps->area_offset, descriptor);
      }
      // An output kind that the analysis does not list is normal and gives 0: a profit-and-loss
      // curve (kind 3) asked for kOutSummary writes nothing and stays usable.
      return 0;
    });
  });
}

}  // namespace qor

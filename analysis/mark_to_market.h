// Mark-to-market (kind 1) and current exposure (kind 14): the two kinds that value the
// portfolio in the base market state only. Their define routines (rsamtma, rsacexa) are with
// the other kinds' in analysis/analysis_define.h.
#pragma once
#include <cstdint>

#include "records/analysis_record.h"
#include "engine/analysis_kinds.h"

namespace qor {

struct RSKCON;

constexpr int kKindMarkToMarket = 1;
constexpr int kKindCurrentExposure = 14;
constexpr int kKindCashFlow = 13;  // traditional (mode 0): the base state's flows only
constexpr int kCurrentExposureLabel = 5614;
constexpr int kCurrentExposureCellBytes = 24;

// The result layout of a current exposure analysis: the structure's result label message and
// the size of its part of a result cell; every pricing record of the run then carries the
// Exposure slot (the execution block's exposure flag). 0.
int rsacex0(RSKCON* con, AnalysisProcessing* aps, RSKANL* a);

// True for the kinds that value the base state only and so generate no market state (mark to
// market, current exposure, and a traditional cash-flow analysis): a run that meets one
// of them with no state has nothing to report, and the analysis stays usable.
bool analysis_without_states(const RSKANL* a);

}  // namespace qor

// The run's risk-factor list of an analysis: the factors an analysis works on in one run, as
// copies of the run's variable entries. The result layouts of the kinds build it from the
// factors the definition names (rsafacx), from every used risk factor of the run (rsafacb),
// or from the factors with market data in their market-data order (rsafacd); the results
// reader attaches the factors stored with earlier results (rsaface).
#pragma once
#include <cstdint>

#include "records/analysis_record.h"
#include "engine/analysis_kinds.h"
#include "engine/rskvar.h"

namespace qor {

struct RSKCON;
struct NameHead;

// A run entry is a copy of the run's entry of its variable; its third working word holds the
// factor's 0-based position among the run's qualifying factors (or the stored position).
constexpr int kRunFactorPositionWord = 2;
inline std::int64_t run_factor_position(const VariableListNode* n) {
  return n->work[kRunFactorPositionWord];
}

// Which risk factors of the run qualify for rsafacb and rsafacd.
enum FactorSelection : int {
  kFactorsUsed = 0,        // every used risk factor
  kFactorsMarketData = 1,  // those with the market-data flag
  kFactorsModelCode = 2,   // rsafacb: those whose model code is 1 or 3
};

// The routines work on the structure's run list (run_factors) and mark the structure failed
// when its analysis is to be skipped for the rest of the run.

// The named factors from first on (count of them) into the run list. 0, or 1 when a name is
// not a variable of the run (the other names are still taken) or no entry can be had. When
// every factor it found is unused outside a full-state run, the analysis is marked failed.
[[nodiscard]] int rsafacx(RSKCON* con, AnalysisProcessing* aps, const AnalysisFactor* first,
                          int count);
// Every qualifying used risk factor into the run list, unless the run reads earlier results
// (the reader's list stays). Arrays and market states take a position but no entry. 0, or 1
// when no entry can be had; no factor marks the analysis failed.
[[nodiscard]] int rsafacb(RSKCON* con, AnalysisProcessing* aps, int selection);
// As rsafacb, for every run, with the list ordered by market-data position (equal positions
// in arrival order); any selection but kFactorsUsed takes the market-data factors.
[[nodiscard]] int rsafacd(RSKCON* con, AnalysisProcessing* aps, int selection);
// The note on the factors of the run list that no instrument uses and that no earlier note
// listed, written to the log.
void warn_not_used(RSKCON* con, AnalysisProcessing* aps, int count);
// What rsaface answers: appended, already in the list (not a failure), or failed (the variable
// does not exist or no entry can be had).
enum StoredFactorResult : int { kFactorAppended = 0, kFactorListed = -1, kFactorFailed = 1 };
// Attaches a factor stored with earlier results; a StoredFactorResult. The variable takes the
// stored spelling of its name.
[[nodiscard]] int rsaface(RSKCON* con, AnalysisProcessing* aps, const NameHead* name,
                          std::int64_t position);

// Gives the entries of a run list back to the run's free list and empties it.
void release_run_factors(RSKCON* con, VariableList* list);

}  // namespace qor

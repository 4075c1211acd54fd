// Procedure RADA's statement grammar: the tables that the host parser reads a RADA step with,
// the custom action that builds name lists with numbered ranges, and the table that turns the
// grammar's choice values into the engine's codes.
#pragma once
#include "host/procparse.h"

namespace qor {

// The RADA grammar: every statement a step may contain and how its options are recorded.
// The tables are constant and shared; the block is never null.
const PSGRAMMAR* riskg();

// The custom action of the RADA grammar (install it as the parse control block's custom
// action): appends names to the selected text slot of the statement being built and expands
// ranges such as A1-A12. Returns 0, or 1 when a name or range is refused or memory is short.
[[nodiscard]] int rskcust(PSCB* control, const PSTOKEN* token, const PSACTION* action);

// Choice values that the grammar records differently from the codes the engine takes.
enum class RskCode {
  Generator,  // SIMULATION and POTEXP GENERATOR= (slot 11)
  AdjustMis,  // SIMULATION ADJUSTMIS= (slot 24)
  CashflowAnalysis,  // CASHFLOW ANALYSIS= (slot 3)
};

// The engine's code of a value the grammar recorded; `given` false gives the code of an
// option that was not written. An unknown value gives -1.
int rskgcode(RskCode which, double grammar_value, bool given);

}  // namespace qor

// The analysis and state records of a run that keeps its prices (ALLPRICE_A and ALLPRICE_S):
// one state record per market state and one analysis record per change of analysis, category
// or names, read by the generated view ALLPRICE.
#pragma once
#include <cstdint>

#include "results/output_datasets.h"

namespace qor {

struct RSKCON;

// A market state of the run as its price records name it: the output state record, its
// category number (0 none) and its date.
struct PriceStateEntry {
  OutputStateRecord record;
  std::int32_t category;
  double date;
};

// An analysis of the run as its price records label it: its kind, its cash-flow tool (kind
// 13), the numbers of conditional and marginal categories and their names (32 characters
// each, conditional ones first).
struct CategorizedAnalysis {
  std::int32_t kind;
  std::int32_t cashflow_tool;
  std::int32_t conditional, marginal;
  const char (*category_names)[32];
};

// The run's state table: the states in order, the initial state record with its date, and the
// analyses by number (1-based).
struct PriceStateTable {
  const PriceStateEntry* states;
  std::int32_t count;
  OutputStateRecord initial;
  double initial_date;
  const CategorizedAnalysis* analyses;
  std::int32_t analysis_count;
};

// The label of category c of an analysis: "Unconditional", "Conditional", "Marginal" or
// "**Error**".
const char* category_text(int c, int conditional, int marginal);

// Writes the analysis records (ALLPRICE_A) and state records (ALLPRICE_S) of the states: one
// of each for the initial record, one state record per state and one analysis record per
// change of analysis, category or names, labelled with the simulation mode and category of
// analyses that have categories. The current state record is the initial one afterwards; 0.
int create_values_a_s(RSKCON* con, const PriceStateTable& table);

}  // namespace qor

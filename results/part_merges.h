// The merges with which a run combines the price data sets of an earlier run that was split
// into analysis parts or portfolio parts into one set (ALLPRICE_V, _S, _A, _P and CASHFLOW),
// generated as program text and handed to code submission.
#pragma once
#include <string>

#include "results/generated_views.h"

namespace qor {

struct RSKCON;
struct RSKOUT;
struct PortfolioEntry;

// The merge of the n analysis parts of library in into the library of s (cash flows too when
// cashflows is set).
GeneratedCode analysis_parts_merge_code(const ViewSettings& s, const std::string& in, int n,
                                        bool cashflows);
// The merge of the m portfolio parts of library in into the library of s.
GeneratedCode portfolio_parts_merge_code(const ViewSettings& s, const std::string& in, int m,
                                         bool cashflows);

// Merges a price input (an entry of an earlier run's values) split into analysis parts, or
// into portfolio parts, into the library of the run's output object; 0, or 1 when a name is
// refused (nothing is then run).
[[nodiscard]] int merge_allprice_from_analparts(RSKCON* con, RSKOUT* output, const PortfolioEntry* entry,
                                  int cashflows);
[[nodiscard]] int merge_allprice_from_portparts(RSKCON* con, RSKOUT* output, const PortfolioEntry* entry,
                                  int cashflows);

}  // namespace qor

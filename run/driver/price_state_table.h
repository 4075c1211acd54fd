// The state table of a run that keeps its prices, written as the records ALLPRICE_A and
// ALLPRICE_S that the generated view ALLPRICE joins with the values.
#pragma once

namespace qor {

struct RSKCON;

// Writes the analysis and state records of every state of the run's usable analyses (their
// state ranges in the run's numbering, the base case first) through create_values_a_s; 0.
[[nodiscard]] int write_price_state_records(RSKCON* con);

}  // namespace qor

/*
 * Answers every pricing pass with 0 and reads neither argument.
 */
#include "run/pricing_phase.h"

namespace qor {

int rskrun2(RSKCON*, PortfolioEntry*) { return 0; }

}  // namespace qor

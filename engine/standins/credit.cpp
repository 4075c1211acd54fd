// Stand-in for the credit subsystem's method work. Without a counterparty or mitigation
// configuration there is nothing to prepare or generate; the stand-in answers so for every run
// until the credit subsystem's method code takes its place.
#include "engine/standins/credit.h"

namespace qor {

int rskrsvcpty(RSKCON*) { return 0; }
int rskrsvmitigation(RSKCON*) { return 0; }
int rskgencpty(RSKCON*) { return 0; }
int rskgenmitigation(RSKCON*) { return 0; }

}  // namespace qor

// Stand-in for the instrument-type rebuild: nothing to rebuild. A weak definition, so that the
// instrument types' own rskclbi takes its place where both are linked.
#include "engine/standins/instrument_types.h"

namespace qor {

__attribute__((weak)) int rskclbi(RSKCON*) { return 0; }

}  // namespace qor

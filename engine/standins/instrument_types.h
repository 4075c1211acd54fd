// Stand-in for the instrument-type rebuild that the run's pending rebuilds call. Replaced by
// the instrument types and actions (engine/instrument_types.cpp), whose rskclbi takes the
// place of this one where both are linked.
#pragma once

namespace qor {

struct RSKCON;

// Rebuilds the instrument types after declarations changed them; 0, or 1 on failure. The
// stand-in has no instrument types to rebuild: 0.
int rskclbi(RSKCON* con);

}  // namespace qor

// Stand-in for the credit subsystem's method work: the counterparty and mitigation methods'
// set-up and action generation. Replaced by the counterparty and mitigation method code of the
// credit subsystem.
#pragma once

namespace qor {

struct RSKCON;

// Prepares the counterparty (mitigation) methods of the run; 0.
int rskrsvcpty(RSKCON* con);
int rskrsvmitigation(RSKCON* con);
// Generates the counterparty (mitigation) methods' actions; 0.
int rskgencpty(RSKCON* con);
int rskgenmitigation(RSKCON* con);

}  // namespace qor

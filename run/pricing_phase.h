// The pricing phase of a project run: one pricing pass over the instruments of a portfolio
// entry, each priced in every market state of the run (or its values read back from an earlier
// run) and rolled into the result cells.
#pragma once

namespace qor {

struct RSKCON;
struct PortfolioEntry;

// One pricing pass over the entry; 0, the largest code of the instrument steps, 1 on a fatal
// condition, or -1 when no instrument was handled.
int rskrun2(RSKCON* con, PortfolioEntry* entry);

}  // namespace qor

// The roll-up and completion phases of a project run: phase 3 normalises value-weighted
// results, runs the post-price methods on each cell and rolls cells into one another; phase 4
// completes each cell's statistics, runs the post-var methods and lets every analysis finish.
#pragma once

namespace qor {

struct RSKCON;

// Phase 3; 0 or the largest code.
int rskrun3(RSKCON* con);
// Phase 4; 0 or the largest code.
int rskrun4(RSKCON* con);

}  // namespace qor

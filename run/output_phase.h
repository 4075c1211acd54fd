// The output phase of a project run: one "Analysis Summary" row per completed cell and the rows
// of every analysis in every output data set the run enabled.
#pragma once

namespace qor {

struct RSKCON;

// Phase 5; the largest code.
int rskrun5(RSKCON* con);

}  // namespace qor

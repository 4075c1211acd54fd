// The search path kept in the user's profile: the entry QORUSER.PROFILE.RISKPATH.SLIST holds
// one character item per directory (the libref as name, the path as value), written by SETPATH
// SAVE and loaded into the search path at start-up.
#pragma once

#include "engine/environment_routines.h"

namespace qor {

struct RSKCON;

// Empties the list of that id and fills it with the search path; 0, or 1 when the list is
// unknown or an item cannot be added.
[[nodiscard]] int rsspthg(RSKCON* con, int list_id);
// Writes the search path into the profile entry; 0, 1 when it cannot be written, -1 when no
// list can be made.
[[nodiscard]] int rsspths(RSKCON* con);

}  // namespace qor

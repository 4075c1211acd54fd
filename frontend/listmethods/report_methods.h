// Report methods of the list-method class.
#pragma once

#include "frontend/listmethods/list_methods.h"

namespace qor {

// Declares the entry points for reports, all with the signature that the slot table stores as
// RsoEntry. The slot table has a row for each under the same name, but in the family kFamLater and
// without a detail row, so those slots run rsombir. The returned status may not be silently
// dropped.
[[nodiscard]] int rsorepg(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoreps(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsowebs(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsorepn(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsowebn(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsorepl(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsorepf(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsorptt(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsorepb(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsorepr(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsorepo(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsorptl(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsorpty(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsorptg(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);

}  // namespace qor

// Output objects and the property lists of output libraries as the list methods see them.
#pragma once

#include "frontend/listmethods/stored_families.h"

namespace qor {

// The outputs: a row over the environment store's output kind.
const RsoStoredFamily& output_family();

[[nodiscard]] int rsooutf(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsooutl(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsooutg(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoouts(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsooutn(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsooutt(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoprlb(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoprlr(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoprlp(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoprlg(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);

}  // namespace qor

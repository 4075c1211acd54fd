// Output objects and the property lists of output libraries as the list methods see them.
#pragma once

#include "frontend/listmethods/stored_families.h"

namespace qor {

// The outputs: a row over the environment store's output kind.
const RsoStoredFamily& output_family();

int rsooutf(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
int rsooutl(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
int rsooutg(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
int rsoouts(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
int rsooutn(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
int rsooutt(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
int rsoprlb(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
int rsoprlr(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
int rsoprlp(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
int rsoprlg(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);

}  // namespace qor

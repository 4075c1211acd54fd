// Report methods of the list-method class.
#pragma once

#include "frontend/listmethods/list_methods.h"

namespace qor {

int rsorepg(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
int rsoreps(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
int rsowebs(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
int rsorepn(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
int rsowebn(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
int rsorepl(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
int rsorepf(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
int rsorptt(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
int rsorepb(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
int rsorepr(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
int rsorepo(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
int rsorptl(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
int rsorpty(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
int rsorptg(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);

}  // namespace qor

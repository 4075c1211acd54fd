// The action methods of the list-method class (slots 14, 15, 42, 43, 64, 116, 117 and 240):
// the new-action template, the action names (all, of one kind, grouped by kind), one action's
// list, storing and deleting an action, the method types, and editing an action in the action
// editor.
#pragma once
#include "frontend/listmethods/list_methods.h"

namespace qor {

int rsotrne(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
int rsotrny(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
int rsotrnf(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
int rsotrnn(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
int rsotrns(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
int rsotrnl(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
int rsotrng(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
int rsotrnt(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);

}  // namespace qor

// The action methods of the list-method class (slots 14, 15, 42, 43, 64, 116, 117 and 240):
// the new-action template, the action names (all, of one kind, grouped by kind), one action's
// list, storing and deleting an action, the method types, and editing an action in the action
// editor.
#pragma once
#include "frontend/listmethods/list_methods.h"

namespace qor {

[[nodiscard]] int rsotrne(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsotrny(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsotrnf(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsotrnn(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsotrns(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsotrnl(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsotrng(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsotrnt(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);

}  // namespace qor

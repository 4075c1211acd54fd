// The yield-curve display class (module qoryield): one object per set of yield curves, whose
// instance block holds the object's yield-curve state. Its eight methods read the curves from a
// data set or a bond list, show them in the yield-curve display and write edited curves back
// into the bond list; the class is registered on the shared object layer as "yieldcurve".
#pragma once

#include "frontend/listmethods/list_methods.h"
#include "graphs/yield_curves.h"
#include "host/classes.h"

namespace qor {

constexpr int kYieldClassSlots = 8;
constexpr const char* kYieldCurveClass = "yieldcurve";
constexpr const char* kYieldCurveClsid = "2F6C0B94-5A1D-4E73-B8C2-91D47E3A6F05";

[[nodiscard]] int rsoyint(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoytrm(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoydeb(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoyopn(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
// The class's error slot answers -1 always: a value the object system reads, no status.
int rsoyerr(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoyrdd(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoyrdl(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoysvl(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);

// The yield-curve state of an object: 0 with *state set, or 1 after 598/119, 598/99 or 598/100.
[[nodiscard]] int yldself(RSOOBJECT* object, RSKGYSTATE** state, void** second, const char* name,
                          int length);

[[nodiscard]] int qoryield(const void* handle, RSOREQUEST* request);
const RsoEntry* rsoy_entries();
CLSCLASS yield_curve_class();

}  // namespace qor

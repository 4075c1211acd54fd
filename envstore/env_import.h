// Import of objects from another environment (the source) into the current one (the target),
// and the conversion of an environment saved by the version-6 library engine into a V9 one.
// An import opens the source in a second environment state of the run context (rssimp0),
// copies objects kind by kind (rssimpv, rssimpi, rssimpr, rssimpm, rssimpo) and gives the
// target its state back and reloads it (rssimpx).
#pragma once

#include "engine/names.h"
#include "host/lists.h"

namespace qor {

struct RSKCON;
struct RSKTBL;

// Saves the run context's environment state, gives it a fresh one and opens the source there.
// 0, or 1 after a message; rssimpx must follow whatever the result.
[[nodiscard]] int rssimp0(RSKCON* con, const NameHead* source);
// Every import service takes its names in one of three forms, tried in this order: every object
// of the kind (all nonzero), the NUL-terminated names of a buffer of total length bytes, or the
// character items of a named list (list id). The result is the largest failure code, 0 when
// every name was imported.
//
// Variables: their definitions are written into the target's catalog.
[[nodiscard]] int rssimpv(RSKCON* con, int all, const char* names, int length, int list);
// Instrument types with the methods their actions name.
[[nodiscard]] int rssimpi(RSKCON* con, int all, const char* names, int length, int list);
// Reports and web reports (a name is looked up as a report first).
[[nodiscard]] int rssimpr(RSKCON* con, int all, const char* names, int length, int list);
// Models (kind 4) or model specifications (kind 6) of the given catalogue table: every member
// of the model entry is copied, replacing a model of the same name in the target.
[[nodiscard]] int rssimpm(RSKCON* con, int all, const char* names, int length, int list,
                          RSKTBL* table, int kind);
// Objects of any other kind of the given catalogue table.
[[nodiscard]] int rssimpo(RSKCON* con, int all, const char* names, int length, int list,
                          RSKTBL* table, int kind);
// Restores the target's state and, when objects were imported, reloads its objects and runs
// the rebuilds they need; the sum of the reload results (0 when nothing was to be restored).
[[nodiscard]] int rssimpx(RSKCON* con);
// The number of objects the open import has copied so far (0 when none is open).
int imported_count(const RSKCON* con);

// Converts the version-6 environment source into a new environment target: 0 converted, 1
// failed, -1 the source is not a version-6 environment. Every check is made before anything
// of the target is touched, so a refused conversion leaves the target as it was.
[[nodiscard]] int rssimpc(RSKCON* con, const NameHead* source, const NameHead* target);

}  // namespace qor

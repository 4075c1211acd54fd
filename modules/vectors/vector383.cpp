// The environment store's routine vector 383 and its withdrawal.
#include "modules/vectors/vector383.h"

#include "host/module.h"

namespace qor {

unsigned rskctrm() { return wideprt(kEnvironmentKey); }

RSKCTBL rskctbl = {
    .header = {},
    .slot0 = nullptr,
    QOR_VECTOR_INITIALIZERS(QOR_VECTOR383_ROWS)
};

const char* const kRskctblNames[kEnvironmentSlots] = {QOR_VECTOR_NAMES(QOR_VECTOR383_ROWS)};

// Every row sits at the place its slot number gives, and the table ends with the last slot.
static_assert(sizeof(RSKCTBL) == (4 + kEnvironmentSlots) * sizeof(void*));
#define QOR_PLACE(slot, routine) QOR_VECTOR_PLACE(RSKCTBL, slot, routine)
#define QOR_ALIAS_PLACE(slot, routine) QOR_VECTOR_PLACE(RSKCTBL, slot, routine##_##slot)
QOR_VECTOR383_ROWS(QOR_PLACE, QOR_ALIAS_PLACE, QOR_PLACE)
#undef QOR_PLACE
#undef QOR_ALIAS_PLACE

}  // namespace qor

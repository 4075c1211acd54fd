// The engine's routine vector 381 and its withdrawal. Slots 74 and 94 lead to the same
// service, as do slots 239 and 319.
#include "modules/vectors/vector381.h"

#include "host/module.h"

namespace qor {

unsigned rskatrm() { return wideprt(kEngineKey); }

RSKATBL rskatbl = {
    .header = {},
    .slot0 = nullptr,
    QOR_VECTOR_INITIALIZERS(QOR_VECTOR381_ROWS)
};

const char* const kRskatblNames[kEngineSlots] = {QOR_VECTOR_NAMES(QOR_VECTOR381_ROWS)};

// Every row sits at the place its slot number gives, and the table ends with the last slot.
static_assert(sizeof(RSKATBL) == (4 + kEngineSlots) * sizeof(void*));
#define QOR_PLACE(slot, routine) QOR_VECTOR_PLACE(RSKATBL, slot, routine)
#define QOR_ALIAS_PLACE(slot, routine) QOR_VECTOR_PLACE(RSKATBL, slot, routine##_##slot)
QOR_VECTOR381_ROWS(QOR_PLACE, QOR_ALIAS_PLACE, QOR_PLACE)
#undef QOR_PLACE
#undef QOR_ALIAS_PLACE

}  // namespace qor

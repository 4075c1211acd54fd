// The model catalog operations that the environment store calls (delete and import of model
// objects): a model is up to five members (MODEL, MODPARMS, MODSPEC, MODOUT, SOURCE) under one
// entry name. The model editor defines them (frontend/editors/model_catalog.cpp); their library
// is linked with the store's.
#pragma once
#include "records/edit_name.h"

namespace qor {

// Deletes every member of the model that exists. 0, -3 when none existed, -4 when a delete
// failed (the others are still deleted), -998 for an invalid name, -1 when the library is not
// assigned, -2 when the catalog cannot be opened.
[[nodiscard]] int mdledel(const char* library, const EditName* catalog, const EditName* entry);

// Copies the model's members to the target entry in one transaction of the target catalog:
// with replace the target model is replaced whole, without it any existing target member gives
// -6. 0 copied, -3 when the source has no member, -7 when a member copy failed (the target as
// it was), -998 for an invalid name, -1/-2 for the source catalog, -4/-5 for the target's.
[[nodiscard]] int mdledup(int replace, const char* library, const EditName* catalog,
                          const EditName* entry, const char* to_library, const EditName* to_catalog,
                          const EditName* to_entry);

// Copies a counted name of at most 32 characters into an editor name; false when longer.
inline bool set_edit_name(EditName* out, const char* text, int length) {
  if (length < 0 || length > 32) return false;
  out->length = static_cast<std::int16_t>(length);
  for (int i = 0; i < 32; ++i) out->text[i] = i < length ? text[i] : ' ';
  return true;
}

}  // namespace qor

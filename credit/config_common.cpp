// Names, catalogue descriptions and table release shared by the counterparty and mitigation
// configurations.
#include "credit/config_common.h"

#include <cstdint>
#include <cstring>


namespace qor::credit {

bool set_name(CountedText* name, char* text) {
  std::size_t length = std::strlen(text);
  if (length > INT16_MAX) return false;
  *name = {static_cast<std::int16_t>(length), text};
  return true;
}

namespace {

// An own copy of entry in name's buffer; the record came cleared, so the copy is terminated.
void set_entry_name(RSKNAME* name, const char* entry, std::size_t length) {
  std::memcpy(name->buffer, entry, length);
  name->capacity = sizeof name->buffer;
  name->length = static_cast<std::uint16_t>(length);
  name->text = name->buffer;
}

}  // namespace

RSKOBJF* new_catdesc(QORPOOL* pool, const char* entry, int kind) {
  std::size_t length = std::strlen(entry);
  if (!pool || length >= sizeof(RSKNAME::buffer)) return nullptr;
  auto* desc = take<RSKOBJF>(pool);
  if (!desc) return nullptr;
  set_entry_name(&desc->name, entry, length);
  set_entry_name(&desc->entry_name, entry, length);
  desc->kind = kind;
  return desc;
}

bool free_table(QORPOOL* pool, hash_table* table) {
  return !table || del_hash_table(pool, table) == 0;
}

}  // namespace qor::credit

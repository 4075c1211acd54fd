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

config_catdesc* new_catdesc(QORPOOL* pool, const char* entry, int kind) {
  std::size_t length = std::strlen(entry);
  if (!pool || length >= sizeof(config_catdesc::buffer)) return nullptr;
  auto* desc = take<config_catdesc>(pool);
  if (!desc) return nullptr;
  std::memcpy(desc->buffer, entry, length);  // the record came cleared: the copy is terminated
  desc->name = {static_cast<std::int16_t>(length), desc->buffer};
  desc->entry_name = desc->name;
  desc->kind = kind;
  return desc;
}

bool free_table(QORPOOL* pool, hash_table* table) {
  return !table || del_hash_table(pool, table) == 0;
}

}  // namespace qor::credit

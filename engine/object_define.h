// The define step that every environment object family shares: register the object through
// the environment store unless an entry is given, empty the record an existing object holds
// or take a zeroed one from the family's free list, and give it the name.
#pragma once

#include "engine/higher_routines.h"
#include "engine/rskcon.h"

namespace qor {

// 0 with *out set to the entry, whose record is the object's; 1 when registration or memory
// fails. T is a pooled record with an RSKNAME field name.
template <class T>
[[nodiscard]] int define_object(RSKCON* con, RSKOBJF** out, const NameHead* name,
                                const NameHead* description, RSKOBJF* existing, int kind,
                                void** anchor, int refill, void (*clear)(RSKCON*, T*)) {
  RSKOBJF* entry = existing;
  if (!entry && higher.rssofid(con, &entry, name, description, kind) != 0) return 1;
  auto* record = static_cast<T*>(entry->record);
  if (record) {
    clear(con, record);
  } else {
    record = take_context_record<T>(con, anchor, con->env_pool, refill, "add elements to a list");
    if (!record) return 1;
    entry->record = record;
  }
  rskname(con, &record->name, name->text, name->length);
  *out = entry;
  return 0;
}

}  // namespace qor

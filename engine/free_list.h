// Free lists of pooled engine records. A free record's first word links to the next free
// record; an anchor is one word of RSKFREE (or another owner). Records are taken from the
// front and refilled a fixed number at a time from a pool in one cleared block; they are
// never given back to the pool one by one.
#pragma once
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "host/pool.h"

namespace qor {

template <class T>
inline void give_free_record(void** anchor, T* record) {
  static_assert(std::is_trivially_copyable_v<T> && sizeof(T) >= sizeof(void*));
  std::memcpy(static_cast<void*>(record), anchor, sizeof(void*));
  *anchor = record;
}

// Returns a whole list (linked through the first word, from head to tail) to a free list.
template <class T>
inline void give_free_list(void** anchor, T* head, T* tail) {
  static_assert(std::is_trivially_copyable_v<T> && sizeof(T) >= sizeof(void*));
  if (!head) return;
  std::memcpy(static_cast<void*>(tail), anchor, sizeof(void*));
  *anchor = head;
}

// Adds count cleared records from pool to the free list; false when the pool has no room.
template <class T>
inline bool refill_free_records(void** anchor, QORPOOL* pool, int count) {
  if (!pool || count <= 0) return false;
  auto* block = static_cast<unsigned char*>(pool->allocate(pool, sizeof(T) * count, kPoolCleared));
  if (!block) return false;
  for (int i = count - 1; i >= 0; --i)
    give_free_record(anchor, reinterpret_cast<T*>(block + i * sizeof(T)));
  return true;
}

// The first free record, refilling the list with refill records when it is empty; null when
// the refill fails (the caller reports it). The record is handed out as it lies: its first
// word still holds the old link.
template <class T>
inline T* take_free_record(void** anchor, QORPOOL* pool, int refill) {
  if (!*anchor && !refill_free_records<T>(anchor, pool, refill)) return nullptr;
  void* record = *anchor;
  std::memcpy(anchor, record, sizeof(void*));
  return static_cast<T*>(record);
}

// As take_free_record, with the record zero-filled.
template <class T>
inline T* take_cleared_record(void** anchor, QORPOOL* pool, int refill) {
  T* record = take_free_record<T>(anchor, pool, refill);
  if (record) std::memset(static_cast<void*>(record), 0, sizeof(T));
  return record;
}

}  // namespace qor

// Appending a record to a singly linked list kept as head and tail, the link being the
// record's field next, and removing one; the shape every engine list takes.
#pragma once

namespace qor {

// H is T* or an untyped (void*) head and tail.
template <class T, class H>
inline void append_node(H& head, H& tail, T* node) {
  node->next = nullptr;
  if (tail)
    static_cast<T*>(tail)->next = node;
  else
    head = node;
  tail = node;
}

// Removes node from the list, moving the tail back when it was last; true when it was there.
template <class T, class H>
inline bool unlink_node(H& head, H& tail, T* node) {
  T* before = nullptr;
  for (T* at = static_cast<T*>(head); at; before = at, at = at->next) {
    if (at != node) continue;
    if (before)
      before->next = node->next;
    else
      head = node->next;
    if (tail == node) tail = before;
    return true;
  }
  return false;
}

}  // namespace qor

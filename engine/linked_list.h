// Appending a record to a singly linked list kept as head and tail, the link being the
// record's field next; the shape every engine list takes.
#pragma once

namespace qor {

template <class T>
inline void append_node(T*& head, T*& tail, T* node) {
  node->next = nullptr;
  if (tail)
    tail->next = node;
  else
    head = node;
  tail = node;
}

// Unlinks the first node that match accepts from the list (head, tail); that node, or null.
template <class T, class Match>
inline T* unlink_first(T*& head, T*& tail, Match match) {
  T* prev = nullptr;
  for (T* n = head; n; prev = n, n = n->next) {
    if (!match(n)) continue;
    (prev ? prev->next : head) = n->next;
    if (tail == n) tail = prev;
    return n;
  }
  return nullptr;
}

}  // namespace qor

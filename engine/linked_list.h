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

}  // namespace qor

// Setting, comparing and listing names. A name longer than its record is cut to the
// capacity and reported once with 598/97; an empty name is stored empty without a message.
#include "engine/names.h"

#include <cstring>

#include "engine/linked_list.h"
#include "engine/rskcon.h"
#include "host/log.h"
#include "host/text.h"

namespace qor {
namespace {

// The setters share one routine that points a record's text at its own buffer, so a bytewise copy
// of a record still refers to the buffer of the original. List nodes are taken from the context's
// free list, named by the same setter, linked at the tail and later given back as one chain.
constexpr int kListRefill = 100;

int set_counted(NameHead* head, char* buffer, int capacity, const char* text, int length) {
  // Set before the empty return, so that an empty name still has its buffer and capacity.
  head->text = buffer;
  head->capacity = static_cast<std::uint16_t>(capacity);
  if (length < 0) length = text ? static_cast<int>(std::strlen(text)) : 0;
  if (length <= 0 || !text) {
    head->length = 0;
    return 1;
  }
  // With capacity 32, a 40-byte text stores its first 32 bytes and returns 1; exactly 32 bytes fit
  // and return 0, as no terminator is stored.
  int n = length < capacity ? length : capacity;
  std::memcpy(buffer, text, n);
  head->length = static_cast<std::uint16_t>(n);
  if (length > capacity) {
    xpmlog(598, 97, length, text, capacity);
    return 1;
  }
  return 0;
}

}  // namespace

int rskname(RSKCON*, RSKNAME* name, const char* text, int length) {
  return set_counted(name, name->buffer, sizeof name->buffer, text, length);
}

int rsknamx(RSKCON* con, RSKNAME* name, const char* text, int length) {
  int rc = rskname(con, name, text, length);
  if (name->length > 0) {
    // Lowering the whole name must come first, or it would undo the capital: "aBC" becomes "Abc".
    wzstrlo(name->buffer, name->length);
    wzstrup(name->buffer, 1);
  }
  return rc;
}

int rskpnam(RSKCON*, RSKPNAME* name, const char* text, int length) {
  return set_counted(name, name->buffer, sizeof name->buffer, text, length);
}

int copy_gqtname(RSKCON*, RSKNAME* name, const char* text, int length) {
  return set_counted(name, name->buffer, sizeof name->buffer, text, length);
}

int copy_libname(RSKCON*, RSKLNAME* name, const char* text, int length) {
  return set_counted(name, name->buffer, sizeof name->buffer, text, length);
}

int rsknamc(RSKCON*, const NameHead* a, const NameHead* b) {
  if (a->length != b->length) return 1;
  // Two empty names are equal without their text pointers being read.
  return a->length == 0 || std::memcmp(a->text, b->text, a->length) == 0 ? 0 : 1;
}

int rsklsta(RSKCON* con, NameListNode** head, NameListNode** tail, const char* text, int length) {
  return append_name_node(con, head, tail, text, length, kListRefill);
}

int append_name_node(RSKCON* con, NameListNode** head, NameListNode** tail, const char* text,
                     int length, int refill) {
  auto* node = take_context_record<NameListNode>(
      con, &con->free->name_list_nodes, con->current_pool, refill, "add elements to a list");
  // Nothing is linked yet, so the list stays as it was.
  if (!node) return 1;
  rskname(con, &node->name, text, length);  // an empty or cut name is kept as it came out
  append_node(*head, *tail, node);
  return 0;
}

int rsklstf(RSKCON* con, NameListNode** head, NameListNode** tail) {
  // The chain goes back before the ends are cleared; left set, they would let a later append link
  // onto freed nodes.
  give_free_list(&con->free->name_list_nodes, *head, *tail);
  *head = nullptr;
  *tail = nullptr;
  return 0;
}

}  // namespace qor

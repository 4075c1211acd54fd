// Writer registration with the write-slot conflict check.
#include "compiler/writer_lists.h"

#include <cstring>

#include "records/actions.h"
#include "engine/rskvar.h"
#include "host/log.h"

namespace qor {

namespace {
constexpr int kEngineSet = 598;

int name_length(const NameHead* name) { return name ? static_cast<int>(name->length) : 0; }
const char* name_text(const NameHead* name) { return name && name->text ? name->text : ""; }
}  // namespace

std::uint32_t write_slot_bit(int slot) {
  unsigned char bytes[4] = {};
  // Slot 10 sets 128 >> 2 = 32 in byte 1. A slot outside 0 to 31 leaves all four bytes zero, so
  // slot_writer finds no node for it.
  if (slot >= 0 && slot < 32) bytes[slot / 8] = static_cast<unsigned char>(128u >> (slot % 8));
  std::uint32_t bit;
  // Copying the bytes, rather than shifting an integer, keeps the byte layout the same on machines
  // of either byte order.
  std::memcpy(&bit, bytes, sizeof bit);
  return bit;
}

DependencyNode* slot_writer(const RSKVAR* var, int slot) {
  const std::uint32_t bit = write_slot_bit(slot);
  for (auto* n = static_cast<DependencyNode*>(var->writers_head); n; n = n->next)
    if (n->slots & bit) return n;
  return nullptr;
}

int register_writer(RSKVAR* var, RSKACT* action, int slot, DependencyNode* fresh,
                    bool* fresh_used) {
  *fresh_used = false;
  // The check runs before any change, so a conflict leaves the list and fresh untouched. It does
  // not compare actions: an action that registers the same slot twice gets 1 as well.
  if (DependencyNode* holder = slot_writer(var, slot)) {
    const NameHead* first = action_method_name(holder->action);
    const NameHead* second = action_method_name(action);
    xpmlog(kEngineSet, 2225, static_cast<int>(var->name.length), var->name.text,
           name_length(second), name_text(second), name_length(first), name_text(first));
    return 1;
  }
  const std::uint32_t bit = write_slot_bit(slot);
  for (auto* n = static_cast<DependencyNode*>(var->writers_head); n; n = n->next)
    if (n->action == action) {
      // The action keeps a single node, and fresh stays unused with the caller.
      n->slots |= bit;
      return 0;
    }
  fresh->next = nullptr;
  fresh->action = action;
  fresh->slots = bit;
  if (var->writers_tail)
    static_cast<DependencyNode*>(var->writers_tail)->next = fresh;
  else
    var->writers_head = fresh;
  var->writers_tail = fresh;
  var->defined = 1;
  *fresh_used = true;
  return 0;
}

}  // namespace qor

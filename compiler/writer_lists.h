// The writer lists of variables: which actions write a variable, and in which write slots.
// Two actions writing the same slot of one variable conflict; one action may write several
// slots of a variable (its node collects the slot bits).
#pragma once
#include <cstdint>

namespace qor {

struct RSKACT;
struct RSKVAR;

// A node of a variable's writer or reader list.
struct DependencyNode {
  DependencyNode* next;
  RSKACT* action;
  std::uint32_t slots;  // write slots (writer nodes)
};

// The bit of write slot s (0 to 31) in a 32-bit slot set laid out as four bytes, most
// significant bit first: value 128 >> (s % 8) in byte s / 8.
std::uint32_t write_slot_bit(int slot);

// The writer node of the variable that already holds the slot, or null.
DependencyNode* slot_writer(const RSKVAR* var, int slot);

// Registers `action` as a writer of `var` in `slot`. When another node already holds the slot
// the write conflicts: 598/2225 names the variable and both actions, and 1 is returned. A node
// of the same action gets the bit; otherwise `fresh` (a cleared node the caller supplies) is
// appended and *fresh_used becomes true. Returns 0 when registered.
[[nodiscard]] int register_writer(RSKVAR* var, RSKACT* action, int slot, DependencyNode* fresh,
                                  bool* fresh_used);

}  // namespace qor

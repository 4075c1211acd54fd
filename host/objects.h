// The host object system as the engine reaches it at run-context start-up: the root object
// of a task (xobinit), whose methods are called with wobmth and take argument records, and
// the binary-table set-up of routine vector 448 (xbinit).
#pragma once

namespace qor {

struct WOBOBJECT;  // an object: its first word is its class (support/runtime.h)

// One argument record of an object method: identifier, type and value.
struct WOBARG {
  int id;
  int type;
  const void* value;  // kWobText: the characters; kWobObjectSlot: a WOBOBJECT** to fill
  int length;         // kWobText: the number of characters
};

// Argument types.
constexpr int kWobObjectSlot = 12;
constexpr int kWobText = 20;

// The root's method that hands out a named object of a class, and its argument identifiers.
constexpr int kRootGetObject = 147;
constexpr int kArgClassName = 143;
constexpr int kArgResult = 144;
constexpr int kArgObjectName = 146;

// The root object of the object system for a task (null: the calling task).
WOBOBJECT* xobinit(void* task);

// Sets up the host's binary tables for the session; 0.
int xbinit();

}  // namespace qor

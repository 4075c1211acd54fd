// Cross-classifications: how run results are rolled up. A cross-classification holds
// hierarchies in order; each hierarchy is an ordered list of class variables (instrument
// attributes), each marked whether it is crossed with the others.
#pragma once
#include <cstdint>

#include "engine/names.h"

namespace qor {

struct RSKCON;
struct RSKOBJF;

constexpr int kObjCrossClass = 35;

// One class variable of a hierarchy.
struct ClassVariableNode {
  ClassVariableNode* next;  // the free-list link while free
  RSKNAME name;
  unsigned char crossed;  // 1 or 0
};

// One hierarchy: the aggregation's working words, then its class variables in order.
struct HierarchyNode {
  HierarchyNode* next;  // the free-list link while free
  std::intptr_t work[4];
  ClassVariableNode* head;
  ClassVariableNode* tail;
  std::int32_t count;
};

struct RSKCCS {
  RSKCCS* link;  // used only while free
  RSKNAME name;
  HierarchyNode* head;  // in order of addition
  HierarchyNode* tail;
  std::int32_t count;
  std::int32_t uses_altype;  // 1 when a hierarchy holds the system variable ALtype
};

// The catalogue entry of the cross-classification of that name, or null.
RSKOBJF* rskccs(RSKCON* con, const NameHead* name);
// Defines (or empties and renames) a cross-classification; 0 with *out set, or 1.
[[nodiscard]] int rskccsd(RSKCON* con, RSKOBJF** out, const NameHead* name,
                          const NameHead* description, RSKOBJF* existing);
// Appends an empty hierarchy; 0 with *out set, or 1 when memory runs out.
[[nodiscard]] int rskccsa(RSKCON* con, RSKCCS* ccs, HierarchyNode** out);
// Appends a class variable to a hierarchy; 0, or 1 when the variable is unknown or unsuitable.
[[nodiscard]] int rskhier(RSKCON* con, RSKCCS* ccs, HierarchyNode* hierarchy,
                          const NameHead* variable, int crossed);
// Gives every hierarchy back; the name and the flag stay.
void rskccsc(RSKCON* con, RSKCCS* ccs);
// Empties the record and gives it back to the free list.
void rskccsf(RSKCON* con, RSKCCS* ccs);
void rskccsp(RSKCON* con, RSKCCS* ccs);

}  // namespace qor

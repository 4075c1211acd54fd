// Risk-factor categories: named groups of risk factors in the catalogue's category table,
// rebuilt from the risk factors' category names whenever the run's variable lists are built.
#pragma once
#include <cstdint>

#include "engine/names.h"

namespace qor {

struct RSKCON;
struct RSKVAR;
struct VariableListNode;

struct RiskFactorCategory {
  RiskFactorCategory* link;  // the free-list link while free
  RSKNAME name;
  VariableListNode* members_head;  // in order of addition
  VariableListNode* members_tail;
  std::int32_t member_count;
};

RiskFactorCategory* rskcat(RSKCON* con, const NameHead* name);
// Adds a variable to a category; 0, or 1 when no node can be had.
[[nodiscard]] int rskcata(RSKCON* con, RiskFactorCategory* category, RSKVAR* var);
// Returns the members to the free list and clears the record; 0, so it is not nodiscard.
int rskcatc(RSKCON* con, RiskFactorCategory* category);
// Defines (or takes over) the category of that name; 0 with *out set, or 1.
[[nodiscard]] int rskcatd(RSKCON* con, const NameHead* name, RiskFactorCategory** out);
void rskcatf(RSKCON* con);
void rskcatp(RSKCON* con);

}  // namespace qor

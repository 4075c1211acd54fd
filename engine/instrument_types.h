// The instrument type record RSKCLS: its leading fields (name, properties, base type and the
// type's own variable table). The instrument types' own services complete the record behind
// these fields.
#pragma once

#include "engine/names.h"
#include "engine/properties.h"
#include "engine/symbol_table.h"

namespace qor {

struct RSKCLS {
  RSKCLS* next;  // definition order; the free-list link while free
  RSKNAME name;
  PropertyRecord properties;
  RSKNAME base_name;
  RSKCLS* base;
  RSKTBL variables;  // the type's member variables: name -> member node (next, RSKVAR*, ...)
};

}  // namespace qor

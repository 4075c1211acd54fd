// The object-catalogue record RSKOBJF: one per named object of the open environments, kept in
// its kind's table of the run context's catalogue with the environment whose catalog holds it.
#pragma once
#include <cstdint>

#include "records/names.h"
#include "records/properties.h"

namespace qor {

struct RSKENV;

// Levels of an object record.
constexpr int kLevelCurrent = 1;    // defined in the current environment
constexpr int kLevelInherited = 2;  // taken from an inherited environment
constexpr int kLevelRebound = 3;    // of the current environment, over an inherited one

struct RSKOBJF {
  RSKOBJF* link;  // next record while free
  RSKNAME name;
  std::int32_t kind;
  RSKNAME entry_name;  // the catalog entry that holds the object
  RSKENV* env;         // the environment whose catalog holds the object
  std::int32_t level;
  void* record;  // the engine record, null until defined or loaded
  PropertyRecord properties;
  // Registered reports only: the application type (blank padded) and the report type code
  // (position in the report type names, 0 for none).
  char application_type[8];
  std::int32_t report_type;
};

}  // namespace qor

// Stand-in for the counterparty and mitigation configurations that the engine reads: the
// configuration with its tables of types and variables, and their constructors. Replaced by
// the credit exposure subsystem (counterparty and mitigation configuration).
#pragma once
#include <cstdint>

#include "host/pool.h"

namespace qor {

struct RSKVAR;
struct hash_table;

struct CountedText {
  std::int16_t length;
  char* text;
};

// One counterparty (or mitigation) variable.
struct cptyvar {
  CountedText name;   // upper case; the text is the caller's, not copied
  CountedText alias;  // the data set column that feeds it; the name at first
  char* label;
  std::int32_t type_code;
  std::int32_t role;    // 0 scored, 1 and 2 read from the data set
  std::int32_t offset;  // of a scored variable in the state record; -1 otherwise
  RSKVAR* var;          // the environment variable of the same name
};

struct cptytype {
  CountedText name;
  void* method;
  void* model;
  char* label;
  hash_table* variables;  // name -> cptyvar of the configuration
  std::int32_t variable_count;
  cptytype* super;
};

// A counterparty or mitigation configuration: its first field is the table of types, its
// second the table of variables (keyed by upper-cased name, walked in insertion order).
struct cptycon {
  hash_table* types;
  hash_table* variables;
  hash_table* method_references;
  hash_table* referenced_variables;
  std::int32_t reference_buckets;
};

// The marker that the run context keeps beside a valid counterparty configuration.
constexpr int kCounterpartyMarker = 55;

cptycon* new_cpty_con(QORPOOL* pool);
cptytype* new_cpty_type(QORPOOL* pool, char* name, void* method, void* model, char* label,
                        int expected);
cptyvar* new_cpty_var(QORPOOL* pool, char* name, char* label, int type_code, int role, int offset,
                      RSKVAR* var);
int delete_cpty_con(QORPOOL* pool, cptycon* con);

}  // namespace qor

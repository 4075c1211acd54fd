// The mitigation configuration of an environment, the twin of the counterparty configuration:
// its container, the member records, their constructors and destructors, and type
// inheritance. Mitigation types have no model and mitigation data sources no score file.
#pragma once
#include <cstdint>

#include "credit/config_records.h"
#include "host/pool.h"
#include "support/hash_table.h"
#include "support/memory_dataset.h"

namespace qor {

struct RSKVAR;
struct RSKTRN;

namespace vector381 {
constexpr int kSlotMitAddSuper = 360;
constexpr int kSlotNewMitCon = 372;
constexpr int kSlotNewMitDs = 373;
constexpr int kSlotNewMitType = 374;
constexpr int kSlotNewMitVar = 375;
constexpr int kSlotNewMitCatdesc = 402;
}  // namespace vector381

// One mitigation variable; fields as for counterparty variables (role 0: computed by the
// mitigation method; 1 and 2: read from the mitigation data set).
struct mitvar {
  CountedText name;
  CountedText alias;
  char* label;
  std::int32_t type_code;
  std::int32_t role;
  std::int32_t offset;
  RSKVAR* var;
};

// One mitigation type.
struct mittype {
  CountedText name;
  RSKTRN* method;  // the method that applies one mitigation (name-only after an XML load)
  char* label;
  hash_table* variables;  // name -> the container's own mitvar (shared, not copied)
  std::int32_t variable_count;
  mittype* super;
};

// One mitigation data source.
struct mitdataset {
  CountedText name;
  dataset* input;
  hash_table* variables;      // variable name -> mitvar copy whose alias is the column
  mittype* type;              // or none
  std::int64_t observations;  // from the description when made and when opened
  std::int64_t current;
  std::int32_t variable_count;
  dataset_obs* obs;
  std::int32_t mapping_used;
};

// The mitigation container.
struct mitcon {
  hash_table* datasets;          // data source name -> mitdataset
  hash_table* variables;         // upper-case name -> mitvar
  hash_table* system_variables;  // the mitigation system variables -> the mitvar of the name
  hash_table* types;             // type name -> mittype
  hash_table* sources;           // source name -> table of its data sources
  hash_table* input_sources;     // input source name -> inputsource
  // The system variables that a run reads directly.
  mitvar* exposure;           // _EXPOSURE_
  mitvar* mitigant_value;     // _MITIGANT_VAL_
  mitvar* adj_exposure;       // _ADJEXPOSURE_
  mitvar* mitigant_adjvalue;  // _MITIGANT_ADJVAL_
  std::int32_t variable_count;
  RSKOBJF* catdesc;
};

// A container with empty table slots, its catalogue description and no references; null when
// the pool is missing or memory is short.
mitcon* new_mit_con(QORPOOL* pool);
// As delete_cpty_con, and it also frees the system-variable table. A missing pool is reported.
int delete_mit_con(QORPOOL* pool, mitcon* con);

// A type with a variable table sized for expected variables; null when the pool or the name is
// missing or memory is short.
mittype* new_mit_type(QORPOOL* pool, char* name, RSKTRN* method, char* label, int expected);
// Frees the type's variable table and the type; 1 for a missing pool.
int delete_mit_type(QORPOOL* pool, mittype* type);

// A variable whose alias is its name; null when the pool or the name is missing or memory is
// short.
mitvar* new_mit_var(QORPOOL* pool, char* name, char* label, int type_code, int role, int offset,
                    RSKVAR* var);
// 1 for a missing pool.
int delete_mit_var(QORPOOL* pool, mitvar* var);

// A data source with an empty mapped-variable table sized for expected variables, whose
// mapped-variable count starts at expected and whose observation count is the description's;
// null when the pool or the data set is missing or memory is short.
mitdataset* new_mit_ds(QORPOOL* pool, char* name, dataset* input, int expected);
// Frees the data source's data set description and the record.
int delete_mit_ds(QORPOOL* pool, mitdataset* ds);

// As cpty_add_super, without a model to inherit.
int mit_add_super(QORPOOL* pool, mittype* super, mittype* type);

// The catalogue description of a mitigation container (entry RSKMITIGATIONCON, kind 27).
RSKOBJF* new_mit_catdesc(QORPOOL* pool);

}  // namespace qor

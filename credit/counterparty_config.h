// The counterparty configuration of an environment: its container (types, variables, data
// sources, sources and input sources), the member records, their constructors and destructors,
// and type inheritance. Records come zero-filled from the environment memory pool; what a
// destructor does not free goes away with the pool.
#pragma once
#include <cstdint>

#include "credit/config_records.h"
#include "host/pool.h"
#include "support/hash_table.h"
#include "support/memory_dataset.h"
#include "support/utility_file.h"

namespace qor {

struct RSKVAR;
struct RSKTRN;

namespace vector381 {
constexpr int kSlotDeleteCpty = 348;
constexpr int kSlotDeleteCptyCon = 349;
constexpr int kSlotDeleteCptyType = 350;
constexpr int kSlotDeleteCptyVar = 351;
constexpr int kSlotNewCpty = 361;
constexpr int kSlotNewCptyCon = 362;
constexpr int kSlotNewCptyDs = 363;
constexpr int kSlotNewCptyModel = 364;
constexpr int kSlotNewCptyType = 365;
constexpr int kSlotNewCptyVar = 366;
constexpr int kSlotCptyAddSuper = 392;
constexpr int kSlotNewCptyCatdesc = 397;
}  // namespace vector381

// Roles of a configuration variable.
constexpr int kCptyRoleScored = 0;  // computed per state and kept in the state record
constexpr int kCptyRoleVar = 1;     // read from the data set (role keyword VAR)
constexpr int kCptyRoleName = 2;    // read from the data set (role keyword NAME)

// Type code of a numeric variable.
constexpr int kCptyNumeric = 5;

// One counterparty variable.
struct cptyvar {
  CountedText name;   // upper case; the caller's text, not copied
  CountedText alias;  // the data set column that feeds it; the name at first
  char* label;
  std::int32_t type_code;  // column conversion code; kCptyNumeric for a number
  std::int32_t role;       // kCptyRole*
  std::int32_t offset;     // of a scored variable inside the state record; -1 otherwise
  RSKVAR* var;             // the environment variable of the same name
};

// The scoring model of a type: own copies of both names.
struct cptymodel {
  std::int32_t kind;
  CountedText model;  // terminated copy, or length 0 and no text
  CountedText function;
};

// One counterparty type.
struct cptytype {
  CountedText name;
  RSKTRN* method;  // the scoring method (a name-only record after an XML load), or none
  cptymodel* model;
  char* label;
  hash_table* variables;  // name -> the container's own cptyvar (shared, not copied)
  std::int32_t variable_count;
  cptytype* super;
};

// One counterparty data source.
struct cptydataset {
  CountedText name;
  dataset* input;         // first name: the data set as the user gave it
  utilfile* score_file;   // the scores of every state, per counterparty
  hash_table* variables;  // variable name -> cptyvar copy whose alias is the column
  cptytype* type;         // the type it was declared with, or none
  std::int64_t observations;
  std::int64_t current;
  std::int32_t variable_count;
  dataset_obs* obs;           // binds the mapped columns
  std::int32_t mapping_used;  // nonzero: the table is complete, no column matching
};

// One scored counterparty.
struct cptyentry {
  cptytype* type;
  char* id;
  std::int64_t observation;  // in its data source
  cptydataset* source;       // the data source it was read from
};

// The counterparty container.
struct cptycon {
  hash_table* types;             // type name -> cptytype
  hash_table* variables;         // upper-case name -> cptyvar
  hash_table* system_variables;  // CPTYTYPE, CPTYID, _LGD_, _PD_ -> the cptyvar of the name
  hash_table* datasets;          // data source name -> cptydataset
  hash_table* sources;           // source name -> table of its data sources
  hash_table* input_sources;     // input source name -> inputsource
  // Counterparty references of instrument variables, made on first use by the method checks:
  // upper-case counterparty variable name -> reference record, and -> referencing variable.
  hash_table* method_references;
  hash_table* referenced_variables;
  std::int32_t reference_buckets;  // expected size of those two tables
  std::int32_t state_length;       // bytes of one score state record
  std::int32_t next_offset;        // given to the next scored variable declared
  std::int32_t variable_count;
  RSKOBJF* catdesc;
};

// A container with empty table slots and its catalogue description; null when the pool is
// missing or memory is short.
cptycon* new_cpty_con(QORPOOL* pool);
// Frees the variables (removed first from every type's table), the variables table, the types
// and the types table, then the container; the other tables and the catalogue description
// stay in the pool. 0, also for a null container; 1 for a missing pool or a failing step.
int delete_cpty_con(QORPOOL* pool, cptycon* con);

// Always null: counterparty entries are made by scoring.
cptyentry* new_cpty();
// 0; 1 for a missing pool.
int delete_cpty(QORPOOL* pool, cptyentry* entry);

// A type with a variable table sized for expected variables; null when the pool or the name is
// missing or memory is short.
cptytype* new_cpty_type(QORPOOL* pool, char* name, RSKTRN* method, cptymodel* model, char* label,
                        int expected);
// Frees the type's variable table and the type; 1 for a missing pool.
int delete_cpty_type(QORPOOL* pool, cptytype* type);

// A variable whose alias is its name; null when the pool or the name is missing or memory is
// short.
cptyvar* new_cpty_var(QORPOOL* pool, char* name, char* label, int type_code, int role, int offset,
                      RSKVAR* var);
// 1 for a missing pool.
int delete_cpty_var(QORPOOL* pool, cptyvar* var);

// A data source with an empty mapped-variable table sized for expected variables; null when
// the pool, the data set or the score file is missing or memory is short.
cptydataset* new_cpty_ds(QORPOOL* pool, char* name, dataset* input, utilfile* score_file,
                         int expected);
// Frees the data source's data set and score file descriptions and the record.
int delete_cpty_ds(QORPOOL* pool, cptydataset* ds);

// A model reference; a name is copied when its text is given and its length is positive.
// Null when the pool is missing or memory is short.
cptymodel* new_cpty_model(QORPOOL* pool, int kind, int model_length, const char* model_name,
                          int function_length, const char* function_name);
// Frees the model's names and the record.
int delete_cpty_model(QORPOOL* pool, cptymodel* model);

// Makes type inherit from super: its missing method and model, and every variable of super
// not yet in its table, counting each variable of super. 1 when the type is missing or an
// insertion fails; 0 otherwise, also without a super type (nothing changes then).
int cpty_add_super(QORPOOL* pool, cptytype* super, cptytype* type);

// The catalogue description of a counterparty container (entry RSKCPTYCON, kind 26).
RSKOBJF* new_cpty_catdesc(QORPOOL* pool);

}  // namespace qor

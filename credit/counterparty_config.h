// The counterparty configuration of an environment: its container (types, variables, data
// sources, sources and input sources), the member records, their constructors and destructors,
// and type inheritance. Records come zero-filled from the environment memory pool; what a
// destructor does not free goes away with the pool.
#pragma once
#include <cstdint>

#include "records/credit_config.h"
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


// A container with empty table slots and its catalogue description; null when the pool is
// missing or memory is short.
cptycon* new_cpty_con(QORPOOL* pool);
// Frees the variables (removed first from every type's table), the variables table, the types
// and the types table, then the container; the other tables and the catalogue description
// stay in the pool. 0, also for a null container; 1 for a missing pool or a failing step.
// The deletes below are frees: not nodiscard, a caller has nothing to do about their result.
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
[[nodiscard]] int cpty_add_super(QORPOOL* pool, cptytype* super, cptytype* type);

// The catalogue description of a counterparty container (entry RSKCPTYCON, kind 26).
RSKOBJF* new_cpty_catdesc(QORPOOL* pool);

}  // namespace qor

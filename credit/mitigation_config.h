// The mitigation configuration of an environment, the twin of the counterparty configuration:
// its container, the member records, their constructors and destructors, and type
// inheritance. Mitigation types have no model and mitigation data sources no score file.
#pragma once
#include <cstdint>

#include "records/credit_config.h"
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


// A container with empty table slots, its catalogue description and no references; null when
// the pool is missing or memory is short.
mitcon* new_mit_con(QORPOOL* pool);
// As delete_cpty_con, and it also frees the system-variable table. A missing pool is reported.
// The deletes below are frees: not nodiscard, a caller has nothing to do about their result.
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
[[nodiscard]] int mit_add_super(QORPOOL* pool, mittype* super, mittype* type);

// The catalogue description of a mitigation container (entry RSKMITIGATIONCON, kind 27).
RSKOBJF* new_mit_catdesc(QORPOOL* pool);

}  // namespace qor

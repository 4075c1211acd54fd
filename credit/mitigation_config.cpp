// The mitigation container and its member records: constructors, destructors and type
// inheritance, as for counterparties.
#include "credit/mitigation_config.h"

#include "credit/config_common.h"
#include "host/log.h"

namespace qor {

// Binds the shared credit templates to the mitigation record types, so that container, type,
// variable and data source are made and freed by the same code as their twins. Only the
// container's delete and the data source's constructor add steps of their own.
RSKOBJF* new_mit_catdesc(QORPOOL* pool) {
  return credit::new_catdesc(pool, "RSKMITIGATIONCON", kObjMitigationConfig);
}

mitcon* new_mit_con(QORPOOL* pool) { return credit::new_container<mitcon>(pool, new_mit_catdesc); }

int delete_mit_con(QORPOOL* pool, mitcon* con) {
  if (!con) return 0;
  if (!pool) {
    xpslog("%1zThe memory pool in delete_mit_con is NULL.");
    return 1;
  }
  // Freed here, ahead of the shared delete that ends the container. The pointer is cleared at
  // once, so a delete repeated after a later failure does not free the table twice.
  if (!credit::free_table(pool, con->system_variables)) return 1;
  con->system_variables = nullptr;
  return credit::delete_container<mittype, mitvar>(pool, con);
}

mittype* new_mit_type(QORPOOL* pool, char* name, RSKTRN* method, char* label, int expected) {
  return credit::new_type<mittype>(pool, name, method, label, expected);
}

int delete_mit_type(QORPOOL* pool, mittype* type) { return credit::delete_type(pool, type); }

mitvar* new_mit_var(QORPOOL* pool, char* name, char* label, int type_code, int role, int offset,
                    RSKVAR* var) {
  return credit::new_var<mitvar>(pool, name, label, type_code, role, offset, var);
}

int delete_mit_var(QORPOOL* pool, mitvar* var) { return credit::delete_record(pool, var); }

mitdataset* new_mit_ds(QORPOOL* pool, char* name, dataset* input, int expected) {
  mitdataset* ds = credit::new_source<mitdataset>(pool, name, input, expected);
  if (!ds) return nullptr;
  // Reached only with a data set, since new_source gives null without one.
  ds->observations = input->count;
  ds->variable_count = expected;
  return ds;
}

int delete_mit_ds(QORPOOL* pool, mitdataset* ds) { return credit::delete_source(pool, ds); }

int mit_add_super(QORPOOL* pool, mittype* super, mittype* type) {
  return credit::add_super(pool, super, type);
}

}  // namespace qor

// Reading mitigation data sources: opening through the search path, the observation record
// of the mapped input variables and the reset of the container's variables.
#include "credit/mitigation_input.h"

#include <string>

#include "credit/mitigation_config.h"
#include "credit/source_input.h"

namespace qor {

// Prepares mitigation variables to receive rows and opens and closes the data sets that supply
// them. Storage has to exist and the data set has to be open before build_input_obs ties columns
// to variables; mitigation_zero_vars then clears what the previous row left.
int variable_text_length(const RSKVAR* var) {
  int declared = var->value_length, storage = var->storage_size;
  if (declared <= 0) return storage;
  // A declared length of 32 with 20 bytes of storage gives 20; with no storage length it stays 32.
  return storage > 0 && storage < declared ? storage : declared;
}

int create_mit_buffer2(RSKCON* con) {
  mitcon* m = con ? con->mitigation : nullptr;
  if (!m) return 1;
  for (hash_item* it = enumerate_table(m->variables); it; it = it->next) {
    auto* v = static_cast<mitvar*>(it->value);
    RSKVAR* var = v ? v->var : nullptr;
    // Variables with storage are passed over, so a second call allocates only what is still
    // missing, also after a call that ran short of memory.
    if (!var || var->value || !credit::input_role(v->role)) continue;
    // Without a storage length, 8 bytes are taken, enough for a double.
    std::size_t size = static_cast<std::size_t>(var->storage_size > 0 ? var->storage_size : 8);
    var->value = vmalcp_handler(con->env_pool, size, kPoolCleared);
    if (!var->value) {
      xpslog("%1zUnable to allocate %li bytes of memory for %*s in create_mit_buffer2.",
             static_cast<long>(size), static_cast<int>(var->name.length), var->name.text);
      return 1;
    }
  }
  return 0;
}

int open_mitigation_dataset(RSKCON* con, mitdataset* ds) {
  return credit::open_source_dataset(con, ds);
}

int close_mitigation_input(mitdataset* ds) {
  if (!ds || !ds->input) return 2;
  return close_dataset(ds->input) != 0 ? 2 : 0;
}

dataset_obs* build_input_obs(RSKCON* con, mitdataset* ds) {
  mitcon* m = con ? con->mitigation : nullptr;
  if (!m || !ds || !ds->input || !ds->input->open) return nullptr;
  // A variable mapped already keeps its mapping.
  if (!ds->mapping_used)
    credit::map_columns<mitvar>(
        con, m->variables, ds, false, [](const std::string& column) { return column; },
        [](const std::string& column, mitdataset* source) {
          // Called for a column that matches no variable; it is reported and the mapping goes on.
          xpmlog(598, 313, static_cast<int>(column.size()), column.c_str(), source->name.length,
                 source->name.text);
        });
  return credit::bind_input_obs<mitvar>(con, ds);
}

int mitigation_zero_vars(mitcon* m) {
  if (m) credit::zero_vars<mitvar>(m->variables);
  return 0;
}

}  // namespace qor

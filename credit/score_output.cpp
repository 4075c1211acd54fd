// The score output data set: its observation record binds CPTYID's storage and the storage of
// every scored variable, so each write takes the row of the state just scored.
#include "credit/score_output.h"

#include <cstring>

#include "credit/config_common.h"
#include "credit/source_input.h"
#include "host/log.h"
#include "host/status.h"
#include "records/credit_config.h"
#include "support/memory_dataset.h"

namespace qor {
namespace {

// A column over buffer, its name an own copy of the variable's name; null when memory is short.
dataset_var* column(QORPOOL* pool, const cptyvar* v, void* buffer, int length, int type,
                    dataset_var* last) {
  auto* name = static_cast<char*>(vmalcp_handler(pool, v->name.length + 1, kPoolCleared));
  if (!name) return nullptr;
  std::memcpy(name, v->name.text, static_cast<std::size_t>(v->name.length));
  return new_dataset_var(pool, name, buffer, length, static_cast<std::int16_t>(type), last);
}

}  // namespace

dataset_obs* build_cpty_out_obs(QORPOOL* pool, cptycon* c) {
  hash_item* id_item = c && c->variables ? hash_query(c->variables, "CPTYID") : nullptr;
  auto* id = id_item ? static_cast<cptyvar*>(id_item->value) : nullptr;
  if (!id || !id->var || !id->var->value) return nullptr;
  dataset_var* first = column(pool, id, id->var->value, variable_text_length(id->var), 3, nullptr);
  dataset_var* last = first;
  for (hash_item* it = enumerate_table(c->variables); it && last; it = it->next) {
    auto* v = static_cast<cptyvar*>(it->value);
    if (!v || v->role != kCptyRoleScored || !v->var || !v->var->value) continue;
    // Only what the run keeps: a scored variable that no method reads or writes has no row.
    if (!v->var->used && !v->var->res_read) continue;
    const bool number = v->type_code == kCptyNumeric;
    last = column(pool, v, v->var->value, number ? 8 : variable_text_length(v->var),
                  number ? 1 : 3, last);
  }
  return last ? new_dataset_obs(pool, first, 1) : nullptr;
}

cptyoutds* new_cpty_out_ds(QORPOOL* pool, cptycon* container, dataset* output) {
  if (!pool || !container || !output) return nullptr;
  auto* out = credit::take<cptyoutds>(pool);
  if (!out) return nullptr;
  out->output = output;
  out->obs = build_cpty_out_obs(pool, container);
  if (!out->obs) {
    credit::give(pool, out);
    return nullptr;
  }
  return out;
}

int delete_cpty_out_ds(QORPOOL* pool, cptyoutds* out) {
  if (!pool || !out) return 0;
  if (out->obs) delete_dataset_obs(pool, out->obs);
  if (out->output) delete_dataset(pool, out->output);
  credit::give(pool, out);
  return 0;
}

int open_cpty_out_dataset(cptyoutds* out) {
  if (!out || !out->output) return 2;
  out->rows = 0;
  out->lost_row = 0;
  if (open_dataset(out->output) != 0) return 2;
  out->observations = out->output->count;
  return 0;
}

int write_cpty_output(cptycon* container) {
  cptyoutds* out = container ? container->output : nullptr;
  if (!out || !out->output || !out->output->open) return 0;
  if (out->lost_row) return kRcWrite;
  out->obs->number = out->observations + out->rows + 1;
  if (write_obs(out->output, out->obs) != 0) {
    xpmlog(598, 301);
    out->lost_row = 1;
    return kRcWrite;
  }
  ++out->rows;
  return 0;
}

int close_cpty_out_dataset(cptyoutds* out) {
  if (!out || !out->output || !out->output->open) return 0;
  if (out->lost_row) {
    drop_dataset(out->output);
    const char* name = out->output->member;
    xpmlog(598, 2528, static_cast<int>(std::strlen(name)), name);
    return kRcWrite;
  }
  if (close_dataset(out->output) != 0) {
    xpslog("ERROR: Cannot close Allscore Dataset");
    return kRcWrite;
  }
  return 0;
}

}  // namespace qor

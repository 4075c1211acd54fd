// Stand-in for the counterparty and mitigation configurations: records and tables from the
// caller's pool, deleted in the order the credit subsystem uses. Replaced by the credit
// exposure subsystem (counterparty and mitigation configuration).
#include "engine/standins/credit.h"

#include <cstring>

#include "support/hash_table.h"

namespace qor {
namespace {

template <class T>
T* take(QORPOOL* pool) {
  return pool ? static_cast<T*>(pool->allocate(pool, sizeof(T), kPoolCleared)) : nullptr;
}

void give(QORPOOL* pool, void* record, std::size_t size) { pool->free(pool, record, size, 0); }

}  // namespace

cptycon* new_cpty_con(QORPOOL* pool) { return take<cptycon>(pool); }

cptytype* new_cpty_type(QORPOOL* pool, char* name, void* method, void* model, char* label,
                        int expected) {
  if (!pool || !name) return nullptr;
  auto* type = take<cptytype>(pool);
  if (!type) return nullptr;
  type->variables = new_hash_table(pool, expected);
  if (!type->variables) {
    give(pool, type, sizeof *type);
    return nullptr;
  }
  type->name = {static_cast<std::int16_t>(std::strlen(name)), name};
  type->method = method;
  type->model = model;
  type->label = label;
  return type;
}

cptyvar* new_cpty_var(QORPOOL* pool, char* name, char* label, int type_code, int role, int offset,
                      RSKVAR* var) {
  if (!pool || !name) return nullptr;
  auto* v = take<cptyvar>(pool);
  if (!v) return nullptr;
  v->name = {static_cast<std::int16_t>(std::strlen(name)), name};
  v->alias = v->name;
  v->label = label;
  v->type_code = type_code;
  v->role = role;
  v->offset = offset;
  v->var = var;
  return v;
}

int delete_cpty_con(QORPOOL* pool, cptycon* con) {
  if (!con) return 0;
  if (!pool) return 1;
  if (con->variables) {
    for (hash_item* item = enumerate_table(con->variables); item;) {
      hash_item* next = item->next;
      auto* v = static_cast<cptyvar*>(item->value);
      if (con->types)
        for (hash_item* t = enumerate_table(con->types); t; t = t->next)
          if (hash_item* gone = hash_remove(static_cast<cptytype*>(t->value)->variables, item->key))
            del_hash_item(pool, gone);
      give(pool, v, sizeof *v);
      item = next;
    }
    if (del_hash_table(pool, con->variables) != 0) return 1;
  }
  if (con->types) {
    for (hash_item* t = enumerate_table(con->types); t; t = t->next) {
      auto* type = static_cast<cptytype*>(t->value);
      if (del_hash_table(pool, type->variables) != 0) return 1;
      give(pool, type, sizeof *type);
    }
    if (del_hash_table(pool, con->types) != 0) return 1;
  }
  give(pool, con, sizeof *con);
  return 0;
}

}  // namespace qor

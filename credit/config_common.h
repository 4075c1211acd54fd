// What the counterparty and mitigation configurations do alike: records from the pool, names,
// variables, types with their variable tables, inheritance and the deletion of a container.
// The twins differ only in their record types (a counterparty type also has a model).
#pragma once
#include <cstddef>

#include "records/credit_config.h"
#include "host/pool.h"
#include "records/names.h"
#include "records/object_record.h"
#include "support/hash_table.h"
#include "support/memory_dataset.h"
#include "support/runtime.h"

namespace qor {

struct RSKVAR;
struct RSKTRN;

namespace credit {

template <class T>
T* take(QORPOOL* pool) {
  return static_cast<T*>(vmalcp_handler(pool, sizeof(T), kPoolCleared));
}

template <class T>
void give(QORPOOL* pool, T* record) {
  vmfree_handler(pool, record, sizeof(T), 0);
}

// Points name at text (not copied); false when the text is longer than a name record can count.
bool set_name(CountedText* name, char* text);

// A catalogue description with its own copy of entry in both name fields; null when memory is
// short.
RSKOBJF* new_catdesc(QORPOOL* pool, const char* entry, int kind);

// Frees a table that exists; false when that fails.
bool free_table(QORPOOL* pool, hash_table* table);

// A container with its catalogue description.
template <class Con>
Con* new_container(QORPOOL* pool, RSKOBJF* (*new_catdesc)(QORPOOL*)) {
  if (!pool) return nullptr;
  Con* con = take<Con>(pool);
  if (!con) return nullptr;
  con->catdesc = new_catdesc(pool);
  if (!con->catdesc) {
    give(pool, con);
    return nullptr;
  }
  return con;
}

// A record called name (none when null) with a variable table sized for expected entries.
template <class R>
R* new_with_table(QORPOOL* pool, char* name, int expected) {
  CountedText counted{};
  if (name && !set_name(&counted, name)) return nullptr;
  R* record = take<R>(pool);
  if (!record) return nullptr;
  record->variables = new_hash_table(pool, expected);
  if (!record->variables) {
    give(pool, record);
    return nullptr;
  }
  record->name = counted;
  return record;
}

// A data source reading input, with its mapped-variable table; the caller sets what only its
// kind has.
template <class Source>
Source* new_source(QORPOOL* pool, char* name, dataset* input, int expected) {
  if (!pool || !input) return nullptr;
  Source* ds = new_with_table<Source>(pool, name, expected);
  if (ds) ds->input = input;
  return ds;
}

// Frees the data source's input description and the record.
// A free: 0, or 1 for a missing pool; not nodiscard, nothing follows from it.
template <class Source>
int delete_source(QORPOOL* pool, Source* ds) {
  if (!pool) return 1;
  if (!ds) return 0;
  if (ds->input) delete_dataset(pool, ds->input);
  give(pool, ds);
  return 0;
}

template <class Var>
Var* new_var(QORPOOL* pool, char* name, char* label, int type_code, int role, int offset,
             RSKVAR* engine_var) {
  if (!pool || !name) return nullptr;
  CountedText counted;
  if (!set_name(&counted, name)) return nullptr;
  Var* v = take<Var>(pool);
  if (!v) return nullptr;
  v->name = counted;
  v->alias = counted;
  v->label = label;
  v->type_code = type_code;
  v->role = role;
  v->offset = offset;
  v->var = engine_var;
  return v;
}

// Frees a record that has nothing of its own; 1 for a missing pool.
// A free (see delete_source).
template <class T>
int delete_record(QORPOOL* pool, T* record) {
  if (!pool) return 1;
  if (record) give(pool, record);
  return 0;
}

// A type with its variable table; the caller sets what only its kind has.
template <class Type>
Type* new_type(QORPOOL* pool, char* name, RSKTRN* method, char* label, int expected) {
  if (!pool || !name) return nullptr;
  Type* type = new_with_table<Type>(pool, name, expected);
  if (!type) return nullptr;
  type->method = method;
  type->label = label;
  return type;
}

// A free (see delete_source).
template <class Type>
int delete_type(QORPOOL* pool, Type* type) {
  if (!pool) return 1;
  if (!type) return 0;
  if (!free_table(pool, type->variables)) return 1;
  give(pool, type);
  return 0;
}

// Inheritance: the missing method (and model), then the super type's variables in its table
// order, each name not yet in the type's table linked to the same variable; the count grows by
// every variable visited, present or not.
template <class Type>
[[nodiscard]] int add_super(QORPOOL* pool, Type* super, Type* type) {
  if (!type) return 1;
  if (!super) return 0;
  if (!type->method) type->method = super->method;
  if constexpr (requires { type->model; }) {
    if (!type->model) type->model = super->model;
  }
  for (hash_item* it = enumerate_table(super->variables); it; it = it->next) {
    if (!hash_query(type->variables, it->key)) {
      hash_item* item = create_hash_item(pool, it->key, it->value);
      if (!item) return 1;
      if (hash_insert(type->variables, item) != kHashInserted) {
        del_hash_item(pool, item);
        return 1;
      }
    }
    ++type->variable_count;
  }
  type->super = super;
  return 0;
}

// Every variable leaves every type's table and is freed, then the variables table, every type
// and the types table, then the container. Stops with 1 at the first failing step.
// A free (see delete_source).
template <class Type, class Var, class Con>
int delete_container(QORPOOL* pool, Con* con) {
  for (hash_item* it = enumerate_table(con->variables); it; it = it->next) {
    for (hash_item* t = enumerate_table(con->types); t; t = t->next) {
      auto* type = static_cast<Type*>(t->value);
      if (!type) continue;
      if (hash_item* gone = hash_remove(type->variables, it->key)) del_hash_item(pool, gone);
    }
    if (delete_record(pool, static_cast<Var*>(it->value)) != 0) return 1;
  }
  if (!free_table(pool, con->variables)) return 1;
  con->variables = nullptr;
  for (hash_item* t = enumerate_table(con->types); t; t = t->next)
    if (delete_type(pool, static_cast<Type*>(t->value)) != 0) return 1;
  if (!free_table(pool, con->types)) return 1;
  give(pool, con);
  return 0;
}

}  // namespace credit
}  // namespace qor

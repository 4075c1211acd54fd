// What counterparty and mitigation data sources do alike when a run reads them: the data set
// opened through the search path, the columns mapped to the configuration's variables, the
// observation record of the mapped input variables and the reset of the variables per row.
// The twins differ in their record types, a column rename and the message of an unknown column.
#pragma once
#include <cctype>
#include <cstring>
#include <string>

#include "credit/config_common.h"
#include "engine/names.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "engine/search_path.h"
#include "host/dataset.h"
#include "host/log.h"
#include "host/missing.h"
#include "engine/file_naming.h"
#include "support/hash_table.h"
#include "support/memory_dataset.h"

namespace qor {

// Bytes of a character variable's value: its declared length, kept within its storage.
int variable_text_length(const RSKVAR* var);

namespace credit {

inline bool input_role(int role) { return role == kCptyRoleVar || role == kCptyRoleName; }

inline std::string upper(const char* text, int length) {
  std::string out(text, static_cast<std::size_t>(length));
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Bytes a variable's column holds: 8 for a number, else the variable's text length (a value).
template <class Var>
int column_length(const Var* v) {
  return v->type_code == kCptyNumeric ? 8 : variable_text_length(v->var);
}

// Opens the data source's data set for reading, located along the search path (member type
// DATASET); the description goes on naming it as given. 0; 1 when it cannot be located
// (598/7738); 2 when it does not open.
template <class Source>
[[nodiscard]] int open_source_dataset(RSKCON* con, Source* ds) {
  if (!con || !ds || !ds->input || !ds->input->libref) return 1;
  dataset* input = ds->input;
  const char* given = input->libref;
  const char* given_member = input->member;
  int length = static_cast<int>(std::strlen(given));
  NameHead name{static_cast<std::uint16_t>(length), static_cast<std::uint16_t>(length),
                const_cast<char*>(given)};
  char libref[9] = "        ";
  MEMBERNAME member{};
  char path[kPathRoom] = {};
  if (rskpthg(con, &name, "DATASET ", 1, libref, &member, path, 0) != 0) {
    xpmlog(598, 7738, length, given, ds->name.length, ds->name.text);
    return 1;
  }
  std::string found = upper(member.text, member.len);
  input->libref = libref;
  input->member = found.c_str();
  input->mode = kDatasetInput;
  int rc = open_dataset(input);
  input->libref = given;
  input->member = given_member;
  if (rc != 0) return 2;
  ds->observations = input->count;
  ds->current = 0;
  return 0;
}

// Without a mapping every column named like a variable of the container (after rename, which
// gives the variable name a column stands for) feeds it, replacing an earlier mapping of the
// variable when replace is set; unknown(column, data source) reports the others.
template <class Var, class Source, class Rename, class Unknown>
void map_columns(RSKCON* con, hash_table* variables, Source* ds, bool replace, Rename rename,
                 Unknown unknown) {
  QORPOOL* pool = con->env_pool;
  XODS* handle = ds->input->handle;
  int columns = 0;
  if (xoinfo(handle, kXoInfoNumVars, &columns) != 0) return;
  for (int i = 1; i <= columns; ++i) {
    XVDESC d{};
    if (xvname(handle, i, &d) != 0) continue;
    std::string column = upper(d.name, d.name_length);
    std::string name = rename(column);
    hash_item* item = variables ? hash_query(variables, name.c_str()) : nullptr;
    if (!item) {
      unknown(column, ds);
      continue;
    }
    auto* v = static_cast<Var*>(item->value);
    if (hash_item* earlier = hash_query(ds->variables, v->name.text)) {
      if (!replace) continue;
      del_hash_item(pool, hash_remove(ds->variables, earlier->key));
      --ds->variable_count;
    }
    auto* alias = static_cast<char*>(vmalcp_handler(pool, column.size() + 1, kPoolCleared));
    if (!alias) continue;
    std::memcpy(alias, column.data(), column.size());
    Var* copy = new_var<Var>(pool, v->name.text, v->label, v->type_code, v->role, v->offset,
                             v->var);
    if (!copy || !set_name(&copy->alias, alias)) continue;
    hash_item* link = create_hash_item(pool, v->name.text, copy);
    if (!link) continue;
    if (hash_insert(ds->variables, link) != kHashInserted) {
      del_hash_item(pool, link);
      continue;
    }
    ++ds->variable_count;
  }
}

// Binds every mapped variable of role 1 or 2 to its column (name: the alias) in a record from
// the environment pool; null after 598/7718.
template <class Var, class Source>
dataset_obs* bind_input_obs(RSKCON* con, Source* ds) {
  QORPOOL* pool = con->env_pool;
  dataset_var* first = nullptr;
  dataset_var* last = nullptr;
  for (hash_item* it = enumerate_table(ds->variables); it; it = it->next) {
    auto* v = static_cast<Var*>(it->value);
    if (!v || !v->var || !input_role(v->role)) continue;
    if (!v->var->value) {
      xpmlog(598, 7718, v->name.length, v->name.text, ds->name.length, ds->name.text);
      return nullptr;
    }
    auto* column = static_cast<char*>(vmalcp_handler(pool, v->alias.length + 1, kPoolCleared));
    dataset_var* dv =
        column ? new_dataset_var(pool, column, v->var->value, column_length(v),
                                 static_cast<std::int16_t>(v->type_code == kCptyNumeric ? 1 : 3),
                                 last)
               : nullptr;
    if (!dv) {
      xpmlog(598, 7718, v->name.length, v->name.text, ds->name.length, ds->name.text);
      return nullptr;
    }
    std::memcpy(column, v->alias.text, static_cast<std::size_t>(v->alias.length));
    if (!first) first = dv;
    last = dv;
  }
  dataset_obs* obs = new_dataset_obs(pool, first, 1);
  if (!obs) xpmlog(598, 7718, ds->name.length, ds->name.text, ds->name.length, ds->name.text);
  ds->obs = obs;
  return obs;
}

// Every variable with storage: numbers to missing, other storage to zero bytes.
template <class Var>
void zero_vars(hash_table* variables) {
  for (hash_item* it = enumerate_table(variables); it; it = it->next) {
    auto* v = static_cast<Var*>(it->value);
    RSKVAR* var = v ? v->var : nullptr;
    if (!var || !var->value) continue;
    if (v->type_code == kCptyNumeric) {
      double missing = missing_value();
      std::memcpy(var->value, &missing, sizeof missing);
    } else {
      int n = variable_text_length(var);
      if (n > 0) std::memset(var->value, 0, static_cast<std::size_t>(n));
    }
  }
}

}  // namespace credit
}  // namespace qor

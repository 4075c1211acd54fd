// Reading mitigation data sources: opening through the search path, the observation record
// of the mapped input variables and the reset of the container's variables.
#include "credit/mitigation_input.h"

#include <cctype>
#include <cstring>
#include <string>

#include "credit/config_common.h"
#include "credit/counterparty_config.h"
#include "credit/mitigation_config.h"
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
namespace {

bool input_role(int role) { return role == kCptyRoleVar || role == kCptyRoleName; }

// Bytes a variable's column holds: 8 for a number, else the variable's text length.
int column_length(const mitvar* v) {
  return v->type_code == kCptyNumeric ? 8 : variable_text_length(v->var);
}

std::string upper(const char* text, int length) {
  std::string out(text, static_cast<std::size_t>(length));
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Without a mapping every column named like a mitigation variable feeds it; a variable
// mapped already keeps its mapping.
void map_columns(RSKCON* con, mitcon* m, mitdataset* ds) {
  QORPOOL* pool = con->env_pool;
  XODS* handle = ds->input->handle;
  int columns = 0;
  if (xoinfo(handle, kXoInfoNumVars, &columns) != 0) return;
  for (int i = 1; i <= columns; ++i) {
    XVDESC d{};
    if (xvname(handle, i, &d) != 0) continue;
    std::string name = upper(d.name, d.name_length);
    hash_item* item = m->variables ? hash_query(m->variables, name.c_str()) : nullptr;
    if (!item) {
      xpmlog(598, 313, static_cast<int>(name.size()), name.c_str(), ds->name.length,
             ds->name.text);
      continue;
    }
    auto* v = static_cast<mitvar*>(item->value);
    if (hash_query(ds->variables, v->name.text)) continue;
    auto* alias = static_cast<char*>(vmalcp_handler(pool, name.size() + 1, kPoolCleared));
    if (!alias) continue;
    std::memcpy(alias, name.data(), name.size());
    mitvar* copy = new_mit_var(pool, v->name.text, v->label, v->type_code, v->role, v->offset,
                               v->var);
    if (!copy || !credit::set_name(&copy->alias, alias)) continue;
    hash_item* link = create_hash_item(pool, v->name.text, copy);
    if (!link) continue;
    if (hash_insert(ds->variables, link) != kHashInserted) {
      del_hash_item(pool, link);
      continue;
    }
    ++ds->variable_count;
  }
}

}  // namespace

int variable_text_length(const RSKVAR* var) {
  int declared = var->value_length, storage = var->storage_size;
  if (declared <= 0) return storage;
  return storage > 0 && storage < declared ? storage : declared;
}

int create_mit_buffer2(RSKCON* con) {
  mitcon* m = con ? con->mitigation : nullptr;
  if (!m) return 1;
  for (hash_item* it = enumerate_table(m->variables); it; it = it->next) {
    auto* v = static_cast<mitvar*>(it->value);
    RSKVAR* var = v ? v->var : nullptr;
    if (!var || var->value || !input_role(v->role)) continue;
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
  // The description goes on naming the data set as the user gave it.
  input->libref = given;
  input->member = given_member;
  if (rc != 0) return 2;
  ds->observations = input->count;
  ds->current = 0;
  return 0;
}

int close_mitigation_input(mitdataset* ds) {
  if (!ds || !ds->input) return 2;
  return close_dataset(ds->input) != 0 ? 2 : 0;
}

dataset_obs* build_input_obs(RSKCON* con, mitdataset* ds) {
  mitcon* m = con ? con->mitigation : nullptr;
  if (!m || !ds || !ds->input || !ds->input->open) return nullptr;
  if (!ds->mapping_used) map_columns(con, m, ds);
  QORPOOL* pool = con->env_pool;
  dataset_var* first = nullptr;
  dataset_var* last = nullptr;
  for (hash_item* it = enumerate_table(ds->variables); it; it = it->next) {
    auto* v = static_cast<mitvar*>(it->value);
    if (!v || !v->var || !input_role(v->role)) continue;
    if (!v->var->value) {
      xpmlog(598, 7718, v->name.length, v->name.text, ds->name.length, ds->name.text);
      return nullptr;
    }
    // The column name is the alias, terminated in a copy of its own.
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

int mitigation_zero_vars(mitcon* m) {
  if (!m) return 0;
  for (hash_item* it = enumerate_table(m->variables); it; it = it->next) {
    auto* v = static_cast<mitvar*>(it->value);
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
  return 0;
}

}  // namespace qor

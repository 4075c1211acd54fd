// The counterparty and mitigation containers as the statements fill them: creation with their
// system variables, registration of configuration variables (with the score-record offsets of
// computed counterparty variables) and of types. Everything lives in the environment pool.
#include "statements/credit_config.h"

#include <cctype>
#include <cstring>
#include <iterator>
#include <string>
#include <type_traits>

#include "credit/config_common.h"
#include "credit/counterparty_config.h"
#include "credit/mitigation_config.h"
#include "engine/code_tables.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "engine/variables.h"
#include "host/log.h"
#include "statements/statement_slots.h"
#include "support/hash_table.h"

namespace qor {
namespace {

// initialize_cpty_con writes this mark once the container is in place, and cpty_con_valid demands
// it beside the pointer.
constexpr int kMarkerValid = 55;
// The answer of rskcddt and rskcdva that add_sys_vars takes to mean there is no such code.
constexpr int kNotFound = 999;
constexpr int kNameMax = 32;

int length_of(const char* text) { return static_cast<int>(std::strlen(text)); }

// These lists drive the creation of variables. Their lengths are passed as plain numbers by the
// two initialize functions, so a name added here needs its count changed there as well.
constexpr const char* kCptyOutSys[] = {"_LGD_", "_PD_"};
constexpr const char* kCptyInSys[] = {"CPTYTYPE", "CPTYID"};
constexpr const char* kMitOutSys[] = {"_EXPOSURE_", "_ADJEXPOSURE_", "_MITIGANT_VAL_",
                                      "_MITIGANT_ADJVAL_"};
constexpr const char* kMitInSys[] = {"EXPOSUREID", "MITIGANTID", "MITIGATIONTYPE"};

// Names to recognise, not to create: COUNTERPARTYTYPE and COUNTERPARTYID count as system names
// although no variable is defined under them from the lists above.
constexpr const char* kCptySystemNames[] = {
    "_LGD_", "_PD_", "CPTYTYPE", "COUNTERPARTYTYPE", "COUNTERPARTYID", "CPTYID"};
constexpr const char* kMitSystemNames[] = {"_EXPOSURE_",        "_MITIGANT_VAL_", "_ADJEXPOSURE_",
                                           "_MITIGANT_ADJVAL_", "EXPOSUREID",     "MITIGANTID",
                                           "MITIGATIONTYPE"};

// A terminated copy of text in the pool; null when memory is short.
char* pool_copy(QORPOOL* pool, const char* text) {
  std::size_t length = std::strlen(text);
  // The block is requested cleared with one byte more than the text, and that byte is the
  // terminator; memcpy does not copy one.
  auto* copy = static_cast<char*>(vmalcp_handler(pool, length + 1, kPoolCleared));
  if (copy) std::memcpy(copy, text, length);
  return copy;
}

void upper_in_place(char* text) {
  // The cast to unsigned char is needed because toupper is undefined for negative values, which a
  // plain char can hold.
  for (; *text; ++text) *text = static_cast<char>(std::toupper(static_cast<unsigned char>(*text)));
}

// Makes *table a table sized for n more variables than it holds, moving its items over in
// insertion order; a missing table is made with size n. False when memory is short (the old
// table then stays as it was).
bool grow_table(QORPOOL* pool, hash_table** table, int n) {
  hash_table* old = *table;
  // A table that holds 4 variables and is grown by 3 is replaced by one of size 7.
  hash_table* grown = new_hash_table(pool, n + get_num_items(old));
  if (!grown) return false;
  if (old) {
    // Each pass takes the first remaining item and unlinks it before inserting it elsewhere, so
    // the walk never follows the link of an item that has already moved. The items themselves
    // move, so their keys and values keep their addresses.
    while (hash_item* item = enumerate_table(old)) {
      hash_remove(old, item->key);
      if (hash_insert(grown, item) != kHashInserted) return false;
    }
    // The old table is gone from here on. Any pointer to it that was kept outside *table is no
    // longer valid, so read the table from the container again after growing it.
    del_hash_table(pool, old);
  }
  *table = grown;
  return true;
}

bool matches(int length, const char* name, const char* const* names, std::size_t count) {
  char upper[kNameMax + 1] = {};
  // Names longer than 32 characters are cut, which cannot cause a false match because the listed
  // names are all shorter. The zeroed extra byte ends the string.
  int n = length < kNameMax ? length : kNameMax;
  for (int i = 0; i < n; ++i)
    upper[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[i])));
  for (std::size_t i = 0; i < count; ++i)
    if (std::strcmp(upper, names[i]) == 0) return true;
  return false;
}

// The registration that both twins share; the counterparty one also places computed variables
// in the score record.
template <class Con, class Var>
int add_var(RSKCON* con, Con* c, char* name, char* label, char* kind_word, int data_type,
            RSKVAR* var) {
  QORPOOL* pool = con->env_pool;
  // This check also covers a container that has not been created, since the two callers pass its
  // pointer on without looking at it.
  if (!pool || !var || !name || !c || !c->variables) return 1;
  // The caller's buffer is changed, so name and kind_word must be writable and never string
  // literals.
  upper_in_place(name);
  if (kind_word) upper_in_place(kind_word);
  // The pool copy serves both as the variable's name and as the key in the table, so it must live
  // as long as they do and cannot be the caller's buffer.
  char* key = pool_copy(pool, name);
  if (!key) return 1;
  if (hash_query(c->variables, key)) {
    xpmlog(598, 7755, static_cast<int>(std::strlen(key)), key);
    // The unused key goes back to the pool with its full size, terminator included. The 0 lets the
    // caller carry on with the variable registered first.
    vmfree_handler(pool, key, std::strlen(key) + 1, 0);
    return 0;
  }
  char* label_copy = label ? pool_copy(pool, label) : nullptr;
  if (label && !label_copy) return 1;
  // A missing kind word is read as an empty one, which credit_input_kind turns into the scored
  // kind.
  int kind = credit_input_kind(kind_word ? kind_word : "");
  Var* v =
      credit::new_var<Var>(pool, key, label_copy, credit_storage_code(data_type), kind, 0, var);
  if (!v) return 1;
  if constexpr (std::is_same_v<Var, cptyvar>) {
    // Scored variables are laid end to end in the score record. With next_offset at 0, two
    // variables of 8 bytes get offsets 0 and 8 and leave state_length at 16. Other variables take
    // no room and are marked with -1.
    if (kind == kCptyRoleScored) {
      v->offset = c->next_offset;
      c->next_offset += var->storage_size;
      c->state_length += var->storage_size;
    } else {
      v->offset = -1;
    }
  }
  hash_item* item = create_hash_item(pool, key, v);
  if (!item) return 1;
  if (hash_insert(c->variables, item) != kHashInserted) {
    del_hash_item(pool, item);
    return 1;
  }
  // The count rises only once the item is linked, so neither a duplicate nor a failed insert is
  // counted.
  ++c->variable_count;
  return 0;
}

// The system variables of one direction (input or output) of a configuration.
int add_sys_vars(RSKCON* con, hash_table* variables, hash_table* system_variables, int type_kind,
                 int var_kind, const char* const* names, int count, bool input) {
  const char* type_word = input ? "CHAR" : "NUM";
  // "COMPUTED" is neither "VAR" nor "NAME", so credit_input_kind makes the output variables
  // scored, and in the counterparty configuration they take room in the score record.
  const char* kind_word = input ? "VAR" : "COMPUTED";
  for (int i = 0; i < count; ++i) {
    const char* name = names[i];
    // A name the configuration already has is left alone, which lets the initialize functions run
    // again on a filled container without defining anything twice.
    if (hash_query(variables, name)) continue;
    int data_type = rskcddt(con, type_kind, type_word, -1);
    if (data_type == kNotFound) {
      xpmlog(670, 1112, length_of(type_word), type_word, length_of(name), name);
      continue;
    }
    int role = rskcdva(con, var_kind, kind_word, -1);
    if (role == kNotFound) {
      xpmlog(670, 1113, length_of(kind_word), kind_word, length_of(name), name);
      continue;
    }
    RSKVARDEF def = empty_request();
    def.name = stmt::name_of(name, static_cast<int>(std::strlen(name)));
    def.data_type = data_type;
    def.kind = var_kind;
    def.role = role;
    // CPTYID takes the length of the engine's own counterparty id variable when there is one, so
    // both hold ids of the same width.
    RSKVAR* id = con->system_vars[kSysCounterpartyID];
    if (var_kind == kCptyVarKind && input && std::strcmp(name, "CPTYID") == 0 && id)
      def.length = id->value_length;
    // Mitigation rows name instruments by their full ids: room for the longest.
    if (var_kind == kMitVarKind && input && std::strcmp(name, "MITIGATIONTYPE") != 0)
      def.length = kMitIdMax;
    def.env = con->environment;
    RSKVAR* var = nullptr;
    if (rskvard(con, &var, &def) != 0 || !var) {
      xpmlog(670, 1114, "variable", length_of(name), name);
      continue;
    }
    // The registration upper-cases its arguments in place, so it gets writable copies of the
    // literals. The arrays start zeroed and the copies stop one byte short, which leaves a
    // terminator.
    char name_text[kNameMax + 1] = {}, kind_text[16] = {};
    std::strncpy(name_text, name, kNameMax);
    std::strncpy(kind_text, kind_word, sizeof kind_text - 1);
    if (var_kind == kCptyVarKind)
      // A name already registered is reported and kept.
      (void)con_add_cpty_var(con, name_text, nullptr, kind_text, data_type, var);
    else
      // A name already registered is reported and kept.
      (void)con_add_mit_var(con, name_text, nullptr, kind_text, data_type, var);
    // The registration returns only a status, so the entry is looked up again; a failed one is
    // simply not found. The second table gets an item of its own that shares key and value with
    // the first, so both lead to the same variable.
    hash_item* defined = hash_query(variables, name);
    if (defined && !hash_query(system_variables, defined->key)) {
      hash_item* item = create_hash_item(con->env_pool, defined->key, defined->value);
      if (item && hash_insert(system_variables, item) != kHashInserted)
        del_hash_item(con->env_pool, item);
    }
  }
  return 0;
}

// The value is cast without a check, so Var must be the type the table stores. The result is null
// for a name that add_sys_vars had to skip.
template <class Var>
Var* system_var(const hash_table* table, const char* name) {
  hash_item* item = hash_query(table, name);
  return item ? static_cast<Var*>(item->value) : nullptr;
}

}  // namespace

bool cpty_con_valid(const RSKCON* con) {
  return con->counterparty && con->counterparty_marker == kMarkerValid;
}

bool mit_con_valid(const RSKCON* con) { return con->mitigation != nullptr; }

// Several engine types share a storage code: 3 and 4 both give 3, and 5, 6 and 9 all give 4. A
// type not listed gives 0.
int credit_storage_code(int data_type) {
  switch (data_type) {
    case 1:
      return 5;
    case 2:
      return 1;
    case 3:
    case 4:
      return 3;
    case 5:
    case 6:
    case 9:
      return 4;
    case 10:
      return 2;
    default:
      return 0;
  }
}

// The whole word must match, in any letter case: "var" gives kCptyRoleVar, while "VARS" and an
// empty word are scored.
int credit_input_kind(const char* kind_word) {
  std::string word;
  for (const char* c = kind_word; *c; ++c)
    word += static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
  if (word == "VAR") return kCptyRoleVar;
  if (word == "NAME") return kCptyRoleName;
  return kCptyRoleScored;
}

int initialize_cpty_con(RSKCON* con, int n) {
  QORPOOL* pool = con->env_pool;
  if (!cpty_con_valid(con)) {
    cptycon* made = new_cpty_con(pool);
    if (!made) return 1;
    // add_var hands out score-record offsets from these two fields, so they must be 0 before the
    // first variable is registered. A container that is already valid keeps its layout.
    made->state_length = made->next_offset = 0;
    con->counterparty = made;
    con->counterparty_marker = kMarkerValid;
  }
  cptycon* c = con->counterparty;
  // The table is made once and kept by later calls; 4 is the two output and two input names below.
  if (!c->system_variables && !(c->system_variables = new_hash_table(pool, 4))) {
    xpmlog(598, 318);
    return 1;
  }
  // This runs on a valid container too, and must come before the system variables are added,
  // because it replaces the table that the next two calls are given.
  if (!grow_table(pool, &c->variables, n)) return 1;
  con_add_out_sys_vars(con, c->variables, c->system_variables, kCptyTypeKind, kCptyVarKind,
                       kCptyOutSys, 2);
  con_add_in_sys_vars(con, c->variables, c->system_variables, kCptyTypeKind, kCptyVarKind,
                      kCptyInSys, 2);
  return 0;
}

int initialize_mit_con(RSKCON* con, int n) {
  QORPOOL* pool = con->env_pool;
  if (!mit_con_valid(con)) {
    con->mitigation = new_mit_con(pool);
    if (!con->mitigation) return 1;
  }
  mitcon* m = con->mitigation;
  // The size is the four output names and the three input names added below.
  if (!m->system_variables && !(m->system_variables = new_hash_table(pool, 7))) {
    xpmlog(598, 318);
    return 1;
  }
  if (!grow_table(pool, &m->variables, n)) return 1;
  con_add_out_sys_vars(con, m->variables, m->system_variables, kMitTypeKind, kMitVarKind,
                       kMitOutSys, 4);
  con_add_in_sys_vars(con, m->variables, m->system_variables, kMitTypeKind, kMitVarKind, kMitInSys,
                      3);
  // Direct pointers to the four computed variables, looked up again on every call. One stays null
  // when its variable could not be defined, so test it before use.
  m->exposure = system_var<mitvar>(m->system_variables, "_EXPOSURE_");
  m->mitigant_value = system_var<mitvar>(m->system_variables, "_MITIGANT_VAL_");
  m->adj_exposure = system_var<mitvar>(m->system_variables, "_ADJEXPOSURE_");
  m->mitigant_adjvalue = system_var<mitvar>(m->system_variables, "_MITIGANT_ADJVAL_");
  return 0;
}

int con_add_in_sys_vars(RSKCON* con, hash_table* variables, hash_table* system_variables,
                        int type_kind, int var_kind, const char* const* names, int count) {
  return add_sys_vars(con, variables, system_variables, type_kind, var_kind, names, count, true);
}

int con_add_out_sys_vars(RSKCON* con, hash_table* variables, hash_table* system_variables,
                         int type_kind, int var_kind, const char* const* names, int count) {
  return add_sys_vars(con, variables, system_variables, type_kind, var_kind, names, count, false);
}

int con_add_cpty_var(RSKCON* con, char* name, char* label, char* kind_word, int data_type,
                     RSKVAR* var) {
  return add_var<cptycon, cptyvar>(con, con->counterparty, name, label, kind_word, data_type, var);
}

int con_add_mit_var(RSKCON* con, char* name, char* label, char* kind_word, int data_type,
                    RSKVAR* var) {
  return add_var<mitcon, mitvar>(con, con->mitigation, name, label, kind_word, data_type, var);
}

namespace {

// Links the type under its name, replacing (and returning to the pool) an item of that name.
template <class Type>
int add_type(QORPOOL* pool, hash_table* types, Type* type) {
  // Failures before the insert borrow the table's own codes: kHashNoKey for a null type and
  // kHashNoTable when no item can be had.
  if (!type) return kHashNoKey;
  hash_item* item = create_hash_item(pool, type->name.text, type);
  if (!item) return kHashNoTable;
  // The old entry goes only after the new item exists, so a shortage of memory at that step leaves
  // the earlier type registered.
  if (hash_item* old = hash_remove(types, type->name.text)) del_hash_item(pool, old);
  int rc = hash_insert(types, item);
  if (rc != kHashInserted) del_hash_item(pool, item);
  return rc;
}

}  // namespace

// The container and its type table must exist already; type_stmt checks the first and creates the
// second before it registers.
int con_add_cpty_type(RSKCON* con, cptytype* type) {
  return add_type(con->env_pool, con->counterparty->types, type);
}

int con_add_mit_type(RSKCON* con, mittype* type) {
  return add_type(con->env_pool, con->mitigation->types, type);
}

int cpty_system_variable(int length, const char* name) {
  return matches(length, name, kCptySystemNames, std::size(kCptySystemNames)) ? 1 : 0;
}

int mit_system_variable(int length, const char* name) {
  return matches(length, name, kMitSystemNames, std::size(kMitSystemNames)) ? 1 : 0;
}

}  // namespace qor

// COUNTERPARTY, MITIGATION, COUNTERPARTYDATA and MITIGATIONDATA: types and data sources of the
// run context's counterparty and mitigation containers. The twins share one handler each; a
// traits record gives what differs (records, constructors, message numbers). The containers
// stay in memory: the environment save stores them through their XML documents.
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "credit/config_common.h"
#include "credit/counterparty_config.h"
#include "credit/mitigation_config.h"
#include "engine/data_sources.h"
#include "engine/methods.h"
#include "engine/rskcon.h"
#include "engine/search_path.h"
#include "host/log.h"
#include "statements/credit_config.h"
#include "statements/statement_slots.h"
#include "statements/statements.h"
#include "support/hash_table.h"
#include "support/memory_dataset.h"
#include "support/utility_file.h"

namespace qor {
namespace {

using stmt::name_of;

// Slots of the type statements.
constexpr int kTypeName = 1, kTypeDesc = 2, kTypeBase = 3, kTypeVariables = 4, kTypeFunction = 9,
              kTypeModel = 10, kTypeMethod = 11;
// Slots of the data-source statements.
constexpr int kDataName = 1, kDataFile = 4, kDataMitType = 5, kDataColumns = 6, kDataTargets = 7,
              kDataPlaces = 8;

// Sizes of the type and data source tables, each created by the first statement of its kind that
// finds none.
constexpr int kTypeBuckets = 1000;
constexpr int kSourceBuckets = 100;

int length_of(const char* text) { return static_cast<int>(std::strlen(text)); }

// Registered variables have upper-case keys, and types and data sources are stored under
// upper-case names, so statement names pass through here before a lookup.
std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// A terminated copy of text in the pool; null when memory is short.
char* pool_text(QORPOOL* pool, const std::string& text) {
  // The cleared extra byte is the terminator, as only the characters themselves are copied.
  auto* copy = static_cast<char*>(vmalcp_handler(pool, text.size() + 1, kPoolCleared));
  if (copy) std::memcpy(copy, text.data(), text.size());
  return copy;
}

using stmt::counts_of;
using stmt::texts_of;

// COUNTERPARTYID and COUNTERPARTYTYPE stand for the counterparty system variables.
std::string cpty_alias(const std::string& name) {
  // The container registers these variables under the short names, so the long ones must be
  // translated before the lookup in map_columns. "COUNTERPARTYID" becomes "CPTYID", and any other
  // name comes back unchanged. The comparison is exact, so the name must already be upper-case.
  if (name == "COUNTERPARTYID") return "CPTYID";
  if (name == "COUNTERPARTYTYPE") return "CPTYTYPE";
  return name;
}

// The shared handlers reach these members only through K, so both traits records must offer the
// same names. kCounterparty selects the parts compiled for one twin alone: the model, the name
// aliases and the score file here, the type table check and the mitigation type there.
struct CptyKind {
  using Con = cptycon;
  using Type = cptytype;
  using Var = cptyvar;
  using Source = cptydataset;
  static constexpr const char* kDisplay = "Counterparty";
  static constexpr const char* kDataWord = "CPTYDATA";
  static constexpr bool kCounterparty = true;
  static constexpr int kInvalid = 7725, kTypeTable = 7726, kNoName = 7727, kMethodMemory = 7744,
                       kTypeFail = 7730, kRegisterFail = 7734, kDataInvalid = 7735,
                       kNoDataName = 7737, kUnknownMapped = 7740;
  static bool valid(const RSKCON* con) { return cpty_con_valid(con); }
  static Con* container(RSKCON* con) { return con->counterparty; }
  static int add_super(QORPOOL* pool, Type* super, Type* type) {
    return cpty_add_super(pool, super, type);
  }
  static int register_type(RSKCON* con, Type* type) { return con_add_cpty_type(con, type); }
};

struct MitKind {
  using Con = mitcon;
  using Type = mittype;
  using Var = mitvar;
  using Source = mitdataset;
  static constexpr const char* kDisplay = "Mitigation";
  static constexpr const char* kDataWord = "MITDATA";
  static constexpr bool kCounterparty = false;
  static constexpr int kInvalid = 321, kTypeTable = 322, kNoName = 323, kMethodMemory = 324,
                       kTypeFail = 325, kRegisterFail = 326, kDataInvalid = 327, kNoDataName = 328,
                       kUnknownMapped = 330;
  static bool valid(const RSKCON* con) { return mit_con_valid(con); }
  static Con* container(RSKCON* con) { return con->mitigation; }
  static int add_super(QORPOOL* pool, Type* super, Type* type) {
    return mit_add_super(pool, super, type);
  }
  static int register_type(RSKCON* con, Type* type) { return con_add_mit_type(con, type); }
};

// Both configurations are asked, so a MITIGATION type that lists CPTYID is refused just as a
// COUNTERPARTY type would be.
bool system_name(const std::string& name) {
  int n = static_cast<int>(name.size());
  return cpty_system_variable(n, name.c_str()) || mit_system_variable(n, name.c_str());
}

// Links key -> value into a type's or data source's table and counts it; false when the
// item cannot be had or linked.
bool link(QORPOOL* pool, hash_table* table, char* key, void* value) {
  // Raising variable_count is left to the callers. On failure only the item goes back to the pool;
  // key and value remain the caller's.
  hash_item* item = create_hash_item(pool, key, value);
  if (!item) return false;
  if (hash_insert(table, item) == kHashInserted) return true;
  del_hash_item(pool, item);
  return false;
}

// The type's own VARIABLES= list: system names are refused, unknown names skipped.
template <class K>
void add_listed_variables(RSKCON* con, const RSKSTMT* s, typename K::Con* c,
                          typename K::Type* type) {
  QORPOOL* pool = con->env_pool;
  for (const std::string& listed : texts_of(s, kTypeVariables)) {
    if (listed.empty()) continue;
    // This test must come before the lookup: system variables are in the container's table too and
    // would be found there. A type gets them through add_system_variables instead, or through its
    // base type.
    if (system_name(listed)) {
      xpmlog(598, 7743, length_of(listed.c_str()), listed.c_str());
      continue;
    }
    std::string name = upper(listed);
    hash_item* var = hash_query(c->variables, name.c_str());
    if (!var) {
      xpmlog(598, 7732, length_of(name.c_str()), name.c_str(), type->name.length, type->name.text);
      continue;
    }
    // A name that is already in the type is passed over without a message, so listing X twice
    // links it once and counts it once.
    if (hash_query(type->variables, var->key)) continue;
    // The type's item points at the container's own variable, not at a copy, so a change to that
    // variable shows in every type that lists it.
    if (!link(pool, type->variables, var->key, var->value)) {
      xpmlog(598, 7733, length_of(var->key), var->key, type->name.length, type->name.text);
      continue;
    }
    ++type->variable_count;
  }
}

// A type without a base type gets every system variable of its container.
template <class K>
void add_system_variables(RSKCON* con, typename K::Con* c, typename K::Type* type) {
  // The walk follows the next links of the system table, and link makes a new item for the type,
  // so the table being walked stays as it is.
  for (hash_item* it = enumerate_table(c->system_variables); it; it = it->next) {
    // Skips a system variable that the type already holds, so it is not counted a second time.
    if (hash_query(type->variables, it->key)) continue;
    if (!link(con->env_pool, type->variables, it->key, it->value)) {
      xpmlog(598, 7733, length_of(it->key), it->key, type->name.length, type->name.text);
      continue;
    }
    ++type->variable_count;
  }
}

template <class K>
int type_stmt(RSKCON* con, RSKSTMT* s) {
  using Type = typename K::Type;
  QORPOOL* pool = con->env_pool;
  if (!K::valid(con)) {
    xpmlog(598, K::kInvalid);
    return 1;
  }
  typename K::Con* c = K::container(con);
  // Created by the first type statement and kept for later ones, which look up their base types in
  // it.
  if (!c->types && !(c->types = new_hash_table(pool, kTypeBuckets))) {
    xpmlog(598, K::kTypeTable);
    return 1;
  }
  std::string name = upper(stmt::first_text(s, kTypeName));
  if (name.empty()) {
    xpmlog(598, K::kNoName);
    return 1;
  }
  std::string base = upper(stmt::first_text(s, kTypeBase));
  std::string method = upper(stmt::first_text(s, kTypeMethod));

  // The strings of this function end with it while the type stays in the environment, so the name
  // is copied to the pool before it is handed over.
  char* type_name = pool_text(pool, name);
  if (!type_name) return 1;
  RSKTRN* method_ref = nullptr;
  if (!method.empty()) {
    // A method reference holds the name; the run resolves it.
    method_ref = credit::take<RSKTRN>(pool);
    // The null test has to come first, because rskname writes into the new reference. A nonzero
    // result from it is treated like a lack of memory.
    if (!method_ref || rskname(con, &method_ref->name, method.data(), length_of(method.c_str()))) {
      xpmlog(598, K::kMethodMemory, length_of(type_name), type_name);
      return 1;
    }
  }
  char* label = nullptr;
  // The description keeps its letter case, unlike the names. Without one, label stays null.
  if (std::string desc = stmt::first_text(s, kTypeDesc); !desc.empty()) {
    label = pool_text(pool, desc);
    if (!label) return 1;
  }
  cptymodel* model = nullptr;
  // A counterparty type gets a model record even when the statement names neither a model nor a
  // function; the names are then empty.
  if constexpr (K::kCounterparty) {
    std::string model_name = stmt::first_text(s, kTypeModel);
    std::string function = stmt::first_text(s, kTypeFunction);
    model = new_cpty_model(pool, 0, length_of(model_name.c_str()), model_name.c_str(),
                           length_of(function.c_str()), function.c_str());
    if (!model) {
      xpmlog(598, 7728, length_of(type_name), type_name);
      return 1;
    }
  }

  // Room for the listed names plus those of the base type: three listed names and a base type with
  // five variables give 8.
  int capacity = static_cast<int>(texts_of(s, kTypeVariables).size());
  Type* super = nullptr;
  if (!base.empty()) {
    // The new type is not registered yet, so the base must come from an earlier statement. A type
    // that names itself as its base finds only an earlier definition of that name, or fails here.
    hash_item* item = hash_query(c->types, base.c_str());
    super = item ? static_cast<Type*>(item->value) : nullptr;
    if (!super) {
      xpmlog(598, 7729, K::kDisplay, length_of(type_name), type_name, length_of(base.c_str()),
             base.c_str());
      return 1;
    }
    capacity += super->variable_count;
  }
  Type* type;
  if constexpr (K::kCounterparty)
    type = new_cpty_type(pool, type_name, method_ref, model, label, capacity);
  else
    type = new_mit_type(pool, type_name, method_ref, label, capacity);
  if (!type) {
    xpmlog(598, K::kTypeFail, length_of(type_name), type_name);
    return 1;
  }
  // Also called for a type without a base, with super null. It comes before the listed variables,
  // whose loop passes over names the type already holds.
  if (K::add_super(pool, super, type) != 0) {
    xpmlog(598, 7731, length_of(type_name), type_name);
    return 1;
  }
  add_listed_variables<K>(con, s, c, type);
  // With a base type the system variables are not added again here.
  if (!super) add_system_variables<K>(con, c, type);
  // Registration comes last because it replaces a type of the same name: when a step above fails,
  // the earlier definition remains in use.
  if (K::register_type(con, type) != 0) {
    xpmlog(598, K::kRegisterFail, length_of(type_name), type_name);
    return 1;
  }
  return 0;
}

// The mapping of VARIABLES = ( column [= variable] ... ): a copy of each named input variable
// whose alias is the column.
template <class K>
void map_columns(RSKCON* con, const RSKSTMT* s, typename K::Con* c, typename K::Source* ds) {
  using Var = typename K::Var;
  QORPOOL* pool = con->env_pool;
  std::vector<std::string> columns = texts_of(s, kDataColumns);
  std::vector<std::string> targets = texts_of(s, kDataTargets);
  std::vector<int> places = counts_of(s, kDataPlaces);
  for (std::size_t i = 0; i < columns.size(); ++i) {
    std::string column = upper(columns[i]);
    // Places run parallel to the columns and give a 1-based position in the targets; a column past
    // their end gets -1. For columns A and B, the single target X and places 0 and 1, A maps to
    // the variable A and B maps to X.
    int place = i < places.size() ? places[i] : -1;
    std::string variable = place > 0 && static_cast<std::size_t>(place) <= targets.size()
                               ? upper(targets[place - 1])
                               : column;
    if constexpr (K::kCounterparty) {
      column = cpty_alias(column);
      variable = cpty_alias(variable);
    }
    hash_item* item = hash_query(c->variables, variable.c_str());
    if (!item) {
      xpmlog(598, K::kUnknownMapped, length_of(variable.c_str()), variable.c_str(), ds->name.length,
             ds->name.text);
      continue;
    }
    auto* v = static_cast<Var*>(item->value);
    // A scored variable is computed, not read, so a column cannot supply it; it is reported and
    // the remaining columns are still mapped.
    if (v->role == kCptyRoleScored) {
      xpmlog(598, 7742, length_of(variable.c_str()), variable.c_str(), ds->name.length,
             ds->name.text);
      continue;
    }
    char* alias = pool_text(pool, column);
    // The alias belongs to this data source alone. Setting it on the container's variable would
    // change the column name for every other source, so the mapping works on a copy that keeps the
    // role, offset and engine variable.
    Var* copy = alias ? credit::new_var<Var>(pool, v->name.text, v->label, v->type_code, v->role,
                                             v->offset, v->var)
                      : nullptr;
    if (!copy || !credit::set_name(&copy->alias, alias)) continue;
    // The first mapping of a variable wins: when two columns name the same variable, the second is
    // dropped and not counted.
    if (hash_query(ds->variables, v->name.text)) continue;
    if (link(pool, ds->variables, v->name.text, copy)) ++ds->variable_count;
  }
}

// The system variables that the mapping left out: input ones are read under their own name;
// every one is counted.
template <class K>
void add_source_system_variables(RSKCON* con, typename K::Con* c, typename K::Source* ds) {
  using Var = typename K::Var;
  for (hash_item* it = enumerate_table(c->system_variables); it; it = it->next) {
    if (hash_query(ds->variables, it->key)) continue;
    // Only variables with the input role enter the table, linked without a copy since they need no
    // alias. Computed ones are counted but not linked, so variable_count can exceed the number of
    // items: a counterparty source without a mapping links CPTYTYPE and CPTYID but also counts
    // _LGD_ and _PD_, giving 4.
    if (static_cast<Var*>(it->value)->role == kCptyRoleVar)
      link(con->env_pool, ds->variables, it->key, it->value);
    ++ds->variable_count;
  }
}

template <class K>
typename K::Source* make_source(RSKCON* con, typename K::Con* c, char* name, char* file) {
  QORPOOL* pool = con->env_pool;
  // The input's first name is the data set as written; its member name stays empty.
  dataset* input = new_dataset(pool, file, pool_text(pool, ""), kDatasetInput);
  if (!input) return nullptr;
  if constexpr (K::kCounterparty) {
    // Counterparty sources also need a utility file in WORK for their scores, which mitigation
    // sources do without.
    utilfile* scores = new_utilfile(pool, "WORK    ", "CPTYUTIL", 1);
    cptydataset* ds = scores ? new_cpty_ds(pool, name, input, scores, c->variable_count) : nullptr;
    // Whatever was made before a failure is released here, so the caller gets either a complete
    // source or null with nothing left to undo.
    if (!ds && scores) delete_utilfile(pool, scores);
    if (!ds) delete_dataset(pool, input);
    return ds;
  } else {
    mitdataset* ds = new_mit_ds(pool, name, input, c->variable_count);
    if (!ds) delete_dataset(pool, input);
    return ds;
  }
}

template <class K>
int data_stmt(RSKCON* con, RSKSTMT* s) {
  QORPOOL* pool = con->env_pool;
  // The variable table is needed as well as the container, because the mapping looks every
  // variable up in it.
  if (!K::valid(con) || !K::container(con)->variables) {
    xpmlog(598, K::kDataInvalid);
    return 1;
  }
  typename K::Con* c = K::container(con);
  // A mitigation source can name a mitigation type, so the type table must exist before it; a
  // counterparty source names none and may be defined before any type.
  if constexpr (!K::kCounterparty) {
    if (!c->types) {
      xpmlog(598, 302);
      return 1;
    }
  }
  if (!c->datasets && !(c->datasets = new_hash_table(pool, kSourceBuckets))) {
    xpmlog(598, 7736);
    return 1;
  }
  std::string name = upper(stmt::first_text(s, kDataName));
  if (name.empty()) {
    xpmlog(598, K::kNoDataName);
    return 1;
  }
  NameHead name_head = name_of(name);
  if (rskdat(con, &name_head)) {
    xpmlog(598, 7753, length_of(name.c_str()), name.c_str());
    return 1;
  }
  char* source_name = pool_text(pool, name);
  if (!source_name) return 1;
  std::string file = stmt::first_text(s, kDataFile);
  if (file.empty()) {
    xpmlog(670, 1094, K::kDataWord);
    return 1;
  }
  NameHead file_head = name_of(file);
  // A nonzero result is reported but does not end the statement; the source is defined all the
  // same.
  if (rskpthg(con, &file_head, "DATASET ", 1, nullptr, nullptr, nullptr, 0) != 0)
    xpmlog(598, 1015, length_of(file.c_str()), file.c_str(), length_of(source_name), source_name);
  char* file_copy = pool_text(pool, file);
  // A failed copy of the file name and a failed source both end as null here and share one
  // message.
  typename K::Source* ds = file_copy ? make_source<K>(con, c, source_name, file_copy) : nullptr;
  if (!ds) {
    xpmlog(598, 93, static_cast<long>(sizeof(typename K::Source)), "a data source");
    return 1;
  }
  // Records that the statement gave a column list, even if map_columns then skips every name in
  // it.
  ds->mapping_used = texts_of(s, kDataColumns).empty() ? 0 : 1;
  if constexpr (!K::kCounterparty) {
    if (std::string type = upper(stmt::first_text(s, kDataMitType)); !type.empty()) {
      // An unknown type is reported and the source is kept, with its type left as new_mit_ds set
      // it.
      hash_item* item = hash_query(c->types, type.c_str());
      if (item)
        ds->type = static_cast<mittype*>(item->value);
      else
        xpmlog(598, 329, length_of(type.c_str()), type.c_str(), length_of(source_name),
               source_name);
    }
  }
  // The mapping has to run first: the system variables it placed, with their aliases, are then
  // found and skipped by the next call. In the other order the unmapped entries would block the
  // mapped ones.
  map_columns<K>(con, s, c, ds);
  add_source_system_variables<K>(con, c, ds);
  // Removes the entry of an earlier source of this name so that the new one can be linked. The
  // tables under c->sources may still point to the earlier source until the loop below redirects
  // them.
  if (hash_item* old = hash_remove(c->datasets, source_name)) del_hash_item(pool, old);
  if (!link(pool, c->datasets, source_name, ds)) {
    xpmlog(598, 93, static_cast<long>(sizeof(hash_item)), "a data source");
    return 1;
  }
  // A data source defined again is the one its sources (and the portfolio files read from
  // them) use from now on, in its place among theirs.
  for (hash_item* src = enumerate_table(c->sources); src; src = src->next)
    if (hash_item* entry = hash_query(static_cast<hash_table*>(src->value), source_name))
      entry->value = ds;
  return 0;
}

}  // namespace

// The four entry points only choose the traits record. The result is 0 when the type or source was
// defined, even if single variables were reported and skipped on the way, and 1 when the statement
// was given up.
int counterparty_stmt(RSKCON* con, RSKSTMT* s) { return type_stmt<CptyKind>(con, s); }
int mitigation_stmt(RSKCON* con, RSKSTMT* s) { return type_stmt<MitKind>(con, s); }
int counterpartydata_stmt(RSKCON* con, RSKSTMT* s) { return data_stmt<CptyKind>(con, s); }
int mitigationdata_stmt(RSKCON* con, RSKSTMT* s) { return data_stmt<MitKind>(con, s); }

}  // namespace qor

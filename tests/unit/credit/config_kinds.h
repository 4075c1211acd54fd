// The counterparty and mitigation configurations seen through one interface, so that what the
// twins do alike is tested once for both; a pool that watches its frees; and a configuration
// built the way the declaring statements build one.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "credit/counterparty_config.h"
#include "credit/mitigation_config.h"
#include "tests/unit/containers/counting_pool.h"

namespace qor::testing {

struct CounterpartyKind {
  using Con = cptycon;
  using Type = cptytype;
  using Var = cptyvar;
  static constexpr const char* kEntry = "RSKCPTYCON";
  static constexpr int kKind = 26;
  static constexpr bool kFreesSystemTable = false;
  static Con* new_con(QORPOOL* p) { return new_cpty_con(p); }
  static int delete_con(QORPOOL* p, Con* c) { return delete_cpty_con(p, c); }
  static RSKOBJF* new_catdesc(QORPOOL* p) { return new_cpty_catdesc(p); }
  static Type* new_type(QORPOOL* p, char* name, RSKTRN* method, char* label, int n) {
    return new_cpty_type(p, name, method, nullptr, label, n);
  }
  static int delete_type(QORPOOL* p, Type* t) { return delete_cpty_type(p, t); }
  static Var* new_var(QORPOOL* p, char* name, char* label, int code, int role, int offset,
                      RSKVAR* v) {
    return new_cpty_var(p, name, label, code, role, offset, v);
  }
  static int delete_var(QORPOOL* p, Var* v) { return delete_cpty_var(p, v); }
  static int add_super(QORPOOL* p, Type* super, Type* t) { return cpty_add_super(p, super, t); }
};

struct MitigationKind {
  using Con = mitcon;
  using Type = mittype;
  using Var = mitvar;
  static constexpr const char* kEntry = "RSKMITIGATIONCON";
  static constexpr int kKind = 27;
  static constexpr bool kFreesSystemTable = true;
  static Con* new_con(QORPOOL* p) { return new_mit_con(p); }
  static int delete_con(QORPOOL* p, Con* c) { return delete_mit_con(p, c); }
  static RSKOBJF* new_catdesc(QORPOOL* p) { return new_mit_catdesc(p); }
  static Type* new_type(QORPOOL* p, char* name, RSKTRN* method, char* label, int n) {
    return new_mit_type(p, name, method, label, n);
  }
  static int delete_type(QORPOOL* p, Type* t) { return delete_mit_type(p, t); }
  static Var* new_var(QORPOOL* p, char* name, char* label, int code, int role, int offset,
                      RSKVAR* v) {
    return new_mit_var(p, name, label, code, role, offset, v);
  }
  static int delete_var(QORPOOL* p, Var* v) { return delete_mit_var(p, v); }
  static int add_super(QORPOOL* p, Type* super, Type* t) { return mit_add_super(p, super, t); }
};

// A counting pool that first shows every free to a watcher.
struct WatchingPool : CountingPool {
  std::function<void(void* block, std::size_t size)> on_free;
  PoolFreeFn counting_free;
  WatchingPool() {
    counting_free = head.free;
    head.free = [](QORPOOL* p, void* block, std::size_t size, int flags) {
      auto* self = static_cast<WatchingPool*>(reinterpret_cast<CountingPool*>(p));
      if (self->on_free) self->on_free(block, size);
      self->counting_free(p, block, size, flags);
    };
  }
};

// The names of a table's items in insertion order.
inline std::vector<std::string> keys_in_order(const hash_table* table) {
  std::vector<std::string> keys;
  for (hash_item* it = enumerate_table(table); it; it = it->next) keys.emplace_back(it->key);
  return keys;
}

// A configuration as the declarations leave it: variables A to E in the variables table (A
// also a system variable), type BASE with A and B, type DERIVED with C and D inheriting from
// BASE, both registered in the types table.
template <class K>
struct BuiltConfig {
  typename K::Con* con = nullptr;
  typename K::Type* base = nullptr;
  typename K::Type* derived = nullptr;
  std::vector<typename K::Var*> vars;
  char names[5][2] = {"A", "B", "C", "D", "E"};
  char base_name[5] = "BASE";
  char derived_name[8] = "DERIVED";

  // Adds an item naming v to table; false when that fails.
  static bool add(QORPOOL* pool, hash_table* table, char* key, void* value) {
    hash_item* item = create_hash_item(pool, key, value);
    return item && hash_insert(table, item) == kHashInserted;
  }

  bool build(QORPOOL* pool) {
    con = K::new_con(pool);
    if (!con) return false;
    con->variables = new_hash_table(pool, 5);
    con->types = new_hash_table(pool, 2);
    con->system_variables = new_hash_table(pool, 4);
    for (auto& name : names) {
      auto* v = K::new_var(pool, name, nullptr, kCptyNumeric, kCptyRoleVar, -1, nullptr);
      if (!v || !add(pool, con->variables, name, v)) return false;
      vars.push_back(v);
      ++con->variable_count;
    }
    if (!add(pool, con->system_variables, names[0], vars[0])) return false;
    base = K::new_type(pool, base_name, nullptr, nullptr, 2);
    derived = K::new_type(pool, derived_name, nullptr, nullptr, 4);
    if (!base || !derived) return false;
    for (int i : {0, 1})
      if (!add(pool, base->variables, names[i], vars[i])) return false;
    base->variable_count = 2;
    for (int i : {2, 3})
      if (!add(pool, derived->variables, names[i], vars[i])) return false;
    derived->variable_count = 2;
    if (K::add_super(pool, base, derived) != 0) return false;
    return add(pool, con->types, base_name, base) && add(pool, con->types, derived_name, derived);
  }
};

}  // namespace qor::testing

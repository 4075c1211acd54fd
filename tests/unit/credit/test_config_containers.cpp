// The counterparty and mitigation containers alike: constructors and their refusals, the
// catalogue descriptions, inheritance in table order, and deletion: every variable leaves every
// type's table before it is freed, and nothing is left behind but what stays in the pool.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/kernel/log_sink.h"
#include "records/object_record.h"
#include "tests/unit/credit/config_kinds.h"

namespace qor {
namespace {

using testing::BuiltConfig;
using testing::CountingPool;
using testing::keys_in_order;
using testing::WatchingPool;

template <class K>
class ConfigContainers : public ::testing::Test {};
using Kinds = ::testing::Types<testing::CounterpartyKind, testing::MitigationKind>;
TYPED_TEST_SUITE(ConfigContainers, Kinds);

TYPED_TEST(ConfigContainers, ConstructorsRefuseAMissingPoolOrName) {
  using K = TypeParam;
  CountingPool cp;
  char name[] = "X";
  EXPECT_EQ(K::new_con(nullptr), nullptr);
  EXPECT_EQ(K::new_catdesc(nullptr), nullptr);
  EXPECT_EQ(K::new_type(nullptr, name, nullptr, nullptr, 3), nullptr);
  EXPECT_EQ(K::new_type(cp.pool(), nullptr, nullptr, nullptr, 3), nullptr);
  EXPECT_EQ(K::new_var(nullptr, name, nullptr, 5, 1, -1, nullptr), nullptr);
  EXPECT_EQ(K::new_var(cp.pool(), nullptr, nullptr, 5, 1, -1, nullptr), nullptr);
  // A name longer than a name record can count is refused rather than miscounted.
  std::string longest(40000, 'N');
  EXPECT_EQ(K::new_type(cp.pool(), longest.data(), nullptr, nullptr, 3), nullptr);
  EXPECT_EQ(K::new_var(cp.pool(), longest.data(), nullptr, 5, 1, -1, nullptr), nullptr);
  EXPECT_TRUE(cp.live.empty());
}

// Each constructor, refused its k-th allocation for every k, returns null and keeps nothing.
TYPED_TEST(ConfigContainers, ConstructorsShortOfMemoryKeepNothing) {
  using K = TypeParam;
  char name[] = "X";
  struct Case {
    const char* what;
    int allocations;
    std::function<void*(QORPOOL*)> make;
  };
  const Case cases[] = {
      {"container", 2, [](QORPOOL* p) -> void* { return K::new_con(p); }},
      {"type", 3, [&](QORPOOL* p) -> void* { return K::new_type(p, name, nullptr, nullptr, 9); }},
      {"variable", 1,
       [&](QORPOOL* p) -> void* { return K::new_var(p, name, nullptr, 5, 1, -1, nullptr); }},
  };
  for (const Case& c : cases) {
    for (int k = 0; k < c.allocations; ++k) {
      CountingPool cp;
      cp.fail_after = k;
      EXPECT_EQ(c.make(cp.pool()), nullptr) << c.what << " refused allocation " << k;
      EXPECT_TRUE(cp.live.empty()) << c.what << " refused allocation " << k;
      EXPECT_EQ(cp.bad_frees, 0);
    }
    CountingPool cp;
    EXPECT_NE(c.make(cp.pool()), nullptr) << c.what;
    EXPECT_EQ(cp.allocations, c.allocations) << c.what;
  }
}

TYPED_TEST(ConfigContainers, ANewContainerHasEmptyTablesAndItsCatalogueDescription) {
  using K = TypeParam;
  CountingPool cp;
  typename K::Con* con = K::new_con(cp.pool());
  ASSERT_NE(con, nullptr);
  EXPECT_EQ(con->types, nullptr);
  EXPECT_EQ(con->variables, nullptr);
  EXPECT_EQ(con->system_variables, nullptr);
  EXPECT_EQ(con->datasets, nullptr);
  EXPECT_EQ(con->sources, nullptr);
  EXPECT_EQ(con->input_sources, nullptr);
  EXPECT_EQ(con->variable_count, 0);
  const RSKOBJF* d = con->catdesc;
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->kind, K::kKind);
  EXPECT_EQ(d->name.length, static_cast<int>(std::strlen(K::kEntry)));
  EXPECT_STREQ(d->name.text, K::kEntry);  // terminated
  EXPECT_EQ(d->entry_name.length, d->name.length);
  EXPECT_STREQ(d->entry_name.text, K::kEntry);
  EXPECT_EQ(d->name.text, d->name.buffer);  // own copies in the record
  EXPECT_EQ(d->entry_name.text, d->entry_name.buffer);
  EXPECT_EQ(d->env, nullptr);  // bound by the environment services
  EXPECT_EQ(d->record, nullptr);
  EXPECT_EQ(K::delete_con(cp.pool(), con), 0);
  EXPECT_EQ(cp.live.size(), 1u);  // only the catalogue description stays in the pool
  EXPECT_EQ(cp.live.count(const_cast<RSKOBJF*>(d)), 1u);
}

TYPED_TEST(ConfigContainers, VariablesKeepTheirFieldsAndTakeTheirNameAsAlias) {
  using K = TypeParam;
  CountingPool cp;
  char name[] = "RATING";
  char label[] = "Credit rating";
  auto* engine_var = reinterpret_cast<RSKVAR*>(&cp);  // only its address is kept
  typename K::Var* v = K::new_var(cp.pool(), name, label, 5, 2, 16, engine_var);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->name.text, name);  // not copied
  EXPECT_EQ(v->name.length, 6);
  EXPECT_EQ(v->alias.text, name);
  EXPECT_EQ(v->alias.length, 6);
  EXPECT_EQ(v->label, label);
  EXPECT_EQ(v->type_code, 5);
  EXPECT_EQ(v->role, 2);
  EXPECT_EQ(v->offset, 16);
  EXPECT_EQ(v->var, engine_var);
  EXPECT_EQ(K::delete_var(nullptr, v), 1);
  EXPECT_EQ(K::delete_var(cp.pool(), v), 0);
  EXPECT_TRUE(cp.live.empty());
}

TYPED_TEST(ConfigContainers, ATypeStartsEmptyWithATableSizedForItsVariables) {
  using K = TypeParam;
  CountingPool cp;
  char name[] = "BOND";
  char label[] = "Bonds";
  auto* method = reinterpret_cast<RSKTRN*>(&cp);
  for (int expected : {0, 40, 500}) {
    typename K::Type* t = K::new_type(cp.pool(), name, method, label, expected);
    ASSERT_NE(t, nullptr);
    int size = 0;
    EXPECT_EQ(qorhashsz(expected, &size), 0);
    EXPECT_EQ(get_table_size(t->variables), size) << expected;
    EXPECT_EQ(get_num_items(t->variables), 0);
    EXPECT_EQ(t->variable_count, 0);
    EXPECT_EQ(t->super, nullptr);
    EXPECT_EQ(t->method, method);
    EXPECT_EQ(t->label, label);
    EXPECT_EQ(t->name.text, name);
    EXPECT_EQ(t->name.length, 4);
    EXPECT_EQ(K::delete_type(nullptr, t), 1);
    EXPECT_EQ(K::delete_type(cp.pool(), t), 0);
  }
  EXPECT_TRUE(cp.live.empty());
  EXPECT_EQ(cp.bad_frees, 0);
}

// The derived type keeps its own variables first, then gains the base's in the base's table
// order, one entry per name; its count grows by every base variable visited.
TYPED_TEST(ConfigContainers, InheritanceAddsTheBaseVariablesInTableOrder) {
  using K = TypeParam;
  CountingPool cp;
  char names[][2] = {"A", "B", "C", "D"};
  char base_name[] = "BASE", type_name[] = "T";
  struct Case {
    const char* what;
    std::vector<int> base_vars, own_vars;
    std::vector<std::string> order;
    int count;
  };
  const Case cases[] = {
      {"disjoint", {0, 1}, {2}, {"C", "A", "B"}, 3},
      {"shared variable", {0, 1, 2}, {2, 3}, {"C", "D", "A", "B"}, 5},
      {"empty base", {}, {3}, {"D"}, 1},
      {"empty type", {3, 1, 0}, {}, {"D", "B", "A"}, 3},
  };
  std::vector<typename K::Var*> vars;
  for (auto& n : names) vars.push_back(K::new_var(cp.pool(), n, nullptr, 5, 1, -1, nullptr));
  for (const Case& c : cases) {
    typename K::Type* base = K::new_type(cp.pool(), base_name, nullptr, nullptr, 4);
    typename K::Type* type = K::new_type(cp.pool(), type_name, nullptr, nullptr, 4);
    for (int i : c.base_vars)
      ASSERT_TRUE((BuiltConfig<K>::add(cp.pool(), base->variables, names[i], vars[i])));
    for (int i : c.own_vars) {
      ASSERT_TRUE((BuiltConfig<K>::add(cp.pool(), type->variables, names[i], vars[i])));
      ++type->variable_count;
    }
    EXPECT_EQ(K::add_super(cp.pool(), base, type), 0) << c.what;
    EXPECT_EQ(keys_in_order(type->variables), c.order) << c.what;
    EXPECT_EQ(type->variable_count, c.count) << c.what;
    EXPECT_EQ(type->super, base) << c.what;
    // Inherited entries carry the base's own variable records.
    if (hash_item* a = hash_query(type->variables, "A")) {
      EXPECT_EQ(a->value, vars[0]) << c.what;
    }
  }
}

TYPED_TEST(ConfigContainers, InheritanceTakesTheMethodOnlyWhenTheTypeHasNone) {
  using K = TypeParam;
  CountingPool cp;
  char base_name[] = "BASE", type_name[] = "T";
  int m1 = 0, m2 = 0;
  auto* base_method = reinterpret_cast<RSKTRN*>(&m1);
  auto* own_method = reinterpret_cast<RSKTRN*>(&m2);
  struct Case {
    RSKTRN* own;
    RSKTRN* base;
    RSKTRN* expected;
  };
  const Case cases[] = {{nullptr, base_method, base_method},
                        {own_method, base_method, own_method},
                        {own_method, nullptr, own_method},
                        {nullptr, nullptr, nullptr}};
  for (const Case& c : cases) {
    typename K::Type* base = K::new_type(cp.pool(), base_name, c.base, nullptr, 1);
    typename K::Type* type = K::new_type(cp.pool(), type_name, c.own, nullptr, 1);
    EXPECT_EQ(K::add_super(cp.pool(), base, type), 0);
    EXPECT_EQ(type->method, c.expected);
  }
}

TYPED_TEST(ConfigContainers, InheritanceRefusals) {
  using K = TypeParam;
  CountingPool cp;
  char base_name[] = "BASE", type_name[] = "T", a[] = "A";
  typename K::Type* base = K::new_type(cp.pool(), base_name, nullptr, nullptr, 1);
  typename K::Type* type = K::new_type(cp.pool(), type_name, nullptr, nullptr, 1);
  auto* v = K::new_var(cp.pool(), a, nullptr, 5, 1, -1, nullptr);
  ASSERT_TRUE((BuiltConfig<K>::add(cp.pool(), base->variables, a, v)));

  // No type: refused. No base: nothing changes and that is no failure.
  EXPECT_EQ(K::add_super(cp.pool(), base, nullptr), 1);
  EXPECT_EQ(K::add_super(cp.pool(), nullptr, type), 0);
  EXPECT_EQ(type->super, nullptr);
  EXPECT_EQ(get_num_items(type->variables), 0);

  // The entry for an inherited variable cannot be had: refused, the base not recorded.
  cp.fail_after = cp.allocations;
  EXPECT_EQ(K::add_super(cp.pool(), base, type), 1);
  EXPECT_EQ(type->super, nullptr);
  EXPECT_EQ(get_num_items(type->variables), 0);
  cp.fail_after = -1;

  // A type without a variable table cannot take the base's variables.
  hash_table* table = type->variables;
  type->variables = nullptr;
  EXPECT_EQ(K::add_super(cp.pool(), base, type), 1);
  type->variables = table;
  EXPECT_EQ(cp.bad_frees, 0);
}

TYPED_TEST(ConfigContainers, DeletingANullContainerOrWithoutAPool) {
  using K = TypeParam;
  CountingPool cp;
  EXPECT_EQ(K::delete_con(cp.pool(), nullptr), 0);
  EXPECT_EQ(K::delete_con(nullptr, nullptr), 0);
  typename K::Con* con = K::new_con(cp.pool());
  std::FILE* log = std::tmpfile();
  platform::set_log_stream(log);
  EXPECT_EQ(K::delete_con(nullptr, con), 1);
  platform::set_log_stream(stderr);
  std::rewind(log);
  char line[256] = "";
  bool said = std::fgets(line, sizeof line, log) != nullptr;
  std::fclose(log);
  // Only the mitigation container says that its pool is missing.
  EXPECT_EQ(said, K::kFreesSystemTable) << line;
  if (said) {
    EXPECT_NE(std::string(line).find("delete_mit_con"), std::string::npos) << line;
  }
  EXPECT_EQ(K::delete_con(cp.pool(), con), 0);
}

// Every variable is out of every type's table by the time its record is freed, and the types
// are freed after the variables.
TYPED_TEST(ConfigContainers, DeleteTakesEachVariableOutOfEveryTypeBeforeFreeingIt) {
  using K = TypeParam;
  WatchingPool wp;
  BuiltConfig<K> cfg;
  ASSERT_TRUE(cfg.build(wp.pool()));
  std::set<void*> vars(cfg.vars.begin(), cfg.vars.end());
  std::vector<typename K::Type*> types = {cfg.base, cfg.derived};
  int vars_freed = 0, types_freed = 0, still_listed = 0, out_of_order = 0;
  wp.on_free = [&](void* block, std::size_t) {
    if (block == cfg.base || block == cfg.derived) ++types_freed;
    if (!vars.count(block)) return;
    ++vars_freed;
    if (types_freed) {
      ++out_of_order;
      return;
    }
    for (auto* t : types)
      for (hash_item* it = enumerate_table(t->variables); it; it = it->next)
        still_listed += it->value == block;
  };
  EXPECT_EQ(K::delete_con(wp.pool(), cfg.con), 0);
  EXPECT_EQ(vars_freed, 5);
  EXPECT_EQ(types_freed, 2);
  EXPECT_EQ(still_listed, 0);
  EXPECT_EQ(out_of_order, 0);
  EXPECT_EQ(wp.bad_frees, 0);
}

// A whole configuration deleted: what is left in the pool is the catalogue description and,
// for counterparties, the system-variable table, which stays with the pool.
TYPED_TEST(ConfigContainers, ABuiltConfigurationLeavesOnlyWhatStaysInThePool) {
  using K = TypeParam;
  CountingPool cp;
  BuiltConfig<K> cfg;
  ASSERT_TRUE(cfg.build(cp.pool()));
  EXPECT_EQ(keys_in_order(cfg.con->variables), (std::vector<std::string>{"A", "B", "C", "D", "E"}));
  EXPECT_EQ(keys_in_order(cfg.con->types), (std::vector<std::string>{"BASE", "DERIVED"}));
  EXPECT_EQ(keys_in_order(cfg.derived->variables), (std::vector<std::string>{"C", "D", "A", "B"}));
  std::set<void*> stays = {cfg.con->catdesc};
  if (!K::kFreesSystemTable) {
    hash_table* sys = cfg.con->system_variables;
    stays.insert({sys, sys->buckets, sys->first});
  }
  EXPECT_EQ(K::delete_con(cp.pool(), cfg.con), 0);
  std::set<void*> live;
  for (auto& [block, b] : cp.live) live.insert(block);
  EXPECT_EQ(live, stays);
  EXPECT_EQ(cp.bad_frees, 0);
}

}  // namespace
}  // namespace qor

// Reference maps in their own pool: the four base maps (RiskFactor, Parameter, RF_Array,
// FX_Spot) that survive a rebuild, maps made on demand for reference pairs and roles, and the
// user reference variables that share a map or get one filled by role.
#include "engine/reference_maps.h"

#include <cstring>

#include "engine/rskcon.h"
#include "engine/variables.h"
#include "host/log.h"

namespace qor {
namespace {

// A floor, not a default: it also covers maps whose storage size is 0, such as those made on
// demand.
constexpr int kMinimumMapSize = 251;

// The result borrows s without copying it, so s must outlive every use of the result.
NameHead text_of(const char* s) {
  return NameHead{0, static_cast<std::uint16_t>(std::strlen(s)), const_cast<char*>(s)};
}

NameHead name_of(const RSKVAR* v) { return NameHead{0, v->name.length, v->name.text}; }

// The keyword of a role, as a counted text.
NameHead role_keyword(RSKCON* con, int role) {
  const char* text = nullptr;
  int length = rskcnva(con, role, &text);
  return NameHead{0, static_cast<std::uint16_t>(length), const_cast<char*>(text)};
}

bool in(int role, int low, int high) { return role >= low && role <= high; }

// The map key of a factor: its currency, or for an FX role currency ":" from-currency.
NameHead currency_key(const RSKVAR* f, char* buffer) {
  // The key lies in the caller's buffer, which needs at least 7 bytes, and has no terminating NUL.
  // Currency USD gives the 3-character key "USD"; an FX role with from-currency EUR gives the
  // 7-character key "USD:EUR".
  std::memcpy(buffer, f->currency, 3);
  if (!is_fx_rate(f->role)) return NameHead{0, 3, buffer};
  buffer[3] = ':';
  std::memcpy(buffer + 4, f->from_currency, 3);
  return NameHead{0, 7, buffer};
}

// Shares the table of the reference variable named name; a base map without one gets it.
int share_table(RSKCON* con, RSKVAR* v, const char* name) {
  NameHead n = text_of(name);
  RSKVAR* map = rskvar(con, &n);
  if (!map) return 1;
  // The table is built on first use. Both variables then point at one table, so factors added
  // later through the map are visible through v too.
  if (!map->value && constructRefTable(con, map) != 0) return 1;
  v->value = map->value;
  return 0;
}

struct BaseMap {
  const char* name;
  int type;
  int role;
};
constexpr BaseMap kBaseMaps[] = {{"RiskFactor", kTypeNum, 0},
                                 {"Parameter", kTypeParameter, 0},
                                 {"RF_Array", kTypeArray, 0},
                                 {"FX_Spot", kTypeNum, kRoleFxSpot}};

}  // namespace

int initRefMaps(RSKCON* con) {
  con->reference_pool = xmpoolc(16384, 16384, 2);
  if (!con->reference_pool) {
    xpmlog(598, 500);
    return 1;
  }
  for (const BaseMap& b : kBaseMaps) {
    // Only RiskFactor is sized from the number of variables; FX_Spot is numeric too, but its role
    // excludes it. With 10000 variables the size is 500, while 0 or anything up to 251 ends as 251
    // when the table is built.
    int size = b.type == kTypeNum && b.role == 0 ? con->variables_count / 20 : 0;
    NameHead n = text_of(b.name);
    RSKVAR* v = nullptr;
    if (addInternalRefVar(con, &n, size, b.type, &v) != 0) return 1;
    // This mark makes clearRefTables keep the variable and drop only its table.
    set_attr(v, kAttrBaseMap);
    if (b.role) v->role = b.role;
  }
  return 0;
}

// Finds or creates the reference variable of that name. An existing one comes back unchanged, with
// size and type ignored, so a caller that depends on the type must compare it itself, as
// addOneMapKeyPair does. No table is built here; the size is only recorded for constructRefTable.
int addInternalRefVar(RSKCON* con, const NameHead* name, int size, int type, RSKVAR** out) {
  RSKVAR* v = rskvar(con, name);
  if (v) {
    if (v->kind != kKindReference) {
      CodeText k = kind_label(con, v->kind), r = kind_label(con, kKindReference);
      xpmlog(598, 1175, static_cast<int>(name->length), name->text, k.length, k.text, r.length,
             r.text);
      return 1;
    }
    *out = v;
    return 0;
  }
  v = new_variable(con, name);
  if (!v) return 1;
  v->kind = kKindReference;
  set_attr(v, kAttrInternal);
  v->storage_size = size;
  v->data_type = type;
  v->object_kind = kVariableObjectKind;
  *out = v;
  return 0;
}

// Every table lies in the reference pool, so the variables that stay must lose their table
// pointers before the pool goes. Afterwards constructRefTable fails until initRefMaps has made a
// new pool.
void clearRefTables(RSKCON* con) {
  VariableListNode* node = con->lists.references.head;
  while (node) {
    // Read before the variable is removed, since removal may take this node with it.
    VariableListNode* next = node->next;
    RSKVAR* v = node->var;
    // The engine's own maps go without marking the environment changed.
    if (has_attr(v, kAttrInternal) && !has_attr(v, kAttrBaseMap))
      remove_variable(con, v);
    else
      v->value = nullptr;
    node = next;
  }
  if (con->reference_pool) xmpoold(con->reference_pool);
  con->reference_pool = nullptr;
  con->reference_symbols = nullptr;
}

// Builds an empty table in the reference pool and attaches it to v only once it is complete, so a
// failure leaves v->value as it was. A missing pool is reported like a failed allocation.
int constructRefTable(RSKCON* con, RSKVAR* v) {
  QORPOOL* pool = con->reference_pool;
  auto* table =
      pool ? static_cast<RSKTBL*>(pool->allocate(pool, sizeof(RSKTBL), kPoolCleared)) : nullptr;
  if (!table) {
    report_alloc_failure(con, sizeof(RSKTBL), "reference table");
    return 1;
  }
  int size = v->storage_size > kMinimumMapSize ? v->storage_size : kMinimumMapSize;
  if (rsktbla(con, table, size, nullptr, pool, &con->reference_symbols, kTableListed) != 0)
    return 1;
  v->value = table;
  return 0;
}

int addOneMapKeyPair(RSKCON* con, RSKVAR* f, const NameHead* map, const NameHead* key) {
  // Date and datetime factors go into numeric maps, so they can share a map with plain numeric
  // factors.
  int type = f->data_type == kTypeDate || f->data_type == kTypeDatetime ? kTypeNum : f->data_type;
  RSKVAR* r = rskvar(con, map);
  if (!r && addInternalRefVar(con, map, 0, type, &r) != 0) return 1;
  const int ml = map->length;
  if (r->kind != kKindReference) {
    CodeText k = kind_label(con, r->kind);
    xpmlog(598, 1634, ml, map->text, k.length, k.text);
    return 1;
  }
  if (r->data_type != type) {
    CodeText rt = type_label(con, r->data_type), t = type_label(con, type);
    xpmlog(598, 1637, ml, map->text, rt.length, rt.text, f->name.length, f->name.text, t.length,
           t.text);
    return 1;
  }
  // A map with the FX spot role takes no pairs this way: the pair is reported and skipped, but the
  // result stays 0, so callers do not count it as a failure.
  if (r->role == kRoleFxSpot) {
    CodeText rl = role_label(con, r->role);
    xpmlog(598, 1638, ml, map->text, rl.length, rl.text, ml, map->text,
           static_cast<int>(key->length), key->text, f->name.length, f->name.text);
    return 0;
  }
  if (!r->value && constructRefTable(con, r) != 0) return 1;
  auto* table = static_cast<RSKTBL*>(r->value);
  // A key belongs to one factor. Adding the same factor again is harmless; a different factor is
  // refused and the first one stays.
  auto* current = static_cast<RSKVAR*>(rsksym(con, table, key));
  if (current && current != f) {
    xpmlog(598, 1636, ml, map->text, static_cast<int>(key->length), key->text, current->name.length,
           current->name.text);
    return 1;
  }
  return rsksymd(con, table, key, f) == 2 ? 1 : 0;
}

int addV6RoleToMaps(RSKCON* con, RSKVAR* f) {
  const int role = f->role;
  bool any_type = role == 411 || role == 511 || role == 541;
  bool array_only = in(role, 421, 424) || in(role, 431, 434) || role == 451 || in(role, 521, 524) ||
                    in(role, 531, 534) || role == 551;
  // The array-only roles enter a map only when the factor holds an array; otherwise there is
  // nothing to do, which is no error.
  if (!any_type && !(array_only && f->data_type == kTypeArray)) return 0;
  NameHead map = role_keyword(con, role);
  char buffer[8];
  NameHead key = currency_key(f, buffer);
  return addOneMapKeyPair(con, f, &map, &key);
}

int addRiskFactorToMaps(RSKCON* con, RSKVAR* f) {
  const char* base = f->kind == kKindParameterMatrix ? "Parameter"
                     : f->data_type == kTypeArray    ? "RF_Array"
                                                     : "RiskFactor";
  NameHead map = text_of(base), key = name_of(f);
  int result = addOneMapKeyPair(con, f, &map, &key);
  // The list alternates map name and key name: nodes A, B, C, D give key B in map A and key D in
  // map C. A last name without a partner is ignored. A failed pair does not stop the ones after
  // it.
  for (NameListNode* m = f->pairs_head; m && m->next; m = m->next->next) {
    NameHead pair_map{0, m->name.length, m->name.text};
    NameHead pair_key{0, m->next->name.length, m->next->name.text};
    if (addOneMapKeyPair(con, f, &pair_map, &pair_key) != 0) {
      xpmlog(598, 1635, pair_map.length, pair_map.text, pair_key.length, pair_key.text,
             f->name.length, f->name.text);
      result = 1;
    }
  }
  // The map of the factor's role: a failure is reported there (598/1634, 598/1637, or memory)
  // and leaves the factor unreachable through it, as a failed pair does.
  if (addV6RoleToMaps(con, f) != 0) result = 1;
  return result;
}

int process_reference_var(RSKCON* con, RSKVAR* v) {
  // Internal maps get their tables through constructRefTable as they are needed.
  if (has_attr(v, kAttrInternal)) return 0;
  const int role = v->role;
  if (role == 770 || (role == kRoleVar && v->data_type == kTypeParameter)) {
    v->data_type = kTypeParameter;
    return share_table(con, v, "Parameter");
  }
  if (role == 701 || role == 780 || role == 801) {
    v->data_type = kTypeNum;
    return share_table(con, v, "RiskFactor");
  }
  if (role == 702) {
    v->data_type = kTypeArray;
    return share_table(con, v, "RF_Array");
  }
  if (role == kRoleFxSpot) {
    v->data_type = kTypeNum;
    return 0;
  }
  if (role == 711 || role == 811 || role == 841) {
    v->data_type = kTypeNum;
  } else if (in(role, 721, 724) || in(role, 731, 734) || role == 751 || in(role, 821, 824) ||
             in(role, 831, 834) || role == 851) {
    v->data_type = kTypeArray;
  } else {
    return 0;
  }
  NameHead keyword = role_keyword(con, role);
  RSKVAR* map = rskvar(con, &keyword);
  // A user variable may itself bear the keyword as its name; it cannot share with itself, so it
  // goes on to get its own table below.
  if (map && map->kind == kKindReference && map != v) {
    if (!map->value && constructRefTable(con, map) != 0) return 1;
    v->value = map->value;
    return 0;
  }
  // The table must exist before the fill, which writes straight into v->value.
  if (constructRefTable(con, v) != 0) return 1;
  return addRFToRefTableByRole(con, v);
}

// Needs v->data_type and the table in v->value to be set already, as process_reference_var does.
int addRFToRefTableByRole(RSKCON* con, RSKVAR* v) {
  const int role = v->role;
  bool mapped = role == 711 || in(role, 721, 724) || in(role, 731, 734) || role == 811 ||
                in(role, 821, 824) || in(role, 831, 834) || role == 751 || role == 841 ||
                role == 851;
  if (!mapped) return 0;
  // Reference roles lie 300 above their factor roles: 711 collects factors of role 411, 724 those
  // of 424, 851 those of 551.
  const int factor_role = role - 300;
  auto* table = static_cast<RSKTBL*>(v->value);
  int result = 0;
  for (RSKVAR* f = con->variables_head; f; f = f->next) {
    // A factor with a blank currency has no usable key and is left out.
    if (f->kind != kKindFactor || f->role != factor_role || f->data_type != v->data_type ||
        (f->currency[0] == ' ' && f->currency[1] == ' ' && f->currency[2] == ' '))
      continue;
    char buffer[8];
    NameHead key = currency_key(f, buffer);
    auto* current = static_cast<RSKVAR*>(rsksym(con, table, &key));
    // When two factors share a currency key, the earlier one in the variable list keeps it. The
    // scan goes on, so every clash is reported before 1 is returned.
    if (current && current != f) {
      xpmlog(598, 1636, v->name.length, v->name.text, key.length, key.text, current->name.length,
             current->name.text);
      result = 1;
      continue;
    }
    if (rsksymd(con, table, &key, f) == 2) result = 1;  // no memory (reported)
  }
  return result;
}

}  // namespace qor

// Which data types and roles a variable of a given kind may have: the validity rows copied
// into the roles-and-types block at start-up and three hash tables of 261 buckets built from
// them and from the code tables (triples, data types of a kind, roles of a kind).
#include <cstring>

#include "engine/code_tables.h"
#include "engine/rskcon.h"

namespace qor {
namespace {

// Nodes are taken from the permanent pool a hundred at a time, and the same count sizes the
// failure report in alloc_node.
constexpr int kNodeRefill = 100;

// The type list ends at its first zero. Elements left out of an initializer are zero, so short
// lists end themselves, while a full list of ten needs no end mark. Zero can therefore never be
// listed as a type.
struct ConstRow {
  int role;
  int types[10];
};
struct KindRows {
  int kind;
  const ConstRow* rows;
  int count;
};

#define QOR_ROWS(a) a, static_cast<int>(sizeof(a) / sizeof(a[0]))
// Type 60 is not among these eight, so rows that allow it as well spell out their whole list.
#define ANY_TYPE \
  { 1, 2, 3, 10, 9, 7, 5, 6 }
constexpr ConstRow kSystemRows[] = {
    {999, ANY_TYPE}, {10, {1, 2, 10, 3}}, {40, {61, 62, 63}},          {20, {1, 2, 10, 3}},
    {30, {1, 2}},    {50, {1}},           {60, {1, 3, 2, 9, 5, 6, 10}}};
constexpr ConstRow kInstrumentRows[] = {{999, ANY_TYPE},
                                        {201, {1, 2, 3, 10, 9, 7, 5, 6, 60}},
                                        {202, {1, 2}},
                                        {203, {2}},
                                        {204, {1, 60}}};
constexpr ConstRow kCounterpartyRows[] = {
    {999, ANY_TYPE}, {901, {1, 2, 3, 10, 9, 7, 5, 6, 60}}, {902, {1, 60}}};
constexpr ConstRow kMitigationRows[] = {
    {999, ANY_TYPE}, {910, {1, 2, 3, 10, 9, 7, 5, 6, 60}}, {911, {1, 60}}};
constexpr ConstRow kProjectRows[] = {{999, {1, 3, 11}}, {221, {1, 3, 11}}};
constexpr ConstRow kStateRows[] = {{999, {1, 3, 11}}, {241, {1, 3, 11}}};
constexpr ConstRow kOutputRows[] = {{999, ANY_TYPE}, {204, {1, 60}}};
constexpr ConstRow kFactorRows[] = {
    {999, {1, 3, 60}}, {301, {1, 3, 60}}, {501, {1}},     {411, {1}},     {441, {1}},
    {511, {1}},        {541, {1}},        {321, {1, 60}}, {341, {1, 60}}, {421, {1, 60}},
    {422, {1, 60}},    {423, {1, 60}},    {424, {1, 60}}, {431, {1, 60}}, {432, {1, 60}},
    {433, {1, 60}},    {434, {1, 60}},    {451, {1, 60}}, {521, {1, 60}}, {522, {1, 60}},
    {523, {1, 60}},    {524, {1, 60}},    {531, {1, 60}}, {532, {1, 60}}, {533, {1, 60}},
    {534, {1, 60}},    {551, {1, 60}}};
// This is the longest list, with 31 rows. The block holds 33 rows per kind and one is needed for
// the closing empty row, so a kind can have at most 32.
constexpr ConstRow kReferenceRows[] = {
    {999, ANY_TYPE}, {301, {1, 70, 60}}, {321, {1, 60}}, {341, {1, 60}}, {441, {1, 105}},
    {701, {102}},    {801, {102}},       {770, {102}},   {780, {102}},   {702, {102}},
    {711, {104}},    {721, {104}},       {722, {104}},   {723, {104}},   {724, {104}},
    {731, {104}},    {732, {104}},       {733, {104}},   {734, {104}},   {811, {104}},
    {821, {104}},    {822, {104}},       {823, {104}},   {824, {104}},   {831, {104}},
    {832, {104}},    {833, {104}},       {834, {104}},   {751, {105}},   {841, {105}},
    {851, {105}}};
// The kind indexes both the rows and the role tables, so it must stay below 13. A kind without an
// entry here gets no nodes, and every check on it answers 1.
constexpr KindRows kValidity[] = {
    {1, QOR_ROWS(kSystemRows)},        {3, QOR_ROWS(kInstrumentRows)},
    {11, QOR_ROWS(kCounterpartyRows)}, {12, QOR_ROWS(kMitigationRows)},
    {8, QOR_ROWS(kProjectRows)},       {9, QOR_ROWS(kStateRows)},
    {7, QOR_ROWS(kOutputRows)},        {2, QOR_ROWS(kFactorRows)},
    {6, QOR_ROWS(kReferenceRows)}};

// Codes are never negative here; the sums are formed wide so that no code overflows them.
int triple_bucket(int kind, int role, int type, int m) {
  // Kind 3, role 202, type 2 gives 3 + (202 + 2000) * 10 = 22023, and 22023 % 261 is bucket 99.
  // Different triples can share a bucket, so a search must still compare all three values.
  return static_cast<int>((kind + (role + type * 1000LL) * 10) % m);
}
// Here the code comes before the kind, the reverse of triple_bucket; swapped arguments would still
// compile. Code 202 of kind 3 gives 3202 % 261, bucket 70.
int code_bucket(int code, int kind, int m) { return static_cast<int>((code + kind * 1000LL) % m); }

// Validity nodes come from their own free lists, refilled from the permanent pool; a
// failed refill is reported with 598/93.
template <class T>
T* alloc_node(RSKCON* con, T** anchor, const char* label) {
  T* node =
      take_cleared_record<T>(reinterpret_cast<void**>(anchor), con->permanent_pool, kNodeRefill);
  if (!node) report_refill_failure(con, sizeof(T) * kNodeRefill, label);
  return node;
}

// Makes one node per type of the row: {202, {1, 2}} of kind 3 becomes the triples (3, 202, 1) and
// (3, 202, 2). When a node cannot be had, those already linked stay in the table.
int add_valid_types(RSKCON* con, int kind, const ValidityRow& row) {
  RSKROLES* r = con->roles;
  for (int i = 0; i < row.count; ++i) {
    TripleNode* n = alloc_node(con, &con->triple_free, "type-role check nodes");
    if (!n) return 1;
    *n = {nullptr, kind, row.types[i], row.role};
    int b = triple_bucket(kind, row.role, row.types[i], r->modulus);
    n->next = r->triples[b];
    r->triples[b] = n;
  }
  return 0;
}

// Serves both the type and the role table, so buckets and anchor must belong together. The node
// keeps the entry's address, not a copy, so the code tables must not move afterwards.
int add_code_node(RSKCON* con, CodeNode** buckets, CodeNode** anchor, int kind, int code,
                  const void* entry, const char* label) {
  CodeNode* n = alloc_node(con, anchor, label);
  if (!n) return 1;
  *n = {nullptr, kind, code, entry};
  int b = code_bucket(code, kind, con->roles->modulus);
  n->next = buckets[b];
  buckets[b] = n;
  return 0;
}

// Classes count from 1 and the array from 0. A kind of class 0 would index before the array, so
// each kind in kValidity needs a class.
int add_types(RSKCON* con, int kind) {
  int cls = data_type_class(kind);
  const auto& t = con->codes.data_types[cls - 1];
  // For classes 2, 8 and 9 only the listed entries become nodes, so rskckt rejects their codes
  // that are accepted but not listed.
  int count = (cls == 2 || cls == 8 || cls == 9) ? t.listed : t.accepted;
  for (int i = 0; i < count; ++i)
    if (add_code_node(con, con->roles->types, &con->type_free, kind, t.entries[i].code,
                      &t.entries[i], "type check nodes"))
      return 1;
  return 0;
}

int add_roles(RSKCON* con, int kind) {
  const auto& t = con->codes.roles[kind];
  for (int i = 0; i < t.accepted; ++i)
    if (add_code_node(con, con->roles->roles, &con->role_free, kind, t.entries[i].code,
                      &t.entries[i], "role check nodes"))
      return 1;
  return 0;
}

}  // namespace

// The code tables must be filled before this runs, because add_types and add_roles read them.
// Nothing empties the buckets first, so it is meant to run once per context; a result of 1 leaves
// the hash tables partly built.
int get_roles(RSKCON* con) {
  RSKROLES* r = con->roles;
  // The modulus has to be set before the first node is hashed and stay the same afterwards, or
  // lookups would search other buckets. It must not exceed kValidityBuckets, the size of the
  // arrays.
  if (r->modulus <= 0) r->modulus = kValidityBuckets;
  for (const KindRows& k : kValidity) {
    ValidityRow* out = r->rows[k.kind];
    for (int i = 0; i < k.count; ++i) {
      out[i].role = k.rows[i].role;
      out[i].count = 0;
      // The bound is tested first, so a full list is never read past its tenth element. {40, {61,
      // 62, 63}} ends with a count of 3.
      while (out[i].count < 10 && k.rows[i].types[out[i].count]) {
        out[i].types[out[i].count] = k.rows[i].types[out[i].count];
        ++out[i].count;
      }
    }
    // The count of 0 stops the loop below. A row without types in the middle of a list would stop
    // it too and hide the rows after it.
    out[k.count] = {};
  }
  for (const KindRows& k : kValidity) {
    for (const ValidityRow* row = r->rows[k.kind]; row->count > 0; ++row)
      if (add_valid_types(con, k.kind, *row)) return 1;
    if (add_types(con, k.kind) || add_roles(con, k.kind)) return 1;
  }
  return 0;
}

// Only exact triples count. Role 999 is matched like any other role, so a role without a row of
// its own is rejected rather than checked against the types of 999.
int rskckrt(RSKCON* con, int kind, int role, int data_type) {
  RSKROLES* r = con->roles;
  // Negative values are turned away before hashing, since a negative remainder would index before
  // the buckets.
  if (!r || r->modulus <= 0 || kind < 0 || role < 0 || data_type < 0) return 1;
  for (const TripleNode* n = r->triples[triple_bucket(kind, role, data_type, r->modulus)]; n;
       n = n->next)
    if (n->kind == kind && n->role == role && n->data_type == data_type) return 0;
  return 1;
}

namespace {
int find_code_node(RSKCON* con, CodeNode* const* buckets, int kind, int code) {
  RSKROLES* r = con->roles;
  if (!r || r->modulus <= 0 || kind < 0 || code < 0) return 1;
  for (const CodeNode* n = buckets[code_bucket(code, kind, r->modulus)]; n; n = n->next)
    if (n->kind == kind && n->code == code) return 0;
  return 1;
}
}  // namespace

// The block is tested here as well because its bucket array is addressed before find_code_node can
// look at it.
int rskckt(RSKCON* con, int kind, int data_type) {
  return con->roles ? find_code_node(con, con->roles->types, kind, data_type) : 1;
}

// Passing this and rskckt does not make the pair valid: for kind 3, role 202 and type 3 can each
// be known while rskckrt still refuses them together.
int rskckr(RSKCON* con, int kind, int role) {
  return con->roles ? find_code_node(con, con->roles->roles, kind, role) : 1;
}

}  // namespace qor

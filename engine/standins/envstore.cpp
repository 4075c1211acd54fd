// Stand-in for the environment store (routine vector 383) as the engine uses it: every object
// lives in its kind's catalogue table for the life of the context, every access is granted,
// and the current environment is WORK.TEMP___. Replaced by the environment store's vector 383,
// environment records, object catalog and access rights.
#include "engine/standins/envstore.h"

#include <cstdio>
#include <cstring>

#include "engine/instrument_types.h"
#include "engine/rskcon.h"
#include "engine/symbol_table.h"
#include "host/dates.h"
#include "host/library.h"
#include "host/lists.h"
#include "host/log.h"

namespace qor {
namespace {

// The catalogue table of each object kind 0..40 (-1: the kind has none).
constexpr int kKindTables[41] = {-1, -1, 22, -1, 6,  -1, 5,  -1, -1, 25, 11, -1, -1, 26,
                                 -1, -1, -1, 8,  18, -1, -1, 17, 13, 14, 27, 9,  -1, -1,
                                 -1, -1, 2,  -1, 23, 21, 3,  4,  16, 24, 12, 10, -1};

void set_blank_padded(char* field, int room, const char* text) {
  std::memset(field, ' ', room);
  int n = static_cast<int>(std::strlen(text));
  std::memcpy(field, text, n < room ? n : room);
}

// The table of a position, created on first use when start-up left it out.
RSKTBL* ensure_table(RSKCON* con, int position) {
  RSKTBL* table = catalogue_table(con, position);
  if (table->buckets) return table;
  int size = kCatalogueLayout[position].size ? kCatalogueLayout[position].size : kPackageTableSize;
  if (rsktbla(con, table, size, nullptr, con->current_pool, &con->free->symbols, kTableOrdered) !=
      0)
    return nullptr;
  return table;
}

RSKOBJF* new_entry(RSKCON* con) {
  constexpr std::size_t size = sizeof(RSKOBJF);
  QORPOOL* pool = con->env_pool;
  auto* entry = pool ? static_cast<RSKOBJF*>(pool->allocate(pool, size, kPoolCleared)) : nullptr;
  if (!entry) report_alloc_failure(con, size, "add elements to a list");
  return entry;
}

}  // namespace

// The environment store's access check (envstore/access_rights.h) is the same routine: where
// both are linked, as in the unit tests, the store's definition takes the place of this one.
__attribute__((weak)) int rsssec(RSKCON*, RSKSEC*, int, RSKENV*, const char*, int, int, int);

int object_table_of_kind(int kind) { return kind >= 0 && kind <= 40 ? kKindTables[kind] : -1; }

int rssenvt(RSKCON* con) {
  if (con->environment) return 0;
  XHLINFO info;
  char ext[9];
  if (xhlinf2("WORK", &info) != 0 || member_type_extension("CATALOG ", ext) != 0) return 1;
  QORPOOL* pool = con->permanent_pool;
  auto* env =
      pool ? static_cast<RSKENV*>(pool->allocate(pool, sizeof(RSKENV), kPoolCleared)) : nullptr;
  if (!env) {
    report_alloc_failure(con, sizeof(RSKENV), "add elements to a list");
    return 1;
  }
  env->file = env->file_buffer;
  env->file_capacity = sizeof env->file_buffer;
  int n = std::snprintf(env->file_buffer, sizeof env->file_buffer, "%.*s/temp___.%s", info.path_len,
                        info.path, ext);
  if (n < 0 || n >= static_cast<int>(sizeof env->file_buffer)) return 1;
  env->directory_length = static_cast<std::uint16_t>(info.path_len + 1);
  set_blank_padded(env->catalog, sizeof env->catalog, "TEMP___");
  env->catalog_length = 7;
  set_blank_padded(env->libref, sizeof env->libref, "WORK");
  env->key = env->key_buffer;
  env->key_length = static_cast<std::int16_t>(
      std::snprintf(env->key_buffer, sizeof env->key_buffer, "WORK.TEMP___"));
  static constexpr char kDescription[] = "Temporary environment";
  std::memcpy(env->description, kDescription, sizeof kDescription - 1);
  env->description_length = sizeof kDescription - 1;
  rskpnam(con, &env->output_path, env->file_buffer, env->directory_length);
  set_blank_padded(env->output_libref, sizeof env->output_libref, "");
  set_blank_padded(env->engine, sizeof env->engine, "V9");
  con->environment = env;
  return 0;
}

int rssofid(RSKCON* con, RSKOBJF** out, const NameHead* name, const NameHead* description,
            int kind) {
  *out = nullptr;
  if (rssenvt(con) != 0) return 1;
  int position = object_table_of_kind(kind);
  if (position < 0) {
    xpmlog(598, 3100, kind);
    return 1;
  }
  RSKTBL* table = ensure_table(con, position);
  if (!table) return 1;
  auto* entry = static_cast<RSKOBJF*>(rsksym(con, table, name));
  if (entry) {
    // An object of an inherited environment is re-bound to the current one.
    rskname(con, &entry->name, name->text, name->length);
    if (entry->env != con->environment || entry->entry_name.length == 0)
      rskname(con, &entry->entry_name, name->text, name->length);
    if (entry->level == 2) entry->level = 3;
    entry->env = con->environment;
  } else {
    entry = new_entry(con);
    if (!entry) return 1;
    rskname(con, &entry->name, name->text, name->length);
    rskname(con, &entry->entry_name, name->text, name->length);
    if (rsksymd(con, table, name, entry) == 2) return 1;
    entry->kind = kind;
    entry->level = 1;
    entry->env = con->environment;
  }
  entry->properties.security.has_properties = 0;
  PropertyStamp stamp{kStampDefined, wzdttme()};
  if (rssptyd(con, &entry->properties, description, &stamp) != 0) return 1;
  *out = entry;
  return 0;
}

void* rssofiq(RSKCON* con, RSKOBJF* entry, int request) {
  if (!entry) return nullptr;
  if (request && !rsssec(con, &entry->properties.security, request, entry->env, entry->name.text,
                         entry->name.length, entry->kind, 4))
    return nullptr;
  return entry->record;
}

// The report registry is the catalogue table of registered reports.
void* rssrpt(RSKCON* con, const NameHead* name) {
  return rsksym(con, catalogue_table(con, kCatRegisteredReports), name);
}

int rssptyd(RSKCON* con, PropertyRecord* properties, const NameHead* description,
            const PropertyStamp* stamp) {
  NameHead& d = properties->description;
  int length = description && description->text ? description->length : 0;
  if (length > kDescriptionMax) length = kDescriptionMax;
  if (length > d.capacity) {
    QORPOOL* pool = con->env_pool;
    auto* text = pool ? static_cast<char*>(pool->allocate(pool, length, kPoolPlain)) : nullptr;
    if (!text) {
      report_alloc_failure(con, length, "property description");
      return 1;
    }
    if (d.text && d.capacity) pool->free(pool, d.text, d.capacity, 0);
    d.text = text;
    d.capacity = static_cast<std::uint16_t>(length);
  }
  if (length) std::memcpy(d.text, description->text, length);
  d.length = static_cast<std::uint16_t>(length);
  if (stamp) {
    properties->stamp = stamp->kind;
    properties->modified = stamp->time;
  }
  return 0;
}

int rsssec(RSKCON*, RSKSEC*, int, RSKENV*, const char*, int, int, int) { return 1; }

// The store's report of access rights (envstore/access_rights.h) takes the place of this one
// where both are linked, as for rsssec.
__attribute__((weak)) int rssseca(RSKCON*, RSKSEC*, RSKENV*, const char*, int, int, int, SLIST*);

int rssseca(RSKCON*, RSKSEC* security, RSKENV*, const char*, int, int, int, SLIST*) {
  xpsout("    Owner: %*s", security->owner_length, security->owner);
  return 0;
}

int rssobds(int kind, char* buf) {
  struct Kind {
    int kind;
    const char* name;
  };
  static const Kind kKinds[] = {{8, "instrument type"}, {12, "variable"}, {18, "time grid"},
                                {23, "statistics set"}, {24, "method"}};
  const char* name = "object";
  for (const Kind& k : kKinds)
    if (k.kind == kind) name = k.name;
  int n = static_cast<int>(std::strlen(name));
  std::memcpy(buf, name, n + 1);
  return n;
}

int rsstrnt(int code, char* buf, int room) {
  struct Text {
    int code;
    const char* text;
  };
  static const Text kTexts[] = {
      {221, "DIM"},     {222, "element"}, {223, "MAT"},     {224, "MAXDIM"},  {225, "DER"},
      {226, "DER2"},    {227, "VOL"},     {228, "SVOL"},    {232, "LAGS"},    {233, "LGRID"},
      {234, "NLAG"},    {241, "parameter matrix"},          {244, "NROWS"},   {245, "NCOLS"},
      {250, "MATDATE"}, {251, "MATAMT"},  {252, "REPDATE"}, {253, "REPAMT"},  {254, "CFINT"},
      {255, "CFNOTE"},  {256, "NUM"},     {257, "OVERLAP"}};
  for (const Text& t : kTexts)
    if (t.code == code) return xpsstr(buf, room, "%s", t.text);
  return xpsstr(buf, room, "%i", code);
}

int rssclsa(RSKCON* con, RSKCLS* type, int) {
  RSKENV* env = con->environment;
  if (!env || !env->library) return 1;
  SLPOOL* pool = slpool_new(4);
  SLIST* list = nullptr;
  if (!pool || !slnewl(pool, 0, &list)) {
    slpool_free(pool);
    return 1;
  }
  const char* value_record = type->cash_flows ? "CASHFLOWS" : type->quadratic ? "QUADRATIC" : "";
  slinsc(list, "INSTTYPE", -1, "OBJTYPE", -1, kSlAppend);
  slinsc(list, type->name.text, type->name.length, "NAME", -1, kSlAppend);
  slinsc(list, type->properties.description.text, type->properties.description.length, "DESC", -1,
         kSlAppend);
  slinsc(list, type->base_name.text, type->base_name.length, "BASE", -1, kSlAppend);
  slinsc(list, value_record, -1, "VALRECORD", -1, kSlAppend);
  for (NameListNode* d = type->declared_head; d; d = d->next)
    slinsc(list, d->name.text, d->name.length, "VAR", -1, kSlAppend);
  for (int i = 0; i < type->input_count; ++i)
    slinsc(list, type->inputs[i].method.text, type->inputs[i].method.length, "INPUT", -1,
           kSlAppend);
  if (type->price.set)
    slinsc(list, type->price.method.text, type->price.method.length, "PRICE", -1, kSlAppend);
  slinsc(list, "V9", -1, "VERSION", -1, kSlAppend);
  XLMEMBER* member = nullptr;
  int rc = xlmopen(env->library, type->name.text, type->name.length, "INSTTYPE", kXlOutput,
                   nullptr, &member);
  if (rc == 0) {
    int written = afwrlst(member, list, nullptr);
    rc = xlmclos(member, written == 0 ? 0 : kXlmDiscard) != 0 || written != 0;
  }
  slpool_free(pool);
  return rc == 0 ? 0 : 1;
}

}  // namespace qor

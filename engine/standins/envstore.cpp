// Stand-ins for the environment store's services of later work (see envstore.h): they work
// rather than refuse, so that environments open, store and load their objects meanwhile.
#include "engine/standins/envstore.h"

#include <cstring>

#include "engine/context_blocks.h"
#include "engine/cross_classes.h"
#include "engine/data_sources.h"
#include "engine/filters.h"
#include "engine/instrument_types.h"
#include "engine/projects.h"
#include "engine/rskcon.h"
#include "engine/run_lists.h"
#include "engine/statistics_sets.h"
#include "engine/time_grids.h"
#include "engine/transformation_sets.h"
#include "envstore/env_files.h"
#include "envstore/list_access.h"
#include "host/library.h"
#include "host/lists.h"
#include "host/log.h"

namespace qor {
namespace {

// The object record whose engine record is record, searched in every object table.
RSKOBJF* owner_of(RSKCON* con, const void* record) {
  // A null record has to be refused here: an object that has no record yet also holds null and
  // would otherwise match.
  if (!record || !con->current_catalogue) return nullptr;
  for (int position = kCatProjects; position < kCatalogueTables; ++position) {
    RSKTBL* table = catalogue_table(con, position);
    // A table without buckets counts as empty, so its head is not read.
    for (RSKSYM* s = table->buckets ? table->head : nullptr; s; s = s->list) {
      auto* object = static_cast<RSKOBJF*>(s->value);
      // The match is by address, not by name or content, so the caller must pass the very pointer
      // that the object holds.
      if (object && object->record == record) return object;
    }
  }
  return nullptr;
}

using SimpleDefine = int (*)(RSKCON*, RSKOBJF**, const NameHead*, const NameHead*, RSKOBJF*);

// Maps an object kind to the routine that defines an object from its name alone. A kind outside
// the switch gives null, which standin_list_set turns into a failure.
SimpleDefine simple_define(int kind) {
  switch (kind) {
    case kObjPortfolioSource:
      return &rskposd;
    case 10:  // filters
      return &rskwhrd;
    case kObjTimeGrid:
      return &rsktgdd;
    case kObjStatisticsSet:
      return &rsktsgd;
    case 30:  // projects
      return &rskprjd;
    case 35:  // cross-classifications
      return &rskccsd;
    case 36:  // transformation sets
      return &rskprsd;
    default:
      return nullptr;
  }
}

}  // namespace

// Runs copy_env on the held and the current environment, then refreshes both recorded times and
// clears the change mark. With either environment absent there is nothing to do and the result is
// still 0. A failed copy returns 1 early, leaving the times and env_changed as they were.
int rssenva(RSKCON* con) {
  RSKENV* hold = con->second_environment;
  RSKENV* current = con->environment;
  if (!hold || !current) return 0;
  if (copy_env(con, hold, current) != 0) return 1;
  zlastmt(hold->file, -1, nullptr, &hold->recorded_time);
  zlastmt(current->file, -1, nullptr, &current->recorded_time);
  con->env_changed = 0;
  return 0;
}

int rssenvx(RSKCON*) { return 0; }
int rssopts(RSKCON*, SLIST*, OptionRecord*) { return 0; }
int rssoptr(RSKCON*) { return 0; }
int rssvarl(RSKCON*, const NameHead*, const NameHead*, RSKENV*) { return 0; }
int rssclsl(RSKCON*, const NameHead*, const NameHead*, RSKENV*) { return 0; }
int rssrptl(RSKCON*) { return 0; }
int rssoutv(RSKCON*) { return 0; }
int rsscudr(RSKCON*) { return 0; }

// Describes a record by the type and name of the object that owns it, none of the record's own
// content. The result is 1 when no object owns the record, its kind has no list name, or an
// insertion fails; a failed OBJTYPE insertion skips NAME.
int standin_list_get(RSKCON* con, void* record, SLIST* list, SLPOOL*, const char* caller) {
  RSKOBJF* object = owner_of(con, record);
  const ObjectKind* kind = object ? object_kind(object->kind) : nullptr;
  if (!kind || !kind->list_name) return 1;
  return rsoinsc(list, kind->list_name, -1, "OBJTYPE", -1, caller) ||
                 rsoinsc(list, object->name.text, object->name.length, "NAME", -1, caller)
             ? 1
             : 0;
}

// Counterpart of standin_list_get: gives back the owner's record, defining it from the list's NAME
// when there is none yet. The result stays null on each failure path.
int standin_list_set(RSKCON* con, SLIST* list, SLPOOL*, const char* caller, void** result,
                     RSKOBJF* owner) {
  *result = nullptr;
  ListText name{};
  if (rsogetc(list, "NAME", -1, &name, caller) != 0 || !owner) return 1;
  // An existing record is handed out as it is, so a repeated call does not define the object
  // twice.
  if (owner->record) {
    *result = owner->record;
    return 0;
  }
  SimpleDefine define = simple_define(owner->kind);
  if (!define) return 1;
  // The name head borrows the list's text without copying it, so the list must outlive the define
  // call.
  NameHead text{0, static_cast<std::uint16_t>(name.length), const_cast<char*>(name.text)};
  RSKOBJF* defined = nullptr;
  if (define(con, &defined, &text, nullptr, owner) != 0 || !defined) return 1;
  *result = defined->record;
  return 0;
}

// Frees nothing: a record from standin_list_set can be the one its owner still points to.
void standin_free_record(RSKCON*, void*) {}

// The report registry is the catalogue table of registered reports.
void* rssrpt(RSKCON* con, const NameHead* name) {
  return rsksym(con, catalogue_table(con, kCatRegisteredReports), name);
}

// Writes the text of a code into buf, or the code's own digits when the table lacks it: 221 gives
// "DIM", 229 gives "229".
int rsstrnt(int code, char* buf, int room) {
  struct Text {
    int code;
    const char* text;
  };
  static const Text kTexts[] = {
      {221, "DIM"},     {222, "element"}, {223, "MAT"},     {224, "MAXDIM"},
      {225, "DER"},     {226, "DER2"},    {227, "VOL"},     {228, "SVOL"},
      {232, "LAGS"},    {233, "LGRID"},   {234, "NLAG"},    {241, "parameter matrix"},
      {244, "NROWS"},   {245, "NCOLS"},   {250, "MATDATE"}, {251, "MATAMT"},
      {252, "REPDATE"}, {253, "REPAMT"},  {254, "CFINT"},   {255, "CFNOTE"},
      {256, "NUM"},     {257, "OVERLAP"}};
  for (const Text& t : kTexts)
    if (t.code == code) return xpsstr(buf, room, "%s", t.text);
  return xpsstr(buf, room, "%i", code);
}

// Stores an instrument type as a member of the environment's library: its properties are collected
// in a list, which is then written under the type's name. Without an open library the result is 1.
int rssclsa(RSKCON* con, RSKCLS* type, int) {
  RSKENV* env = con->environment;
  if (!env || !env->library) return 1;
  SLPOOL* pool = slpool_new(4);
  SLIST* list = nullptr;
  if (!pool || !slnewl(pool, 0, &list)) {
    slpool_free(pool);
    return 1;
  }
  // Cash flows take precedence when both flags are set; with neither, the value is empty.
  const char* value_record = type->cash_flows ? "CASHFLOWS" : type->quadratic ? "QUADRATIC" : "";
  slinsc(list, "INSTTYPE", -1, "OBJTYPE", -1, kSlAppend);
  slinsc(list, type->name.text, type->name.length, "NAME", -1, kSlAppend);
  slinsc(list, type->properties.description.text, type->properties.description.length, "DESC", -1,
         kSlAppend);
  slinsc(list, type->base_name.text, type->base_name.length, "BASE", -1, kSlAppend);
  slinsc(list, value_record, -1, "VALRECORD", -1, kSlAppend);
  // VAR is appended once per declared variable, and INPUT below once per input, so a reader must
  // expect repeated names in list order.
  for (NameListNode* d = type->declared_head; d; d = d->next)
    slinsc(list, d->name.text, d->name.length, "VAR", -1, kSlAppend);
  for (int i = 0; i < type->input_count; ++i)
    slinsc(list, type->inputs[i].method.text, type->inputs[i].method.length, "INPUT", -1,
           kSlAppend);
  if (type->price.set)
    slinsc(list, type->price.method.text, type->price.method.length, "PRICE", -1, kSlAppend);
  slinsc(list, "V9", -1, "VERSION", -1, kSlAppend);
  XLMEMBER* member = nullptr;
  int rc = xlmopen(env->library, type->name.text, type->name.length, "INSTTYPE", kXlOutput, nullptr,
                   &member);
  if (rc == 0) {
    int written = afwrlst(member, list, nullptr);
    // The member is closed even after a failed write, with kXlmDiscard in that case. Either a
    // failed close or a failed write makes rc nonzero.
    rc = xlmclos(member, written == 0 ? 0 : kXlmDiscard) != 0 || written != 0;
  }
  slpool_free(pool);
  return rc == 0 ? 0 : 1;
}

// Sets up symbol tables by flag bits: 2 for the catalogue tables and reserved names, 4 for the
// instrument and market variables, so 6 does both. Being weak, it gives way to an ordinary
// definition elsewhere in the link.
__attribute__((weak)) int rskaltb(RSKCON* con, int flags) {
  int failed = 0;
  QORPOOL* pool = con->current_pool;
  void** anchor = &con->free->symbols;
  if (flags & 2) {
    // Positions with size 0 in the layout are skipped and get no table here.
    for (int i = 0; i < kCatalogueTables; ++i)
      if (kCatalogueLayout[i].size)
        failed += rsktbla(con, &con->catalogue->tables[i], kCatalogueLayout[i].size, nullptr, pool,
                          anchor, kCatalogueLayout[i].flags) != 0;
    failed += rsktbla(con, &con->reserved_names, 53, nullptr, pool, anchor, kTableListed) != 0;
  }
  if (flags & 4) {
    // The instrument block and the market are optional; an absent one is passed over and not
    // counted as a failure.
    if (con->instrument_block)
      failed += rsktbla(con, &con->instrument_block->variables, kInstrumentVariableTableSize,
                        nullptr, pool, anchor, 0) != 0;
    if (con->market)
      failed += rsktbla(con, &con->market->risk_factors, kMarketVariableTableSize, nullptr, pool,
                        anchor, 0) != 0;
  }
  // The result is the number of tables that failed, not just 0 or 1; one failure does not stop the
  // remaining tables.
  return failed;
}

__attribute__((weak)) int rsk0(RSKCON* con) { return rskvar0(con); }

}  // namespace qor

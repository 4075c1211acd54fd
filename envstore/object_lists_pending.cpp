// Stand-ins for the environment store's services of later work (see object_lists_pending.h): they work
// rather than refuse, so that environments open, store and load their objects meanwhile.
#include "envstore/object_lists_pending.h"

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
#include "engine/list_pool.h"
#include "envstore/object_catalog.h"
#include "envstore/object_kinds.h"
#include "host/library.h"
#include "host/lists.h"
#include "host/log.h"
#include "engine/file_naming.h"

namespace qor {
namespace {

// The object record whose engine record is record, searched in every object table.
RSKOBJF* owner_of(RSKCON* con, const void* record) {
  // An engine record carries no link back to its object here, so the search compares addresses: it
  // returns the first object whose record pointer is this very one. Null goes out early because an
  // object without an engine record also holds null and would match.
  if (!record || !con->current_catalogue) return nullptr;
  for (int position = kCatProjects; position < kCatalogueTables; ++position) {
    RSKTBL* table = catalogue_table(con, position);
    // A table without buckets has not been built yet, so its head is not followed.
    for (RSKSYM* s = table->buckets ? table->head : nullptr; s; s = s->list) {
      auto* object = static_cast<RSKOBJF*>(s->value);
      if (object && object->record == record) return object;
    }
  }
  return nullptr;
}

using SimpleDefine = int (*)(RSKCON*, RSKOBJF**, const NameHead*, const NameHead*, RSKOBJF*);

// Picks the define routines that share one signature and need only a name. Null for another kind
// makes standin_list_set return 1 instead of defining something incomplete.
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


int standin_list_get(RSKCON* con, void* record, SLIST* list, SLPOOL*, const char* caller) {
  RSKOBJF* object = owner_of(con, record);
  const ObjectKind* kind = object ? object_kind(object->kind) : nullptr;
  if (!kind || !kind->list_name) return 1;
  // The second insert is not tried once the first has failed, so a failed get may leave the list
  // with OBJTYPE missing or without NAME; callers go by the result.
  return rsoinsc(list, kind->list_name, -1, "OBJTYPE", -1, caller) ||
                 rsoinsc(list, object->name.text, object->name.length, "NAME", -1, caller)
             ? 1
             : 0;
}

int standin_list_set(RSKCON* con, SLIST* list, SLPOOL*, const char* caller, void** result,
                     RSKOBJF* owner) {
  *result = nullptr;
  ListText name{};
  if (rsogetc(list, "NAME", -1, &name, caller) != 0 || !owner) return 1;
  // An owner that already has its engine record hands that one back. Defining again would replace
  // a record that others may point to.
  if (owner->record) {
    *result = owner->record;
    return 0;
  }
  SimpleDefine define = simple_define(owner->kind);
  if (!define) return 1;
  // The head only borrows the characters found in the list; the cast is there to fit the field's
  // type.
  NameHead text{0, static_cast<std::uint16_t>(name.length), const_cast<char*>(name.text)};
  RSKOBJF* defined = nullptr;
  // Success without an object counts as failure too, since the next line reads through the
  // pointer.
  if (define(con, &defined, &text, nullptr, owner) != 0 || !defined) return 1;
  *result = defined->record;
  return 0;
}

// Does nothing, but must not be replaced by a null pointer in a kind's row: rssofdx and rssofif
// both stop at an object that has an engine record and no free routine.
void standin_free_record(RSKCON*, void*) {}

namespace {

// The character item of a stored list, without trailing blanks; empty when absent.
std::string stored_text(const SLIST* list, const char* name) {
  char text[kPathRoom];
  int n = 0;
  if (slgnc(list, name, -1, text, sizeof text, &n) != 0 || n <= 0) return {};
  // A length that reaches the buffer size is cut to kPathRoom - 1 characters, so the copy stays
  // inside text.
  std::string value(text, static_cast<std::size_t>(n < kPathRoom ? n : kPathRoom - 1));
  while (!value.empty() && value.back() == ' ') value.pop_back();
  return value;
}

// Reads the stored list of an object and hands it to read; 0, or 1.
template <class Read>
int with_stored_list(RSKCON* con, RSKOBJF* object, Read read) {
  // The list lives only for this call and goes with its sublists whether or not the read worked.
  // The callback must therefore copy what it wants to keep, as stored_text does by returning a
  // string.
  SLIST* list = new_work_list(con, "SAVE_OBJECT");
  if (!list) return 1;
  int result = rssofil(con, object, list) == 0 && read(list) ? 0 : 1;
  sldel(list, kSlWithSublists);
  return result;
}

}  // namespace

int standin_portfolio_file(RSKCON* con, RSKOBJF* object, StoredPortfolioFile* out) {
  return with_stored_list(con, object, [out](const SLIST* list) {
    out->file = stored_text(list, "FILENAME");
    out->info = stored_text(list, "INFONAME");
    out->path = stored_text(list, "PATH");
    // PATH may be empty, but both names are required. On failure out may still have been partly
    // filled.
    return !out->file.empty() && !out->info.empty();
  });
}

int standin_rerun_web_reports(RSKCON*, RSKOBJF*) { return 0; }

}  // namespace qor

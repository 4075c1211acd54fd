// The generic routines over the object families: get, store, delete, name lists, templates
// and code-table labels, each driven by the family's descriptor.
#include "frontend/listmethods/object_families.h"

#include <cstring>

#include "components/object_lists.h"
#include "components/risk_bodies.h"
#include "engine/code_tables.h"
#include "engine/environment_routines.h"
#include "engine/rskcon.h"
#include "engine/symbol_table.h"
#include "envstore/definition_undo.h"
#include "envstore/list_access.h"
#include "envstore/object_catalog.h"
#include "envstore/object_kinds.h"
#include "host/lists.h"
#include "records/analysis_define.h"
#include "records/object_kinds.h"
#include "records/object_record.h"

namespace qor {

namespace {

// Gets, stores, deletes, lists and drafts objects of whatever family the descriptor gives, so one
// set of routines serves them all. Names are looked up through the descriptor's find; records are
// built and defined through the get and set services of the kind table, and the environment store
// does the loading, saving and deleting. A family routine ends either in rso_status with 0 or in
// rso_fail with one of the family's texts, except that a list of the wrong type ends a store with
// status 1 and no family text.
constexpr int kAnalysisKind = 34;  // entry type RISK4

int length_of(const std::string& s) { return static_cast<int>(s.size()); }

}  // namespace

// Built on the first call and shared by reference afterwards. The initialiser goes by position, so
// a field added to RsoObjectFamily must take the same place here.
const RsoObjectFamily& analysis_family() {
  static const RsoObjectFamily family{
      kAnalysisKind,
      kCatAnalyses,
      &rskanl,
      true,
      "analysis",
      "PARTS",
      "Analysis %*s cannot be found. Unsuccessful delete attempt.",
      "ERROR: fail to delete analysis %*s.",
      "Error: cannot get complete list of analysis.",
      "ERROR: cannot find analysis %*s.",
      "Analysis name not defined.",
      "Error in setting analysis %*s.",
      "Error in creating a new analysis.",
  };
  return family;
}

int rso_family_get(RsoFrame& f, const RsoObjectFamily& fam, const std::string& name,
                   SLIST* list) {
  slclear(list, kSlWithSublists);
  Counted key(name);
  RSKOBJF* object = fam.find(f.con, &key);
  // Stays 1 until a branch below succeeds, so an unknown name, a record that does not load and a
  // kind without a get service all end in the same get_failed text.
  int rc = 1;
  if (object && fam.get_loads) {
    void* record = rssofiq(f.con, object, 0);
    const ObjectKind* kind = object_kind(fam.kind);
    if (record && kind && kind->get)
      rc = kind->get(f.con, record, list, f.pool, rso_name(f).c_str()) != 0 ? 1 : 0;
  } else if (object) {
    rc = object_info_list(f.con, object, list, f.pool);
  }
  if (rc != 0) return rso_fail(f, 1, fam.get_failed, length_of(name), name.data());
  return rso_status(f, 0);
}

int rso_family_store(RsoFrame& f, const RsoObjectFamily& fam, SLIST* list) {
  const ObjectKind* kind = object_kind(fam.kind);
  std::string method = rso_name(f);
  if (rsoltyp(list, kind->list_name, method.c_str()) != 0) {
    rso_status(f, 1);
    return 1;
  }
  ListText name{};
  if (rsogetc(list, "NAME", -1, &name, method.c_str()) != 0 || name.length <= 0)
    return rso_fail(f, 1, fam.name_missing);
  std::string given(name.text, static_cast<std::size_t>(name.length));
  Counted key(given);
  // Must be taken before the set service runs, because set may replace the object of this name and
  // the undo needs the earlier state.
  DefinitionUndo before(f.con, fam.find(f.con, &key));
  void* record = nullptr;
  int rc = kind->set(f.con, list, f.pool, method.c_str(), &record, nullptr);
  // Looked up again because the object found before set may have been absent or replaced. The
  // caller's list is saved only once the definition exists.
  RSKOBJF* object = rc == 0 ? fam.find(f.con, &key) : nullptr;
  if (rc != 0 || !object || rssofis(f.con, object, list) != 0) {
    // The session stays as it was: no new object of the name, a replaced one as it stood.
    before.put_back(fam.find(f.con, &key));
    return rso_fail(f, 1, fam.store_failed, length_of(given), given.data());
  }
  return rso_status(f, 0);
}

// A deletion that the environment store refuses (an inherited object, no write access) or
// cannot complete is reported: the object is still there.
int rso_family_delete(RsoFrame& f, const RsoObjectFamily& fam, const std::string& name) {
  Counted key(name);
  RSKOBJF* object = fam.find(f.con, &key);
  if (!object) return rso_fail(f, 1, fam.not_found_delete, length_of(name), name.data());
  if (rssofif(f.con, object) != 0)
    return rso_fail(f, 1, fam.delete_failed, length_of(name), name.data());
  return rso_status(f, 0);
}

int rso_family_names(RsoFrame& f, const RsoObjectFamily& fam, SLIST* list,
                     bool (*keep)(RSKCON* con, RSKOBJF* object)) {
  slclear(list, kSlWithSublists);
  for (RSKSYM* sym = catalogue_table(f.con, fam.table)->head; sym; sym = sym->list) {
    auto* object = static_cast<RSKOBJF*>(sym->value);
    // With a filter, a symbol without an object is skipped; without one it is still listed, under
    // the symbol's own name.
    if (keep && (!object || !keep(f.con, object))) continue;
    const char* text = object ? object->name.text : sym->name;
    int length = object ? object->name.length : sym->length;
    if (slinsc(list, text, length, nullptr, 0, kSlAppend) != 0)
      return rso_fail(f, 1, fam.names_failed);
  }
  return rso_status(f, 0);
}

int rso_family_template(RsoFrame& f, const RsoObjectFamily& fam, SLIST* list) {
  const ObjectKind* kind = object_kind(fam.kind);
  std::string method = rso_name(f);
  const char* caller = method.c_str();
  SLIST* parts = nullptr;
  int parts_id = 0;
  // The chain stops at the first failure, leaving earlier items in the list. OBJTYPE gets the same
  // list_name that the store checks for.
  bool failed = rsoinsc(list, kind->list_name, -1, "OBJTYPE", -1, caller) != 0 ||
                rsoinsc(list, "", 0, "NAME", -1, caller) != 0 ||
                rsoinsc(list, "", 0, "DESC", -1, caller) != 0 ||
                (parts_id = slnewl(f.pool, 0, &parts)) <= 0 ||
                rsoinsl(list, parts_id, fam.parts, -1, caller) != 0;
  if (failed) return rso_fail(f, 1, fam.template_failed);
  return rso_status(f, 0);
}

template <class E>
int rso_code_labels(RsoFrame& f, const CodeTable<E>& table, SLIST* list, const char* failed) {
  slclear(list, kSlWithSublists);
  int failures = 0;
  // Entry 0 is left out: with listed at 4, entries 1, 2 and 3 are inserted. A failed insert does
  // not stop the rest.
  for (int i = 1; i < table.listed; ++i) {
    const E& e = table.entries[i];
    if (slinsc(list, e.label, e.label_length, nullptr, 0, kSlAppend) != 0) ++failures;
  }
  if (failures) return rso_fail(f, 1, failed);
  return rso_status(f, 0);
}

// The template body is visible only in this source file, so each entry type used elsewhere needs
// its own instantiation here.
template int rso_code_labels<CodeEntry>(RsoFrame&, const CodeTable<CodeEntry>&, SLIST*,
                                        const char*);
template int rso_code_labels<GeneratorEntry>(RsoFrame&, const CodeTable<GeneratorEntry>&,
                                             SLIST*, const char*);

}  // namespace qor

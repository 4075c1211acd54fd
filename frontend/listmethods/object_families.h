// Families of stored objects as the list methods see them: one descriptor per object kind over
// the environment store's kind table (which holds the object type and the get, set and free
// services), adding the lookup by name, whether get loads the object first, the new-object
// template and the family's texts. The generic get, store, delete, name-list, template and
// code-table label routines serve every family.
#pragma once
#include <string>

#include "frontend/listmethods/list_methods.h"

namespace qor {

struct NameHead;
struct RSKOBJF;
template <class E>
struct CodeTable;
struct CodeEntry;

struct RsoObjectFamily {
  int kind;   // object kind of the environment store
  int table;  // catalogue table of its objects
  RSKOBJF* (*find)(RSKCON* con, const NameHead* name);
  bool get_loads;      // get loads the object from the catalog first
  const char* word;    // the family's word in texts ("analysis")
  const char* parts;   // the template's sublist (PARTS)
  // Failure texts; each takes the object's name (length, text) where it has a %*s.
  const char* not_found_delete;
  const char* delete_failed;
  const char* names_failed;
  const char* get_failed;
  const char* name_missing;
  const char* store_failed;
  const char* template_failed;
};

// The analyses.
const RsoObjectFamily& analysis_family();

// The object's list into list (emptied first): built from the engine record, loading it first
// when the family does so, else the saved list. Status 1 and the get text when not found.
[[nodiscard]] int rso_family_get(RsoFrame& f, const RsoObjectFamily& fam, const std::string& name,
                                 SLIST* list);
// Defines the object of list through the kind's set service and then saves the caller's list
// as its catalog entry.
[[nodiscard]] int rso_family_store(RsoFrame& f, const RsoObjectFamily& fam, SLIST* list);
// Deletes the object; a refused or failed deletion sends status 1 and the object stays.
[[nodiscard]] int rso_family_delete(RsoFrame& f, const RsoObjectFamily& fam,
                                    const std::string& name);
// The names of the family's objects (keep decides which; null: all) into list (emptied).
[[nodiscard]] int rso_family_names(RsoFrame& f, const RsoObjectFamily& fam, SLIST* list,
                                   bool (*keep)(RSKCON* con, RSKOBJF* object));
// Appends the template: OBJTYPE, NAME and DESC empty, and an empty sublist.
[[nodiscard]] int rso_family_template(RsoFrame& f, const RsoObjectFamily& fam, SLIST* list);
// The labels of a code table from its second entry to its listed count, into list (emptied);
// failure text when any insert failed.
template <class E>
[[nodiscard]] int rso_code_labels(RsoFrame& f, const CodeTable<E>& table, SLIST* list,
                                  const char* failed);

}  // namespace qor

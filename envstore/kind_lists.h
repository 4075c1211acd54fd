// What the list pairs of the smaller object kinds share: the OBJTYPE and NAME that start every
// object list, unnamed sublists and text items, optional items read without a report, and the
// define step of a set service (NAME read, the kind's define routine called for the owner).
#pragma once
#include <string>

#include "engine/names.h"
#include "envstore/list_access.h"
#include "envstore/list_items.h"
#include "envstore/object_internal.h"
#include "records/object_record.h"
#include "host/lists.h"
#include "host/log.h"

namespace qor {

struct RSKCON;

// The caller's name for messages; the store itself passes none.
inline const char* caller_of(const char* caller) { return caller ? caller : ""; }

inline NameHead head_of(const ListText& t) { return head_of(t.text, t.length); }

// OBJTYPE and NAME of an object list; 0, or 1 when either cannot be added.
[[nodiscard]] inline int begin_object_list(SLIST* list, const char* objtype, const NameHead& name,
                                           const char* caller) {
  return rsoinsc(list, objtype, -1, "OBJTYPE", -1, caller) || put_name(list, name, "NAME", caller)
             ? 1
             : 0;
}

// OBJTYPE, NAME and the kind's sublist item of that name (made in pool, sublist_caller naming
// it when it cannot be made); the sublist, or null when any of them cannot be added.
inline SLIST* begin_with_items(SLIST* list, SLPOOL* pool, const char* objtype, const NameHead& name,
                               const char* item, const char* caller,
                               const char* sublist_caller = nullptr) {
  if (begin_object_list(list, objtype, name, caller)) return nullptr;
  return new_named_sublist(list, pool, item, sublist_caller ? sublist_caller : caller);
}

// An unnamed sublist made in pool and appended to list; null after a message.
inline SLIST* new_item_sublist(SLIST* list, SLPOOL* pool, const char* caller) {
  return new_named_sublist(list, pool, nullptr, caller);
}

// True when list has an item of that name (nothing is reported).
inline bool has_item(const SLIST* list, const char* name) { return slsrchn(list, name, -1) > 0; }

// The text of an optional item: empty when the list has none of that name.
inline ListText optional_text(const SLIST* list, const char* name, const char* caller) {
  ListText t{};
  // Absent: reported, the default stands.
  if (has_item(list, name)) (void)rsogetc(list, name, -1, &t, caller);
  return t;
}

// A kind's define routine that takes no more than the name and the owner.
using NamedDefine = int (*)(RSKCON*, RSKOBJF**, const NameHead*, const NameHead*, RSKOBJF*);

// Reads NAME into *name and defines the object with define for owner; the object record
// (stored in *result when result is given), or null: after 598/failure with the name when
// failure is given and the definition fails.
inline RSKOBJF* define_named(RSKCON* con, SLIST* list, const char* caller, NamedDefine define,
                             RSKOBJF** result, RSKOBJF* owner, int failure, NameHead* name) {
  ListText text{};
  if (rsogetc(list, "NAME", -1, &text, caller) != 0) return nullptr;
  *name = head_of(text);
  RSKOBJF* object = nullptr;
  if (define(con, &object, name, nullptr, owner) != 0 || !object || !object->record) {
    if (failure) xpmlog(598, failure, static_cast<int>(name->length), name->text);
    return nullptr;
  }
  if (result) *result = object;
  return object;
}

// define_named followed by the kind's required sublist item: the engine record, with the
// sublist in *items; null when the object is not defined or the sublist is missing (the object
// then stays defined).
template <class T>
T* define_with_items(RSKCON* con, SLIST* list, const char* caller, NamedDefine define,
                     RSKOBJF** result, RSKOBJF* owner, int failure, NameHead* name,
                     const char* item, SLIST** items) {
  RSKOBJF* object = define_named(con, list, caller, define, result, owner, failure, name);
  if (!object || rsogetl(list, item, -1, items, caller) != 0) return nullptr;
  return static_cast<T*>(object->record);
}

}  // namespace qor

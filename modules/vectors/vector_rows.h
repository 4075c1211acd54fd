// Expansions of a routine vector's slot list. A slot list is a macro ROWS(SLOT, ALIAS, EMPTY)
// with one row a slot, in slot order:
//   SLOT(slot, routine)   a service of this build, member `routine`
//   ALIAS(slot, routine)  a second slot leading to the same service, member `routine_slot`
//   EMPTY(slot, name)     a service not part of this build: the slot stays empty
// Each expansion below makes one thing of the list: the table's typed members, its initializer,
// its service names, the check of every member's place. A slot added, moved or dropped in the
// list changes all four at once.
#pragma once

#define QOR_VECTOR_MEMBER(slot, routine) decltype(&qor::routine) routine;
#define QOR_VECTOR_ALIAS_MEMBER(slot, routine) decltype(&qor::routine) routine##_##slot;
#define QOR_VECTOR_EMPTY_MEMBER(slot, name) Unfilled name = nullptr;
#define QOR_VECTOR_MEMBERS(ROWS) \
  ROWS(QOR_VECTOR_MEMBER, QOR_VECTOR_ALIAS_MEMBER, QOR_VECTOR_EMPTY_MEMBER)

#define QOR_VECTOR_INIT(slot, routine) .routine = &qor::routine,
#define QOR_VECTOR_ALIAS_INIT(slot, routine) .routine##_##slot = &qor::routine,
#define QOR_VECTOR_EMPTY_INIT(slot, name) .name = nullptr,
#define QOR_VECTOR_INITIALIZERS(ROWS) \
  ROWS(QOR_VECTOR_INIT, QOR_VECTOR_ALIAS_INIT, QOR_VECTOR_EMPTY_INIT)

#define QOR_VECTOR_NAME(slot, routine) #routine,
#define QOR_VECTOR_NAMES(ROWS) ROWS(QOR_VECTOR_NAME, QOR_VECTOR_NAME, QOR_VECTOR_NAME)

// The place checks name the table type, Table, given to QOR_VECTOR_PLACES: three header words
// and slot 0 come before slot 1.
#define QOR_VECTOR_PLACE(Table, slot, member) \
  static_assert(offsetof(Table, member) == (3 + (slot)) * sizeof(void*));

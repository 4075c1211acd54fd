// Name records of the engine: object names (capacity 32), path names (capacity 1024) and
// library names (capacity 8), their setters and compare, and the lists of names that
// statements collect. All are plain aggregates; the text is counted, never terminated.
#pragma once
#include <cstdint>

#include "records/names.h"

namespace qor {

struct RSKCON;

// Setters: length < 0 means a terminated text. 0 stored whole; 1 empty (length 0) or cut to
// the capacity (reported with 598/97, the cut form stays stored). Not nodiscard: the answer is
// advisory, not a failure. A cut is reported here, and an empty name is what many callers set
// on purpose (a path cleared, a blank entry); the few callers that must refuse either read it.
int rskname(RSKCON* con, RSKNAME* name, const char* text, int length);
int rsknamx(RSKCON* con, RSKNAME* name, const char* text, int length);  // capitalised
int rskpnam(RSKCON* con, RSKPNAME* name, const char* text, int length);
int copy_gqtname(RSKCON* con, RSKNAME* name, const char* text, int length);
int copy_libname(RSKCON* con, RSKLNAME* name, const char* text, int length);

// 0 when both names have the same length and bytes (case counts), else 1.
int rsknamc(RSKCON* con, const NameHead* a, const NameHead* b);

// Appends a node named text to the list (head, tail); 0, or 1 when no node can be had.
[[nodiscard]] int rsklsta(RSKCON* con, NameListNode** head, NameListNode** tail, const char* text,
                          int length);
// The same with the free list refilled refill nodes at a time; variables and arrays add
// their category, pair and element names this way.
[[nodiscard]] int append_name_node(RSKCON* con, NameListNode** head, NameListNode** tail,
                                   const char* text, int length, int refill);
// Returns every node of the list to the context's free list at once; 0.
int rsklstf(RSKCON* con, NameListNode** head, NameListNode** tail);

}  // namespace qor

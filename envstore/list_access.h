// Named-list access routines: get, append and read by position one typed item of a host list,
// each reporting its own failure once (a numbered message of set 598 naming the item and the
// caller, then the list dumped to the log). The environment store and the list-method front
// end read and write every saved object through them.
#pragma once
#include <cstdint>

#include "host/lists.h"

namespace qor {

// A text handed out by the get routines: capacity (length + 1), length and the text, which
// lies in the list's own storage and stays valid until that item is changed or deleted. A
// failed get leaves all three zero. Lengths are 32-bit so that long texts are not cut.
struct ListText {
  std::int32_t capacity;
  std::int32_t length;
  const char* text;
};

// Every routine returns 0 on success and 1 on failure. A name length of -1 means the name is
// terminated; a null item name is an empty one. caller (text, length; -1: terminated) is the
// name that the failure message shows, empty when the store itself asks.

// The first item of a name: text (598/104; ListText zero), number (598/105; the host's
// missing value) or sublist (598/106 no such sublist item, 598/107 its id names no list; null).
int rsogetc(const SLIST* list, const char* name, int name_len, ListText* value, const char* caller,
            int caller_len = -1);
int rsogetd(const SLIST* list, const char* name, int name_len, double* value, const char* caller,
            int caller_len = -1);
int rsogetl(const SLIST* list, const char* name, int name_len, SLIST** value, const char* caller,
            int caller_len = -1);

// Appends a named item: text (598/110), number or short integer (598/111) or sublist (598/112,
// then the sublist is dumped too when its id names one).
int rsoinsc(SLIST* list, const char* text, int text_len, const char* name, int name_len,
            const char* caller, int caller_len = -1);
int rsoinsd(SLIST* list, double value, const char* name, int name_len, const char* caller,
            int caller_len = -1);
int rsoinss(SLIST* list, short value, const char* name, int name_len, const char* caller,
            int caller_len = -1);
int rsoinsl(SLIST* list, int sublist_id, const char* name, int name_len, const char* caller,
            int caller_len = -1);

// The item at a position (from 1): text (598/140 no such item, 598/141 not text; length 0),
// number (598/142; the host's missing value) or sublist (598/143 no sublist item, 598/109 its
// id names no list of pool; null). Only rsoitml reads the pool.
int rsoitmc(const SLIST* list, int position, SLPOOL* pool, ListText* value, const char* caller,
            int caller_len = -1);
int rsoitmd(const SLIST* list, int position, SLPOOL* pool, double* value, const char* caller,
            int caller_len = -1);
int rsoitml(const SLIST* list, int position, SLPOOL* pool, SLIST** value, const char* caller,
            int caller_len = -1);

}  // namespace qor

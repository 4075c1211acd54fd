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

// The first item of a name: text (598/104; ListText zero), short integer (598/105; 32767),
// number (598/105; the host's missing value) or sublist (598/106 no such sublist item, 598/107
// its id names no list; null).
[[nodiscard]] int rsogetc(const SLIST* list, const char* name, int name_len, ListText* value,
                          const char* caller, int caller_len = -1);
[[nodiscard]] int rsogets(const SLIST* list, const char* name, int name_len, short* value,
                          const char* caller, int caller_len = -1);
[[nodiscard]] int rsogetd(const SLIST* list, const char* name, int name_len, double* value,
                          const char* caller, int caller_len = -1);
[[nodiscard]] int rsogetl(const SLIST* list, const char* name, int name_len, SLIST** value,
                          const char* caller, int caller_len = -1);

// Appends a named item: text (598/110), number or short integer (598/111) or sublist (598/112,
// then the sublist is dumped too when its id names one).
[[nodiscard]] int rsoinsc(SLIST* list, const char* text, int text_len, const char* name,
                          int name_len, const char* caller, int caller_len = -1);
[[nodiscard]] int rsoinsd(SLIST* list, double value, const char* name, int name_len,
                          const char* caller, int caller_len = -1);
[[nodiscard]] int rsoinss(SLIST* list, short value, const char* name, int name_len,
                          const char* caller, int caller_len = -1);
[[nodiscard]] int rsoinsl(SLIST* list, int sublist_id, const char* name, int name_len,
                          const char* caller, int caller_len = -1);

// The item at a position (from 1): text (598/140 no such item, 598/141 not text; length 0),
// short integer (598/142; 32767), number (598/142; the host's missing value) or sublist (598/143 no
// sublist item, 598/109 its id names no list of pool; null). Only rsoitml reads the pool.
[[nodiscard]] int rsoitmc(const SLIST* list, int position, SLPOOL* pool, ListText* value,
                          const char* caller, int caller_len = -1);
[[nodiscard]] int rsoitms(const SLIST* list, int position, SLPOOL* pool, short* value,
                          const char* caller, int caller_len = -1);
[[nodiscard]] int rsoitmd(const SLIST* list, int position, SLPOOL* pool, double* value,
                          const char* caller, int caller_len = -1);
[[nodiscard]] int rsoitml(const SLIST* list, int position, SLPOOL* pool, SLIST** value,
                          const char* caller, int caller_len = -1);

// Sets the first item of a name to a new value and type: text (598/104; the caller's ListText
// is set to zero), short integer or number (598/105) or sublist (598/106).
[[nodiscard]] int rsosetc(SLIST* list, ListText* value, const char* name, int name_len,
                          const char* caller, int caller_len = -1);
[[nodiscard]] int rsosets(SLIST* list, const char* name, int name_len, short value,
                          const char* caller, int caller_len = -1);
[[nodiscard]] int rsosetd(SLIST* list, const char* name, int name_len, double value,
                          const char* caller, int caller_len = -1);
[[nodiscard]] int rsosetl(SLIST* list, const char* name, int name_len, int sublist_id,
                          const char* caller, int caller_len = -1);

// 0 when the list's OBJTYPE item equals the expected type (blank padded comparison). Else 1:
// no list (598/117), no OBJTYPE (598/104) or another type (598/120 naming the list's NAME, or
// "*missing name*").
[[nodiscard]] int rsoltyp(const SLIST* list, const char* expected_type, const char* caller,
                          int caller_len = -1);

// Inserts a value into a list kept in ascending order (texts blank padded, numbers by value)
// under an item name, unless the value is there already; 0 (inserted or present) or 1 (an item
// that cannot be read, or 598/104 when the insert fails).
[[nodiscard]] int rsosric(SLIST* list, const char* text, int text_len, const char* name,
                          int name_len, const char* caller, int caller_len = -1);
[[nodiscard]] int rsosrid(SLIST* list, double value, const char* name, int name_len,
                          const char* caller, int caller_len = -1);

// Room of the entry-name buffer and of the description record of the list-file routines.
constexpr int kListEntryNameRoom = 84;
constexpr int kListDescriptionRoom = 270;
// Room of the catalog's description field (a longer description is cut, with note 598/118).
constexpr int kListCatalogDescription = 256;

// Saves the list as catalog entry library.catalog.entry[.type] with a description, or fills
// the list from one (description, when given, receives the entry's: room 257). A list without
// id is an internal error; a failed save or load is 598/999 (entry name, caller). 0 or 1.
[[nodiscard]] int rsosls(const SLIST* list, const char* entry, int entry_len,
                         const char* description, int description_len, const char* caller,
                         int caller_len = -1);
[[nodiscard]] int rsosll(SLIST* list, const char* entry, int entry_len, char* description,
                         const char* caller, int caller_len = -1);

}  // namespace qor

// The named-list access routines over the host's lists (routine vector 232). A failure is
// logged once: its message (item name or position, then the caller), then the whole list under
// "The invalid list: ", and the routine answers 1 with the value its header names.
#include "envstore/list_access.h"

#include <cstring>

#include "host/log.h"
#include "host/missing.h"
#include "support/runtime.h"

namespace qor {
namespace {

// A counted name: a null text is empty, a negative length means a terminated text.
struct Counted {
  const char* text;
  int length;
};

Counted counted(const char* text, int length) {
  if (!text) return {"", 0};
  return {text, length < 0 ? static_cast<int>(std::strlen(text)) : length};
}

void dump(const SLIST* list) { slput(list, "The invalid list: ", 18); }

// Message (item name, caller) and the dump.
int fail_named(int number, const SLIST* list, Counted name, Counted caller) {
  xpmlog(598, number, name.length, name.text, caller.length, caller.text);
  dump(list);
  return 1;
}

// Message (position, caller) and the dump.
int fail_at(int number, const SLIST* list, int position, Counted caller) {
  xpmlog(598, number, position, caller.length, caller.text);
  dump(list);
  return 1;
}

// Hands out the text of an item, which stays in the list's storage.
void hand_out(const SLITEM& item, ListText* value) {
  value->length = item.text_len;
  value->capacity = item.text_len + 1;
  value->text = item.text;
}

// The first item of a name (names compare through the host's upper-case table); 0 when found.
int first_named(const SLIST* list, Counted name, SLITEM* item) {
  int count = slnitm(list);
  for (int i = 1; i <= count; ++i) {
    if (slitem(list, i, item) != 0) return kSlNotFound;
    if (item->name_len == name.length && wzbcup(item->name, name.text, name.length) == 0) return 0;
  }
  return list ? kSlNotFound : kSlBadArgument;
}

}  // namespace

int rsogetc(const SLIST* list, const char* name, int name_len, ListText* value, const char* caller,
            int caller_len) {
  Counted item_name = counted(name, name_len);
  *value = ListText{0, 0, nullptr};
  SLITEM item{};
  if (first_named(list, item_name, &item) != 0 || item.type != kSlChar)
    return fail_named(104, list, item_name, counted(caller, caller_len));
  hand_out(item, value);
  return 0;
}

int rsogetd(const SLIST* list, const char* name, int name_len, double* value, const char* caller,
            int caller_len) {
  Counted item_name = counted(name, name_len);
  if (slgnd(list, item_name.text, item_name.length, value, missing_value()) == 0) return 0;
  *value = missing_value();
  return fail_named(105, list, item_name, counted(caller, caller_len));
}

int rsogetl(const SLIST* list, const char* name, int name_len, SLIST** value, const char* caller,
            int caller_len) {
  Counted item_name = counted(name, name_len);
  *value = nullptr;
  int id = 0;
  if (slgnl(list, item_name.text, item_name.length, &id) != 0)
    return fail_named(106, list, item_name, counted(caller, caller_len));
  *value = slistp(nullptr, id);
  if (!*value) return fail_named(107, list, item_name, counted(caller, caller_len));
  return 0;
}

int rsoinsc(SLIST* list, const char* text, int text_len, const char* name, int name_len,
            const char* caller, int caller_len) {
  Counted item_name = counted(name, name_len);
  Counted value = counted(text, text_len);
  if (slinsc(list, value.text, value.length, item_name.text, item_name.length, kSlAppend) == 0)
    return 0;
  Counted who = counted(caller, caller_len);
  xpmlog(598, 110, item_name.length, item_name.text, who.length, who.text, value.length,
         value.text);
  dump(list);
  return 1;
}

namespace {

// 598/111 (item name, caller, value) and the dump.
int fail_number(SLIST* list, Counted item_name, Counted caller, double value) {
  xpmlog(598, 111, item_name.length, item_name.text, caller.length, caller.text, value);
  dump(list);
  return 1;
}

}  // namespace

int rsoinsd(SLIST* list, double value, const char* name, int name_len, const char* caller,
            int caller_len) {
  Counted item_name = counted(name, name_len);
  if (slinsd(list, value, item_name.text, item_name.length, kSlAppend) == 0) return 0;
  return fail_number(list, item_name, counted(caller, caller_len), value);
}

int rsoinss(SLIST* list, short value, const char* name, int name_len, const char* caller,
            int caller_len) {
  Counted item_name = counted(name, name_len);
  if (slinss(list, value, item_name.text, item_name.length, kSlAppend) == 0) return 0;
  return fail_number(list, item_name, counted(caller, caller_len), value);
}

int rsoinsl(SLIST* list, int sublist_id, const char* name, int name_len, const char* caller,
            int caller_len) {
  Counted item_name = counted(name, name_len);
  if (slinsl(list, sublist_id, item_name.text, item_name.length, kSlAppend) == 0) return 0;
  fail_named(112, list, item_name, counted(caller, caller_len));
  if (const SLIST* sublist = slistp(nullptr, sublist_id))
    slput(sublist, "The invalid sublist: ", 21);
  return 1;
}

int rsoitmc(const SLIST* list, int position, SLPOOL*, ListText* value, const char* caller,
            int caller_len) {
  *value = ListText{0, 0, nullptr};
  SLITEM item{};
  if (slitem(list, position, &item) != 0)
    return fail_at(140, list, position, counted(caller, caller_len));
  if (item.type != kSlChar || item.text_len < 0)
    return fail_at(141, list, position, counted(caller, caller_len));
  hand_out(item, value);
  return 0;
}

int rsoitmd(const SLIST* list, int position, SLPOOL*, double* value, const char* caller,
            int caller_len) {
  if (slitmd(list, position, value) == 0) return 0;
  *value = missing_value();
  return fail_at(142, list, position, counted(caller, caller_len));
}

int rsoitml(const SLIST* list, int position, SLPOOL* pool, SLIST** value, const char* caller,
            int caller_len) {
  *value = nullptr;
  int id = 0;
  if (slitml(list, position, &id) != 0)
    return fail_at(143, list, position, counted(caller, caller_len));
  *value = slistp(pool, id);
  if (!*value) return fail_at(109, list, position, counted(caller, caller_len));
  return 0;
}

}  // namespace qor

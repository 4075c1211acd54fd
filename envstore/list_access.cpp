// The named-list access routines over the host's lists (routine vector 232). A failure is
// logged once: its message (item name or position, then the caller), then the whole list under
// "The invalid list: ", and the routine answers 1 with the value its header names.
#include "envstore/list_access.h"

#include <algorithm>
#include <cstring>
#include <string>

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

// Each routine passes its name and caller through here before the host sees them. A length of 0 or
// more is taken as given, so the text need not be terminated: "ABC" with length 2 counts as two
// characters, with -1 as three. A null text drops its length too: null with length 5 is empty.
Counted counted(const char* text, int length) {
  if (!text) return {"", 0};
  return {text, length < 0 ? static_cast<int>(std::strlen(text)) : length};
}

// The value a failed short get leaves.
constexpr short kShortFailure = 0x7FFF;

void dump(const SLIST* list) { slput(list, "The invalid list: ", 18); }

// Message (item name, caller) and the dump.
int fail_named(int number, const SLIST* list, Counted name, Counted caller) {
  // Texts go to the log as length and pointer pairs because a counted text may have no terminator.
  // The order of the arguments must match the message numbers passed in.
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
  // No characters are copied, so the receiver must not free the text. A text of 5 characters gives
  // length 5 and capacity 6.
  value->length = item.text_len;
  value->capacity = item.text_len + 1;
  value->text = item.text;
}

// The first item of a name (names compare through the host's upper-case table); 0 when found.
int first_named(const SLIST* list, Counted name, SLITEM* item) {
  int count = slnitm(list);
  for (int i = 1; i <= count; ++i) {
    // An item that cannot be read ends the search as not found, instead of being passed over.
    if (slitem(list, i, item) != 0) return kSlNotFound;
    // The lengths are compared first because wzbcup gets a single length; without that test a
    // search for NAME would also accept NAMES. On a match the item stays filled in for the caller.
    if (item->name_len == name.length && wzbcup(item->name, name.text, name.length) == 0) return 0;
  }
  // The two codes tell a null list from a search without a match. The callers here test for zero
  // or nonzero alone.
  return list ? kSlNotFound : kSlBadArgument;
}

}  // namespace

int rsogetc(const SLIST* list, const char* name, int name_len, ListText* value, const char* caller,
            int caller_len) {
  Counted item_name = counted(name, name_len);
  *value = ListText{0, 0, nullptr};
  SLITEM item{};
  // The first item of the name decides: when it is not text the get fails, even if a later item of
  // that name is text. The type is looked at after a successful search, when the item has been
  // filled.
  if (first_named(list, item_name, &item) != 0 || item.type != kSlChar)
    return fail_named(104, list, item_name, counted(caller, caller_len));
  hand_out(item, value);
  return 0;
}

int rsogets(const SLIST* list, const char* name, int name_len, short* value, const char* caller,
            int caller_len) {
  Counted item_name = counted(name, name_len);
  // The failure value is given as the host's default and set again below, so the result does not
  // depend on what a failing slgns leaves. A list may also hold a real 32767; the return code
  // tells the two apart.
  if (slgns(list, item_name.text, item_name.length, value, kShortFailure) == 0) return 0;
  *value = kShortFailure;
  return fail_named(105, list, item_name, counted(caller, caller_len));
}

int rsogetd(const SLIST* list, const char* name, int name_len, double* value, const char* caller,
            int caller_len) {
  Counted item_name = counted(name, name_len);
  // Works like rsogets, with the host's missing value in place of 32767. A caller that gets a
  // missing value has to look at the return code to know whether the item was there.
  if (slgnd(list, item_name.text, item_name.length, value, missing_value()) == 0) return 0;
  *value = missing_value();
  return fail_named(105, list, item_name, counted(caller, caller_len));
}

int rsogetl(const SLIST* list, const char* name, int name_len, SLIST** value, const char* caller,
            int caller_len) {
  Counted item_name = counted(name, name_len);
  *value = nullptr;
  int id = 0;
  // The item holds a list id, not a pointer, so the get takes two steps: read the id, then turn it
  // into a list. Each step has its own message number, which shows whether the item or the list
  // behind it was at fault.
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
  // The rejected text goes last, after item name and caller, so this message has one argument pair
  // more than fail_named passes and is written out here.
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
  // The short widens to double in the call, so one helper and one message serve both numeric
  // appends.
  return fail_number(list, item_name, counted(caller, caller_len), value);
}

int rsoinsl(SLIST* list, int sublist_id, const char* name, int name_len, const char* caller,
            int caller_len) {
  Counted item_name = counted(name, name_len);
  if (slinsl(list, sublist_id, item_name.text, item_name.length, kSlAppend) == 0) return 0;
  // The parent list is reported and dumped first, then the sublist if its id still finds one. The
  // sublist is not freed here, so after a failure it remains the caller's to release.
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
  // A negative text length is refused along with a wrong type, because hand_out would pass it on
  // as the length and derive the capacity from it.
  if (item.type != kSlChar || item.text_len < 0)
    return fail_at(141, list, position, counted(caller, caller_len));
  hand_out(item, value);
  return 0;
}

int rsoitms(const SLIST* list, int position, SLPOOL*, short* value, const char* caller,
            int caller_len) {
  // The pool parameter has no name because it is not used; it keeps the signature in line with
  // rsoitml.
  if (slitms(list, position, value) == 0) return 0;
  *value = kShortFailure;
  return fail_at(142, list, position, counted(caller, caller_len));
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
  // The same two steps as in rsogetl, but the id is looked up in the caller's pool, where rsogetl
  // passes a null one.
  if (slitml(list, position, &id) != 0)
    return fail_at(143, list, position, counted(caller, caller_len));
  *value = slistp(pool, id);
  if (!*value) return fail_at(109, list, position, counted(caller, caller_len));
  return 0;
}

int rsosetc(SLIST* list, ListText* value, const char* name, int name_len, const char* caller,
            int caller_len) {
  Counted item_name = counted(name, name_len);
  // A null text is set as length 0 whatever length the record carries. On success the caller's
  // record is left as it was; it is cleared on failure alone.
  if (slsnc(list, item_name.text, item_name.length, value->text, value->text ? value->length : 0) ==
      0)
    return 0;
  *value = ListText{0, 0, nullptr};
  return fail_named(104, list, item_name, counted(caller, caller_len));
}

int rsosets(SLIST* list, const char* name, int name_len, short value, const char* caller,
            int caller_len) {
  Counted item_name = counted(name, name_len);
  if (slsns(list, item_name.text, item_name.length, value) == 0) return 0;
  return fail_named(105, list, item_name, counted(caller, caller_len));
}

int rsosetd(SLIST* list, const char* name, int name_len, double value, const char* caller,
            int caller_len) {
  Counted item_name = counted(name, name_len);
  if (slsnd(list, item_name.text, item_name.length, value) == 0) return 0;
  return fail_named(105, list, item_name, counted(caller, caller_len));
}

int rsosetl(SLIST* list, const char* name, int name_len, int sublist_id, const char* caller,
            int caller_len) {
  Counted item_name = counted(name, name_len);
  if (slsnl(list, item_name.text, item_name.length, sublist_id) == 0) return 0;
  return fail_named(106, list, item_name, counted(caller, caller_len));
}

int rsoltyp(const SLIST* list, const char* expected_type, const char* caller, int caller_len) {
  Counted expected = counted(expected_type, -1);
  Counted who = counted(caller, caller_len);
  // Tested before any item is read, so a null list gets its own message and no dump.
  if (!list) {
    xpmlog(598, 117, expected.length, expected.text, who.length, who.text);
    return 1;
  }
  ListText found{};
  // rsogetc has already logged and dumped on failure, so nothing more is reported here. The
  // caller's length is resolved by now and is not measured again.
  if (rsogetc(list, "OBJTYPE", -1, &found, who.text, who.length) != 0) return 1;
  if (wzstcom(found.text, found.length, expected.text, expected.length) == 0) return 0;
  // The list's own name for the message; its absence is no second failure.
  Counted list_name{"*missing name*", 14};
  SLITEM item{};
  // This search goes through first_named and not rsogetc, which would log a second failure for a
  // list without NAME. A NAME item that is not text also keeps the placeholder.
  if (first_named(list, {"NAME", 4}, &item) == 0 && item.type == kSlChar)
    list_name = {item.text, item.text_len};
  xpmlog(598, 120, who.length, who.text, expected.length, expected.text, list_name.length,
         list_name.text, found.length, found.text);
  dump(list);
  return 1;
}

namespace {

// Bisection over a list in ascending order: the position where the value belongs, 0 when it is
// there already, -1 when an item cannot be read (reported by the reader). compare(position,
// &order) reads the item at position and sets order to the value's sign against it.
template <typename Compare>
int sorted_position(const SLIST* list, Compare compare) {
  // The value's place, if it is absent, lies within lo .. hi + 1 throughout. For 25 in 10, 20, 30:
  // mid 2 gives lo 3, mid 3 gives hi 2, and the answer is 3. An empty list answers 1, and a value
  // above the last of three items answers 4.
  int lo = 1;
  int hi = slnitm(list);
  while (lo <= hi) {
    // Halving the difference keeps the sum from overflowing int.
    int mid = lo + (hi - lo) / 2;
    int order = 0;
    if (compare(mid, &order) != 0) return -1;
    if (order == 0) return 0;
    if (order > 0)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  return lo;
}

}  // namespace

int rsosric(SLIST* list, const char* text, int text_len, const char* name, int name_len,
            const char* caller, int caller_len) {
  Counted value = counted(text, text_len);
  Counted item_name = counted(name, name_len);
  Counted who = counted(caller, caller_len);
  // rsoitmc reports an unreadable item itself, so the -1 that comes back needs no further message.
  // The order comes from wzstcom, so the list must already be sorted by that same comparison or
  // the bisection can miss an equal text.
  int at = sorted_position(list, [&](int position, int* order) {
    ListText item{};
    if (rsoitmc(list, position, nullptr, &item, who.text, who.length) != 0) return 1;
    *order = wzstcom(value.text, value.length, item.text, item.length);
    return 0;
  });
  // A negative position is the reported read failure and answers 1; zero means the value is
  // present and answers 0 with the list unchanged.
  if (at <= 0) return at < 0 ? 1 : 0;
  if (slinsc(list, value.text, value.length, item_name.text, item_name.length, at) == 0) return 0;
  return fail_named(104, list, item_name, who);
}

int rsosrid(SLIST* list, double value, const char* name, int name_len, const char* caller,
            int caller_len) {
  Counted item_name = counted(name, name_len);
  Counted who = counted(caller, caller_len);
  // The same search by numeric value. The item name plays no part in it: an equal number under
  // another name also counts as present.
  int at = sorted_position(list, [&](int position, int* order) {
    double item = 0;
    if (rsoitmd(list, position, nullptr, &item, who.text, who.length) != 0) return 1;
    *order = value > item ? 1 : value < item ? -1 : 0;
    return 0;
  });
  if (at <= 0) return at < 0 ? 1 : 0;
  if (slinsd(list, value, item_name.text, item_name.length, at) == 0) return 0;
  return fail_named(104, list, item_name, who);
}

namespace {

// The entry name as the list-file routines pass it: cut at the buffer's room, trailing blanks
// of the padded buffer left out.
std::string entry_buffer(Counted entry) {
  std::string buffer(entry.text, std::min(entry.length, kListEntryNameRoom));
  buffer.resize(kListEntryNameRoom, ' ');
  // When the buffer holds nothing but blanks, find_last_not_of gives npos, and adding 1 wraps to
  // 0, so the whole string is erased and the name is empty.
  buffer.erase(buffer.find_last_not_of(' ') + 1);
  return buffer;
}

int list_file(char mode, int list_id, const std::string& entry, char* description, Counted who) {
  // Mode 'W' saves and 'R' loads. The description is input in the first case and output in the
  // second, hence the pointer to non-const.
  if (slfile(mode, entry.data(), static_cast<int>(entry.size()), list_id, description) == 0)
    return 0;
  xpmlog(598, 999, static_cast<int>(entry.size()), entry.data(), who.length, who.text);
  return 1;
}

}  // namespace

int rsosls(const SLIST* list, const char* entry, int entry_len, const char* description,
           int description_len, const char* caller, int caller_len) {
  std::string name = entry_buffer(counted(entry, entry_len));
  Counted text = counted(description, description_len);
  // A null list and a list whose id is 0 are refused alike, before slfile is called.
  int id = list ? slid(list) : 0;
  if (id == 0) {
    xebug("rsosls: invalid ListId.");
    return 1;
  }
  // The catalog keeps a shorter description than callers may give: cut it, and say so.
  if (text.length > kListCatalogDescription) {
    // A description of 300 characters is logged and goes on with its first 256; the cut alone does
    // not make the save fail.
    xpmlog(598, 118, static_cast<int>(name.size()), name.data(), kListCatalogDescription);
    text.length = kListCatalogDescription;
  }
  // The copy gives slfile a terminated, writable text, which the caller's counted one need not be.
  std::string record(text.text, text.length);
  return list_file('W', id, name, record.data(), counted(caller, caller_len));
}

int rsosll(SLIST* list, const char* entry, int entry_len, char* description, const char* caller,
           int caller_len) {
  std::string name = entry_buffer(counted(entry, entry_len));
  int id = list ? slid(list) : 0;
  if (id == 0) {
    xebug("rsosll: invalid ListId.");
    return 1;
  }
  char work[kListCatalogDescription + 1] = {};
  int rc = list_file('R', id, name, work, counted(caller, caller_len));
  // The copy is made whatever the return code is, and it is always 257 bytes long. The work buffer
  // starts cleared, so a load that writes nothing leaves the caller an empty description.
  if (description) std::memcpy(description, work, sizeof work);
  return rc;
}

}  // namespace qor

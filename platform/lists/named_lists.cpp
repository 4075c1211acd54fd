// Named-list operations: pools, lists by id, insertion, lookup by name and position, setting,
// searching, deleting, deep copy and the log dump. A list belongs to one task at a time; only
// the id registry is shared and locked.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "host/log.h"
#include "host/missing.h"
#include "host/text.h"
#include "platform/lists/list_store.h"

namespace qor {

// ids mirrors the registry: new_list_locked adds an id and free_locked removes it, so slpool_free
// can find the pool's lists without walking all of them.
struct SLPOOL {
  std::unordered_set<int> ids;
  bool cache = false;
};

namespace {

// Owns the lists and pools; callers hold plain pointers. Each SLIST is a separate heap object, so
// its address stays the same when the map grows, and a handle lasts until its list is freed. mu
// guards the maps, the counter and the id sets of the pools, but not the items inside a list.
struct Registry {
  std::mutex mu;
  // Starts at 1 because 0 stands for "no list" in sublist fields and in the results of slnewl and
  // slcopy.
  int next_id = 1;
  std::unordered_map<int, std::unique_ptr<SLIST>> lists;  // by id, never walked in order
  std::map<SLPOOL*, std::unique_ptr<SLPOOL>> pools;
};

Registry& registry() {
  static Registry r;
  return r;
}

// Ignores case but not length, so "AGE" equals "age" and differs from "AGE" with a trailing blank.
// The casts to unsigned char are needed because tolower is undefined for negative values other
// than EOF.
bool same_name(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Turns the 1-based positions of the interface into vector indexes. Position 0, negative
// positions, those past the end and a null list give null, so callers need just one test.
SlItem* item_at(SLIST* list, int position) {
  if (!list || position < 1 || position > static_cast<int>(list->items.size())) return nullptr;
  return &list->items[position - 1];
}

const SlItem* item_at(const SLIST* list, int position) {
  return item_at(const_cast<SLIST*>(list), position);
}

// Takes the lowest position when names repeat, whereas slsrchn takes the highest: with A=1 and A=2
// in that order, slgnd gives 1 and slsrchn gives position 2. The pointer refers into the vector
// and is good until items are inserted or deleted.
SlItem* first_named(SLIST* list, const char* name, int len) {
  if (!list) return nullptr;
  std::string key = platform::lists::name_text(name, len);
  for (auto& it : list->items)
    if (same_name(it.name, key)) return &it;
  return nullptr;
}

const SlItem* first_named(const SLIST* list, const char* name, int len) {
  return first_named(const_cast<SLIST*>(list), name, len);
}

// The numeric value of an item (numbers, integers and short integers); kSlWrongType otherwise.
int number_of(const SlItem* it, double* value) {
  if (it->type == kSlNumber) {
    if (value) *value = it->number;
  } else if (it->type == kSlInteger || it->type == kSlShort) {
    if (value) *value = static_cast<double>(it->integer);
  } else {
    return kSlWrongType;
  }
  return 0;
}

// Copies text into buf (room bytes, NUL-terminated, truncated).
void copy_out(const std::string& text, char* buf, int room) {
  if (!buf || room < 1) return;
  // A text longer than the room is cut before the character that would not fit whole, and the
  // bytes that character leaves are blanks, so that a caller taking the whole room gets no
  // stray byte.
  const auto room_left = static_cast<std::size_t>(room - 1);
  auto n = static_cast<std::size_t>(
      character_cut(text.data(), static_cast<int>(text.size()), room - 1));
  std::memcpy(buf, text.data(), n);
  if (text.size() > room_left) {
    std::memset(buf + n, ' ', room_left - n);
    n = room_left;
  }
  buf[n] = 0;
}

// Inserts at `position` a new item of `type` named `name`, its value set by `set_value`.
template <class SetValue>
int insert_new(SLIST* list, char type, const char* name, int name_len, int position,
               SetValue set_value) {
  SlItem it;
  it.type = type;
  it.name = platform::lists::name_text(name, name_len);
  set_value(it);
  return platform::lists::insert_item(list, std::move(it), position);
}

// Fields of the former type keep their old values, since type alone decides which field counts.
// name_text copies the new text before the old one is replaced, so text may point into this same
// item.
void set_text(SlItem* it, const char* text, int len) {
  it->type = kSlChar;
  it->text = platform::lists::name_text(text, len);
}

// Frees a list and, with sublists, every list reachable from it (each once; cycles end).
void free_locked(Registry& r, int id, bool sublists, std::unordered_set<int>& seen) {
  if (!seen.insert(id).second) return;
  auto found = r.lists.find(id);
  if (found == r.lists.end()) return;
  // Taking ownership out of the map keeps the items alive for the loop below; the list itself is
  // destroyed when this call returns.
  std::unique_ptr<SLIST> list = std::move(found->second);
  r.lists.erase(found);
  if (list->pool) list->pool->ids.erase(id);
  if (!sublists) return;
  for (auto& it : list->items)
    if (it.type == kSlList && it.sublist) free_locked(r, it.sublist, true, seen);
}

// The handle and the id are taken before the list moves into the map, because the local pointer is
// null after that. pool must not be null; slnewl checks this for its callers.
int new_list_locked(Registry& r, SLPOOL* pool, int attributes, SLIST** handle) {
  auto list = std::make_unique<SLIST>();
  list->id = r.next_id++;
  list->pool = pool;
  list->attributes = attributes;
  if (handle) *handle = list.get();
  int id = list->id;
  pool->ids.insert(id);
  r.lists.emplace(id, std::move(list));
  return id;
}

// A null pool accepts a list of whichever pool; otherwise a list of another pool counts as not
// found.
SLIST* find_locked(Registry& r, SLPOOL* pool, int id) {
  auto it = r.lists.find(id);
  if (it == r.lists.end()) return nullptr;
  if (pool && it->second->pool != pool) return nullptr;
  return it->second.get();
}

// Copies the items of source into target; sublists become new lists in the pool. The path of
// lists being copied stops a list that contains itself.
int copy_items_locked(Registry& r, SLPOOL* pool, const SLIST* source, SLIST* target,
                      std::vector<const SLIST*>& path) {
  if (std::find(path.begin(), path.end(), source) != path.end()) return kSlBadArgument;
  path.push_back(source);
  std::vector<SlItem> items = source->items;  // source may be the target
  for (auto& it : items) {
    if (it.type == kSlList && it.sublist) {
      SLIST* sub = find_locked(r, nullptr, it.sublist);
      // An id that no longer leads to a list is copied as it stands.
      if (sub) {
        SLIST* copy = nullptr;
        it.sublist = new_list_locked(r, pool, sub->attributes, &copy);
        int rc = copy_items_locked(r, pool, sub, copy, path);
        if (rc) return rc;
      }
    }
    target->items.push_back(std::move(it));
  }
  path.pop_back();
  return 0;
}

// seen covers the whole dump and not just the current path, so a list met a second time is shown
// as empty brackets with its id. This also ends cycles. It must run without the registry lock,
// because slistp takes it.
void dump(const SLIST* list, int depth, std::unordered_set<int>& seen) {
  std::string pad(static_cast<std::size_t>(depth) * 2, ' ');
  for (auto& it : list->items) {
    const char* nm = it.name.c_str();
    switch (it.type) {
      case kSlChar:
        xpslog("%s%s='%s'", pad.c_str(), nm, it.text.c_str());
        break;
      case kSlNumber:
        if (is_missing(it.number)) {
          int code = missing_code(it.number);
          if (code == kMissingDot)
            xpslog("%s%s=.", pad.c_str(), nm);
          else
            xpslog("%s%s=.%c", pad.c_str(), nm, static_cast<char>(code));
        } else {
          char num[40];
          // 17 significant digits are enough to tell any two doubles apart, so the logged number
          // can be read back to the same value.
          std::snprintf(num, sizeof num, "%.17g", it.number);
          xpslog("%s%s=%s", pad.c_str(), nm, num);
        }
        break;
      case kSlInteger:
      case kSlShort:
        xpslog("%s%s=%li", pad.c_str(), nm, it.integer);
        break;
      case kSlList: {
        SLIST* sub = slistp(nullptr, it.sublist);
        xpslog("%s%s=(", pad.c_str(), nm);
        if (sub && seen.insert(sub->id).second) dump(sub, depth + 1, seen);
        xpslog("%s)[%i]", pad.c_str(), it.sublist);
        break;
      }
    }
  }
}

}  // namespace

namespace platform::lists {

// With a length of 0 or more, exactly that many bytes are taken, including blanks and NULs, so the
// argument needs no terminator.
std::string name_text(const char* name, int len) {
  if (!name) return {};
  if (len < 0) return std::string(name);
  return std::string(name, static_cast<std::size_t>(len));
}

// Positions run from 1 to count + 1. With three items, position 2 puts the new one before the old
// second, 4 appends and 5 is refused. Inserting moves later items and may move the whole vector,
// so pointers from slitem do not outlast it.
int insert_item(SLIST* list, SlItem item, int position) {
  if (!list) return kSlBadArgument;
  int count = static_cast<int>(list->items.size());
  if (position == kSlAppend) position = count + 1;
  if (position < 1 || position > count + 1) return kSlBadArgument;
  list->items.insert(list->items.begin() + (position - 1), std::move(item));
  return 0;
}

int pool_list_count(SLPOOL* pool) {
  auto& r = registry();
  std::lock_guard lk(r.mu);
  return pool ? static_cast<int>(pool->ids.size()) : 0;
}

}  // namespace platform::lists

using platform::lists::insert_item;

// The address of the pool is also its key in the map, which is how slpool_free finds the owner to
// erase.
SLPOOL* slpool_new(int /*size_hint*/) {
  auto pool = std::make_unique<SLPOOL>();
  SLPOOL* p = pool.get();
  auto& r = registry();
  std::lock_guard lk(r.mu);
  r.pools.emplace(p, std::move(pool));
  return p;
}

void slpool_free(SLPOOL* pool) {
  if (!pool) return;
  auto& r = registry();
  std::lock_guard lk(r.mu);
  std::unordered_set<int> seen;
  // A copy is walked because free_locked erases from pool->ids. Sublists are not followed: those
  // of this pool are in ids themselves, and those of other pools are left to their own pool.
  std::unordered_set<int> ids = pool->ids;
  for (int id : ids) free_locked(r, id, false, seen);
  r.pools.erase(pool);
}

int afcachi(SLPOOL* pool) {
  if (!pool) return kSlBadArgument;
  pool->cache = true;
  return 0;
}

// A null pool gives id 0 and a null handle. The pool owns the new list, which lives until it is
// freed or the pool is.
int slnewl(SLPOOL* pool, int attributes, SLIST** handle) {
  if (handle) *handle = nullptr;
  if (!pool) return 0;
  auto& r = registry();
  std::lock_guard lk(r.mu);
  return new_list_locked(r, pool, attributes, handle);
}

// The lock covers the lookup and the count; the returned pointer is used without it. It holds
// until the list is freed, so another task must not free the list meanwhile. A null pool searches
// all pools.
SLIST* slistp(SLPOOL* pool, int id, int* count) {
  auto& r = registry();
  std::lock_guard lk(r.mu);
  SLIST* list = find_locked(r, pool, id);
  if (count) *count = list ? static_cast<int>(list->items.size()) : 0;
  return list;
}

int slid(const SLIST* list) { return list ? list->id : 0; }

int slnitm(const SLIST* list) { return list ? static_cast<int>(list->items.size()) : -1; }

char slityp(const SLIST* list, int position) {
  const SlItem* it = item_at(list, position);
  return it ? it->type : 0;
}

int slinsc(SLIST* list, const char* text, int text_len, const char* name, int name_len,
           int position) {
  return insert_new(list, kSlChar, name, name_len, position,
                    [&](SlItem& it) { it.text = platform::lists::name_text(text, text_len); });
}

int slinsd(SLIST* list, double value, const char* name, int name_len, int position) {
  return insert_new(list, kSlNumber, name, name_len, position,
                    [&](SlItem& it) { it.number = value; });
}

int slinsi(SLIST* list, long value, const char* name, int name_len, int position) {
  return insert_new(list, kSlInteger, name, name_len, position,
                    [&](SlItem& it) { it.integer = value; });
}

int slinss(SLIST* list, short value, const char* name, int name_len, int position) {
  return insert_new(list, kSlShort, name, name_len, position,
                    [&](SlItem& it) { it.integer = value; });
}

// The sublist must exist, and a list cannot be put directly into itself. Longer loops are not
// caught here: A into B and then B into A both succeed, which is why freeing, copying, saving and
// dumping keep track of the lists they have met. The item holds the id and does not copy the list.
int slinsl(SLIST* list, int sublist_id, const char* name, int name_len, int position) {
  if (!slistp(nullptr, sublist_id) || (list && sublist_id == list->id)) return kSlBadArgument;
  return insert_new(list, kSlList, name, name_len, position,
                    [&](SlItem& it) { it.sublist = sublist_id; });
}

// The buffer is emptied before the checks, so it holds a valid string after an error too. text_len
// is the full length and not the copied one: 20 characters with room 9 give 8 bytes in buf and 20
// in text_len, which tells the caller of the cut.
int slgnc(const SLIST* list, const char* name, int name_len, char* buf, int room, int* text_len) {
  const SlItem* it = first_named(list, name, name_len);
  if (text_len) *text_len = 0;
  copy_out("", buf, room);
  if (!list) return kSlBadArgument;
  if (!it) return kSlNotFound;
  if (it->type != kSlChar) return kSlWrongType;
  copy_out(it->text, buf, room);
  if (text_len) *text_len = static_cast<int>(it->text.size());
  return 0;
}

int slgnd(const SLIST* list, const char* name, int name_len, double* value, double dflt) {
  const SlItem* it = first_named(list, name, name_len);
  if (value) *value = dflt;
  if (!list) return kSlBadArgument;
  if (!it) return kSlNotFound;
  return number_of(it, value);
}

int slgni(const SLIST* list, const char* name, int name_len, long* value, long dflt) {
  const SlItem* it = first_named(list, name, name_len);
  if (value) *value = dflt;
  if (!list) return kSlBadArgument;
  if (!it) return kSlNotFound;
  if (it->type == kSlInteger || it->type == kSlShort) {
    if (value) *value = it->integer;
  } else if (it->type == kSlNumber && !is_missing(it->number)) {
    if (value) *value = static_cast<long>(it->number);
  } else {
    return kSlWrongType;
  }
  return 0;
}

int slgns(const SLIST* list, const char* name, int name_len, short* value, short dflt) {
  long v = dflt;
  int rc = slgni(list, name, name_len, &v, dflt);
  if (value) *value = rc == 0 ? static_cast<short>(v) : dflt;
  return rc;
}

int slgnl(const SLIST* list, const char* name, int name_len, int* sublist_id) {
  const SlItem* it = first_named(list, name, name_len);
  if (sublist_id) *sublist_id = 0;
  if (!list) return kSlBadArgument;
  if (!it) return kSlNotFound;
  if (it->type != kSlList) return kSlWrongType;
  if (sublist_id) *sublist_id = it->sublist;
  return 0;
}

// Fills item with pointers into the list's own strings, without copying. They hold until the item
// is changed or the list gains or loses items, and the lengths must be used because a name or text
// may contain NULs.
int slitem(const SLIST* list, int position, SLITEM* item) {
  const SlItem* it = item_at(list, position);
  if (!it || !item) return kSlNotFound;
  item->type = it->type;
  item->name = it->name.data();
  item->name_len = static_cast<int>(it->name.size());
  item->text = it->text.data();
  item->text_len = static_cast<int>(it->text.size());
  item->number = it->number;
  item->integer = it->integer;
  item->sublist = it->sublist;
  return 0;
}

int slitmc(const SLIST* list, int position, char* buf, int room, int* text_len) {
  const SlItem* it = item_at(list, position);
  copy_out("", buf, room);
  // -1 marks a failure, so that it differs from an empty text, whose length is 0.
  if (text_len) *text_len = -1;
  if (!it) return kSlNotFound;
  if (it->type != kSlChar) return kSlWrongType;
  copy_out(it->text, buf, room);
  if (text_len) *text_len = static_cast<int>(it->text.size());
  return 0;
}

// Accepts numbers, integers and short integers, as slgetnv does, and leaves value alone on an
// error.
int slitmd(const SLIST* list, int position, double* value) {
  return slgetnv(list, position, value);
}

// Takes integer types only, without converting; a kSlNumber item gives kSlWrongType even when its
// value is whole.
int slitmi(const SLIST* list, int position, long* value) {
  const SlItem* it = item_at(list, position);
  if (!it) return kSlNotFound;
  if (it->type != kSlInteger && it->type != kSlShort) return kSlWrongType;
  if (value) *value = it->integer;
  return 0;
}

int slitms(const SLIST* list, int position, short* value) {
  long v = 0;
  int rc = slitmi(list, position, &v);
  if (rc == 0 && value) *value = static_cast<short>(v);
  return rc;
}

int slitml(const SLIST* list, int position, int* sublist_id) {
  const SlItem* it = item_at(list, position);
  if (sublist_id) *sublist_id = 0;
  if (!it) return kSlNotFound;
  if (it->type != kSlList) return kSlWrongType;
  if (sublist_id) *sublist_id = it->sublist;
  return 0;
}

// Returns the full length of the name even if buf got less, and -1 with an empty buffer when there
// is no such item.
int slitmn(const SLIST* list, int position, char* buf, int room) {
  const SlItem* it = item_at(list, position);
  copy_out(it ? it->name : std::string(), buf, room);
  return it ? static_cast<int>(it->name.size()) : -1;
}

// Applies set to the first item of a name.
template <typename Set>
int set_named(SLIST* list, const char* name, int name_len, Set set) {
  SlItem* it = first_named(list, name, name_len);
  if (!it) return list ? kSlNotFound : kSlBadArgument;
  set(it);
  return 0;
}

int slsnc(SLIST* list, const char* name, int name_len, const char* text, int text_len) {
  return set_named(list, name, name_len, [&](SlItem* it) { set_text(it, text, text_len); });
}

int slsnd(SLIST* list, const char* name, int name_len, double value) {
  return set_named(list, name, name_len, [&](SlItem* it) {
    it->type = kSlNumber;
    it->number = value;
  });
}

int slsns(SLIST* list, const char* name, int name_len, short value) {
  return set_named(list, name, name_len, [&](SlItem* it) {
    it->type = kSlShort;
    it->integer = value;
  });
}

// A null list skips the first test and gets its kSlBadArgument from set_named. The list that the
// item held before is not freed and can still be found by its id.
int slsnl(SLIST* list, const char* name, int name_len, int sublist_id) {
  if (list && (!slistp(nullptr, sublist_id) || sublist_id == list->id)) return kSlBadArgument;
  return set_named(list, name, name_len, [&](SlItem* it) {
    it->type = kSlList;
    it->sublist = sublist_id;
  });
}

int slsitmc(SLIST* list, int position, const char* text, int text_len) {
  SlItem* it = item_at(list, position);
  if (!it) return kSlNotFound;
  set_text(it, text, text_len);
  return 0;
}

int slsetd(SLIST* list, int position, double value) {
  SlItem* it = item_at(list, position);
  if (!it) return kSlNotFound;
  it->type = kSlNumber;
  it->number = value;
  return 0;
}

int slseti(SLIST* list, int position, long value) {
  SlItem* it = item_at(list, position);
  if (!it) return kSlNotFound;
  it->type = kSlInteger;
  it->integer = value;
  return 0;
}

// Searches from the end, so the last of several equal names is found. 0 means not found, which is
// no valid position.
int slsrchn(const SLIST* list, const char* name, int name_len) {
  if (!list) return 0;
  std::string key = platform::lists::name_text(name, name_len);
  for (int i = static_cast<int>(list->items.size()); i >= 1; --i)
    if (same_name(list->items[i - 1].name, key)) return i;
  return 0;
}

// Blanks are trimmed at the end only, from the key and the item text alike, so with trim a text of
// blanks matches an empty key. Items other than character ones are passed over.
int slsrchc(const SLIST* list, const char* text, int text_len, int from_end, int ignore_case,
            int trim) {
  if (!list) return 0;
  auto trimmed = [&](std::string s) {
    if (trim) s.erase(s.find_last_not_of(' ') + 1);
    return s;
  };
  std::string key = trimmed(platform::lists::name_text(text, text_len));
  auto matches = [&](const SlItem& it) {
    if (it.type != kSlChar) return false;
    std::string v = trimmed(it.text);
    return ignore_case ? same_name(v, key) : v == key;
  };
  int n = static_cast<int>(list->items.size());
  for (int k = 0; k < n; ++k) {
    // k counts steps and i is the index: with three items and from_end, i runs 2, 1, 0, and a hit
    // at index 2 returns position 3.
    int i = from_end ? n - 1 - k : k;
    if (matches(list->items[i])) return i + 1;
  }
  return 0;
}

// Later items move down by one position, so a loop that deletes several should go from the last to
// the first. The list behind a sublist item is not freed.
int slditm(SLIST* list, int position) {
  if (!item_at(list, position)) return kSlNotFound;
  list->items.erase(list->items.begin() + (position - 1));
  return 0;
}

// Gives each type as text, a sublist as its id and a missing number as a plain dot, without the
// letter that the log dump shows. The result is the full length, so a value of room or more means
// that buf holds a shortened text.
int slstrng(const SLIST* list, int position, char* buf, int room) {
  const SlItem* it = item_at(list, position);
  if (!it) {
    copy_out("", buf, room);
    return -1;
  }
  std::string text;
  char num[40];
  switch (it->type) {
    case kSlChar:
      text = it->text;
      break;
    case kSlNumber:
      std::snprintf(num, sizeof num, "%.17g", it->number);
      text = is_missing(it->number) ? "." : num;
      break;
    case kSlInteger:
    case kSlShort:
    case kSlList:
      std::snprintf(num, sizeof num, "%li",
                    it->type == kSlList ? static_cast<long>(it->sublist) : it->integer);
      text = num;
      break;
  }
  copy_out(text, buf, room);
  return static_cast<int>(text.size());
}

int slgetnv(const SLIST* list, int position, double* value) {
  const SlItem* it = item_at(list, position);
  if (!it) return kSlNotFound;
  return number_of(it, value);
}

// With target_id 0 a new list with the source's attributes is made; otherwise the items are added
// behind those of an existing list, which keeps its own attributes. A list [a, b] copied into its
// own id becomes [a, b, a, b]. New lists go into pool, or into the source's pool if pool is null,
// even when the target belongs to another. The lock is held for the whole copy.
int slcopy(SLPOOL* pool, const SLIST* source, int target_id) {
  if (!source) return 0;
  auto& r = registry();
  std::lock_guard lk(r.mu);
  if (!pool) pool = source->pool;
  SLIST* target = nullptr;
  int id = target_id;
  if (target_id == 0)
    id = new_list_locked(r, pool, source->attributes, &target);
  else
    target = find_locked(r, nullptr, target_id);
  if (!target) return 0;
  std::vector<const SLIST*> path;
  std::size_t before = target->items.size();
  if (copy_items_locked(r, pool, source, target, path) != 0) {
    // A list that contains itself cannot be copied: undo what was added.
    std::unordered_set<int> seen;
    for (std::size_t i = before; i < target->items.size(); ++i)
      if (target->items[i].type == kSlList) free_locked(r, target->items[i].sublist, true, seen);
    target->items.resize(before);
    if (target_id == 0) free_locked(r, id, false, seen);
    return 0;
  }
  return id;
}

int slclear(SLIST* list, int options) {
  if (!list) return kSlBadArgument;
  if (options & kSlWithSublists) {
    auto& r = registry();
    std::lock_guard lk(r.mu);
    // The list's own id counts as seen from the start, so a sublist that leads back here does not
    // free the list being cleared.
    std::unordered_set<int> seen{list->id};
    for (auto& it : list->items)
      if (it.type == kSlList && it.sublist) free_locked(r, it.sublist, true, seen);
  }
  list->items.clear();
  return 0;
}

// Without kSlWithSublists the sublists stay registered and keep their ids. With a pool given, a
// list of another pool is refused.
int slfree(SLPOOL* pool, int id, int options) {
  auto& r = registry();
  std::lock_guard lk(r.mu);
  if (!find_locked(r, pool, id)) return kSlBadArgument;
  std::unordered_set<int> seen;
  free_locked(r, id, (options & kSlWithSublists) != 0, seen);
  return 0;
}

// The handle is invalid after this, since the registry destroys the list.
int sldel(SLIST* list, int options) {
  if (!list) return kSlBadArgument;
  return slfree(nullptr, list->id, options);
}

int slput(const SLIST* list, const char* title, int title_len) {
  std::string t = platform::lists::name_text(title, title_len);
  if (!list) {
    xpslog("%s(no list)", t.c_str());
    return kSlBadArgument;
  }
  xpslog("%s(", t.c_str());
  // Starting with the list's own id keeps a sublist that refers back to it from printing its items
  // again.
  std::unordered_set<int> seen{list->id};
  dump(list, 1, seen);
  xpslog(")[%i]", list->id);
  return 0;
}

}  // namespace qor

// The name-list action of the RADA grammar (rskcust): names of options such as PROJECT's
// FILTER= are appended to the selected text slot of the statement being built, and numbered
// ranges (A1-A12) are expanded in place into every name of the root.
#include <strings.h>

#include <cstdint>
#include <cstring>

#include "host/log.h"
#include "host/pool.h"
#include "procrisk/rada_grammar.h"

namespace qor {
namespace {

constexpr int kSet = 166;                  // the host parser's messages
constexpr int kMaxName = 32;               // the longest name of a list
constexpr std::int64_t kNameBytes = kMaxName + 1;
constexpr std::int64_t kGrowth = 3300;     // bytes added for single names
constexpr std::int64_t kMaxRange = 1000000;  // names one range may stand for
constexpr std::int32_t kLargestSuffix = 2147483647;

// A name split into its root and numeric suffix.
struct SplitName {
  const char* root;
  int root_length;
  std::int64_t number;
  int digits;
};

// Reports that the list cannot grow, naming the statement being built.
int no_memory(PSCB* pc) {
  char name[sizeof pc->current->name + 1] = "";
  if (pc->current) {
    int n = static_cast<int>(sizeof pc->current->name);
    while (n > 0 && pc->current->name[n - 1] == ' ') --n;
    std::memcpy(name, pc->current->name, static_cast<std::size_t>(n));
    name[n] = '\0';
  }
  xpmlog(kSet, 11, name);
  return 1;
}

int invalid(PSCB* pc) {
  pc->error = kPsValueError;
  return 1;
}

RSKSLOT* target(PSCB* pc) {
  RSKSLOT* s = pc->current ? rskslot(pc->current, pc->custom_slot) : nullptr;
  if (!s) {
    xebug("rskcust: slot %i of the statement being built does not exist", pc->custom_slot);
    return nullptr;
  }
  if (s->list_kind && s->list_kind != kPsListTexts) {
    xebug("rskcust: slot %i does not hold a list of names", pc->custom_slot);
    return nullptr;
  }
  return s;
}

// Grows the slot's text buffer to hold `more` bytes beyond its capacity; false when memory
// cannot be obtained (the names appended so far stay).
bool grow(PSCB* pc, RSKSLOT* s, std::int64_t more) {
  RSKLIST& l = s->list;
  std::int64_t capacity = static_cast<std::int64_t>(l.capacity) + more;
  if (capacity > INT32_MAX || !pc->pool) return false;
  void* p = pc->pool->allocate(pc->pool, static_cast<std::size_t>(capacity), kPoolPlain);
  if (!p) return false;
  if (l.buffer) {
    std::memcpy(p, l.buffer, static_cast<std::size_t>(l.used));
    pc->pool->free(pc->pool, l.buffer, static_cast<std::size_t>(l.capacity), kPoolPlain);
  }
  l.buffer = p;
  l.capacity = static_cast<std::int32_t>(capacity);
  return true;
}

// Copies a name and its terminating null after the used bytes; returns the bytes used.
std::int32_t getname(RSKSLOT* s, const char* name, int length) {
  char* at = static_cast<char*>(s->list.buffer) + s->list.used;
  std::memcpy(at, name, static_cast<std::size_t>(length));
  at[length] = '\0';
  s->list.used += length + 1;
  s->list_kind = kPsListTexts;
  s->fill = s->given = 1;
  return s->list.used;
}

// Sub-action 1: appends the token. A token longer than a name is refused, never copied.
int append_name(PSCB* pc, const PSTOKEN* token) {
  RSKSLOT* s = target(pc);
  if (!s) return 1;
  if (token->length > kMaxName) {
    xpmlog(kSet, 38, token->text, kMaxName);
    return invalid(pc);
  }
  if (s->list.used + kNameBytes > s->list.capacity && !grow(pc, s, kGrowth))
    return no_memory(pc);
  getname(s, token->text, token->length);
  return 0;
}

// Splits a name: the digits at its end are the suffix, what precedes them the root.
bool splitname(const char* name, int length, SplitName* out) {
  int i = length;
  while (i > 0 && name[i - 1] >= '0' && name[i - 1] <= '9') --i;
  out->root = name;
  out->root_length = i;
  out->digits = length - i;
  if (out->digits == 0) {
    xpmlog(kSet, 36, name);
    return false;
  }
  if (out->digits >= 10) {
    xpmlog(kSet, 35, name, kLargestSuffix);
    return false;
  }
  out->number = 0;
  for (int k = i; k < length; ++k) out->number = out->number * 10 + (name[k] - '0');
  return true;
}

// Splits the range's start and end and checks that they make a range.
bool getroot(const char* start, const char* end, int end_length, SplitName* first,
             SplitName* last) {
  if (!splitname(start, static_cast<int>(std::strlen(start)), first) ||
      !splitname(end, end_length, last))
    return false;
  if (first->root_length != last->root_length ||
      strncasecmp(first->root, last->root, static_cast<std::size_t>(first->root_length)) != 0) {
    xpmlog(kSet, 33, start);
    return false;
  }
  if (last->number < first->number) {
    xpmlog(kSet, 34, start, end);
    return false;
  }
  return true;
}

// One name of a range: the start's root and the number, zero-padded to the start's width.
int mkname(const SplitName& first, std::int64_t number, char* out) {
  char digits[24];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + number % 10);
    number /= 10;
  } while (number > 0);
  int width = n > first.digits ? n : first.digits;
  std::memcpy(out, first.root, static_cast<std::size_t>(first.root_length));
  int at = first.root_length;
  for (int k = width; k > n; --k) out[at++] = '0';
  while (n > 0) out[at++] = digits[--n];
  return at;
}

// Appends the names from the start's number + 1 up to the end's number.
int addrange(PSCB* pc, RSKSLOT* s, const SplitName& first, const SplitName& last) {
  std::int64_t count = last.number - first.number;
  if (count == 0) return 0;  // the start name is already in the list
  std::int64_t bytes = count * kNameBytes;
  if (s->list.used + bytes > s->list.capacity && !grow(pc, s, 2 * bytes))
    return no_memory(pc);
  char name[kMaxName + 24];
  for (std::int64_t k = first.number + 1; k <= last.number; ++k)
    getname(s, name, mkname(first, k, name));
  return 0;
}

// Sub-action 2: the token ends a range whose start is the name appended last.
int expand_range(PSCB* pc, const PSTOKEN* token) {
  RSKSLOT* s = target(pc);
  if (!s) return 1;
  const char* start = nullptr;
  for (const char* p = rsknext(&s->list, nullptr); p; p = rsknext(&s->list, p)) start = p;
  if (!start) {
    xebug("rskcust: a range ends with %s but no name starts it", token->text);
    return 1;
  }
  if (token->length > kMaxName) {
    xpmlog(kSet, 38, token->text, kMaxName);
    return invalid(pc);
  }
  // The start is copied: growing the list moves the buffer it lies in.
  char start_name[kMaxName + 1];
  std::size_t start_length = std::strlen(start);
  if (start_length > kMaxName) {
    xpmlog(kSet, 38, start, kMaxName);
    return invalid(pc);
  }
  std::memcpy(start_name, start, start_length + 1);
  start = start_name;
  SplitName first{}, last{};
  if (!getroot(start, token->text, token->length, &first, &last)) return invalid(pc);
  if (last.number - first.number + 1 > kMaxRange) {
    xpmlog(kSet, 37, start, static_cast<int>(kMaxRange));
    return invalid(pc);
  }
  return addrange(pc, s, first, last);
}

}  // namespace

int rskcust(PSCB* control, const PSTOKEN* token, const PSACTION* action) {
  if (!control || !action || control->error || control->no_custom ||
      action->kind != kPsCustomNames)
    return 0;
  switch (action->sub) {
    case 0: control->custom_slot = action->slot; return 0;
    case 1: return token ? append_name(control, token) : 1;
    case 2: return token ? expand_range(control, token) : 1;
    default: return 0;  // the end of an element without a range
  }
}

}  // namespace qor

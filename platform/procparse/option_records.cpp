// Statement nodes and option records: memory from the parse's pool, values stored and appended
// as the statement tables say, and the one-line dump of a node.
#include "platform/procparse/option_records.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "host/log.h"
#include "host/missing.h"

namespace qor {

// Builds the nodes that the statement parser fills and turns a finished node back into a line of
// text. Nodes, option arrays, copied strings and list buffers come from one pool, and only an
// outgrown list buffer is given back here. A node is created first; store calls then set a slot's
// single value, while append calls go through one shared growth step before writing at the end of
// the slot's list. Text lists are packed strings, each with its terminator, so they are walked
// string by string: "ab" and "c" occupy 5 bytes and start at offsets 0 and 3.
const char* rsknext(const RSKLIST* list, const char* prev) {
  if (!list || !list->buffer) return nullptr;
  const char* base = static_cast<const char*>(list->buffer);
  const char* p = prev ? prev + std::strlen(prev) + 1 : base;
  return p < base + list->used ? p : nullptr;
}

}  // namespace qor

namespace qor::platform::procparse {
namespace {

constexpr std::size_t kTextGrowth = 3300;  // bytes added to a text list at a time

// A missing value prints as a dot, followed by its code character unless it is the plain one, so
// code 'A' gives ".A". Other values keep up to 15 significant digits.
std::string number_text(double v) {
  if (is_missing(v)) {
    int code = missing_code(v);
    return code == kMissingDot ? "." : std::string(".") + static_cast<char>(code);
  }
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.15g", v);
  return buf;
}

}  // namespace

// Relies on cleared memory: the link to the next node, the flags and every slot's state must start
// at zero, since nothing here sets them.
RSKSTMT* Records::new_statement(const std::string& name, int slots) {
  auto* s = static_cast<RSKSTMT*>(pool_->allocate(pool_, sizeof(RSKSTMT), kPoolCleared));
  if (!s) return nullptr;
  // The name is padded with blanks and has no terminator, so readers must go by the field's size.
  // A longer keyword is cut.
  std::memset(s->name, ' ', sizeof s->name);
  std::memcpy(s->name, name.data(), std::min(name.size(), sizeof s->name));
  if (slots > 0) {
    s->option = static_cast<RSKSLOT*>(
        pool_->allocate(pool_, sizeof(RSKSLOT) * static_cast<std::size_t>(slots), kPoolCleared));
    if (!s->option) return nullptr;
    // Set only once the array exists, so a nonzero count implies a valid array.
    s->slots = slots;
  }
  return s;
}

// The copy lives in the pool, so a slot's text stays valid after the caller's string is gone.
char* Records::copy(const std::string& v) {
  auto* p = static_cast<char*>(pool_->allocate(pool_, v.size() + 1, kPoolPlain));
  if (!p) return nullptr;
  std::memcpy(p, v.data(), v.size());
  p[v.size()] = 0;
  return p;
}

bool Records::store_number(RSKSLOT* slot, double v) {
  slot->value.number = v;
  slot->value_kind = kPsNumber;
  slot->fill = slot->given = 1;
  return true;
}

bool Records::store_name8(RSKSLOT* slot, const std::string& v) {
  std::memset(slot->value.name8, ' ', sizeof slot->value.name8);
  std::memcpy(slot->value.name8, v.data(), std::min(v.size(), sizeof slot->value.name8));
  slot->value_kind = kPsName8;
  slot->fill = slot->given = 1;
  return true;
}

bool Records::store_name(RSKSLOT* slot, const std::string& v) {
  char* p = copy(v);
  if (!p) return false;
  slot->value.name.length = static_cast<std::int16_t>(v.size());
  slot->value.name.text = p;
  slot->value_kind = kPsName;
  slot->fill = slot->given = 1;
  return true;
}

bool Records::store_text(RSKSLOT* slot, const std::string& v) {
  char* p = copy(v);
  if (!p) return false;
  slot->value.text = p;
  slot->value_kind = kPsText;
  slot->fill = slot->given = 1;
  return true;
}

// Leaves a value stored earlier in place. A later store or append puts fill back to 1, and the
// dump then no longer shows the constant.
void Records::set_constant(RSKSLOT* slot, double c) {
  slot->constant = c;
  slot->fill = 2;
  slot->given = 1;
}

// Makes room for `more` units in the slot's list, growing it by at least `step` units.
bool Records::reserve(RSKSLOT* slot, int kind, std::size_t more, std::size_t unit,
                      std::size_t step) {
  RSKLIST& l = slot->list;
  // A buffer holds one element type, and its kind decides how the bytes are read, so a second kind
  // is refused.
  if (slot->list_kind && slot->list_kind != kind) {
    xebug("procedure parser: a list of kind %i receives a value of kind %i", slot->list_kind, kind);
    return false;
  }
  slot->list_kind = static_cast<unsigned char>(kind);
  std::size_t used = static_cast<std::size_t>(l.used), cap = static_cast<std::size_t>(l.capacity);
  if (used + more <= cap) return true;
  // Grows by the step or by the shortfall, whichever is larger: an empty text list that needs 6
  // bytes gets 3300, one that needs 4000 gets 4000.
  std::size_t grown = cap + std::max(step, used + more - cap);
  // Capacity is kept in a signed 32-bit field.
  if (grown > 0x7FFFFFFF) return false;
  void* p = pool_->allocate(pool_, grown * unit, kPoolCleared);
  if (!p) return false;
  // Growth moves the list, so pointers into the old buffer must not be kept across an append.
  if (l.buffer) {
    std::memcpy(p, l.buffer, used * unit);
    pool_->free(pool_, l.buffer, cap * unit, kPoolPlain);
  }
  l.buffer = p;
  l.capacity = static_cast<std::int32_t>(grown);
  return true;
}

bool Records::append_number(RSKSLOT* slot, double v) {
  // A step equal to the capacity doubles the list: 16, 32, 64 entries.
  std::size_t step = std::max<std::size_t>(16, static_cast<std::size_t>(slot->list.capacity));
  if (!reserve(slot, kPsListNumbers, 1, sizeof(double), step)) return false;
  static_cast<double*>(slot->list.buffer)[slot->list.used++] = v;
  slot->fill = slot->given = 1;
  return true;
}

// The parser passes the counted list's total so far, not the size of one item: groups of 2 and 1
// names append 2 and 3.
bool Records::append_count(RSKSLOT* slot, std::int32_t v) {
  std::size_t step = std::max<std::size_t>(16, static_cast<std::size_t>(slot->list.capacity));
  if (!reserve(slot, kPsListCounts, 1, sizeof(std::int32_t), step)) return false;
  static_cast<std::int32_t*>(slot->list.buffer)[slot->list.used++] = v;
  slot->fill = slot->given = 1;
  return true;
}

bool Records::append_text(RSKSLOT* slot, const std::string& v) {
  // The unit is one byte, so used and capacity count bytes here, terminators included.
  if (!reserve(slot, kPsListTexts, v.size() + 1, 1, kTextGrowth)) return false;
  char* p = static_cast<char*>(slot->list.buffer) + slot->list.used;
  std::memcpy(p, v.data(), v.size());
  p[v.size()] = 0;
  slot->list.used += static_cast<std::int32_t>(v.size() + 1);
  slot->fill = slot->given = 1;
  return true;
}

// For numbers and counts, used is already the number of entries; for texts it is bytes, so the
// strings are walked. Empty strings count too.
int Records::entries(const RSKSLOT* slot) {
  if (slot->list_kind != kPsListTexts) return slot->list.used;
  int n = 0;
  for (const char* p = rsknext(&slot->list, nullptr); p; p = rsknext(&slot->list, p)) ++n;
  return n;
}

// An empty result can mean no entries or an empty last entry.
std::string Records::last_text(const RSKSLOT* slot) {
  const char* last = nullptr;
  for (const char* p = rsknext(&slot->list, nullptr); p; p = rsknext(&slot->list, p)) last = p;
  return last ? last : "";
}

std::string dump_statement(const RSKSTMT* s) {
  std::string out(s->name, sizeof s->name);
  // For an all-blank name the search gives npos, and adding 1 wraps to 0, which erases everything.
  out.erase(out.find_last_not_of(' ') + 1);
  std::string flags;
  for (int k = 0; k < 8 * kRskFlagBytes; ++k)
    if (rskflag(s, k)) flags += (flags.empty() ? "" : ",") + std::to_string(k);
  if (!flags.empty()) out += " flags{" + flags + "}";
  // Slots are numbered from 1.
  for (int n = 1; n <= s->slots; ++n) {
    const RSKSLOT* slot = rskslot(s, n);
    if (!slot->given) continue;
    std::string id = " s" + std::to_string(n);
    switch (slot->value_kind) {
      case kPsNumber: out += id + "=" + number_text(slot->value.number); break;
      case kPsName8: out += id + "=n8'" + std::string(slot->value.name8, 8) + "'"; break;
      case kPsName:
        out += id + "=n'" + std::string(slot->value.name.text, slot->value.name.length) + "'";
        break;
      case kPsText: out += id + "='" + slot->value.text + "'"; break;
      default: break;
    }
    // Not part of the switch, because a slot can hold a constant beside a value or a list.
    if (slot->fill == 2) out += id + ":=" + number_text(slot->constant);
    const RSKLIST& l = slot->list;
    if (slot->list_kind == kPsListTexts) {
      std::string items;
      for (const char* p = rsknext(&l, nullptr); p; p = rsknext(&l, p))
        items += (items.empty() ? "'" : ",'") + std::string(p) + "'";
      out += id + "+[" + items + "]";
    } else if (slot->list_kind == kPsListNumbers || slot->list_kind == kPsListCounts) {
      std::string items;
      for (int i = 0; i < l.used; ++i) {
        items += i ? "," : "";
        items += slot->list_kind == kPsListNumbers
                     ? number_text(static_cast<const double*>(l.buffer)[i])
                     : std::to_string(static_cast<const std::int32_t*>(l.buffer)[i]);
      }
      out += id + (slot->list_kind == kPsListCounts ? "#[" : "+[") + items + "]";
    } else if (!slot->value_kind && slot->fill != 2) {
      out += id + "+[]";  // written as an empty list
    }
  }
  return out;
}

}  // namespace qor::platform::procparse

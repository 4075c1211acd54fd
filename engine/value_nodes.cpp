// Value nodes from the value free list, their printing and storing into a variable, the
// initial current value of each storage type, and counted text copies in the permanent pool.
#include "engine/value_nodes.h"

#include <cstring>

#include "engine/print_line.h"
#include "engine/rskcon.h"
#include "host/log.h"
#include "host/missing.h"

namespace qor {
namespace {

constexpr int kValueRefill = 100;

// Copies byte by byte through memcpy because the target may be unaligned: the number parts of a
// cash-flow value follow 3 * n bytes of the first part.
void fill_missing(unsigned char* at, int count) {
  const double missing = missing_value();
  for (int i = 0; i < count; ++i) std::memcpy(at + 8 * i, &missing, 8);
}

// Sizes in bytes of the parts of a value of n points.
struct Parts {
  int count;
  int sizes[5];
};
// Sizes follow the order of the parts in storage. For a quadratic value with n = 8 they are 320,
// 64, 8, 64 and 288 bytes, the last being the 36 numbers of a triangle with its diagonal. A count
// of 0 marks a storage type without parts.
Parts parts_of(int storage, int n) {
  if (storage == kStoreQuadratic) return {5, {40 * n, 8 * n, 8, 8 * n, 8 * (n * (n + 1) / 2)}};
  if (storage == kStoreCashFlows) return {3, {3 * n, 8 * n, 8 * n}};
  return {0, {}};
}

}  // namespace

// Sets the variable link but no value type; rskvaln and rskvalc fill that in before they hand the
// node out.
int new_value(RSKCON* con, RSKVAR* var, RSKVAL** out) {
  *out = take_context_record<RSKVAL>(con, &con->free->value_nodes, con->env_pool, kValueRefill,
                                     "add elements to a list");
  if (!*out) return 1;
  (*out)->var = var;
  return 0;
}

// The node is built through a local pointer, so *out keeps its old value when no record can be
// had.
int rskvaln(RSKCON* con, RSKVAL** out, RSKVAR* var, double number) {
  RSKVAL* node = nullptr;
  if (new_value(con, var, &node) != 0) return 1;
  node->value_type = kValueNumeric;
  node->value_class = 1;
  node->width = 8;
  node->number = number;
  *out = node;
  return 0;
}

// A text over 40 characters is refused rather than kept short: at 41 the message is logged, the
// node returns to the free list and the result is 1, with *out untouched. A negative length means
// strlen, or 0 for a null text.
int rskvalc(RSKCON* con, RSKVAL** out, RSKVAR* var, const char* text, int length) {
  RSKVAL* node = nullptr;
  if (new_value(con, var, &node) != 0) return 1;
  // The text points into the node's own buffer, so copying a node by assignment would leave the
  // copy pointing at the first node.
  node->text = NameHead{kValueTextMax, 0, node->buffer};
  if (length < 0) length = text ? static_cast<int>(std::strlen(text)) : 0;
  int stored = length < kValueTextMax ? length : kValueTextMax;
  if (stored > 0) std::memcpy(node->buffer, text, stored);
  node->text.length = static_cast<std::uint16_t>(stored);
  node->value_type = kValueCharacter;
  node->value_class = 2;
  node->width = static_cast<std::int16_t>(stored);
  if (length > kValueTextMax) {
    xpmlog(598, 97, length, text, kValueTextMax);
    rskvalf(con, node);
    return 1;
  }
  *out = node;
  return 0;
}

void rskvalp(RSKVAL* node) {
  PrintLine line;
  add_value_text(line, node);
  line.flush();
}

void add_value_text(PrintLine& line, const RSKVAL* node) {
  if (node->value_type == kValueNumeric) {
    // The variable's format width and decimals are used when it has a format; a node without a
    // variable falls back to %g.
    const RSKVAR* v = node->var;
    if (v && v->format.length)
      line.add("%*.*f", v->format_width, v->format_decimals, node->number);
    else
      line.add("%g", node->number);
  } else if (node->value_type == kValueCharacter) {
    line.add("\"%*s\"", static_cast<int>(node->text.length), node->text.text);
  } else {
    line.add("*unknown value type*");
  }
}

void rskvalf(RSKCON* con, RSKVAL* node) { give_free_record(&con->free->value_nodes, node); }

// The node's type, not the variable's, decides what is written, so a numeric node needs 8 bytes of
// storage there. A variable without current value storage is skipped and still gives 0.
int rskvalx(RSKCON*, RSKVAL* node) {
  RSKVAR* v = node->var;
  if (!v || !v->value) return 0;
  if (node->value_type == kValueNumeric) {
    std::memcpy(v->value, &node->number, sizeof node->number);
  } else if (node->value_type == kValueCharacter) {
    auto* value = static_cast<char*>(v->value);
    // Blanks go in first so that a short text leaves no remains of the old value: "AB" in a length
    // of 4 becomes "AB" and two blanks, while a longer text is cut.
    std::memset(value, ' ', v->value_length);
    int n = node->text.length < v->value_length ? node->text.length : v->value_length;
    std::memcpy(value, node->text.text, n);
  } else {
    xebug("rskvalx: unknown type code %i for %*s.", node->value_type, v->name.length, v->name.text);
  }
  return 0;
}

int value_parts_layout(RSKVAR* v) {
  Parts p = parts_of(v->storage_type.code, static_cast<int>(v->dimension));
  if (!p.count) return 0;
  // Offsets start behind the 8-byte header. A cash-flow value with n = 100 has parts at 8, 308 and
  // 1108 and needs 1908 bytes.
  int offset = 8;
  for (int i = 0; i < p.count; ++i) {
    v->part_offsets[i] = offset;
    offset += p.sizes[i];
  }
  return offset;
}

int rskvali(RSKVAR* v) {
  auto* value = static_cast<unsigned char*>(v->value);
  if (!value) return 0;
  const int n = static_cast<int>(v->dimension);
  switch (v->storage_type.code) {
    case kStoreDouble:
      // An instrument array has an 8-byte header before its n numbers, matching the extra 8 bytes
      // that size_by_type reserves for that kind.
      if (v->kind == kKindInstrument && v->data_type == kTypeArray) {
        std::memset(value, 0, 8);
        fill_missing(value + 8, n);
      } else {
        fill_missing(value, 1);
      }
      break;
    case kStoreChar:
      std::memset(value, ' ', v->value_length);
      break;
    case kStorePointer:
      std::memset(value, 0, sizeof(void*));
      break;
    case kStoreCurString:
      std::memset(value, 0, 8);
      // The 8 bytes are zeroed before the blanks are laid over the first three, so the blank code
      // is followed by zero bytes.
      std::memset(value, ' ', 3);
      break;
    case kStoreRefString:
      break;
    case kStoreQuadratic:
    case kStoreCashFlows: {
      std::memset(value, 0, 8);
      // The part offsets are read, not computed, here: value_parts_layout must have run for this
      // variable first.
      Parts p = parts_of(v->storage_type.code, n);
      // The first part is zeroed; the others hold missing numbers.
      std::memset(value + v->part_offsets[0], 0, p.sizes[0]);
      for (int i = 1; i < p.count; ++i) fill_missing(value + v->part_offsets[i], p.sizes[i] / 8);
      break;
    }
    default:
      xebug("rskvali: unknown type code %i for %*s.", v->storage_type.code, v->name.length,
            v->name.text);
  }
  return 0;
}

// An empty or null text gives 1 with *out empty, the same result as a failed allocation but
// without a report. The copy has no terminating zero, so readers must use its length.
int rskstr(RSKCON* con, NameHead* out, const char* text, int length) {
  *out = NameHead{};
  if (length < 0) length = text ? static_cast<int>(std::strlen(text)) : 0;
  if (length <= 0) return 1;
  QORPOOL* pool = con->permanent_pool;
  auto* copy = pool ? static_cast<char*>(pool->allocate(pool, length, kPoolPlain)) : nullptr;
  if (!copy) {
    report_alloc_failure(con, length, "string");
    return 1;
  }
  std::memcpy(copy, text, length);
  *out = NameHead{static_cast<std::uint16_t>(length), static_cast<std::uint16_t>(length), copy};
  return 0;
}

}  // namespace qor

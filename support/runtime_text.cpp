// Fixed-field text routines: blank-padded fields given as (pointer, length), case-blind
// compares through the host's upper-case table, justification, concatenation and search.
// Every write stays inside the field the caller names.
#include <cstring>

#include "host/missing.h"
#include "host/text.h"
#include "support/runtime.h"

namespace qor {
namespace {

// Fills, compares, justifies, joins and searches text in buffers the caller supplies. Two length
// conventions run through it: text_length measures a text whose length is negative, and field_room
// turns a negative field length into a room with a terminator, which wzstcat and wzstmov both use.
// The case-blind compares and wztxxlt take their tables from the host's global block, so that
// block must be filled before they are called.
const unsigned char* upcase_table() { return higlobal()->upcase; }

// A field length given as its complement asks for a terminated result within ~length bytes.
struct Room {
  int room;
  bool terminate;
};

// The complement of a room of 0 or more is negative, so the sign alone tells the two kinds apart:
// -11 is ~10, ten bytes including the NUL, while 10 is a blank-padded field.
Room field_room(int field_length) {
  if (field_length < 0) return {~field_length, true};
  return {field_length, false};
}

int text_length(const char* text, int length) {
  if (!text) return 0;
  return length < 0 ? static_cast<int>(std::strlen(text)) : length;
}

// Compares a and b with the shorter counted as padded with blanks; map translates each byte.
template <typename Map>
int padded_compare(const unsigned char* a, int la, const unsigned char* b, int lb, Map map) {
  int n = la > lb ? la : lb;
  for (int i = 0; i < n; ++i) {
    int ca = map(i < la ? a[i] : ' ');
    int cb = map(i < lb ? b[i] : ' ');
    // The size of the result is the 1-based place of the first difference: "ABC" against "ABD"
    // gives -3, and "AB" against "AB  " gives 0.
    if (ca != cb) return ca > cb ? i + 1 : -(i + 1);
  }
  return 0;
}

}  // namespace

// An empty buffer answers 1, so read_debug_switches treats an empty DEBUG value like a blank one.
int vzabl(char c, const void* buffer, int n) {
  const char* p = static_cast<const char*>(buffer);
  for (int i = 0; i < n; ++i)
    if (p[i] != c) return 0;
  return 1;
}

int vzatl(int c, const void* buffer, int n) {
  const char* p = static_cast<const char*>(buffer);
  for (int i = 0; i < n; ++i)
    if (static_cast<int>(p[i]) != c) return 0;
  return 1;
}

void vzfdl(double value, double* buffer, int n) {
  for (int i = 0; i < n; ++i) buffer[i] = value;
}

void vzmp(const void* source, int source_length, void* field, int field_length) {
  if (field_length <= 0) return;
  int n = source_length < field_length ? source_length : field_length;
  // A null source or a negative length copies nothing, and the whole field becomes blank.
  if (n < 0 || !source) n = 0;
  if (n > 0) std::memmove(field, source, n);
  std::memset(static_cast<char*>(field) + n, ' ', field_length - n);
}

int wzbcup(const void* a, const void* b, int n) {
  const unsigned char* up = upcase_table();
  auto pa = static_cast<const unsigned char*>(a);
  auto pb = static_cast<const unsigned char*>(b);
  for (int i = 0; i < n; ++i) {
    // The result is the difference of the two table values, not a position as in padded_compare.
    int d = up[pa[i]] - up[pb[i]];
    if (d) return d;
  }
  return 0;
}

// No NUL is written, so the returned count is the only end mark. A 64-bit value can take 20 bytes
// with its sign.
int wzcichr(long value, char* out) {
  char digits[24];
  int n = 0;
  // Negating in unsigned arithmetic also works for the most negative long, where -value would
  // overflow.
  unsigned long u = value < 0 ? 0UL - static_cast<unsigned long>(value) : value;
  // Digits come out lowest first and are reversed below: -305 collects 5, 0, 3. Testing at the end
  // gives zero its one digit.
  do {
    digits[n++] = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u);
  int k = 0;
  if (value < 0) out[k++] = '-';
  while (n) out[k++] = digits[--n];
  return k;
}

int wzmis(double value) { return is_missing(value) ? 1 : 0; }

int wzmisc(double value) { return missing_code(value); }

// The variable arguments must be n pairs of const char* and int; another integer width would be
// misread.
int wzstcat(char* field, int field_length, int separator, int n, ...) {
  Room r = field_room(field_length);
  int limit = r.terminate ? r.room - 1 : r.room;  // the terminator needs its own byte
  if (limit < 0) limit = 0;
  int placed = 0;
  std::va_list ap;
  va_start(ap, n);
  for (int i = 0; i < n; ++i) {
    const char* piece = va_arg(ap, const char*);
    int length = va_arg(ap, int);
    // A separator is placed even next to an empty piece, so "A", "" and "B" with a comma give
    // "A,,B". A negative separator means none.
    if (i > 0 && separator >= 0 && placed < limit) field[placed++] = static_cast<char>(separator);
    int len = text_length(piece, length);
    // Once the field is full nothing more is taken, and the cut is not reported.
    int take = len < limit - placed ? len : limit - placed;
    if (take > 0) {
      std::memmove(field + placed, piece, take);
      placed += take;
    }
  }
  va_end(ap);
  if (r.terminate) {
    if (r.room > 0) field[placed] = 0;
  } else if (placed < r.room) {
    std::memset(field + placed, ' ', r.room - placed);
  }
  return placed;
}

int wzstcmn(const char* a, int a_length, const char* b, int b_length, int mode) {
  // Only this double-byte path uses mode.
  if (higlobal()->double_byte) return wzsxcmn(a, a_length, b, b_length, mode);
  const unsigned char* up = upcase_table();
  return padded_compare(reinterpret_cast<const unsigned char*>(a), a ? a_length : 0,
                        reinterpret_cast<const unsigned char*>(b), b ? b_length : 0,
                        [up](int c) { return static_cast<int>(up[c]); });
}

int wzstcom(const char* a, int a_length, const char* b, int b_length) {
  return padded_compare(reinterpret_cast<const unsigned char*>(a), a ? a_length : 0,
                        reinterpret_cast<const unsigned char*>(b), b ? b_length : 0,
                        [](int c) { return c; });
}

// Returns the length without outer blanks; an unknown mode moves nothing but still reports length
// and offset.
int wzstjls(char* field, int length, int mode, int* trimmed_length, int* offset) {
  int first = 0;
  while (first < length && field[first] == ' ') ++first;
  int end = length;
  while (end > first && field[end - 1] == ' ') --end;
  int n = end - first;
  int target = first;
  // An all-blank field reports offset 0, although the scan has run to its end.
  if (n == 0) {
    target = 0;
  } else {
    // With "ABC" at offset 2 of a 10-byte field, L gives 0, R gives 7 and C gives (10 - 3) / 2 =
    // 3.
    switch (mode) {
      case 'L': case 'l': target = 0; break;
      case 'R': case 'r': target = length - n; break;
      case 'C': case 'c': target = (length - n) / 2; break;
      default: break;
    }
    if (target != first) {
      // The text moves before the blanks are written, since blanking first could erase bytes not
      // yet moved.
      std::memmove(field + target, field + first, n);
      if (target > 0) std::memset(field, ' ', target);
      if (target + n < length) std::memset(field + target + n, ' ', length - target - n);
    }
  }
  if (trimmed_length) *trimmed_length = n;
  if (offset) *offset = target;
  return n;
}

int wzstjus(char* field, int length, int mode) {
  return wzstjls(field, length, mode, nullptr, nullptr);
}

int wzstlen(const char* text) { return text ? static_cast<int>(std::strlen(text)) : 0; }

// Returns the bytes copied, without NUL or padding. "HELLO" into ~4 leaves "HEL" and a NUL and
// returns 3.
int wzstmov(const char* source, int source_length, char* field, int field_length) {
  Room r = field_room(field_length);
  int limit = r.terminate ? r.room - 1 : r.room;
  if (limit < 0) limit = 0;
  int len = text_length(source, source_length);
  int n = len < limit ? len : limit;
  if (n > 0) std::memmove(field, source, n);
  if (r.terminate) {
    if (r.room > 0) field[n] = 0;
  } else if (n < r.room) {
    std::memset(field + n, ' ', r.room - n);
  }
  return n;
}

int wzstndx(const char* buffer, int length, const char* pattern, int pattern_length) {
  // An empty pattern matches at 0, even in a null buffer, so this test comes before the buffer
  // checks.
  if (pattern_length == 0 || (!pattern && pattern_length < 0)) return 0;
  if (!buffer || length <= 0 || !pattern) return -1;
  int plen = pattern_length < 0 ? static_cast<int>(std::strlen(pattern)) : pattern_length;
  if (plen == 0) return 0;
  for (int i = 0; i + plen <= length; ++i)
    if (std::memcmp(buffer + i, pattern, plen) == 0) return i;
  return -1;
}

// The order of the text decides, not that of the set: "XRC" with the set "CR" answers R. A
// set_length of 0 or less matches nothing.
int wzstopt(const char* text, int length, const char* set, int set_length, int fallback) {
  if (!text || !set || length < 1) return fallback;
  for (int i = 0; i < length; ++i)
    if (std::memchr(set, text[i], set_length > 0 ? set_length : 0))
      return static_cast<unsigned char>(text[i]);
  return fallback;
}

int wzstpos(const char* buffer, int length, int byte) {
  if (!buffer) return -1;
  for (int i = 0; i < length; ++i)
    if (static_cast<unsigned char>(buffer[i]) == static_cast<unsigned char>(byte)) return i;
  return -1;
}

int wzstrip(const char* text, int length) {
  if (!text) return 0;
  while (length > 0 && text[length - 1] == ' ') --length;
  return length < 0 ? 0 : length;
}

std::uint32_t wztxxlt(int table, const void* source, void* target, int n) {
  // A bad table number returns before target is touched.
  if (table < 0 || table > 4) return kStatusBadTable;
  const QORGCB* g = higlobal();
  const unsigned char* t = g->xlate[table];
  auto src = static_cast<const unsigned char*>(source);
  auto dst = static_cast<unsigned char*>(target);
  for (int i = 0; i < n; ++i) {
    // On a double-byte host, bytes for which wzsxoff answers 0 are copied untranslated.
    bool single = !g->double_byte ||
                  wzsxoff(reinterpret_cast<const char*>(src), n, i) != 0;
    dst[i] = single ? t[src[i]] : src[i];
  }
  return 0;
}

int wztxdotr() { return 0; }
int wztxdods() { return 0; }

}  // namespace qor

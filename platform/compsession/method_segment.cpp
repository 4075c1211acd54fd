// The layout of a method's source in its list (label GENTRANS): CODESEGMENT with STMTTEXT
// (the METHOD statement, the numbered lines, the ENDMETHOD statement) and BUFLEN. The action
// editor and the stored-program service (cmposl) both write it here, so a method stored by
// PROC COMPILE, by the environment store or by the editor has one form.
#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <string>

#include "host/compiler.h"
#include "host/lists.h"
#include "host/log.h"
#include "platform/lists/list_store.h"

namespace qor {
namespace {

// Builds and reads the stored form of a method's source. Header and trailer texts come from
// message templates; the writer rebuilds STMTTEXT and BUFLEN inside CODESEGMENT, and the readers
// find them again by name. STMTPLACE, beside STMTTEXT, holds three integers for each item of the
// text. Writing the text drops STMTPLACE, so places have to be written after the text, and reading
// them back checks them against it.
constexpr int kMethodSet = 598;
constexpr int kHeaderMsg = 7965, kTrailerMsg = 7966;
constexpr int kLineRoom = 1024;

// Leaves an empty string and returns 0 when the template cannot be read.
int message(char* out, int room, int number, ...) {
  if (!out || room <= 0) return 0;
  out[0] = 0;
  char tmpl[kLineRoom];
  if (wkread(kMethodSet, number, tmpl, sizeof tmpl) < 0) return 0;
  std::va_list ap;
  va_start(ap, number);
  int n = xvpsstr(out, room, tmpl, ap);
  va_end(ap);
  // A negative result becomes 0 and one past the buffer becomes room - 1, so the return value is a
  // length that fits in out.
  return std::clamp(n, 0, room - 1);
}

// Counts by dividing by ten: 250, 25, 2 gives 3. Zero still counts as one digit.
int digits(long n) {
  int d = 1;
  while (n >= 10) {
    n /= 10;
    ++d;
  }
  return d;
}

// The named sublist of parent, made in the parent's pool and attached when missing.
SLIST* sublist_of(SLIST* parent, const char* name) {
  int id = 0;
  // An entry with id 0, or an id that no longer resolves to a list, counts as missing and gets a
  // new list below.
  if (slgnl(parent, name, -1, &id) == 0 && id)
    if (SLIST* l = slistp(nullptr, id)) return l;
  SLIST* made = nullptr;
  id = parent->pool ? slnewl(parent->pool, parent->attributes, &made) : 0;
  if (!id || !made) return nullptr;
  // The name can already be there without a usable list, so its value is replaced; appending would
  // leave two items of one name.
  int rc = slsrchn(parent, name, -1) > 0 ? slsnl(parent, name, -1, id)
                                          : slinsl(parent, id, name, -1, kSlAppend);
  // Nothing refers to the new list when attaching fails, so it is deleted here.
  if (rc != 0) {
    sldel(made, kSlWithSublists);
    return nullptr;
  }
  return made;
}

bool set_number(SLIST* list, const char* name, double value) {
  int rc = slsnd(list, name, -1, value);
  if (rc == kSlNotFound) rc = slinsd(list, value, name, -1, kSlAppend);
  return rc == 0;
}

}  // namespace

int cmpmhdr(const CMPTEXT* name, const CMPTEXT* description, const char* kind_word, char* out,
            int room) {
  std::string desc;
  // The limit applies before quotes are doubled, so desc can grow to twice kCmpHeaderDescMax.
  int dn = description && description->text
                ? std::clamp<int>(description->length, 0, kCmpHeaderDescMax)
                : 0;
  for (int i = 0; i < dn; ++i) {
    desc += description->text[i];
    if (description->text[i] == '"') desc += '"';  // a quote inside the literal is doubled
  }
  const char* word = kind_word ? kind_word : "NONE";
  int nn = name && name->text ? static_cast<int>(name->length) : 0;
  return message(out, room, kHeaderMsg, nn, nn ? name->text : "", static_cast<int>(desc.size()),
                 desc.data(), static_cast<int>(std::strlen(word)), word);
}

int cmpmtrl(char* out, int room) { return message(out, room, kTrailerMsg); }

const char* cmpmkwd(char kind) {
  // Clearing bit 0x20 folds ASCII lower case to upper: 'p' (0x70) becomes 'P' (0x50).
  switch (kind & ~0x20) {
    case 'I': return "INPUT";
    case 'P': return "PRICE";
    case 'T': return "TRANS";
    case 'J': return "PROJECT";
    case 'V': return "POSTVAR";
    case 'R': return "POSTPRICE";
    case 'S': return "SCORE";
    case 'M': return "MITIGATE";
    default: return "NONE";
  }
}

// The line number becomes the item's name, formatted to the given width. A null line is stored as
// an empty one.
int cmpcsgl(SLIST* stmttext, const char* line, int length, long number, int width) {
  char name[24];
  int nn = xpsstr(name, sizeof name, "%*li", std::clamp(width, 1, 12), number);
  return slinsc(stmttext, line ? line : "", line ? std::max(length, 0) : 0, name, nn, kSlAppend);
}

int cmpcsgw(SLIST* list, const CMPTEXT* header, const CMPTEXT* lines, int count,
            const CMPTEXT* trailer, double* buflen) {
  if (!list || !header || !trailer || count < 0 || (count > 0 && !lines)) return 1;
  SLIST* segment = sublist_of(list, "CODESEGMENT");
  SLIST* text = segment ? sublist_of(segment, "STMTTEXT") : nullptr;
  if (!text) return 1;
  slclear(text, kSlWithSublists);
  // Every text counts its length plus one: a header of 20, lines of 10 and 0 and a trailer of 8
  // give 21 + 11 + 1 + 9 = 42.
  double size = header->length + 1.0;
  bool ok = slinsc(text, header->text, header->length, "", 0, kSlAppend) == 0;
  // The width comes from the last number, so with 120 lines every name is formatted three wide.
  int width = digits(count);
  for (int i = 0; ok && i < count; ++i) {
    ok = cmpcsgl(text, lines[i].text, lines[i].length, i + 1, width) == 0;
    size += lines[i].length + 1.0;
  }
  ok = ok && slinsc(text, trailer->text, trailer->length, "", 0, kSlAppend) == 0;
  size += trailer->length + 1.0;
  ok = ok && set_number(segment, "BUFLEN", size);
  if (!ok) return 1;
  // Runs only once the new text is complete, so a failed write keeps SOURCE. The search starts
  // again after each deletion because positions shift, and it removes repeated entries too.
  for (int at; (at = slsrchn(list, "SOURCE", -1)) > 0;) slditm(list, at);
  // Places of the lines written before belong to those lines.
  for (int at; (at = slsrchn(segment, "STMTPLACE", -1)) > 0;) slditm(segment, at);
  if (buflen) *buflen = size;
  return 0;
}

// The outputs are reset first, so a failure leaves null and 0. The count covers the header and
// trailer items as well as the numbered lines.
int cmpcsgr(const SLIST* list, SLIST** stmttext, int* count) {
  if (stmttext) *stmttext = nullptr;
  if (count) *count = 0;
  int segment = 0, text = 0;
  if (!list || slgnl(list, "CODESEGMENT", -1, &segment) != 0) return 1;
  const SLIST* seg = slistp(nullptr, segment);
  SLIST* lines = seg && slgnl(seg, "STMTTEXT", -1, &text) == 0 ? slistp(nullptr, text) : nullptr;
  if (!lines) return 1;
  if (stmttext) *stmttext = lines;
  if (count) *count = slnitm(lines);
  return 0;
}

// count must equal the number of items in STMTTEXT: a method of 5 lines has 7 with header and
// trailer, so places holds 21 integers.
int cmpcspw(SLIST* list, const int* places, int count) {
  SLIST* lines = nullptr;
  int n = 0;
  if (!places || cmpcsgr(list, &lines, &n) != 0 || n != count) return 1;
  int segment = 0;
  SLIST* seg = slgnl(list, "CODESEGMENT", -1, &segment) == 0 ? slistp(nullptr, segment) : nullptr;
  SLIST* out = seg ? sublist_of(seg, "STMTPLACE") : nullptr;
  if (!out) return 1;
  slclear(out, kSlWithSublists);
  for (int i = 0; i < 3 * count; ++i)
    if (slinsi(out, places[i], "", 0, kSlAppend) != 0) return 1;
  return 0;
}

// Returns 0 only when the stored places fit the present text. places may be partly filled on
// failure, so use it only after 0.
int cmpcspr(const SLIST* list, int* places, int count) {
  SLIST* lines = nullptr;
  int n = 0, segment = 0, place = 0;
  if (!places || cmpcsgr(list, &lines, &n) != 0 || n != count) return 1;
  const SLIST* seg = slgnl(list, "CODESEGMENT", -1, &segment) == 0 ? slistp(nullptr, segment)
                                                                     : nullptr;
  const SLIST* in = seg && slgnl(seg, "STMTPLACE", -1, &place) == 0 ? slistp(nullptr, place)
                                                                    : nullptr;
  if (!in || slnitm(in) != 3 * count) return 1;
  for (int i = 0; i < 3 * count; ++i) {
    // List positions start at 1, array indexes at 0.
    SLITEM it{};
    if (slitem(in, i + 1, &it) != 0 || it.type != kSlInteger) return 1;
    places[i] = static_cast<int>(it.integer);
  }
  for (int i = 0; i < count; ++i) {
    SLITEM it{};
    if (slitem(lines, i + 1, &it) != 0 || it.type != kSlChar) return 1;
    int length = it.text_len;
    while (length > 0 && it.text[length - 1] == ' ') --length;
    // The third integer must equal the line's length without trailing blanks, and the first two
    // must be at least 1. For "x = 1;" followed by two blanks, the third has to be 6, not 8.
    if (places[3 * i + 2] != length || places[3 * i] < 1 || places[3 * i + 1] < 1) return 1;
  }
  return 0;
}

}  // namespace qor

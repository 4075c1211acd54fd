// The list helpers shared by the graph operations, the opens, the extractions and the labels.
#include "graphs/graph_lists.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "host/log.h"
#include "support/runtime.h"

namespace qor {

// Finds, creates and fills the nested lists that carry a graph's settings, and reads a variable
// description out of them into a fixed struct. Sublists are held as numeric ids, so the lookups
// turn a failed search or an id of 0 into a null pointer for callers to test. Text from
// blank-padded fields is measured by pointer and length, and a terminator is added only where it
// is copied into the struct.
SLIST* rskg_sublist_at(const SLIST* list, int position) {
  int id = 0;
  if (!list || slitml(list, position, &id) != 0 || id == 0) return nullptr;
  return slistp(nullptr, id);
}

SLIST* rskg_sublist_named(const SLIST* list, const char* name, int length) {
  int id = 0;
  if (!list || slgnl(list, name, length, &id) != 0 || id == 0) return nullptr;
  return slistp(nullptr, id);
}

SLIST* rskg_new_sublist(SLPOOL* pool, SLIST* parent, const char* name, int length) {
  SLIST* out = nullptr;
  int id = slnewl(pool, kGraphListAttributes, &out);
  if (id == 0) return nullptr;
  if (slinsl(parent, id, name, length, kSlAppend) != 0) {
    slfree(pool, id, kSlWithSublists);
    return nullptr;
  }
  return out;
}

int rskg_set_text(SLIST* list, const char* name, const char* text, int length) {
  int rc = slsnc(list, name, -1, text, length);
  // Only a missing name leads to an append; another code is returned as it is, so a real failure
  // is not hidden by a second item.
  return rc == kSlNotFound ? slinsc(list, text, length, name, -1, kSlAppend) : rc;
}

int rskg_set_number(SLIST* list, const char* name, double value) {
  int rc = slsnd(list, name, -1, value);
  return rc == kSlNotFound ? slinsd(list, value, name, -1, kSlAppend) : rc;
}

int rskg_set_short(SLIST* list, const char* name, short value) {
  int rc = slsns(list, name, -1, value);
  return rc == kSlNotFound ? slinss(list, value, name, -1, kSlAppend) : rc;
}

// The lists hold one item of each of these names, so the last one is the one to set.
int rskg_set_integer(SLIST* list, const char* name, long value) {
  int p = slsrchn(list, name, -1);
  return p > 0 ? slseti(list, p, value) : slinsi(list, value, name, -1, kSlAppend);
}

// The result points into the caller's text and is not terminated at the new length: "  ab " with
// length 5 gives "ab" with length 2, and all blanks give 0.
const char* rskg_trim(const char* text, int* length) {
  int n = *length;
  while (n > 0 && text[n - 1] == ' ') --n;
  while (n > 0 && *text == ' ') ++text, --n;
  *length = n;
  return text;
}

int rskg_trimmed(const char* text, int length) {
  while (length > 0 && text[length - 1] == ' ') --length;
  return length;
}

int rskg_read_var(const SLIST* descs, int position, RSKGVAR* v) {
  // Cleared before the lookup, so even a return of 100 leaves empty texts and zero lengths.
  std::memset(v, 0, sizeof *v);
  SLIST* d = rskg_sublist_at(descs, position);
  if (!d) return 100;
  int n = 0;
  (void)slgnc(d, "NAME", -1, v->name, sizeof v->name, &n);  // absent, the default stands
  // The cap of 32 keeps the terminator inside the 33 bytes of name; label and format are capped
  // the same way.
  v->name_length = rskg_trimmed(v->name, std::min(n, 32));
  v->name[v->name_length] = '\0';
  n = 0;
  (void)slgnc(d, "LABEL", -1, v->label, sizeof v->label, &n);  // absent, the default stands
  v->label_length = rskg_trimmed(v->label, std::min(n, 256));
  v->label[v->label_length] = '\0';
  n = 0;
  (void)slgnc(d, "FORMAT", -1, v->format, sizeof v->format, &n);  // absent, the default stands
  v->format_length = rskg_trimmed(v->format, std::min(n, 40));
  v->format[v->format_length] = '\0';
  char type[4] = {};
  (void)slgnc(d, "TYPE", -1, type, sizeof type, nullptr);  // absent, the default stands
  // An absent TYPE counts as numeric.
  v->character = type[0] == 'C' || type[0] == 'c';
  // Absent, the default stands.
  (void)slgns(d, "NLNG", -1, &v->nlng, 0);
  (void)slgns(d, "NFL", -1, &v->nfl, 0);
  (void)slgns(d, "NFD", -1, &v->nfd, 0);
  (void)slgni(d, "DATEFMT", -1, &v->datefmt, 0);
  (void)slgni(d, "NFCODE", -1, &v->nfcode, 0);
  return 0;
}

int rskg_upper_name(const RSKGVAR& var, char* buf) {
  wztxxlt(2, var.name, buf, var.name_length);
  buf[var.name_length] = '\0';
  return var.name_length;
}

int rskg_digits(int count) {
  if (count < 1) return 1;
  // 999 has a logarithm just below 3 and gives 3 digits, while 1000 gives 4.
  return static_cast<int>(
             std::floor(std::log10(static_cast<double>(count)) + 1.110223024625157E-16)) +
         1;
}

// Callers fix the width before their loop, so the rows of one list are formatted alike.
int rskg_row_name(int k, int width, char* buf, int room) {
  return xpsstr(buf, room, "%*i", width, k);
}

}  // namespace qor

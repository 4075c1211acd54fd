// Small list helpers of the result graphs: sublists by position and name, setting items that may
// not exist yet, the variable descriptions of DISPVARS and the row names of the plot lists.
#pragma once

#include "host/lists.h"

namespace qor {

constexpr int kGraphListAttributes = 84;

SLIST* rskg_sublist_at(const SLIST* list, int position);
SLIST* rskg_sublist_named(const SLIST* list, const char* name, int length = -1);
// Makes a list, inserts it into parent under name (null on failure; the list is then freed).
SLIST* rskg_new_sublist(SLPOOL* pool, SLIST* parent, const char* name, int length = -1);

// Sets the first item of a name, adding it at the end when the list has none: 0 or a list code.
[[nodiscard]] int rskg_set_text(SLIST* list, const char* name, const char* text, int length);
[[nodiscard]] int rskg_set_number(SLIST* list, const char* name, double value);
[[nodiscard]] int rskg_set_integer(SLIST* list, const char* name, long value);
[[nodiscard]] int rskg_set_short(SLIST* list, const char* name, short value);

// Leading and trailing blanks dropped: the start and, in *length, the length of what remains.
const char* rskg_trim(const char* text, int* length);
int rskg_trimmed(const char* text, int length);  // length without trailing blanks

// One variable description (a sublist of DISPVARS) as the graph reads it.
struct RSKGVAR {
  char name[33];
  int name_length;  // without trailing blanks, at most 32
  char label[257];
  int label_length;  // without trailing blanks; 0 when absent
  char format[41];
  int format_length;
  short nlng, nfl, nfd;
  long datefmt, nfcode;
  bool character;
};
// Reads the description at a position: 0, or 100 when there is no sublist there.
[[nodiscard]] int rskg_read_var(const SLIST* descs, int position, RSKGVAR* var);
// Its name upper-cased into buf (room 33): the length.
int rskg_upper_name(const RSKGVAR& var, char* buf);

// The number of decimal digits of a count (1 for counts below 1), and row k's name at that width.
int rskg_digits(int count);
// Row k's name at width digits into buf (room bytes): its length.
int rskg_row_name(int k, int width, char* buf, int room);

}  // namespace qor

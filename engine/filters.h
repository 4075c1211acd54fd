// Named filters: WHERE conditions over instrument input variables, kept as text, combined
// into one condition and checked with the host's WHERE services. Also the lookup that binds
// a name of a condition to an input variable, which the compiled position filters share.
#pragma once
#include <cstdint>

#include "engine/names.h"

namespace qor {

struct RSKCON;
struct RSKOBJF;

constexpr int kObjFilter = 10;
struct RSKVAR;
struct XOWNAME;

struct RSKWHR {
  RSKWHR* link;  // used only while free
  RSKNAME name;
  NameHead text;  // the WHERE text, owned by the filter, from the environment pool
  // Offsets at which the pieces of the text were joined, the text length last; owned.
  std::int32_t* positions;
  std::int32_t position_count;
};

// Results of rskwhrv.
constexpr int kFilterSyntax = 8601;
constexpr int kFilterUnknownName = 8602;

// A text head counts its bytes in 16 bits and its block holds one more for the terminator.
constexpr int kFilterTextMax = 0xFFFF - 1;

// Combining modes of rskwhra; every other mode joins by OR.
constexpr int kFilterAnd = 1;
constexpr int kFilterConcatenate = 2;
constexpr int kFilterOr = 3;

RSKOBJF* rskwhr(RSKCON* con, const NameHead* name);
// Defines a filter, or renames the record of an existing one; 0 with *out set (when out is
// given), or 1.
[[nodiscard]] int rskwhrd(RSKCON* con, RSKOBJF** out, const NameHead* name,
                          const NameHead* description, RSKOBJF* existing);
// Gives the filter a text (capacity, length and pointer as given) and its piece offsets; the
// filter owns both from now on and gives back those it held before. 0.
int rskwhru(RSKCON* con, RSKWHR* filter, const NameHead* text, std::int32_t* positions, int count);
// Combines b's text into a's: mode 1 "(a) AND (b)", 2 "a b", others "(a) OR (b)"; an empty a
// takes b's text as it is, an empty b leaves a as it is. 0, or 1 when memory runs out or the
// result would be longer than a text head can count (reported), a unchanged.
[[nodiscard]] int rskwhra(RSKCON* con, RSKWHR* a, const RSKWHR* b, int mode);
// 0 when the text is a valid condition over input variables; 8601 when it does not parse,
// 8602 when a name is not an input variable.
[[nodiscard]] int rskwhrv(RSKCON* con, RSKWHR* filter);
// Frees the text and the offsets; 0.
int rskwhrc(RSKCON* con, RSKWHR* filter);
// Frees the filter; 0.
int rskwhrf(RSKCON* con, RSKWHR* filter);
// Prints the filter to the listing; 0.
int rskwhrp(RSKCON* con, RSKWHR* filter);

// The input variable that a name of a condition names (trailing blanks dropped, compared
// without regard to case over at most 32 characters), searched in definition order; null.
RSKVAR* find_input_variable(RSKCON* con, const char* name, int length);
// Describes the value of an input variable to the WHERE services: a number for storage type
// DOUBLE (length the storage size negated), else characters of the value length; at offset.
void describe_input(XOWNAME* name, const RSKVAR* var, long offset);
// Reports a filter text of length bytes that no text head can count (598/2185).
void report_long_filter(long length);

}  // namespace qor

// Value nodes: one constant (a number or a text of at most 40 characters) for a variable, as
// instrument types keep their default values; storing a node into its variable's current
// value, initialising a current value by storage type, and counted copies of texts.
#pragma once
#include <cstdint>

#include "engine/names.h"

namespace qor {

struct RSKCON;
struct RSKVAR;
class PrintLine;

constexpr int kValueTextMax = 40;
constexpr int kValueNumeric = 2, kValueCharacter = 3;

struct RSKVAL {
  RSKVAL* link;  // the owner's list; the free-list link while free
  RSKVAR* var;
  RSKNAME name;              // set by the owner of the list
  std::int32_t value_type;   // kValueNumeric or kValueCharacter
  std::int32_t value_class;  // 1 numeric, 2 character
  std::int16_t width;
  union {
    double number;
    NameHead text;  // capacity 40, length, pointer to buffer
  };
  char buffer[kValueTextMax];
};

[[nodiscard]] int new_value(RSKCON* con, RSKVAR* var, RSKVAL** out);
[[nodiscard]] int rskvaln(RSKCON* con, RSKVAL** out, RSKVAR* var, double number);
[[nodiscard]] int rskvalc(RSKCON* con, RSKVAL** out, RSKVAR* var, const char* text, int length);
void rskvalp(RSKVAL* node);
// Adds the text that rskvalp prints to a listing line.
void add_value_text(PrintLine& line, const RSKVAL* node);
void rskvalf(RSKCON* con, RSKVAL* node);
// Stores the node's value into its variable (rskvalx) and sets a variable's value to missing
// or blanks (rskvali); 0, so they are not nodiscard.
int rskvalx(RSKCON* con, RSKVAL* node);
int rskvali(RSKVAR* var);
[[nodiscard]] int rskstr(RSKCON* con, NameHead* out, const char* text, int length);

// Lays the parts of a QUADRATIC or CASH_FLOWS value out one after another behind the 8-byte
// header: sets the variable's part offsets and returns the storage the value needs (0 for
// other storage types).
int value_parts_layout(RSKVAR* var);

}  // namespace qor

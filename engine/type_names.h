// Type-names vectors: small 1-based type codes mapped to names of at most m characters.
// Each entry takes m + 1 bytes: a length byte and the characters.
#pragma once

#include "engine/names.h"

namespace qor {

struct TypeNamesVector {
  unsigned char* entries;  // taken from the context's current pool
  int max_length;          // m
  int capacity;
  int count;
};

// Starts an empty vector of names cut to max_length characters; 0, so it is not nodiscard.
int rskgtyi(RSKCON* con, TypeNamesVector* vec, int max_length);
// Appends the name cut to m characters; its code through *code when given. 0, or 1 when no
// memory.
[[nodiscard]] int rskgtya(RSKCON* con, TypeNamesVector* vec, const char* name, int length,
                          int* code);
// The code of the first entry equal to the (cut) name ignoring case, or 0.
int rskgtys(RSKCON* con, TypeNamesVector* vec, const char* name, int length);
// Empties the vector, keeping its storage; 0, so it is not nodiscard.
int rskgtyc(RSKCON* con, TypeNamesVector* vec);
// The entry's name into *out (length and pointer into the vector); 1 for a wrong code.
[[nodiscard]] int rskgtyg(RSKCON* con, TypeNamesVector* vec, int code, NameHead* out);

}  // namespace qor

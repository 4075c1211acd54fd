// Host text services: upper- and lower-casing through the host's translation tables, and the
// double-byte helpers that the text routines hand over to when double-byte mode is on.
#pragma once

namespace qor {

void wzstrup(char* text, int length);  // upper-cases length bytes (length < 0: NUL-terminated)
void wzstrlo(char* text, int length);  // lower-cases the same way
// Double-byte compare (the same result convention as wzstcmn) and scanner: 1 when the byte
// at offset starts a single-byte character.
int wzsxcmn(const char* a, int a_length, const char* b, int b_length, int mode);
int wzsxoff(const char* text, int length, int offset);

}  // namespace qor

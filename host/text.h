// Host text services: upper- and lower-casing through the host's translation tables, and the
// double-byte helpers that the text routines hand over to when double-byte mode is on.
#pragma once
#include <string>

namespace qor {

// The length to keep of a text of length bytes cut to room bytes: room, moved back to the
// start of a UTF-8 character that would not fit whole, so that no character is split. Bytes
// that form no UTF-8 sequence (a Latin-1 text) are single characters and cut where they fall.
inline int character_cut(const char* text, int length, int room) {
  if (room <= 0) return 0;
  if (length <= room) return length;
  const auto byte = [&](int i) { return static_cast<unsigned char>(text[i]); };
  int start = room;  // the start of the character that holds byte room
  while (start > 0 && room - start < 3 && (byte(start) & 0xC0) == 0x80) --start;
  const unsigned lead = byte(start);
  const int size = lead >= 0xF0 && lead < 0xF8 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  if (start == room || size == 1 || start + size <= room || start + size > length) return room;
  for (int i = start + 1; i < start + size; ++i)
    if ((byte(i) & 0xC0) != 0x80) return room;  // no UTF-8 sequence: bytes of their own
  return start;
}

// Cuts a text to at most room bytes of whole characters (character_cut).
inline void cut_to_characters(std::string* text, std::size_t room) {
  if (text->size() <= room) return;
  text->resize(static_cast<std::size_t>(
      character_cut(text->data(), static_cast<int>(text->size()), static_cast<int>(room))));
}

void wzstrup(char* text, int length);  // upper-cases length bytes (length < 0: NUL-terminated)
void wzstrlo(char* text, int length);  // lower-cases the same way
// Double-byte compare (the same result convention as wzstcmn) and scanner: 1 when the byte
// at offset starts a single-byte character.
int wzsxcmn(const char* a, int a_length, const char* b, int b_length, int mode);
int wzsxoff(const char* text, int length, int offset);

}  // namespace qor

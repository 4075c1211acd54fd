// Blank-padded host names (librefs, filerefs, engines, member types): 8 bytes or fewer when
// NUL-terminated earlier. Conversions between them and ordinary text.
#pragma once
#include <cctype>
#include <cstring>
#include <string>

namespace qor::platform::library {

// The name without trailing blanks (null gives "").
inline std::string padded_text(const char* p, std::size_t width = 8) {
  if (!p) return {};
  std::size_t n = 0;
  while (n < width && p[n]) ++n;
  while (n > 0 && p[n - 1] == ' ') --n;
  return std::string(p, n);
}

// Writes text blank-padded into exactly width bytes.
inline void pad_into(char* out, const std::string& text, std::size_t width = 8) {
  std::memset(out, ' ', width);
  std::memcpy(out, text.data(), text.size() < width ? text.size() : width);
}

// A (text, length) argument; a negative length means NUL-terminated.
inline std::string counted_text(const char* p, int len) {
  if (!p) return {};
  return len < 0 ? std::string(p) : std::string(p, static_cast<std::size_t>(len));
}

// Upper-case copy (names of librefs, filerefs, members and entries compare without case).
inline std::string upper_text(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace qor::platform::library

// A counted name of the source editors: a signed 16-bit length, then 32 characters (blank
// padded). The editors' catalog operations take catalogs and entries in this form, and the
// environment store calls the model operations with it.
#pragma once
#include <cstdint>

namespace qor {

struct EditName {
  std::int16_t length;
  char text[32];
};

}  // namespace qor

// Host status codes and their texts. xprrlog (host/log.h) writes the text of a code; codes
// without a text print in hexadecimal. Services add the texts of their own codes to the table
// in platform/kernel/status_texts.cpp, or at run time with register_status_text.
#pragma once
#include <cstdint>

namespace qor {

// The codes of the system's routines and steps: 0 success, 1 failure, 2 read, 3 write, 99 an
// invalid argument; when steps combine, the largest code wins.
inline constexpr int kRcOk = 0;
inline constexpr int kRcFailure = 1;
inline constexpr int kRcRead = 2;
inline constexpr int kRcWrite = 3;
inline constexpr int kRcInvalid = 99;

// The text of a status code, or null when the table has none.
const char* status_text(std::uint32_t status);
void register_status_text(std::uint32_t status, const char* text);

}  // namespace qor

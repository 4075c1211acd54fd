// Host status codes and their texts. xprrlog (host/log.h) writes the text of a code; codes
// without a text print in hexadecimal. Services add the texts of their own codes to the table
// in platform/kernel/status_texts.cpp, or at run time with register_status_text.
#pragma once
#include <cstdint>

namespace qor {

// The text of a status code, or null when the table has none.
const char* status_text(std::uint32_t status);
void register_status_text(std::uint32_t status, const char* text);

}  // namespace qor

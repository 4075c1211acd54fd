// The compiled-in message catalogue: one entry per (set, number), generated from messages/.
#pragma once

namespace qor::platform {

struct MessageText {
  int set;
  int number;
  const char* text;
};

extern const MessageText kMessageTexts[];  // ends with an entry whose text is null

// The text of a message, or null when the catalogue has none.
const char* find_message_text(int set, int number);

}  // namespace qor::platform

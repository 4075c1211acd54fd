// The model editor's compile run: modintl starts a compile session on the editor's model block,
// modresl starts it anew, modendl ends it. Each returns 0, or 1 with the message's text in the
// caller's message text (kModelMessageLine bytes, may be null) and the message in the log.
#include <algorithm>
#include <cstring>

#include "host/compiler.h"
#include "host/log.h"
#include "host/model_services.h"
#include "platform/models/model_entry.h"

namespace qor {
namespace {

int refuse(char* message_text, int number) {
  xpmlog(platform::models::kMessageSet, number);
  if (message_text) {
    std::memset(message_text, ' ', kModelMessageLine);
    char fmt[512], text[kModelMessageLine + 1];
    if (wkread(platform::models::kMessageSet, number, fmt, sizeof fmt) > 0) {
      int n = xpsstr(text, sizeof text, fmt);
      std::memcpy(message_text, text, static_cast<std::size_t>(std::clamp(n, 0, kModelMessageLine)));
    }
  }
  return 1;
}

}  // namespace

int modintl(CMPSESS* block, char* message_text) {
  if (!block || cmpints(block) != 0) return refuse(message_text, 378);
  return 0;
}

int modresl(CMPSESS* block, char* message_text) {
  if (!block) return refuse(message_text, 378);
  if (block->program) cmpends(block);
  if (cmpints(block) != 0) return refuse(message_text, 378);
  return 0;
}

int modendl(CMPSESS* block, char* message_text) {
  if (!block || !block->program || cmpends(block) != 0) return refuse(message_text, 379);
  return 0;
}

}  // namespace qor

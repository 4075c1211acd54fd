// Stand-in for the host's model services: a model is shown by the name of its catalog entry.
// Replaced by the platform's model services (platform/models/).
#include "engine/standins/models.h"

#include "host/log.h"

namespace qor {

int moddprn(const char* entry, int length, void*) {
  xpmout(598, 2289, length, entry);
  return 0;
}

}  // namespace qor

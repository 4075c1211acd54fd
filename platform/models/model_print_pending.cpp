// Stand-in for the host's model services: a model is shown by the name of its catalog entry.
// The platform's model services (this folder) replace it; delete this file when they land.
#include "host/model_services.h"

#include "host/log.h"

namespace qor {

int moddprn(const char* entry, int length, void*) {
  xpmout(598, 2289, length, entry);
  return 0;
}

}  // namespace qor

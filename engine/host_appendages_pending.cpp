// Stand-in for the host appendages the platform does not provide yet: a missing module counts
// as installed, any other failure of the host's install is passed on. Replaced by the
// platform's model services, cube writer and QORBVRB appendage.
#include "engine/host_appendages_pending.h"

#include "host/module.h"

namespace qor {

std::uint32_t install_host_appendage(std::uint32_t key, const char* name) {
  std::uint32_t rc = wiinstl(key, name, 1);
  return rc == kModuleNotFound ? 0 : rc;
}

}  // namespace qor

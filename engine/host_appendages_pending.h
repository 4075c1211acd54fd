// Stand-in for the host appendages that the run context installs at start-up but this
// platform does not provide yet: the model services QORMODLA (routine vector 247), the cube
// writer QORRAS (416) and QORBVRB (418). Replaced by the platform's model services
// (platform/models/), its cube writer (platform/cube/) and its QORBVRB appendage.
#pragma once
#include <cstdint>

namespace qor {

// Installs one of these appendages: wiinstl's result, except that a module this host does not
// have counts as installed (0).
std::uint32_t install_host_appendage(std::uint32_t key, const char* name);

}  // namespace qor

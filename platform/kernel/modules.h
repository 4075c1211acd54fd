// Platform side of the module loader: where modules are found, appendages that the platform
// provides itself, and loading a module by name (procedure modules too).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/module.h"

namespace qor::platform {

// An appendage the platform provides itself: wiinstl of its vector runs install, which must
// export the vector (hiexprt); its result is wiinstl's.
void register_builtin_appendage(int vector, std::function<std::uint32_t()> install);

// Directories searched for lib<module>.so: QOR_MODULE_PATH (colon-separated) when set, else
// <directory of the executable>/../lib and the directory of libqorhost.so.
std::vector<std::string> module_directories();

// Loads lib<module>.so (name in any case, trailing blanks ignored), runs its mcn_main and
// returns the control block of that name, or null (last_module_error says why). A module is
// loaded once per process.
const QORPCN* load_module(const std::string& name);
std::string last_module_error();

// Test hook: the next wiinstl of the vector fails with kModuleBadImage, whether or not the
// vector is available; a vector of 0 clears the hook.
void fail_next_install(int vector);

}  // namespace qor::platform

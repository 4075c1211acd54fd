// The source editors' routine table (host/editors.h) and its export under kEditorsKey.
#pragma once
#include <cstdint>

namespace qor {

// Exports the editors' routine table; 0, or the loader's code.
std::uint32_t export_editor_table();

}  // namespace qor

// The host's utility copy of a data set (zutcopy).
#pragma once

namespace qor {

// lib.mem copied whole to another library and member (the target replaced only when the copy
// completes). 0, or the host's code.
int zutcopy(const char* from_library, const char* from_member, const char* to_library,
            const char* to_member);

}  // namespace qor

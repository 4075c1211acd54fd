// Deleting environments (DELETE ENVIRONMENT) and the guarded removal of the directory trees
// whose paths come from stored data: output paths, output directories and backup directories.
#pragma once
#include <string>

#include "engine/names.h"

namespace qor {

struct RSKCON;

// Deletes the environment of that name: its catalog, data set, index and output directory.
// 0 deleted; 1 not deleted after a message (not found, in use, no write access, a failed
// deletion); -1 when no work list can be made.
[[nodiscard]] int rssenvc(RSKCON* con, const NameHead* name);

// Whether a path may be removed with everything under it: never "", "/", ".", the working
// or home directory, nor a directory that holds (or is) the catalog directory.
bool removable_tree(const std::string& path, const std::string& catalog_directory);
// Removes a file or a directory with its contents; links are removed, never followed. A path
// that removable_tree refuses stays (598/3223). 0 removed or absent, 1 failed or refused.
[[nodiscard]] int remove_tree(RSKCON* con, const std::string& path,
                              const std::string& catalog_directory);

}  // namespace qor

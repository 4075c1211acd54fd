// The metadata library: with no metadata server on this host, LIBNAME ref META LIBRARY="name"
// assigns a directory under the metadata root (option variable QORMETA, else "metadata" in the
// user's home), and the OLAP schema registry is an SQLite file there (schemas.sqlite) that
// records each cube's schema, name and file.
#pragma once
#include <string>

namespace qor::platform::cube {

// The metadata root directory (not created here).
std::string metadata_root();

// True for a metadata library name that can be a directory name: 1 to 64 letters, digits,
// blanks, '_' or '-', not beginning with a blank.
bool is_metadata_library_name(const std::string& name);

// The directory <root>/libraries/<name>, created when missing; false when it cannot be made.
[[nodiscard]] bool metadata_library_directory(const std::string& name, std::string* directory);

// The schema registry's file.
std::string schema_registry_path();

// Records (or replaces) the cube's registration; false when the registry cannot be written.
[[nodiscard]] bool register_cube(const std::string& schema, const std::string& cube,
                                 const std::string& path);
// The registered file of a cube: 0 found, 1 not registered, 2 the registry cannot be read.
[[nodiscard]] int find_registered_cube(const std::string& schema, const std::string& cube,
                                       std::string* path);
// Removes a registration; false when the registry cannot be written.
[[nodiscard]] bool unregister_cube(const std::string& schema, const std::string& cube);

}  // namespace qor::platform::cube

// Library references: an 8-character libref names a directory, or a list of directories (a
// concatenation, whose members are found in the first directory of the list that has them).
// WORK is a fresh temporary directory per process, removed at exit. Other platform services
// resolve members through here.
#pragma once
#include <string>
#include <vector>

namespace qor::platform {

// Assigns libref to an existing directory; 0 on success, nonzero when the directory is missing
// or the name is not a valid libref (1 to 8 characters, letter or '_' first, then letters,
// digits or '_').
[[nodiscard]] int assign_libref(const std::string& libref, const std::string& directory);
// The same with an engine name (empty: "V9").
[[nodiscard]] int assign_libref(const std::string& libref, const std::string& directory,
                                const std::string& engine);
// Assigns libref as the concatenation of assigned librefs, in order: their directories at
// this moment (a concatenation in the list contributes all of its own). 0, 1 for a name that
// is not a valid libref or WORK, 2 when the list is empty or names a libref not assigned.
[[nodiscard]] int assign_libref_concatenation(const std::string& libref,
                                              const std::vector<std::string>& components);
// The engine of an assigned libref; 0 when assigned.
[[nodiscard]] int libref_engine(const std::string& libref, std::string* engine);
// A pointer to the stored directory text of an assigned libref (valid until the libref is
// cleared or assigned again), or null.
const std::string* libref_directory_text(const std::string& libref);
// The WORK directory of this process (empty when it could not be made).
const std::string& work_directory();
// Makes the directory of library QORUSER when no LIBNAME assigned it and it does not exist yet,
// and assigns it; 0, or 1 when it cannot be made.
[[nodiscard]] int make_qoruser_directory();
// Clears an assignment; 0 when it existed. A release, which leaves nothing assigned either
// way, so it is not nodiscard.
int clear_libref(const std::string& libref);
// The directory of a libref (case-insensitive; WORK always exists); 0 when assigned. For a
// concatenation the first directory of its list, where new members are written.
[[nodiscard]] int libref_directory(const std::string& libref, std::string* directory);
// Every directory of a libref, in search order; 0 when assigned.
[[nodiscard]] int libref_directories(const std::string& libref,
                                     std::vector<std::string>* directories);
// All assigned librefs, upper case, WORK first.
std::vector<std::string> assigned_librefs();

// The path of a member: <directory>/<member in lower case>.<extension>. For a concatenation
// the directory is the first of the list that holds the member, else the first. Fails
// (nonzero) when the libref is not assigned or the member name is not a valid name (1 to 32
// characters).
[[nodiscard]] int member_path(const std::string& libref, const std::string& member,
                              const std::string& extension, std::string* path);

// Valid QOR name: letter or '_' first, then letters, digits or '_', at most max_length.
bool is_valid_name(const std::string& name, std::size_t max_length);

}  // namespace qor::platform

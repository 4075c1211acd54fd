// Temporary files of member writers: a member is written to ".<file>.tmp-<pid>-<n>" beside it
// and renamed over it when complete. The writer holds a lock on its temporary file for as long
// as it lives, so a temporary file nobody holds belongs to a writer that died; those are
// removed when their library is assigned or their member is next written.
#pragma once
#include <string>

namespace qor::platform::library {

// Creates and locks a new temporary file for the member file at path; returns its descriptor
// (read and write) and its name in *temp_path, or -1.
[[nodiscard]] int open_temporary(const std::string& path, std::string* temp_path);
// Removes the temporary files of dead writers of the member file at path.
void remove_stale_temporaries(const std::string& path);
// Removes the temporary files of dead writers of every member in directory.
void remove_stale_temporaries_in(const std::string& directory);

// The directory that temporary directories are made in: TMPDIR when it names a directory,
// else /tmp (a TMPDIR that does not exist is passed over, never an error that stops qor).
std::string temporary_root();

}  // namespace qor::platform::library

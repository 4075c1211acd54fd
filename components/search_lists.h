// List-method helpers over the run context's search path that need no component state: the
// available environments, the members of one type in the search-path libraries and the files
// of one extension in the search-path directories, each name once in ascending order.
#pragma once

namespace qor {

struct RSKCON;
struct SLIST;

// Inserts every available environment's name (with marked_only, only those whose sample
// mark is set) into list, sorted and once. 0.
[[nodiscard]] int get_risk_env(RSKCON* con, SLIST* list, int marked_only);
// Inserts the members of member_type (8 characters, blank padded) of every search-path library
// into list, sorted and once; the library QORHELP only at its first occurrence. 0, or 1 when a
// library cannot be listed (the walk ends there).
[[nodiscard]] int get_qor_obj(RSKCON* con, const char* member_type, SLIST* list);
// Inserts the name of every file in the search-path directories whose extension, upper-cased,
// equals extension (up to 8 characters, blank padded) into list, sorted and once. 0, or 1 when
// a directory could not be assigned or opened (the walk goes on).
[[nodiscard]] int get_file_by_extension(RSKCON* con, const char* extension, SLIST* list);

}  // namespace qor

// Output and input file names: a name is either library.member or a path whose file name is
// the member; and the rule for library and member names.
#pragma once

namespace qor {

struct FILENAMEPARTS {
  char libref[8];        // blank when the name gives a directory or nothing
  char directory[1024];  // NUL-terminated; the library's path for library.member
  int directory_len;
  char member[33];       // NUL-terminated, at most 32 characters of the name as given
  int member_len;        // the given length (more than 32 for a name that is too long)
};

// Splits a file name for a member type. 0, or 1 after 598/1456 (bad library name) or
// 598/1455 (library not assigned) when report is set.
[[nodiscard]] int process_file_name(const char* name, int len, const char* member_type,
                                    FILENAMEPARTS* parts, int report);
// 0 when text is a valid library or member name (1 to 32 letters, digits or underscores).
[[nodiscard]] int check_name(const char* text, int len);

}  // namespace qor

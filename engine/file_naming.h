// Library and file naming: librefs made for directories, member types and their file
// extensions, physical path names, and file and directory operations through temporary
// filerefs. Lengths are signed: a negative length means a NUL-terminated text.
#pragma once
#include <string>

#include "host/library.h"

namespace qor {

constexpr int kNameTooLong = static_cast<int>(0x80002011u);  // result does not fit the buffer
constexpr int kPathRoom = 1024;  // path buffers of the directory walk

struct MEMBERNAME {  // a member name as a 16-bit length and its text
  short len;
  char text[32];
};

// Library references.
// A name of n characters made from first and a hash of text into out; 0, so it is not
// nodiscard.
int znammgl(char* out, int n, char first, const char* text, int len, int digits_only,
            unsigned bias);
// Assigns a libref to a directory (a generated X-name, or an existing libref of the same
// directory and engine). *path points at the library's stored path. 0 or 1.
[[nodiscard]] int zlibnam(const char* directory, int len, char* libref, const char** path,
                          int* path_len, int* newly, const char* engine);
// As zlibnam, first trying a name made from the directory's last component.
[[nodiscard]] int zlibnm2(const char* directory, int len, char* libref, const char** path,
                          int* path_len, int* newly, const char* engine);
// Lookups: 0 when the library of that path is assigned (its libref into libref), when the
// libref has a physical path or an engine; zdfxst 0 when the member exists, else the host's
// code; otherwise 1.
[[nodiscard]] int checkLibAssigned(const XHLINFO* info, char* libref);
[[nodiscard]] int zlib2ph(const char* libref, const char** path, int* path_len);
[[nodiscard]] int zlibeng(const char* libref, char* engine);
[[nodiscard]] int zdfxst(const char* libref, const char* member, int member_len,
                         const char* member_type);

// Physical names. Output buffers have a capacity (room, bytes including the NUL); a result
// that does not fit gives kNameTooLong (zlnknam: -1) and leaves the buffer an empty text.
[[nodiscard]] int zfilext(const char* member_type, char* ext);
[[nodiscard]] int zxname(char* out, int room, int* out_len, const char* member, int member_len,
                         const char* member_type, const char* directory, int directory_len);
[[nodiscard]] int zchfext(char* path, int room, int* len, const char* member_type);
[[nodiscard]] int zlnknam(char* out, int room, const char* directory, int directory_len,
                          const char* name, int name_len);
// Splits a path into directory, name and extension; 0, so it is not nodiscard.
int zchopst(const char* path, int len, const char** directory, int* directory_len,
            const char** name, int* name_len, const char** ext, int* ext_len);
// Comparisons and a test (values, not statuses, so not nodiscard): zfphcom orders two paths
// (-1, 0, 1); zcomstr is 0 when n bytes are equal ignoring case; zdhpth is 0 when the path
// has a directory part.
int zfphcom(const char* a, int alen, const char* b, int blen);
// The full path of a path, and the physical name of a fileref of a kind; 0, or 1.
[[nodiscard]] int zfulpth(const char* path, int len, char* out, int room, int* out_len);
[[nodiscard]] int zpname(const char* fileref, int kind, char* out, int room);
int zdhpth(const char* path, int len);  // a test (above), not a status
int zcomstr(const char* a, const char* b, int n);

// Files and directories. zdelfil, zclrdir and zrmdir act only on directories this process owns
// (is_owned_directory) and refuse "", "/" and ".". zfexist and zisdir are tests (0 when the path
// exists, or is a directory), so they are not nodiscard; zchmod has nothing to do and
// answers 0; the others answer 0 done, else nonzero.
int zfexist(const char* path, int len);
int zisdir(const char* path, int len);
[[nodiscard]] int zfildel(const char* path, int len);
[[nodiscard]] int zmkdir(const char* path, int len);
[[nodiscard]] int zmvfile(const char* from, int from_len, const char* to, int to_len);
[[nodiscard]] int zdelfil(const char* directory, int len, int depth);
[[nodiscard]] int zclrdir(char* directory, int len);
[[nodiscard]] int zrmdir(const char* directory, int len);
int zchmod();  // always 0: files keep the modes they were made with

// Output names: library.member or a directory path with a member name.
[[nodiscard]] int zoutfil(const char* name, int len, const char* member_type, char* libref,
                          MEMBERNAME* member, char* path, int path_room, int* newly, int report);

// The physical file of a member of the given type in an assigned library (libref: up to 8
// characters, trailing blanks ignored); empty when the library is not assigned or the name
// does not fit.
std::string library_member_path(const char* libref, const std::string& member,
                                const char* member_type);

}  // namespace qor

// File references, external files and directories (the kernel's file services). Filerefs are
// 8 bytes, blank-padded; a blank fileref given to xxrasgn is named by the host.
#pragma once

namespace qor {

struct XXFILE;
struct XXDIR;

constexpr int kXxInput = 1;
constexpr int kXxOutput = 2;
constexpr int kXxAppend = 3;
constexpr int kXxPhysicalName = 1;  // xxrinfo: the file's physical path

// Assigns a fileref to a path (path_len < 0: NUL-terminated). A blank fileref (8 blanks) is
// replaced by a name the host chooses ("#LN" and digits).
[[nodiscard]] int xxrasgn(char* fileref, const char* path, int path_len);
[[nodiscard]] int xxrdasg(const char* fileref);
// Information on the file of a fileref into buf (NUL-terminated).
[[nodiscard]] int xxrinfo(const char* fileref, int item, char* buf, int room);

// Record files: records end with a line feed. Records longer than lrecl (without one, longer
// than kLongestRecord) are cut on read. A directory is no record file.
constexpr int kLongestRecord = 1 << 20;
// A line longer than this fails to read (kHostLineTooLong), whatever lrecl says.
constexpr long long kLongestLine = 1LL << 28;
[[nodiscard]] int xxropen(const char* fileref, int mode, int lrecl, XXFILE** file);
// The next record into buf (at most room - 1 bytes, NUL-terminated); kHostEnd at the end,
// kHostIoError when reading fails.
[[nodiscard]] int xxrread(XXFILE* file, char* buf, int room, int* len);
// 1 when the record xxrread gave last was cut (longer than lrecl or room - 1), else 0.
int xxrcut(const XXFILE* file);
[[nodiscard]] int xxrwrite(XXFILE* file, const char* record, int len);
[[nodiscard]] int xxclose(XXFILE* file);

// 0 when the file or directory of a fileref exists.
int xxrexsp(const char* fileref);
// Deletes the file of a fileref.
[[nodiscard]] int xxrdele(const char* fileref);
// Renames a file or directory.
[[nodiscard]] int xxrenam(const char* from, int from_len, const char* to, int to_len);
// Creates a directory; kHostExists when it exists. device is "DISK" or null.
[[nodiscard]] int xxmkdir(const char* path, int path_len, const char* device);
// Directory listings of a fileref's directory; names without "." and "..".
[[nodiscard]] int xxrdopn(const char* fileref, XXDIR** dir);
[[nodiscard]] int xxdnext(XXDIR* dir, char* name, int room, int* len);  // kHostEnd after the last
int xxdclos(XXDIR* dir);  // a free: kHostNotOpen only for a null listing
// Removes a file or an empty directory.
int wxremov(const char* path);

// Directories that may be cleared and removed: the WORK directory, those this process made
// with xxmkdir, and those registered here by the code that created them. A path qualifies
// when it lies inside one of them once links and ".." are resolved; "", "/" and "." never do.
int register_owned_directory(const char* path, int path_len);
bool is_owned_directory(const char* path, int path_len);

}  // namespace qor

// Libraries, members, catalogs and utility members (routine vector 39 and the kernel's member
// services). Librefs, engines and member types are 8 bytes, blank-padded (shorter NUL-terminated
// texts are accepted and padded). Results: 0 success, host status words (negative) on failure,
// kHostEnd at the end of a listing or a file.
#pragma once
#include <cstdint>

namespace qor {

// Host status words.
constexpr int kHostEnd = 2049;
constexpr int kHostNotFound = static_cast<int>(0x80001006u);      // file or member not found
constexpr int kHostBadName = static_cast<int>(0x80001010u);       // invalid or empty name
constexpr int kHostUnknownType = static_cast<int>(0x80001015u);   // unknown member type
constexpr int kHostExists = static_cast<int>(0x80001007u);        // already exists
constexpr int kHostIoError = static_cast<int>(0x80001020u);       // read, write or close failed
constexpr int kHostNotOpen = static_cast<int>(0x80001021u);       // handle not open or wrong mode
constexpr int kHostNotAssigned = static_cast<int>(0x80003806u);   // libref or fileref unknown
constexpr int kHostOpenRefused = static_cast<int>(0x80403809u);   // open refused
constexpr int kHostLocked = static_cast<int>(0x80403808u);        // in use by another
constexpr int kHostDamaged = static_cast<int>(0x80001022u);       // the file is damaged
constexpr int kHostLineTooLong = static_cast<int>(0x80001023u);   // no line end in a record
constexpr std::uint32_t kHostStatusMask = 0x803FFFFFu;

// ---- Library references ----

struct XHLINFO {
  char libref[8];
  char engine[8];
  const char* path;  // the library's directory (valid while the libref stays assigned)
  int path_len;
};

// Assigns libref to an existing directory (path_len < 0: NUL-terminated) with an engine (null or
// blank: "V9").
[[nodiscard]] int xhlasn2(const char* libref, const char* path, int path_len, const char* engine);
// The information of an assigned libref; kHostNotAssigned when it is not.
[[nodiscard]] int xhlinf2(const char* libref, XHLINFO* info);
// Enumerates the assigned librefs: *cursor starts at 0; kHostEnd after the last.
[[nodiscard]] int xhlnxt2(int* cursor, XHLINFO* info);
// De-assigns a libref; kHostNotAssigned when it was not assigned.
[[nodiscard]] int xhldas2(const char* libref);
// Library QORUSER for a writer: unless a LIBNAME assigned it, its directory (option variable
// QORUSER, default .qor in the user's home) is made when missing. 0, or kHostNotAssigned.
[[nodiscard]] int xhlqusr();

// ---- Members ----

// The file extension of a member type (exact 8-byte comparison), NUL-terminated into ext (at
// least 9 bytes); kHostUnknownType for any other type.
int member_type_extension(const char* member_type, char* ext);

// 0 when the member exists; kHostNotFound, kHostNotAssigned or kHostBadName otherwise.
[[nodiscard]] int xdfxst2(const char* libref, const char* member, int member_len, const char* member_type);
[[nodiscard]] int xddel2(const char* libref, const char* member, int member_len, const char* member_type);
[[nodiscard]] int xdren2(const char* libref, const char* member, int member_len, const char* new_name,
           int new_len, const char* member_type);

struct XDMEMBER {
  char name[33];     // upper case, NUL-terminated
  char memtype[9];   // NUL-terminated, blank-padded to 8
};
// The members of a library of one member type ("ALL", blank or null: every known type), sorted
// by name then type. Release the array with xdnamcl.
[[nodiscard]] int xdname2(const char* libref, const char* member_type, XDMEMBER** members, int* count);
void xdnamcl(XDMEMBER* members);

// ---- Catalogs ----

struct XLHANDLE;  // an open catalog
struct XLDIR;     // a listing of a catalog's entries
struct XLMEMBER;  // an open catalog entry

constexpr int kXlInput = 1;
constexpr int kXlUpdate = 2;   // creates the catalog when it does not exist
constexpr int kXlOutput = 2;   // xlmopen: write the entry (replaced whole at close)
constexpr int kXlmDiscard = 1; // xlmclos: drop what was written
constexpr int kXlmReplace = 0x30;  // xlmcopy: replace an existing target entry
constexpr int kXlmSize = 2;        // xlminfo: payload size in bytes
constexpr int kXlmDescription = 5; // xlminfo: description

struct XLENTRY {
  char name[33];
  char type[9];
  char description[257];
  double created;    // seconds since the epoch
  double modified;
  long size;
};

[[nodiscard]] int xlopen(const char* libref, const char* catalog, int catalog_len, int mode, XLHANDLE** handle);
// Closes a catalog. Not marked: every write is committed by its own call (an unfinished batch
// is rolled back here), so a close that fails loses nothing the caller could act on.
int xlclose(XLHANDLE* handle);
// Lists the entries of one entry type (blank, null, "*" or "ALLNM": all), sorted by name.
[[nodiscard]] int xldopen(XLHANDLE* handle, const char* entry_type, XLDIR** dir);
[[nodiscard]] int xldread(XLDIR* dir, XLENTRY* entry);  // kHostEnd after the last
// Frees a listing; not marked, as a free.
int xldclos(XLDIR* dir);
// Opens an entry for input (must exist) or output (description may be null: the existing
// entry's description is kept).
[[nodiscard]] int xlmopen(XLHANDLE* handle, const char* entry, int entry_len,
                          const char* entry_type, int mode, const char* description,
                          XLMEMBER** member);
// Reads up to n bytes at the read position; *got the count; kHostEnd when none are left.
[[nodiscard]] int xlmread(XLMEMBER* member, void* buf, long n, long* got);
[[nodiscard]] int xlmwrite(XLMEMBER* member, const void* buf, long n);
// Closes an entry; an output entry replaces the stored one in one transaction unless option
// kXlmDiscard is given.
[[nodiscard]] int xlmclos(XLMEMBER* member, int option);
[[nodiscard]] int xlminfo(XLMEMBER* member, int item, long* number, char* text, int room);
// 0 when the entry exists, kHostNotFound otherwise.
[[nodiscard]] int xlmfind(XLHANDLE* handle, const char* entry, int entry_len, const char* entry_type);
[[nodiscard]] int xlmdel(XLHANDLE* handle, const char* entry, int entry_len,
                         const char* entry_type);
// One transaction over several writes and deletions of an update handle: begin, then commit
// (all of them are stored, or none when the commit fails) or roll back. 0, or the host's code.
// kXlBatchRead, on a handle of either mode, takes a snapshot: every read until the commit
// (or the close) sees the catalog as it was at that moment, however other processes write it
// meanwhile; the handle writes nothing until then.
constexpr int kXlBatchBegin = 1, kXlBatchCommit = 2, kXlBatchRollback = 3, kXlBatchRead = 4;
[[nodiscard]] int xlbatch(XLHANDLE* handle, int op);
// Copies an entry to another catalog (or the same one) under a new name; kHostExists when the
// target exists and option lacks kXlmReplace.
[[nodiscard]] int xlmcopy(XLHANDLE* from, const char* entry, int entry_len, const char* entry_type,
                          XLHANDLE* to, const char* to_entry, int to_len, int option);

// ---- Utility members (member types UTILITY and PUTILITY) ----

struct XCFILE;

constexpr int kXcInput = 1;
constexpr int kXcOutput = 2;   // created or emptied
constexpr int kXcUpdate = 8;   // read and write, created when missing
// Flag of an anonymous member: libref and member name are ignored; the host makes a fresh
// nameless file in the WORK library that no other open can reach and that is gone once closed.
constexpr int kXcAnonymous = static_cast<int>(0x80000000u);

struct XCREQ {
  char libref[8];
  const char* member;
  int member_len;
  char member_type[8];
  int mode;  // kXcInput, kXcOutput or kXcUpdate in the low byte; other bits are flags
};

[[nodiscard]] int xcopen(const XCREQ* request, XCFILE** file);
// Reads n bytes; *got the count; kHostEnd when nothing is left, 0 otherwise (short at the end).
[[nodiscard]] int xcread(XCFILE* file, void* buf, long n, long* got);
[[nodiscard]] int xcwrite(XCFILE* file, const void* buf, long n);
[[nodiscard]] int xcpoint(XCFILE* file, long position);
[[nodiscard]] int xcpntd(XCFILE* file, double position);
[[nodiscard]] int xcclose(XCFILE* file);

}  // namespace qor

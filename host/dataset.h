// Data set access of the host (routine vector 203, with xvname and xofprc of vector 39 and the
// BY-group set-up of vector 186): open, describe, bind, read, write, update, BY groups and
// member listing. Results are 0 for success or a host status code (see the kXo... codes).
#pragma once
#include <cstdint>

namespace qor {

// Slot numbers of the routines in their vectors.
namespace vector203 {
constexpr int kSlotXbynext = 4;
constexpr int kSlotXoclose = 11;
constexpr int kSlotXoget = 12;
constexpr int kSlotXomsg = 16;
constexpr int kSlotXopnt = 18;
constexpr int kSlotXvgett = 23;
constexpr int kSlotXvputt = 25;
constexpr int kSlotXybyget = 26;
constexpr int kSlotXyvget = 27;
constexpr int kSlotXyvput = 28;
constexpr int kSlotXoinfo = 50;
constexpr int kSlotXoopen = 53;
constexpr int kSlotXvallvr = 59;
constexpr int kSlotXvfind = 60;
constexpr int kSlotXvgetd = 61;
constexpr int kSlotXvgete = 62;
constexpr int kSlotXvgeti = 63;
constexpr int kSlotXvnamei = 66;
constexpr int kSlotXvputd = 69;
constexpr int kSlotXvpute = 70;
constexpr int kSlotXvputi = 71;
constexpr int kSlotXvsele = 72;
constexpr int kSlotXddel2 = 97;
constexpr int kSlotXdname2 = 98;
}  // namespace vector203
namespace vector39 {
constexpr int kSlotXofprc = 39;
constexpr int kSlotXvname = 42;
}  // namespace vector39

// Status codes. Failures are negative (high bit set); callers compare them after masking with
// kXoStatusMask. kXoEndOfData is the one positive code a read returns. The codes differ from
// the library and file codes of host/library.h (0x80001006 is "not found" there).
constexpr int kXoEndOfData = 2049;
constexpr unsigned kXoStatusMask = 0x803FFFFFu;
constexpr int kXoOutOfMemory = static_cast<int>(0x80000803u);
constexpr int kXoNoSuchVariable = static_cast<int>(0x8001F82Du);
constexpr int kXoNoLibrary = static_cast<int>(0x80001001u);
constexpr int kXoNoSuchMember = static_cast<int>(0x80001002u);
constexpr int kXoBadName = static_cast<int>(0x80001003u);
constexpr int kXoBadMode = static_cast<int>(0x80001004u);
constexpr int kXoBadMemberType = static_cast<int>(0x80001005u);
constexpr int kXoDamaged = static_cast<int>(0x80001013u);
constexpr int kXoIoError = static_cast<int>(0x80001014u);
constexpr int kXoBadObservation = static_cast<int>(0x80001008u);
constexpr int kXoNotSorted = static_cast<int>(0x80001009u);
constexpr int kXoNoViewProvider = static_cast<int>(0x8000100Au);
constexpr int kXoNotSupported = static_cast<int>(0x8000100Bu);
constexpr int kXoBadHandle = static_cast<int>(0x8000100Cu);
constexpr int kXoBadBinding = static_cast<int>(0x8000100Du);
constexpr int kXoDuplicateVariable = static_cast<int>(0x8000100Eu);
constexpr int kXoBadAttribute = static_cast<int>(0x8000100Fu);
constexpr int kXoLayoutFixed = static_cast<int>(0x80001016u);
constexpr int kXoNoVariables = static_cast<int>(0x80001011u);
constexpr int kXoViewFailed = static_cast<int>(0x80001012u);

// Open modes: the low byte says input (1), output (2) or update (8); the other bits are access
// hints that this store accepts and does not need (every data set allows random access).
constexpr unsigned kXoModeInput = 0x2000001u;
constexpr unsigned kXoModeOutput = 0x2000002u;
constexpr unsigned kXoModeRandomInput = 0x4000001u;
constexpr unsigned kXoModeUpdate = 0x14000008u;

// Variable types.
constexpr int kXoNumeric = 1;
constexpr int kXoCharacter = 2;

// Limits of names and labels.
constexpr int kXoNameMax = 32;
constexpr int kXoLabelMax = 256;
constexpr int kXoRidSize = 8;  // a record id: the 64-bit observation number

struct XODS;   // an open data set
struct XVSEL;  // a read binding: variables bound to caller storage
struct XVPUT;  // a write list: caller storage bound to variables

// The open request. Texts are blank-padded or NUL-terminated within their room.
struct XOOPENREQ {
  char libref[8];
  char member[32];
  int member_length;  // 0: up to the first blank or NUL
  char memtype[8];    // "DATA    ", "DATASET ", "DATAVIEW" or blanks (data, else view)
  char label[256];    // output: the data set label
  int label_length;
  unsigned mode;      // kXoMode...
  std::int64_t reserved;
  int flag;
};

// A variable descriptor (xvname fills it; xvnamei starts one for xvputd). Texts are counted
// and NUL-terminated.
struct XVDESC {
  char name[kXoNameMax + 1];
  int name_length;
  int number;  // 1-based position in the data set
  int type;    // kXoNumeric or kXoCharacter
  int length;  // 8 for numeric variables, 1..32767 for character variables
  char label[kXoLabelMax + 1];
  int label_length;
  char format[kXoNameMax + 1];
  int format_length;
  int format_width;
  int format_decimals;
  char informat[kXoNameMax + 1];
  int informat_length;
  int informat_width;
  int informat_decimals;
};

// xoinfo items.
constexpr int kXoInfoObservations = 2;     // std::int64_t; -1 when unknown (views)
constexpr int kXoInfoLogicalObs = 3;       // std::int64_t, the same count
constexpr int kXoInfoRidSize = 9;          // int
constexpr int kXoInfoLabel = 14;           // char[kXoLabelMax + 1]
constexpr int kXoInfoCreated = 20;         // double, datetime value
constexpr int kXoInfoModified = 21;        // double, datetime value
constexpr int kXoInfoMemtype = 22;         // char[9], "DATA    " or "VIEW    "
constexpr int kXoInfoNumVars = 95;         // int

// xopnt operations.
constexpr int kXoPointRewind = 1;      // next read returns observation 1
constexpr int kXoPointObs = 2;         // arg: const std::int64_t*, next read returns that one
constexpr int kXoPointRid = 3;         // arg: a record id from kXoPointNote
constexpr int kXoPointNote = 4;        // arg: char[kXoRidSize] out, the id of the last read
constexpr int kXoPointBack = 7;        // the next read returns the observation just read

// Operations named to xofprc.
constexpr int kXoOpWrite = 4;
constexpr int kXoOpRead = 11;

// Opening and information.
[[nodiscard]] int xoopen(XODS** handle, const XOOPENREQ* request);
// Closes a data set; an output one is stored by the close (flag 1 discards it instead): a close
// that fails has stored nothing.
[[nodiscard]] int xoclose(XODS* handle, int flag);
// The note on an output data set before its close; kXoBadHandle only for a handle that is not
// open, and the note writes nothing, so callers need not read it.
int xomsg(XODS* handle);
// Reopens in another mode (an output is committed first); 0 or the failing code.
[[nodiscard]] int xoreopn(XODS* handle, unsigned mode);
[[nodiscard]] int xoinfo(XODS* handle, int item, void* out);
[[nodiscard]] int xvallvr(XODS* handle, int* count);
[[nodiscard]] int xvfind(XODS* handle, const char* name, int length, int* number, int flags);
[[nodiscard]] int xvname(XODS* handle, int number, XVDESC* descriptor);

// Reading: xvgeti starts a binding of count variables, xvgetd binds variable number to
// length bytes at dest (numeric: 8), xvgete ends it; xoget reads the next observation
// (kXoEndOfData at the end), xyvget moves its bound values to their storage. xvsele is 0 for an
// open handle, kXoBadHandle otherwise.
[[nodiscard]] int xvsele(XODS* handle);
[[nodiscard]] int xvgeti(XODS* handle, int count, XVSEL** selection);
[[nodiscard]] int xvgetd(XVSEL* selection, int number, int flags, void* dest, int length);
// Ending and freeing a binding: kXoBadHandle only for a null selection and nothing is read or
// lost, so callers need not read them.
int xvgete(XVSEL* selection);
int xvgett(XVSEL* selection);
[[nodiscard]] int xyvget(XVSEL* selection, int flags);
[[nodiscard]] int xoget(XODS* handle);
[[nodiscard]] int xvget1f(XODS* handle, int number, double* value);
[[nodiscard]] int xvget1c(XODS* handle, int number, char* dest, int length);
[[nodiscard]] int xopnt(XODS* handle, int operation, void* arg);

// Writing: xvputi starts a list, xvputd adds a variable (output: a new column; update: the
// column of that name) bound to value, xvpute closes it; xyvput moves the values into the
// current observation (flag kXyvputAdd also adds it), xoput adds the current observation,
// xoupd replaces observation n with it, xodel removes observation n (update mode).
constexpr int kXyvputAdd = 1;
[[nodiscard]] int xvputi(XODS* handle, int count, XVPUT** list);
// Fills a descriptor for a new column; kXoBadName for a name longer than kXoNameMax.
[[nodiscard]] int xvnamei(XVDESC* descriptor, const char* name, int name_length, int type,
                          int length);
[[nodiscard]] int xvputd(XVPUT* list, const XVDESC* descriptor, void* value);
// Ends a put list: kXoBadHandle only for a null list and nothing is written, so callers need
// not read it.
int xvpute(XVPUT* list);
[[nodiscard]] int xyvput(XVPUT* list, int flags);
// Frees a put list; its code is kXoBadHandle only for a null list and nothing is written, so
// callers need not read it (the rows are stored, or not, by xoput and the close).
int xvputt(XVPUT* list);
[[nodiscard]] int xoput(XODS* handle);
[[nodiscard]] int xoupd(XODS* handle, std::int64_t n);
[[nodiscard]] int xodel(XODS* handle, std::int64_t n);
// Reports a read or write status other than the end of the data; 1 when the caller stops.
int xofprc(XODS* handle, int status, int operation);

// BY groups over a data set sorted by the BY variables: ybyinit starts, ybydef adds a
// variable (descending when flag is 1); xbynext moves to the next group (its number, 0 after
// the last, a negative status on failure), xybyget reads the group's next observation
// (kXoEndOfData at its end), xbyrwnd goes back to the group's first observation (flag
// kXoByGroup) or to the first group (0); xbylog switches the BY notes on or off.
constexpr int kXoByGroup = 0x42;
[[nodiscard]] int ybyinit(XODS* handle);
[[nodiscard]] int ybydef(XODS* handle, int number, int flag);
[[nodiscard]] int xbynext(XODS* handle);
[[nodiscard]] int xybyget(XODS* handle);
[[nodiscard]] int xbyrwnd(XODS* handle, int flag);
int xbylog(int on);  // always 0

// Members. Member types: "DATA", "VIEW" (or "DATAVIEW"), "CATALOG", "UTILITY", "PUTILITY",
// "INDEX", "HCUB", or blanks for all.
struct XDNAMES {
  int count;
  char (*names)[kXoNameMax + 1];  // upper case
  char (*memtypes)[9];
};
[[nodiscard]] int xddel2(const char* libref, const char* member, const char* memtype);
[[nodiscard]] int xdname2(const char* libref, const char* memtype, XDNAMES** list);
void xdnamcl(XDNAMES* list);

}  // namespace qor

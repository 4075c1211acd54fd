// The runtime helpers compiled into every module: pool wrappers, fixed-field text routines,
// missing-value tests, integer and floating minimum and maximum, kernel memory and text
// primitives, and the thread-kernel and object-system forwarders.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "host/formats.h"
#include "host/module.h"
#include "host/objects.h"
#include "host/pool.h"

namespace qor {

// Status codes of these routines.
constexpr std::uint32_t kStatusBadTable = 0x8000200A;    // translation table number out of range
constexpr std::uint32_t kStatusUnsupported = 0x803FC004;  // operation not supported
constexpr std::uint32_t kStatusNoTask = 0x803FC009;       // no task to wait on
constexpr std::uint32_t kStatusNoMethod = 0x80008001;     // no class has the method

// Pool wrappers: call the pool's allocate (first word) and free (second word) routines.
void* vmalcp_handler(QORPOOL* pool, std::size_t size, int flags);
void* vmalloc_handler(QORPOOL* pool, std::size_t size, int flags);
void vmfree_handler(QORPOOL* pool, void* block, std::size_t size, int flags);

// Fixed-field and text routines. A field is (pointer, length) padded with blanks; a text
// length below 0 means a NUL-terminated text; a field length given as its one's complement
// (~room) asks for a NUL-terminated result within room bytes (terminator included).
// 1 when the n bytes (vzatl: n words) of buffer all equal c, else 0 (values, not statuses).
int vzabl(char c, const void* buffer, int n);
int vzatl(int c, const void* buffer, int n);
void vzfdl(double value, double* buffer, int n);
void vzmp(const void* source, int source_length, void* field, int field_length);
// The text and number routines below answer values: a comparison's sign (wzbcup, wzstcmn,
// wzstcom), a length or count (wzcichr, wzstcat, wzstlen, wzstrip), a position or -1
// (wzstndx, wzstpos), a byte (wzstopt), a missing flag or code (wzmis, wzmisc).
int wzbcup(const void* a, const void* b, int n);
int wzcichr(long value, char* out);
int wzmis(double value);
int wzmisc(double value);
int wzstcat(char* field, int field_length, int separator, int n, ...);
int wzstcmn(const char* a, int a_length, const char* b, int b_length, int mode = 0);
int wzstcom(const char* a, int a_length, const char* b, int b_length);
[[nodiscard]] int wzstjls(char* field, int length, int mode, int* trimmed_length, int* offset);
[[nodiscard]] int wzstjus(char* field, int length, int mode);
int wzstlen(const char* text);  // a length: a value
[[nodiscard]] int wzstmov(const char* source, int source_length, char* field, int field_length);
int wzstndx(const char* buffer, int length, const char* pattern,
            int pattern_length);  // a position or -1: a value
int wzstopt(const char* text, int length, const char* set, int set_length, int fallback);
int wzstpos(const char* buffer, int length, int byte);
int wzstrip(const char* text, int length);
std::uint32_t wztxxlt(int table, const void* source, void* target, int n);
// Always 0.
int wztxdotr();
int wztxdods();

// Minimum and maximum. fmax/fmin keep the system's rules for unordered operands.
int max(int a, int b);
int lmax(int a, int b);
int qxmax(int a, int b);
int min(int a, int b);
int lmin(int a, int b);
int qxmin(int a, int b);
std::int64_t qxlmax(std::int64_t a, std::int64_t b);
std::int64_t qxlmin(std::int64_t a, std::int64_t b);
double fmax(double a, double b);  // a, unless a < b or unordered (then b)
double fmin(double a, double b);  // a when a <= b, else b
double qxfmax(double a, double b);  // a only when a > b
double qxfmin(double a, double b);  // a only when a < b
std::int64_t qxlabs(std::int64_t v);
struct QXIDIV {
  std::int32_t quot;
  std::int32_t rem;
};
struct QXLDIV {
  std::int64_t quot;
  std::int64_t rem;
};
QXIDIV qxidiv(std::int32_t a, std::int32_t b);  // b = 0 gives {0, a}
QXLDIV qxldiv(std::int64_t a, std::int64_t b);
double qxlog2(double x);

// Kernel memory and text primitives; the T variants work on 32-bit words.
std::uint32_t qjUnsup();
std::size_t qjStrLen(const char* text);
std::size_t qjStrTLen(const std::uint32_t* text);
void qjStrCpy(const char* source, char* target);
void qjStrTCpy(const std::uint32_t* source, std::uint32_t* target);
void qjStrUp(char* text, std::size_t n);
// 1 when every byte (word) of buffer equals value, else 0; the comparisons answer their sign;
// qjMissArray 1 when a value is missing. Values, not statuses.
int qjMemNot(int value, const void* buffer, std::size_t n);
int qjMemTNot(std::uint32_t value, const std::uint32_t* buffer, std::size_t n);
void qjMemSet(void* buffer, int value, std::size_t n);
void qjMemTSet(std::uint32_t* buffer, std::uint32_t value, std::size_t n);
int qjMemCmp(const void* a, const void* b, std::size_t n);
int qjWMemCmp(const std::uint32_t* a, const std::uint32_t* b, std::size_t n);
void qjMemCpy(const void* source, void* target, std::size_t n);
void qjMemSCpy(const void* source, void* target, std::size_t n);
void* qjMemDup(const void* data, std::size_t n, QXTOOLKIT* allocator);
long qjMemScan(const void* buffer, std::size_t n, int byte);
long qjMemNScan(const void* buffer, std::size_t n, int byte);
long qjMemTNScan(const std::uint32_t* buffer, std::size_t n, std::uint32_t word);
int qjMissArray(const double* values, std::size_t n);

// Numeric format specifications. Checks a format text (NUL-terminated, e.g. "COMMA16.2") as
// a numeric format of the host. On success (0) format holds the format's code with the
// effective decimals added, and its ranges; width is the given width clamped into the
// format's range, or its default width when none was given. Otherwise (1: unknown name,
// character format or no format at all) format is cleared and width is the parsed width.
[[nodiscard]] int zldfmt(const char* text, XFRINFO* format, int* width);

// Thread-kernel and object-system forwarders.
std::uint32_t qxWait(QXTASK* task, void* w1, void* w2, void* w3, unsigned char flag, void* w4);
[[nodiscard]] int qxlMessageToBuf(QXTOOLKIT* obj, void* a1, void* a2, void* a3, void* a4, void* a5,
                                  ...);
[[nodiscard]] int qxlMessageToJnl(QXTOOLKIT* obj, void* a1, void* a2, void* a3, ...);
[[nodiscard]] int qxlStatusToBuf(QXTOOLKIT* obj, void* a1, void* a2, void* a3, void* a4, ...);
[[nodiscard]] int qxlStatusToJnl(QXTOOLKIT* obj, void* a1, void* a2, ...);

std::uint32_t wobmth(WOBOBJECT* object, WOBCLASS* cls, int method, int argc, void** argv);

void himodcn();
// A stand-in entry that answers 1 always.
int bogus();

}  // namespace qor

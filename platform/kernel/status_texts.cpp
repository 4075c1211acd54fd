// The texts of host status codes, written by xprrlog. One line per code; add a service's
// codes here beside the header that defines them.
#include <map>
#include <mutex>
#include <string>

#include "host/library.h"
#include "host/module.h"
#include "host/status.h"
#include "host/where.h"

namespace qor {
namespace {

// Turns a 32-bit status code into its message. A lookup scans a constant table first, without a
// lock because nothing writes to it, and then a map that register_status_text fills at run time
// under a mutex. A text registered for a code that the table already holds is therefore stored but
// never returned. A code found in neither place gives null, so callers must test the result.
struct StatusText {
  std::uint32_t code;
  const char* text;
};

// Braces refuse a negative constant for an unsigned field, hence the casts. Conversion is modulo
// 2^32, so a status of -1 would be looked up as 0xFFFFFFFF. If a code appears twice, the earlier
// row wins.
const StatusText kStatusTexts[] = {
    {0x8000200A, "The translation table number is not valid."},
    {0x803FC004, "The operation is not supported."},
    {0x803FC009, "There is no task to wait on."},
    {0x80008001, "The object has no such method."},
    {kModuleNotFound, "The module cannot be found."},
    {kModuleBadImage, "The module is not a valid QOR module."},
    {kModuleNotExported, "The module did not export its routine vector."},
    {kVectorNotExported, "The routine vector is not exported."},
    {static_cast<std::uint32_t>(kHostNotFound), "The file or directory was not found."},
    {static_cast<std::uint32_t>(kHostBadName), "The name is empty or not valid."},
    {static_cast<std::uint32_t>(kHostUnknownType), "The member type is not known."},
    {static_cast<std::uint32_t>(kHostExists), "The file or member already exists."},
    {static_cast<std::uint32_t>(kHostIoError), "The file could not be read, written or closed."},
    {static_cast<std::uint32_t>(kHostNotOpen),
     "The file is not open, or not open for this operation."},
    {static_cast<std::uint32_t>(kHostNotAssigned),
     "The library or file reference is not assigned."},
    {kXowEmpty, "The WHERE condition is empty: every row passes."},
    {static_cast<std::uint32_t>(kXowUnknownName), "The WHERE condition names an unknown variable."},
    {static_cast<std::uint32_t>(kXowSyntax), "The WHERE condition is not valid."},
    {static_cast<std::uint32_t>(kXowRefused),
     "The WHERE condition uses a function or reference that is not available in it."},
    {static_cast<std::uint32_t>(kXowBadBinding),
     "A variable of the WHERE condition was described with a type or length no value can have."},
    {static_cast<std::uint32_t>(kXowUnresolved),
     "A variable of the WHERE condition is not resolved."},
    {static_cast<std::uint32_t>(kXowTypes),
     "The WHERE condition compares or combines a number with a character value."},
    {static_cast<std::uint32_t>(kXowNotPrepared),
     "The WHERE condition is not prepared for evaluation."},
    {static_cast<std::uint32_t>(kXowBadArgument),
     "A WHERE service was called without its condition, text or storage."},
    {static_cast<std::uint32_t>(kXowCompile), "The WHERE condition cannot be compiled."},
    {static_cast<std::uint32_t>(kHostOpenRefused),
     "The file or catalog cannot be opened: it is not readable, not of its kind, or a folder."},
    {static_cast<std::uint32_t>(kHostLocked),
     "The member is in use by another process or window: try again when it is closed there."},
    {static_cast<std::uint32_t>(kHostDamaged), "The file is damaged."},
    {static_cast<std::uint32_t>(kHostLineTooLong), "The file has a line too long to read."},
};

// The map owns copies of the texts, so a caller's buffer may go away after registration. Its nodes
// do not move on insertion, which lets a returned pointer be used after the mutex is released; a
// container that relocates its elements would break that.
struct Added {
  std::mutex mu;
  std::map<std::uint32_t, std::string> texts;
};

// Built on first use and never deleted, so codes can be registered from static initializers and
// looked up during process exit, whatever the order of static construction and destruction.
Added& added() {
  static Added* a = new Added;
  return *a;
}

}  // namespace

const char* status_text(std::uint32_t status) {
  for (const auto& s : kStatusTexts)
    if (s.code == status) return s.text;
  auto& a = added();
  std::lock_guard lk(a.mu);
  auto it = a.texts.find(status);
  return it == a.texts.end() ? nullptr : it->second.c_str();  // entries are never removed
}

void register_status_text(std::uint32_t status, const char* text) {
  auto& a = added();
  std::lock_guard lk(a.mu);
  // A second registration of a code changes nothing: "A" then "B" for the same code keeps "A". A
  // null text is stored as an empty string, since std::string cannot be built from null.
  a.texts.emplace(status, text ? text : "");  // first text wins: handed-out pointers stay valid
}

}  // namespace qor

// The texts of host status codes, written by xprrlog. One line per code; add a service's
// codes here beside the header that defines them.
#include <map>
#include <mutex>
#include <string>

#include "host/library.h"
#include "host/module.h"
#include "host/status.h"

namespace qor {
namespace {

struct StatusText {
  std::uint32_t code;
  const char* text;
};

const StatusText kStatusTexts[] = {
    {0x8000200A, "The translation table number is not valid."},
    {0x803FC004, "The operation is not supported."},
    {0x803FC009, "There is no task to wait on."},
    {0x80008001, "The object has no such method."},
    {kModuleNotFound, "The module cannot be found."},
    {kModuleBadImage, "The module is not a valid QOR module."},
    {kModuleNotExported, "The module did not export its routine vector."},
    {kVectorNotExported, "The routine vector is not exported."},
    {static_cast<std::uint32_t>(kHostDamaged), "The file is damaged."},
    {static_cast<std::uint32_t>(kHostLineTooLong), "The file has a line too long to read."},
};

struct Added {
  std::mutex mu;
  std::map<std::uint32_t, std::string> texts;
};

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
  a.texts.emplace(status, text ? text : "");  // first text wins: handed-out pointers stay valid
}

}  // namespace qor

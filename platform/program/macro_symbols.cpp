// The session's macro variables: a locked table of upper-case names, the automatic SYSJOBID,
// the host symbol routines over it, and the resolution of &name references in statements.
#include "platform/program/macro_symbols.h"

#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "host/generic.h"
#include "host/log.h"
#include "host/symbols.h"
#include "platform/library/librefs.h"

namespace qor {
struct XJSYMTAB {
  std::mutex mu;
  std::map<std::string, std::string> values;
};
}  // namespace qor

namespace qor::platform {
namespace {

constexpr std::size_t kNameMax = 32;
constexpr int kMaxRescans = 10;  // && chains deeper than this are left as they stand

XJSYMTAB& session_table() {
  static XJSYMTAB* t = new XJSYMTAB;  // lives for the process: symbols are read at exit too
  return *t;
}

std::string upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The job identifier: the process id; under GENERIC a fixed 0 so output is reproducible.
std::string job_id() { return generic_output() ? "0" : std::to_string(::getpid()); }

bool is_name_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool is_name_char(char c) { return is_name_start(c) || std::isdigit(static_cast<unsigned char>(c)); }

// One scan over the text. Sets *rescan when a && was reduced (the result must be scanned
// again); reports unresolved references only on a scan that does not rescan, so each is
// reported once. Stops with *too_long once the result passes kLongestResolvedStatement.
std::string resolve_once(const std::string& text, int line, bool warn, bool* rescan,
                         bool* too_long) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (out.size() > kLongestResolvedStatement) {
      *too_long = true;
      return std::string();
    }
    char c = text[i];
    if (c == '\'') {  // single-quoted text is never resolved
      std::size_t end = text.find('\'', i + 1);
      end = end == std::string::npos ? text.size() : end + 1;
      out.append(text, i, end - i);
      i = end;
      continue;
    }
    if (c != '&') {
      std::size_t next = text.find_first_of("'&", i);
      if (next == std::string::npos) next = text.size();
      out.append(text, i, next - i);
      i = next;
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == '&') {
      out.push_back('&');
      *rescan = true;
      i += 2;
      continue;
    }
    std::size_t j = i + 1;
    if (j >= text.size() || !is_name_start(text[j])) {
      out.push_back(c);
      ++i;
      continue;
    }
    while (j < text.size() && is_name_char(text[j])) ++j;
    std::string name = text.substr(i + 1, j - i - 1);
    std::size_t end = j < text.size() && text[j] == '.' ? j + 1 : j;  // "." ends the name
    std::string value;
    if (name.size() <= kNameMax && get_macro_variable(name, &value)) {
      out += value;
    } else {
      if (warn) xpmlog(1, 14, name.c_str(), line);
      out.append(text, i, end - i);
    }
    i = end;
  }
  if (out.size() > kLongestResolvedStatement) {
    *too_long = true;
    return std::string();
  }
  return out;
}

}  // namespace

int set_macro_variable(const std::string& name, const std::string& value) {
  if (!is_valid_name(name, kNameMax)) return 99;
  std::string key = upper(name);
  if (key == "SYSJOBID") return 1;
  auto& t = session_table();
  std::lock_guard lk(t.mu);
  t.values[key] = value;
  return 0;
}

bool get_macro_variable(const std::string& name, std::string* value) {
  std::string key = upper(name);
  if (key == "SYSJOBID") {
    *value = job_id();
    return true;
  }
  auto& t = session_table();
  std::lock_guard lk(t.mu);
  auto it = t.values.find(key);
  if (it == t.values.end()) return false;
  *value = it->second;
  return true;
}

bool resolve_macro_references(const std::string& text, int line, std::string* out) {
  if (text.find('&') == std::string::npos) {
    *out = text;
    return true;
  }
  std::string current = text;
  bool too_long = false;
  for (int pass = 0; !too_long; ++pass) {
    bool rescan = false;
    // A trial scan finds out whether this pass reduces && before anything is reported.
    std::string next = resolve_once(current, line, false, &rescan, &too_long);
    if (too_long) break;
    if (!rescan || pass == kMaxRescans) {
      bool ignored = false;
      *out = resolve_once(current, line, true, &ignored, &too_long);
      return true;
    }
    current = std::move(next);
  }
  xpmlog(1, 32, line, static_cast<long>(kLongestResolvedStatement));
  out->clear();
  return false;
}

}  // namespace qor::platform

namespace qor {
namespace {

// A symbol name as callers pass it: counted or NUL-terminated, trailing blanks dropped.
bool symbol_name(const char* name, int name_len, std::string* out) {
  if (!name) return false;
  std::size_t n = name_len < 0 ? std::strlen(name) : static_cast<std::size_t>(name_len);
  std::string s(name, n);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  if (!platform::is_valid_name(s, 32)) return false;
  *out = s;
  return true;
}

}  // namespace

XJSYMTAB* xalanch(void*) { return &platform::session_table(); }

int xjsympc(XJSYMTAB* table, const char* name, int name_len, const char* value, int value_len,
            char scope) {
  std::string key;
  if (!table || !symbol_name(name, name_len, &key) || (!value && value_len != 0))
    return kSymBadArgument;
  if (scope != 'G' && scope != 'L') return kSymBadArgument;
  std::string v = !value ? "" : value_len < 0 ? std::string(value) : std::string(value, value_len);
  int rc = platform::set_macro_variable(key, v);
  return rc == 99 ? kSymBadArgument : rc == 1 ? kSymNotFound : 0;
}

int xjsympn(XJSYMTAB* table, const char* name, int name_len, double value, char scope) {
  char text[64];
  if (std::isfinite(value) && std::fabs(value) < 1e15 && value == std::floor(value))
    std::snprintf(text, sizeof text, "%.0f", value + 0.0);  // + 0.0: no "-0"
  else
    xpsstr(text, sizeof text, "%.99f", value);
  return xjsympc(table, name, name_len, text, -1, scope);
}

int xjsymgc(XJSYMTAB* table, const char* name, int name_len, char** value, int* value_len) {
  std::string key, v;
  if (!table || !value || !symbol_name(name, name_len, &key)) return kSymBadArgument;
  *value = nullptr;
  if (value_len) *value_len = 0;
  if (!platform::get_macro_variable(key, &v)) return kSymNotFound;
  char* copy = static_cast<char*>(std::malloc(v.size() + 1));
  if (!copy) return 1;
  std::memcpy(copy, v.data(), v.size());
  copy[v.size()] = 0;
  *value = copy;
  if (value_len) *value_len = static_cast<int>(v.size());
  return 0;
}

void xjsymfr(XJSYMTAB*, char* value) { std::free(value); }

}  // namespace qor

// Host system options and option variables. Options are kept by upper-cased name; option
// variables come from "-set NAME value" on the command line or the process environment.
#include <algorithm>
#include <cctype>
#include <climits>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <variant>

#include "host/options.h"
#include "platform/kernel/options_store.h"

namespace qor::platform {
namespace {

using Value = std::variant<bool, long, std::string>;

struct Store {
  std::mutex mu;
  std::map<std::string, Value> options;
  std::map<std::string, std::string> variables;
};

std::string upper(const char* s) {
  std::string u = s ? s : "";
  for (auto& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

Store& store() {
  static Store* s = [] {
    auto* st = new Store;  // lives for the process
    reset_options_defaults_into(st->options);
    return st;
  }();
  return *s;
}

// Integer options whose values have a range; values outside it are refused.
struct Range {
  const char* name;
  long low, high;
};
const Range kRanges[] = {
    {"PAPC", 1, 1024},        {"YEARCUTOFF", 1582, 19900}, {"LINESIZE", 64, 256},
    {"PAGESIZE", 15, 32767},  {"OBS", 0, 0x7FFFFFFFL},
    {"SORTSIZE", 4096, LONG_MAX},
    {"SMTPPORT", 1, 65535},
};

bool in_range(const std::string& name, long v) {
  for (const auto& r : kRanges)
    if (name == r.name) return v >= r.low && v <= r.high;
  return true;
}

long largest_value(const std::string& name) {
  for (const auto& r : kRanges)
    if (name == r.name) return r.high;
  return LONG_MAX;
}

// 1 / 0 for the texts of a yes or no, -1 for anything else.
int flag_value(const std::string& text) {
  std::string v = upper(text.c_str());
  if (v == "1" || v == "YES" || v == "Y" || v == "TRUE" || v == "ON") return 1;
  if (v == "0" || v == "NO" || v == "N" || v == "FALSE" || v == "OFF") return 0;
  return -1;
}

std::string option_text(const Value& v) {
  if (auto* t = std::get_if<std::string>(&v)) return *t;
  if (auto* l = std::get_if<long>(&v)) return std::to_string(*l);
  return std::get<bool>(v) ? "1" : "0";
}

}  // namespace

void reset_options_defaults_into(std::map<std::string, std::variant<bool, long, std::string>>& o) {
  o.clear();
  o["GENERIC"] = false;
  o["NOTES"] = true;
  o["SOURCE"] = true;
  o["STIMER"] = false;
  o["DEBUG"] = std::string();
  o["DATE"] = true;
  long cores = static_cast<long>(std::max(1u, std::thread::hardware_concurrency()));
  o["PAPC"] = cores;
  o["YEARCUTOFF"] = 1940L;
  o["OBS"] = 0x7FFFFFFFL;
  o["LINESIZE"] = 132L;
  o["PAGESIZE"] = 60L;
  o["SORTSIZE"] = 512L << 20;  // bytes a sort holds in memory before it spills to WORK
  // Accepted so that generated programs that set them run; this host checks syntax as it runs
  // and always replaces members.
  o["SYNTAXCHECK"] = true;
  o["REPLACE"] = true;
  // The metadata server's address as programs read it; this host connects to none.
  o["METASERVER"] = std::string();
  o["METAREPOSITORY"] = std::string();
  o["METAPORT"] = std::string();
  o["METAUSER"] = std::string();
  // Where the DATA step's publishing routines send e-mail.
  o["SMTPHOST"] = std::string("localhost");
  o["SMTPPORT"] = 25L;
  o["SMTPFROM"] = std::string("qor@localhost");
  // Where the graph displays write their SVG files and HTML pages.
  o["GRAPHDIR"] = std::string("graphs");
}

void reset_options() {
  auto& s = store();
  std::lock_guard lk(s.mu);
  reset_options_defaults_into(s.options);
  s.variables.clear();
}

int set_option_text(const std::string& name, const std::string& value) {
  auto& s = store();
  std::lock_guard lk(s.mu);
  auto it = s.options.find(upper(name.c_str()));
  if (it == s.options.end()) return 1;
  if (std::holds_alternative<bool>(it->second)) {
    int v = flag_value(value);
    if (v < 0) return 2;
    it->second = v == 1;
  } else if (std::holds_alternative<long>(it->second)) {
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(value.c_str(), &end, 10);
    // MAX stands for the largest value the option takes (OBS=MAX: every observation).
    if (upper(value.c_str()) == "MAX") {
      v = largest_value(it->first);
    } else if (value.empty() || !end || *end || errno == ERANGE || !in_range(it->first, v)) {
      return 2;
    }
    it->second = v;
  } else {
    it->second = value;
  }
  return 0;
}

bool is_option(const std::string& name) {
  auto& s = store();
  std::lock_guard lk(s.mu);
  return s.options.count(upper(name.c_str())) != 0;
}

void set_option_variable(const std::string& name, const std::string& value) {
  auto& s = store();
  std::lock_guard lk(s.mu);
  s.variables[upper(name.c_str())] = value;
}

}  // namespace qor::platform

namespace qor {
using platform::store;
using platform::upper;
using platform::Value;

int xoptbgt(const char* name, int* value) {
  auto& s = store();
  std::lock_guard lk(s.mu);
  auto it = s.options.find(upper(name));
  if (it == s.options.end()) return 1;
  if (auto* b = std::get_if<bool>(&it->second)) *value = *b ? 1 : 0;
  else if (auto* l = std::get_if<long>(&it->second)) *value = *l != 0;
  else return 2;
  return 0;
}

int xoptigt(const char* name, long* value) {
  auto& s = store();
  std::lock_guard lk(s.mu);
  auto it = s.options.find(upper(name));
  if (it == s.options.end()) return 1;
  if (auto* l = std::get_if<long>(&it->second)) *value = *l;
  else if (auto* b = std::get_if<bool>(&it->second)) *value = *b;
  else return 2;
  return 0;
}

long xoptclen(const char* name) {
  auto& s = store();
  std::lock_guard lk(s.mu);
  auto it = s.options.find(upper(name));
  if (it == s.options.end()) return -1;
  return static_cast<long>(platform::option_text(it->second).size());
}

int xoptcgt(const char* name, char* buf, int room) {
  auto& s = store();
  std::lock_guard lk(s.mu);
  auto it = s.options.find(upper(name));
  if (it == s.options.end() || room <= 0) return 1;
  std::string text = platform::option_text(it->second);
  std::size_t n = std::min(text.size(), static_cast<std::size_t>(room - 1));
  std::memcpy(buf, text.data(), n);
  buf[n] = 0;
  return 0;
}

int xoptbst(const char* name, int value) {
  auto& s = store();
  std::lock_guard lk(s.mu);
  auto it = s.options.find(upper(name));
  if (it == s.options.end()) return 1;
  if (!std::holds_alternative<bool>(it->second)) return 2;
  it->second = value != 0;
  return 0;
}

int xoptist(const char* name, long value) {
  auto& s = store();
  std::lock_guard lk(s.mu);
  auto it = s.options.find(upper(name));
  if (it == s.options.end()) return 1;
  if (!std::holds_alternative<long>(it->second) || !platform::in_range(it->first, value)) return 2;
  it->second = value;
  return 0;
}

int xoptcst(const char* name, const char* value) {
  auto& s = store();
  std::lock_guard lk(s.mu);
  auto it = s.options.find(upper(name));
  if (it == s.options.end()) return 1;
  if (!std::holds_alternative<std::string>(it->second)) return 2;
  it->second = std::string(value ? value : "");
  return 0;
}

namespace {

// The value of an option variable, or of the environment variable of that name; false when
// neither is set.
bool option_variable(const char* name, std::string* value) {
  std::string key = upper(name);
  auto& s = store();
  std::lock_guard lk(s.mu);
  auto it = s.variables.find(key);
  if (it != s.variables.end()) {
    *value = it->second;
    return true;
  }
  const char* env = std::getenv(key.c_str());
  if (env) *value = env;
  return env != nullptr;
}

}  // namespace

int wzosvar(const char* name, char* buf) {
  std::string value;
  if (!option_variable(name, &value)) {
    if (buf) buf[0] = 0;
    return 1;
  }
  if (buf) {
    std::size_t n = std::min<std::size_t>(value.size(), 1023);
    std::memcpy(buf, value.data(), n);
    buf[n] = 0;
  }
  return 0;
}

int wzosvar(const char* name, char* buf, int room, int* length) {
  if (length) *length = 0;
  if (buf && room > 0) buf[0] = 0;
  std::string value;
  if (!option_variable(name, &value)) return 1;
  if (length) *length = static_cast<int>(value.size());
  if (!buf || room < 1 || value.size() > static_cast<std::size_t>(room - 1))
    return static_cast<int>(0x80002011u);
  std::memcpy(buf, value.data(), value.size());
  buf[value.size()] = 0;
  return 0;
}

}  // namespace qor

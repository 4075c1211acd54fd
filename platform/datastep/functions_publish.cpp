// The DATA step's publishing call routines: PACKAGE_BEGIN opens a package, INSERT_REF adds a
// reference to it, PACKAGE_PUBLISH(..., 'TO_EMAIL', ...) sends it as one e-mail message over
// SMTP (options SMTPHOST, SMTPPORT, SMTPFROM) and PACKAGE_END releases it. The code generator
// stores each routine's result into the call's rc argument (and PACKAGE_BEGIN's into pkgId).
// libcurl is loaded with the first message sent: a process that sends none (every component
// worker, most programs) does not load it and the thirty libraries it brings.
#define CURL_DISABLE_TYPECHECK 1
#include <curl/curl.h>
#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "host/log.h"
#include "host/options.h"
#include "platform/language/functions.h"

namespace qor::platform::language {
namespace {

constexpr int kOutputSet = 425;

struct Package {
  std::string description;
  std::vector<std::string> references;  // one text line each
};

struct Packages {
  std::mutex mu;
  std::map<long, Package> open;
  long next = 1;
};

Packages& packages() {
  static Packages* p = new Packages;  // lives for the process
  return *p;
}

std::string text_of(const FnArg& a) {
  std::string s = a.str ? std::string(a.str, static_cast<std::size_t>(a.len)) : std::string();
  std::size_t e = s.find_last_not_of(' ');
  s = e == std::string::npos ? "" : s.substr(0, e + 1);
  std::size_t b = s.find_first_not_of(' ');
  return b == std::string::npos ? "" : s.substr(b);
}

bool has_control(const std::string& s) {
  return std::any_of(s.begin(), s.end(),
                     [](char ch) { return static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F; });
}

std::string option_text(const char* name, const char* fallback) {
  long n = xoptclen(name);
  if (n <= 0) return fallback;
  std::string v(static_cast<std::size_t>(n) + 1, '\0');
  (void)xoptcgt(name, v.data(), static_cast<int>(v.size()));  // known: it has a length
  v.resize(static_cast<std::size_t>(n));
  return v;
}

// The open package numbered by the call's first argument, or null after message 425/20; the
// packages' mutex is held.
Package* open_package(Packages& p, FnCall& c, const char* routine) {
  auto it = std::isfinite(c.arg(0)) ? p.open.find(std::lround(c.arg(0))) : p.open.end();
  if (it != p.open.end()) return &it->second;
  xpmlog(kOutputSet, 20, static_cast<int>(c.arg(0)), routine);
  c.num = 1;
  return nullptr;
}

// CALL PACKAGE_BEGIN(pkgId, description, name-value pairs, rc): the new package's number.
void f_package_begin(FnCall& c) {
  Packages& p = packages();
  std::lock_guard lk(p.mu);
  long id = p.next++;
  p.open[id].description = text_of(c.args[0]);
  c.num = static_cast<double>(id);
}

// CALL INSERT_REF(pkgId, type, reference, description, name-value pairs, rc): 0, or 1 when
// the package is not open.
void f_insert_ref(FnCall& c) {
  Packages& p = packages();
  std::lock_guard lk(p.mu);
  Package* package = open_package(p, c, "INSERT_REF");
  if (!package) return;
  std::string description = text_of(c.args[3]), reference = text_of(c.args[2]);
  package->references.push_back(description.empty() ? reference
                                                      : description + ": " + reference);
  c.num = 0;
}

struct Upload {
  std::string data;
  std::size_t at = 0;
};

std::size_t read_upload(char* buffer, std::size_t size, std::size_t count, void* user) {
  auto* u = static_cast<Upload*>(user);
  std::size_t n = std::min(size * count, u->data.size() - u->at);
  std::memcpy(buffer, u->data.data() + u->at, n);
  u->at += n;
  return n;
}

// The libcurl routines the mail uses, taken from the library on first need; null members when
// it cannot be loaded.
struct Curl {
  decltype(&::curl_easy_init) easy_init = nullptr;
  decltype(&::curl_easy_setopt) easy_setopt = nullptr;
  decltype(&::curl_easy_perform) easy_perform = nullptr;
  decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&::curl_easy_strerror) easy_strerror = nullptr;
  decltype(&::curl_slist_append) slist_append = nullptr;
  decltype(&::curl_slist_free_all) slist_free_all = nullptr;
  bool loaded() const {
    return easy_init && easy_setopt && easy_perform && easy_cleanup && easy_strerror &&
           slist_append && slist_free_all;
  }
};

template <typename F>
void take(void* library, const char* name, F* place) {
  *place = reinterpret_cast<F>(::dlsym(library, name));
}

const Curl& curl_routines() {
  static const Curl routines = [] {
    Curl c;
    void* library = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!library) return c;
    take(library, "curl_easy_init", &c.easy_init);
    take(library, "curl_easy_setopt", &c.easy_setopt);
    take(library, "curl_easy_perform", &c.easy_perform);
    take(library, "curl_easy_cleanup", &c.easy_cleanup);
    take(library, "curl_easy_strerror", &c.easy_strerror);
    take(library, "curl_slist_append", &c.slist_append);
    take(library, "curl_slist_free_all", &c.slist_free_all);
    return c;
  }();
  return routines;
}

// Sends one message; 0, or 1 after the numbered message that says why.
int send_mail(long id, const Package& package, const std::string& subject,
              const std::vector<std::string>& to) {
  std::string host = option_text("SMTPHOST", "localhost");
  std::string from = option_text("SMTPFROM", "qor@localhost");
  long port = 25;
  (void)xoptigt("SMTPPORT", &port);  // built in: always known
  if (has_control(host) || has_control(from)) {
    xpmlog(kOutputSet, 25, "SMTPHOST/SMTPFROM", "PACKAGE_PUBLISH");
    return 1;
  }
  Upload u;
  std::string to_line;
  for (const auto& a : to) to_line += (to_line.empty() ? "" : ", ") + ("<" + a + ">");
  u.data = "From: <" + from + ">\r\nTo: " + to_line + "\r\nSubject: " + subject +
           "\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n";
  if (!package.description.empty()) u.data += package.description + "\r\n\r\n";
  for (const auto& r : package.references) u.data += r + "\r\n";
  const Curl& lib = curl_routines();
  if (!lib.loaded()) {
    xpmlog(kOutputSet, 22, static_cast<int>(id), host.c_str(), port, "libcurl cannot be loaded");
    return 1;
  }
  CURL* curl = lib.easy_init();
  if (!curl) {
    xpmlog(kOutputSet, 22, static_cast<int>(id), host.c_str(), port, "no mail transfer");
    return 1;
  }
  std::string url = "smtp://" + host + ":" + std::to_string(port);
  std::string mail_from = "<" + from + ">";
  curl_slist* recipients = nullptr;
  for (const auto& a : to) recipients = lib.slist_append(recipients, ("<" + a + ">").c_str());
  lib.easy_setopt(curl, CURLOPT_URL, url.c_str());
  lib.easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp");
  lib.easy_setopt(curl, CURLOPT_MAIL_FROM, mail_from.c_str());
  lib.easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients);
  lib.easy_setopt(curl, CURLOPT_READFUNCTION, read_upload);
  lib.easy_setopt(curl, CURLOPT_READDATA, &u);
  lib.easy_setopt(curl, CURLOPT_UPLOAD, 1L);
  lib.easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 10L);
  lib.easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
  lib.easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  CURLcode rc = lib.easy_perform(curl);
  lib.slist_free_all(recipients);
  lib.easy_cleanup(curl);
  if (rc != CURLE_OK) {
    xpmlog(kOutputSet, 22, static_cast<int>(id), host.c_str(), port, lib.easy_strerror(rc));
    return 1;
  }
  xpmlog(kOutputSet, 23, static_cast<int>(id), static_cast<int>(to.size()));
  return 0;
}

// CALL PACKAGE_PUBLISH(pkgId, 'TO_EMAIL', rc, properties, values..., addresses...): the
// properties name the values that follow them (SUBJECT); the rest are the addressees.
void f_package_publish(FnCall& c) {
  Package package;
  long id = std::isfinite(c.arg(0)) ? std::lround(c.arg(0)) : 0;
  {
    Packages& p = packages();
    std::lock_guard lk(p.mu);
    Package* open = open_package(p, c, "PACKAGE_PUBLISH");
    if (!open) return;
    package = *open;
  }
  std::string method = fn_upper_text(c.args[1]);
  if (method != "TO_EMAIL") {
    xpmlog(kOutputSet, 24, method.c_str());
    c.num = 1;
    return;
  }
  std::string subject;
  std::vector<std::string> to;
  int i = 2;
  if (i < c.n) {
    std::string properties = fn_upper_text(c.args[i++]);
    for (std::size_t at = 0; at < properties.size();) {
      std::size_t end = properties.find_first_of(" ,", at);
      std::string word = properties.substr(at, end == std::string::npos ? end : end - at);
      if (word == "SUBJECT" && i < c.n) subject = text_of(c.args[i++]);
      else if (!word.empty() && i < c.n) ++i;  // a property this transport does not use
      at = end == std::string::npos ? properties.size() : end + 1;
    }
  }
  for (; i < c.n; ++i)
    if (std::string a = text_of(c.args[i]); !a.empty()) to.push_back(a);
  if (has_control(subject)) {
    xpmlog(kOutputSet, 25, "SUBJECT", "PACKAGE_PUBLISH");
    c.num = 1;
    return;
  }
  for (const auto& a : to)
    if (has_control(a) || a.find_first_of("<>") != std::string::npos) {
      xpmlog(kOutputSet, 25, "of an addressee", "PACKAGE_PUBLISH");
      c.num = 1;
      return;
    }
  if (to.empty()) {
    xpmlog(kOutputSet, 21, static_cast<int>(id));
    c.num = 1;
    return;
  }
  c.num = send_mail(id, package, subject, to);
}

// CALL PACKAGE_END(pkgId, rc): 0, or 1 when the package is not open.
void f_package_end(FnCall& c) {
  Packages& p = packages();
  std::lock_guard lk(p.mu);
  if (!open_package(p, c, "PACKAGE_END")) return;
  p.open.erase(std::lround(c.arg(0)));
  c.num = 0;
}

}  // namespace

void add_publish_functions() {
  register_function({"CALL PACKAGE_BEGIN", 2, 2, "cc", 'n', 0, f_package_begin, kFnReachesHost});
  register_function({"CALL INSERT_REF", 5, 5, "ncccc", 'n', 0, f_insert_ref, kFnReachesHost});
  register_function(
      {"CALL PACKAGE_PUBLISH", 2, -1, "ncc", 'n', 0, f_package_publish, kFnReachesHost});
  register_function({"CALL PACKAGE_END", 1, 1, "n", 'n', 0, f_package_end, kFnReachesHost});
}

}  // namespace qor::platform::language

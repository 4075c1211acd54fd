// View members and the registry of view providers. A view member is a small file: magic,
// version, the lengths of kind, label and definition, then the three texts.
#include "platform/data/views.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "host/dataset.h"
#include "platform/library/temporary_files.h"

namespace qor::platform::data {
namespace {

// Stores view definitions as member files and opens them through providers registered by kind.
// Writing builds the whole file in memory and renames a finished temporary over the path; reading
// checks magic, version and total length before giving out the texts. Opening reads the member,
// looks up its provider under the registry's mutex and lets it supply columns and rows, then
// checks the column layout. A kind must be registered before a view of that kind can be opened.
constexpr char kViewMagic[8] = {'Q', 'O', 'R', '7', 'B', 'V', 'E', 'W'};
constexpr std::uint32_t kViewVersion = 1;

struct Providers {
  std::mutex mu;
  std::map<std::string, ViewProvider> by_kind;
};

Providers& providers() {
  static Providers p;
  return p;
}

std::string upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

// Registering a kind again, in whatever case, replaces its provider.
void register_view_provider(const std::string& kind, ViewProvider provider) {
  auto& p = providers();
  std::lock_guard lk(p.mu);
  p.by_kind[upper(kind)] = std::move(provider);
}

int write_view_member(const std::string& path, const std::string& kind,
                      const std::string& definition, const std::string& label) {
  // The fixed fields take 28 bytes: magic at 0, version at 8, kind and label lengths at 12 and 16,
  // definition length at 20. Numbers are in the machine's byte order. In the file the label comes
  // before the definition, unlike in the parameters.
  std::string body(kViewMagic, 8);
  auto add32 = [&](std::uint32_t v) { body.append(reinterpret_cast<const char*>(&v), 4); };
  add32(kViewVersion);
  add32(static_cast<std::uint32_t>(kind.size()));
  add32(static_cast<std::uint32_t>(label.size()));
  std::uint64_t n = definition.size();
  body.append(reinterpret_cast<const char*>(&n), 8);
  body += kind + label + definition;
  library::remove_stale_temporaries(path);
  std::string temp;
  int fd = library::open_temporary(path, &temp);
  if (fd < 0) return kXoIoError;
  bool ok = ::write(fd, body.data(), body.size()) == static_cast<ssize_t>(body.size()) &&
            ::fsync(fd) == 0;
  ::close(fd);
  // The data is synced before the rename, so a failed or short write leaves the previous member in
  // place.
  if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
    ::unlink(temp.c_str());
    return kXoIoError;
  }
  return 0;
}

int read_view_member(const std::string& path, std::string* kind, std::string* definition,
                     std::string* label) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return kXoNoSuchMember;
  std::ostringstream ss;
  ss << in.rdbuf();
  const std::string b = ss.str();
  // The fixed fields must all be present before they are copied out below; a member with three
  // empty texts is exactly 28 bytes.
  if (b.size() < 28 || std::memcmp(b.data(), kViewMagic, 8) != 0) return kXoDamaged;
  std::uint32_t version, kind_length, label_length;
  std::uint64_t definition_length;
  std::memcpy(&version, b.data() + 8, 4);
  std::memcpy(&kind_length, b.data() + 12, 4);
  std::memcpy(&label_length, b.data() + 16, 4);
  std::memcpy(&definition_length, b.data() + 20, 8);
  if (version != kViewVersion ||
      28 + static_cast<std::uint64_t>(kind_length) + label_length + definition_length != b.size())
    return kXoDamaged;
  *kind = b.substr(28, kind_length);
  *label = b.substr(28 + kind_length, label_length);
  *definition = b.substr(28 + kind_length + label_length);
  return 0;
}

int open_view(const std::string& path, Header* header, std::unique_ptr<ViewRows>* rows) {
  std::string kind, definition, label;
  if (int rc = read_view_member(path, &kind, &definition, &label)) return rc;
  ViewProvider provider;
  {
    auto& p = providers();
    std::lock_guard lk(p.mu);
    auto it = p.by_kind.find(upper(kind));
    if (it == p.by_kind.end()) return kXoNoViewProvider;
    // Copied so that the provider runs without the lock; it can then open another view or register
    // a provider without deadlock.
    provider = it->second;
  }
  Header h;
  h.memtype = "VIEW";
  h.label = label;
  h.observations = -1;
  if (int rc = provider(definition, &h.columns, rows)) return rc;
  int expected = 0;
  for (const Column& c : h.columns) {
    // Columns must come in order without gaps: lengths 8 and 20 need offsets 0 and 8, giving a row
    // length of 28.
    if (c.offset != expected) return kXoViewFailed;
    expected += c.length;
  }
  if (h.columns.empty() || !*rows) return kXoViewFailed;
  h.row_length = expected;
  *header = std::move(h);
  return 0;
}

}  // namespace qor::platform::data

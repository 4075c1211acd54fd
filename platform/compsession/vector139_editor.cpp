// Routine vector 139, the services the source editors add to a session: the parse reset that
// keeps the session (cmppurs), the parse of a stored SOURCE entry by its full name (cmpprsc)
// and the replacement of a session's function libraries (rsxrlib).
#include <string>
#include <vector>

#include "host/library.h"
#include "host/screen.h"
#include "platform/compsession/vector139_state.h"

namespace qor {
namespace {

// The lines of the SOURCE entry library.catalog.entry.type; false when it cannot be read.
bool source_lines(const std::string& full, std::vector<std::string>& lines) {
  std::vector<std::string> parts = split_dots(full);
  if (parts.size() != 4) return false;
  for (const auto& p : parts)
    if (p.empty() || p.size() > 32) return false;
  std::string library = parts[0], type = parts[3];
  if (library.size() > 8 || type.size() > 8) return false;
  library.resize(8, ' ');
  type.resize(8, ' ');
  XLHANDLE* cat = nullptr;
  if (xlopen(library.c_str(), parts[1].c_str(), -1, kXlInput, &cat) != 0) return false;
  XLMEMBER* m = nullptr;
  bool ok = xlmopen(cat, parts[2].c_str(), -1, type.c_str(), kXlInput, nullptr, &m) == 0;
  if (ok) {
    std::vector<char> buf(4096);
    int len = 0, rc = 0;
    while ((rc = xlmgetl(m, buf.data(), static_cast<int>(buf.size()), &len)) == 0) {
      if (len >= static_cast<int>(buf.size())) {  // a longer line: read it whole next time
        ok = false;
        break;
      }
      lines.emplace_back(buf.data(), static_cast<std::size_t>(len));
    }
    ok = ok && rc == kHostEnd;
    (void)xlmclos(m, 0);  // only read: nothing to keep
  }
  xlclose(cat);
  return ok;
}

}  // namespace

int cmppurs(CMPSESS* s) {
  if (!s || !s->state) return 1;
  delete s->state;
  s->state = nullptr;
  return cmpinit(s);
}

int cmpprsc(CMPSESS* s, const char* full_name, int name_len, int parser_arg, CMPTEXT* messages,
            CMPTEXT* errors) {
  if (!s || !s->state || !full_name) return 1;
  std::string full = name_len < 0 ? std::string(full_name) : std::string(full_name, name_len);
  std::vector<std::string> lines;
  if (!source_lines(full, lines)) return -3;
  for (const std::string& l : lines) {
    int rc = cmpprss(s, l.c_str(), parser_arg, messages, errors);
    if (rc > 0) return rc;
    if (rc == kCmpEnded) return 0;
  }
  int rc = cmpprss(s, kCmpEndMarker, parser_arg, messages, errors);
  return rc == kCmpEnded ? 0 : rc;
}

void* rsxrlib(CMPTEXT** descriptors, int count, CMPSESS* s) {
  if (!s || !s->state) return nullptr;
  s->state->libraries.clear();
  return rsxlib(descriptors, count, s->program);
}

}  // namespace qor

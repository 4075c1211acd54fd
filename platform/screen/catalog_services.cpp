// The catalog services the editors call around their windows: opening a catalog for update
// with the fall-back to reading (afzopen), the name check (znamver) and the splitter of
// dotted names (znamdiv).
#include <cstring>
#include <string>

#include "host/screen.h"
#include "platform/library/librefs.h"
#include "platform/library/padded_names.h"

namespace qor {

int afzopen(const char* library, const char* catalog, int catalog_len, int mode, FMCOM* fm,
            XLHANDLE** handle) {
  if (!handle) return kHostNotOpen;
  *handle = nullptr;
  if (mode == kXlUpdate) {
    int rc = xlopen(library, catalog, catalog_len, kXlUpdate, handle);
    if (rc == 0) return 0;
    // Refused for update (a read-only library or catalog): read it and say so in the context.
    if (xlopen(library, catalog, catalog_len, kXlInput, handle) != 0) return rc;
    if (fm) fm->flags |= kFmReadOnly;
    return 0;
  }
  return xlopen(library, catalog, catalog_len, kXlInput, handle);
}

int znamver(const char* name, int len, int max_len) {
  std::string n = platform::library::counted_text(name, len);
  while (!n.empty() && n.back() == ' ') n.pop_back();
  return platform::is_valid_name(n, max_len > 0 ? static_cast<std::size_t>(max_len) : 32) ? 0 : 1;
}

int znamdiv(const char* name, int len, int max_parts, char (*parts)[33], int* count) {
  if (count) *count = 0;
  std::string n = platform::library::counted_text(name, len);
  while (!n.empty() && n.back() == ' ') n.pop_back();
  while (!n.empty() && n.front() == ' ') n.erase(n.begin());
  if (n.empty() || max_parts < 1) return 1;
  int k = 0;
  std::size_t start = 0;
  for (;;) {
    std::size_t dot = n.find('.', start);
    std::string p = n.substr(start, dot == std::string::npos ? dot : dot - start);
    if (p.empty() || p.size() > 32 || k >= max_parts) return 1;
    if (parts) {
      std::memcpy(parts[k], p.data(), p.size());
      parts[k][p.size()] = 0;
    }
    ++k;
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  if (count) *count = k;
  return 0;
}

}  // namespace qor

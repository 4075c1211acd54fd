// Named lists saved in catalog entries: by four-level name (slfile), by catalog and entry
// (slofile), or through an entry the caller has opened (afrdlst, afwrlst).
#include <cstring>
#include <string>
#include <vector>

#include "host/library.h"
#include "host/lists.h"
#include "host/log.h"
#include "platform/lists/list_codec.h"
#include "platform/lists/list_store.h"

namespace qor {
namespace {

// A string of blanks becomes empty: the first erase removes everything, and in the second npos + 1
// wraps to 0.
std::string trimmed(std::string s) {
  s.erase(0, s.find_first_not_of(' '));
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// Empty parts are kept, so "A..B" gives three parts with an empty middle one; list_entry_io then
// refuses an empty library, catalog or entry.
std::vector<std::string> split_dots(const std::string& s) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t dot = s.find('.', start);
    parts.push_back(trimmed(s.substr(start, dot - start)));
    if (dot == std::string::npos) return parts;
    start = dot + 1;
  }
}

// Any nonzero code ends the loop, but just kHostEnd means that the whole entry was read; other
// codes make the result false even if some bytes arrived.
bool read_all(XLMEMBER* member, std::string* bytes) {
  char buf[8192];
  long got = 0;
  int rc;
  while ((rc = xlmread(member, buf, sizeof buf, &got)) == 0) bytes->append(buf, got);
  return rc == kHostEnd;
}

// Reads or writes the list of an id as entry.type of catalog library.catalog.
int list_entry_io(char mode, const std::string& library, const std::string& catalog,
                  const std::string& entry, const std::string& type, int list_id,
                  char* description) {
  SLIST* list = slistp(nullptr, list_id);
  if (!list || library.empty() || catalog.empty() || entry.empty()) return -1;
  bool write = mode == 'W' || mode == 'w';
  if (!write && mode != 'R' && mode != 'r') return -1;
  std::string lib8 = library;
  // resize pads short names with blanks and cuts long ones, so "SLIST" becomes "SLIST" plus three
  // blanks and a nine-letter library loses its last letter.
  lib8.resize(8, ' ');
  std::string type8 = type.empty() ? "SLIST" : type;
  type8.resize(8, ' ');
  XLHANDLE* cat = nullptr;
  if (xlopen(lib8.c_str(), catalog.c_str(), -1, write ? kXlUpdate : kXlInput, &cat) != 0)
    return -1;
  XLMEMBER* m = nullptr;
  int rc = -1;
  if (write) {
    if (xlmopen(cat, entry.c_str(), -1, type8.c_str(), kXlOutput,
                description ? description : "", &m) == 0) {
      int wrc = afwrlst(m, list, "");
      // The close is what settles the write: after a failed afwrlst it is told to discard, and
      // success needs both the write and the close to return 0.
      rc = xlmclos(m, wrc == 0 ? 0 : kXlmDiscard) == 0 && wrc == 0 ? 0 : -1;
    }
  } else {
    int opened = xlmopen(cat, entry.c_str(), -1, type8.c_str(), kXlInput, nullptr, &m);
    // xlminfo is told that description has 257 bytes, so a caller who passes it for reading must
    // provide that much room.
    if (opened == 0) {
      // An open entry always has a description.
      if (description) (void)xlminfo(m, kXlmDescription, nullptr, description, 257);
      rc = afrdlst(m, list, nullptr, 0) == 0 ? 0 : -1;
      (void)xlmclos(m, 0);  // only read: nothing to keep
    }
    // Damage, or an entry that opens but does not decode, is logged. Other failures to open, such
    // as an absent entry, just return -1.
    if (opened == kHostDamaged || (opened == 0 && rc != 0))
      xpmlog(39, 20, entry.c_str(), trimmed(type8).c_str());
  }
  xlclose(cat);
  return rc;
}

}  // namespace

int slfile(char mode, const char* name, int name_len, int list_id, char* description) {
  if (!name) return -1;
  std::string full = trimmed(name_len < 0 ? std::string(name) : std::string(name, name_len));
  auto parts = split_dots(full);
  if (parts.size() != 3 && parts.size() != 4) return -1;
  return list_entry_io(mode, parts[0], parts[1], parts[2], parts.size() == 4 ? parts[3] : "",
                       list_id, description);
}

int slofile(char mode, const char* catalog, const char* entry, const char* entry_type,
            int list_id, char* description) {
  if (!catalog || !entry) return -1;
  auto parts = split_dots(trimmed(catalog));
  if (parts.size() != 2) return -1;
  // Reads at most 8 bytes of entry_type, so a blank-padded field of that width needs no NUL.
  std::string type = entry_type ? trimmed(std::string(entry_type, strnlen(entry_type, 8))) : "";
  return list_entry_io(mode, parts[0], parts[1], trimmed(entry), type, list_id, description);
}

int afrdlst(XLMEMBER* member, SLIST* list, char* label, int label_room) {
  if (!member || !list) return kSlBadArgument;
  std::string bytes, lab;
  if (!read_all(member, &bytes)) return 2;
  if (!platform::lists::decode_list(bytes, list, &lab)) return 2;
  if (label && label_room > 0) {
    // One byte is kept for the NUL: with label_room 9, a label of 12 bytes is cut to 8.
    std::size_t n = std::min(lab.size(), static_cast<std::size_t>(label_room - 1));
    std::memcpy(label, lab.data(), n);
    label[n] = 0;
  }
  return 0;
}

// The list is encoded in memory first, so one that cannot be encoded returns 3 before anything
// reaches the member. A label is cut to 256 bytes, well within the limit of encode_list.
int afwrlst(XLMEMBER* member, const SLIST* list, const char* label) {
  if (!member || !list) return kSlBadArgument;
  std::string lab = label ? std::string(label, strnlen(label, 256)) : "";
  std::string bytes;
  if (!platform::lists::encode_list(list, lab, &bytes)) return 3;
  return xlmwrite(member, bytes.data(), static_cast<long>(bytes.size())) == 0 ? 0 : 3;
}

}  // namespace qor

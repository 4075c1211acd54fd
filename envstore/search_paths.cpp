// Saving the search path into the user's profile and loading it back. WORK and RISKSAMP are
// saved under their librefs and come back as the current session's directories of those
// librefs, so that a saved path never pins a session's temporary directory.
#include "envstore/search_paths.h"

#include <cctype>
#include <string>

#include "engine/rskcon.h"
#include "engine/search_path.h"
#include "envstore/env_internal.h"
#include "engine/list_pool.h"
#include "host/library.h"
#include "host/lists.h"
#include "engine/file_naming.h"

namespace qor {
namespace {

constexpr char kProfile[] = "QORUSER.PROFILE";
constexpr char kEntry[] = "RISKPATH";
constexpr char kEntryType[] = "SLIST   ";

// Whether the profile library holds the search-path entry.
bool profile_entry_present() {
  XLHANDLE* handle = nullptr;
  if (xlopen("QORUSER ", "PROFILE", 7, kXlInput, &handle) != 0 || !handle) return false;
  bool found = xlmfind(handle, kEntry, -1, kEntryType) == 0;
  xlclose(handle);
  return found;
}

bool same_name(const std::string& a, const char* b) {
  std::string upper;
  for (char c : a) upper.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  return upper == b;
}

// Adds one saved item to the search path; 0, or 1 when the directory cannot be added.
int add_saved_directory(RSKCON* con, const std::string& name, const std::string& path) {
  if (same_name(name, "WORK")) {
    std::string work;
    if (!work_directory(con, &work)) return 1;
    return rskpthd(con, work.data(), static_cast<int>(work.size()), 1, "WORK    ");
  }
  if (same_name(name, "RISKSAMP")) {
    const char* directory = nullptr;
    int length = 0;
    if (zlib2ph("RISKSAMP", &directory, &length) != 0) return 0;  // not assigned: skipped
    return rskpthd(con, directory, length, 1, "RISKSAMP");
  }
  return rskpthd(con, path.data(), static_cast<int>(path.size()), 1, nullptr);
}

}  // namespace

int rsspthg(RSKCON* con, int list_id) {
  SLIST* list = slistp(nullptr, list_id);
  if (!list) return 1;
  slclear(list, kSlWithSublists);
  for (RSKPTH* entry = search_path_head(con); entry; entry = entry->next) {
    std::string libref = trimmed(entry->libref, 8);
    if (slinsc(list, entry->directory.text, entry->directory.length, libref.data(),
               static_cast<int>(libref.size()), kSlAppend) != 0)
      return 1;
  }
  return 0;
}

int rsspths(RSKCON* con) {
  SLIST* list = new_work_list(con, "SAVE_PATH");
  if (!list) return -1;
  int result = rsspthg(con, slid(list)) != 0 ||
                       slofile('W', kProfile, kEntry, kEntryType, slid(list), nullptr) != 0
                   ? 1
                   : 0;
  sldel(list, kSlWithSublists);
  return result;
}

int rsspthl(RSKCON* con) {
  // A user who never saved a search path has no entry (or no profile at all): there is nothing
  // to load, which is no failure; only an entry that is there and cannot be read is one.
  if (!profile_entry_present()) return 0;
  SLIST* list = new_work_list(con, "LOAD_PATH");
  if (!list) return -1;
  if (slofile('R', kProfile, kEntry, kEntryType, slid(list), nullptr) != 0) {
    sldel(list, kSlWithSublists);
    return 1;
  }
  int result = 0;
  if (slnitm(list) > 0) {
    rskpthf(con);
    for (int i = 1; i <= slnitm(list); ++i) {
      char name[65];
      char path[kPathRoom];
      int length = 0;
      if (slitmn(list, i, name, sizeof name) < 0 ||
          slitmc(list, i, path, sizeof path, &length) != 0 || length <= 0 ||
          length >= static_cast<int>(sizeof path)) {
        result = 1;
        continue;
      }
      if (add_saved_directory(con, name, std::string(path, static_cast<std::size_t>(length))) != 0)
        result = 1;
    }
  }
  sldel(list, kSlWithSublists);
  return result;
}

}  // namespace qor

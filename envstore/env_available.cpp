// The environments a user can open: the catalogs of the search path's libraries that hold an
// environment's information or objects of its kinds, each with its sample marker; the sample
// marker itself; and the environment last used, kept in the user's profile.
#include <cctype>
#include <cstring>
#include <string>

#include "engine/rskcon.h"
#include "engine/search_path.h"
#include "envstore/env_internal.h"
#include "envstore/environment.h"
#include "engine/list_pool.h"
#include "envstore/object_catalog.h"
#include "envstore/object_kinds.h"
#include "host/library.h"
#include "host/log.h"
#include "support/runtime.h"

namespace qor {
namespace {

constexpr char kInfoType[] = "RISK12  ";
constexpr char kSample[] = "SAMPLE";
constexpr char kLastUsed[] = "LAST-USED RADA ENVIRONMENT";

// The kinds whose entries make a catalog an environment, in the order they are tested.
constexpr int kEnvironmentKinds[] = {3,  2,  33, 24, 1,  4,  6,  7,  5,  8,  30, 34, 35, 36,
                                     37, 38, 39, 9,  10, 12, 13, 14, 17, 18, 21, 22, 23, 25};

// Reading a single entry answers the question, so the rest of the directory is not walked. A
// directory that cannot be opened counts as having no such entry.
bool has_entry_of_type(XLHANDLE* catalog, const char* type) {
  XLDIR* dir = nullptr;
  if (xldopen(catalog, type, &dir) != 0) return false;
  XLENTRY entry;
  bool found = xldread(dir, &entry) == 0;
  xldclos(dir);
  return found;
}

bool haveSlistType(XLHANDLE* catalog, int kind) {
  return has_entry_of_type(catalog, RSKCATENTRIES[kind]);
}

// 1 plus the sample marker for a catalog with environment information, 1 for one with objects
// of an environment's kinds, else 0.
int isRiskEnv(RSKCON* con, const char* libref, const char* name, int length) {
  XLHANDLE* catalog = nullptr;
  if (xlopen(libref, name, length, kXlInput, &catalog) != 0) return 0;
  int result = 0;
  if (has_entry_of_type(catalog, kInfoType)) {
    // Mode -1 only asks for the marker, for which this input handle is enough; rssensm leaves a
    // handle it was given open. A negative answer counts as no marker, so the result stays 1.
    int sample = rssensm(con, libref, name, length, catalog, -1);
    result = 1 + (sample > 0 ? 1 : 0);
  } else {
    for (int kind : kEnvironmentKinds)
      if (haveSlistType(catalog, kind)) {
        result = 1;
        break;
      }
  }
  xlclose(catalog);
  return result;
}

// Grows the buffer of the available list to hold need more bytes; false after 598/2797.
bool grow_available(RSKCON* con, int need) {
  AvailableEnvironments& a = con->env_state.available;
  if (a.used + need <= a.capacity) return true;
  // Starting from 0 the capacity goes 40, 80, 160, 320 and so on: the first two steps add 40,
  // later ones double it.
  int capacity = a.capacity;
  while (capacity < a.used + need) capacity += capacity > 40 ? capacity : 40;
  QORPOOL* pool = con->permanent_pool;
  // The capacity is stored in 16 bits, so a larger one is refused like a failed allocation instead
  // of being cut off.
  auto* buffer = capacity <= 0xFFFF && pool
                     ? static_cast<unsigned char*>(pool->allocate(pool, capacity, kPoolCleared))
                     : nullptr;
  if (!buffer) {
    report_alloc_failure(con, capacity, "all environment names");
    return false;
  }
  // The old buffer is given up only once the new one exists, so a failed growth leaves the list as
  // it was.
  if (a.buffer) {
    std::memcpy(buffer, a.buffer, a.used);
    pool->free(pool, a.buffer, a.capacity, 0);
  }
  a.buffer = buffer;
  a.capacity = static_cast<std::uint16_t>(capacity);
  return true;
}

int addRiskEnv(RSKCON* con, const char* name, int length, int sample) {
  AvailableEnvironments& a = con->env_state.available;
  // An entry is the sample byte, the length byte, the name and a NUL, hence the step of length
  // plus 3: a name of 5 characters takes 8 bytes. A name already listed keeps its first entry and
  // that entry's marker, so the library earlier in the search path wins.
  for (int at = 0; at < a.used; at += a.buffer[at + 1] + 3)
    if (a.buffer[at + 1] == length && wzbcup(a.buffer + at + 2, name, length) == 0) return 0;
  if (!grow_available(con, length + 3)) return 1;
  unsigned char* entry = a.buffer + a.used;
  entry[0] = static_cast<unsigned char>(sample);
  entry[1] = static_cast<unsigned char>(length);
  // The first character is kept as given and the rest is lowered: SALES is stored as Sales.
  for (int i = 0; i < length; ++i)
    entry[2 + i] = static_cast<unsigned char>(
        i == 0 ? name[i] : std::tolower(static_cast<unsigned char>(name[i])));
  entry[2 + length] = '\0';
  a.used = static_cast<std::uint16_t>(a.used + length + 3);
  ++a.count;
  return 0;
}

}  // namespace

int rssenla(RSKCON* con) {
  AvailableEnvironments& a = con->env_state.available;
  // Only the fill level is reset; the buffer and its capacity are reused by the next listing.
  a.used = 0;
  a.count = 0;
  bool help_seen = false;
  // With both environments set, the catalog of con->environment in WORK is left out of the list
  // below.
  bool skip_work_copy = con->environment && con->second_environment;
  int result = 0;
  for (RSKPTH* p = search_path_head(con); p; p = p->next) {
    if (std::memcmp(p->libref, "        ", 8) == 0) continue;
    if (std::memcmp(p->libref, "QORHELP ", 8) == 0) {
      // The search path may name this library more than once; only its first occurrence is listed.
      if (help_seen) continue;
      help_seen = true;
    }
    XDMEMBER* members = nullptr;
    int count = 0;
    // A library that cannot be listed is left out; the others are still listed.
    if (xdname2(p->libref, "CATALOG ", &members, &count) != 0) {
      result = 1;
      continue;
    }
    bool work = std::memcmp(p->libref, "WORK    ", 8) == 0;
    for (int i = 0; i < count; ++i) {
      const char* name = members[i].name;
      int length = static_cast<int>(std::strlen(name));
      if (work && skip_work_copy && length == con->environment->catalog_length &&
          wzbcup(name, con->environment->catalog, length) == 0)
        continue;
      // isRiskEnv gives 1 or 2 for an environment, so kind - 1 is the sample marker 0 or 1 that
      // addRiskEnv stores.
      int kind = isRiskEnv(con, p->libref, name, length);
      if (kind > 0 && addRiskEnv(con, name, length, kind - 1) != 0) break;
    }
    xdnamcl(members);
  }
  return result;
}

// A negative mode asks and returns 1 or 0; mode 1 sets the marker and mode 0 removes it, both
// returning 0 on success. -1 means a failure. Setting a marker that is there, or removing one that
// is not, changes nothing.
int rssensm(RSKCON* con, const char* libref, const char* catalog, int catalog_length,
            XLHANDLE* library, int mode) {
  XLHANDLE* handle = library;
  if (!handle &&
      xlopen(libref, catalog, catalog_length, mode < 0 ? kXlInput : kXlUpdate, &handle) != 0)
    return -1;
  bool marked = xlmfind(handle, kSample, -1, kInfoType) == 0;
  int result = mode < 0 ? (marked ? 1 : 0) : 0;
  if (mode == 1 && !marked) {
    SLIST* empty = new_work_list(con, "SAMPLE");
    XLMEMBER* member = nullptr;
    // The marker is an entry holding an empty list; the test above looks only for its presence,
    // never at its content.
    bool written =
        empty && xlmopen(handle, kSample, -1, kInfoType, kXlOutput, nullptr, &member) == 0;
    if (written) {
      int rc = afwrlst(member, empty, nullptr);
      // A failed write is closed with the discard flag, and the close itself must also succeed
      // before the marker counts as written.
      written = xlmclos(member, rc == 0 ? 0 : kXlmDiscard) == 0 && rc == 0;
    }
    if (empty) sldel(empty, 0);
    if (!written) result = -1;
  } else if (mode == 0 && marked) {
    if (xlmdel(handle, kSample, -1, kInfoType) != 0) result = -1;
  }
  // Only a handle opened here is closed; one passed in still belongs to the caller.
  if (!library) xlclose(handle);
  return result;
}

int rssenlt(RSKCON* con) {
  SLIST* list = new_work_list(con, "LAST_USED");
  if (!list) return -1;
  int result = 1;
  // The second environment goes first, since with one set it is con->environment that rssenla
  // skips as the work copy.
  RSKENV* env = con->second_environment ? con->second_environment : con->environment;
  // The stored list is read before it is changed, so its other items survive the writing back.
  // When it cannot be read, or no environment is open, nothing is written and the result stays 1.
  if (slofile('R', "QORUSER.PROFILE", "RISKINIT", "SLIST   ", slid(list), nullptr) == 0 && env) {
    int length = static_cast<int>(std::strlen(env->file));
    if (slsnc(list, kLastUsed, -1, env->file, length) != 0)
      // An insertion into a list it holds cannot fail.
      (void)slinsc(list, env->file, length, kLastUsed, -1, kSlAppend);
    result =
        slofile('W', "QORUSER.PROFILE", "RISKINIT", "SLIST   ", slid(list), nullptr) == 0 ? 0 : 1;
  }
  sldel(list, kSlWithSublists);
  return result;
}

}  // namespace qor

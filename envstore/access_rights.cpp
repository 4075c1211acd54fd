// The access check of environments and objects, the reading and writing of the SECURITIES
// sublist (owner and group scrambled, SECCODE transformed with the installation's key words)
// and the report and setting of rights from a list.
#include "envstore/access_rights.h"

#include <cstring>

#include "engine/rskcon.h"
#include "records/env_record.h"
#include "envstore/list_access.h"
#include "envstore/object_kinds.h"
#include "envstore/owner_scrambler.h"
#include "host/library.h"
#include "host/log.h"
#include "host/missing.h"
#include "support/runtime.h"

namespace qor {
namespace {

constexpr int kNameField = 32;  // owner and group: 32 characters, blank padded
constexpr int kScrambledField = scrambled_length(kNameField);
constexpr char kInheritEntry[] = "INHERIT";

// The everybody, group and owner bits of each request, in the order the list items name them.
struct CodeItem {
  const char* name;
  int bit;
};
constexpr CodeItem kCodeItems[] = {
    {"READ_SELF", kSecReadSelf},   {"WRITE_SELF", kSecWriteSelf},   {"EXEC_SELF", kSecExecSelf},
    {"READ_GROUP", kSecReadGroup}, {"WRITE_GROUP", kSecWriteGroup}, {"EXEC_GROUP", kSecExecGroup},
    {"READ_ALL", kSecReadAll},     {"WRITE_ALL", kSecWriteAll},     {"EXEC_ALL", kSecExecAll},
};

// Two names are the same identity when both are present, of one length and equal ignoring
// case. An empty name identifies nobody.
bool same_identity(const char* a, int a_length, const char* b, int b_length) {
  return a_length > 0 && a_length == b_length && wzbcup(a, b, a_length) == 0;
}

bool is_owner(const RSKCON* con, const RSKSEC* security) {
  return same_identity(con->user_name, con->user_name_length, security->owner,
                       security->owner_length);
}

int trimmed_length(const char* field, int length) {
  while (length > 0 && field[length - 1] == ' ') --length;
  return length;
}

void clear_owner_part(RSKSEC* security) {
  std::memset(security->owner, ' ', kNameField);
  std::memset(security->group, ' ', kNameField);
  security->owner_length = 0;
  security->group_length = 0;
  security->seccode = 0;
  security->loaded = 0;
  security->check_cache = 0;
}

// A block without an owner takes the session's default owner, group, SECCODE and loaded flag.
void take_session_default(const RSKCON* con, RSKSEC* security) {
  if (security->owner_length > 0) return;
  const RSKSEC& d = con->default_security;
  std::memcpy(security->owner, d.owner, kNameField);
  security->owner_length = d.owner_length;
  std::memcpy(security->group, d.group, kNameField);
  security->group_length = d.group_length;
  security->seccode = d.seccode;
  security->loaded = d.loaded;
}

// Unscrambles a saved name item into its 32-character field; false when it cannot be read.
bool read_name(const SLIST* securities, const char* item, const SecurityKeys& keys, char* field,
               int* length) {
  char saved[kScrambledField + 1];
  int saved_length = 0;
  if (slgnc(securities, item, -1, saved, sizeof saved, &saved_length) != 0) return false;
  char name[kNameField];
  int n = decrypt(saved, saved_length < kScrambledField ? saved_length : kScrambledField, name,
                  kNameField, keys);
  if (n < 0) return false;
  std::memcpy(field, name, n);
  std::memset(field + n, ' ', kNameField - n);
  *length = trimmed_length(field, kNameField);
  return true;
}

// Reads the three saved items; false when any is missing or not made with these key words.
bool read_securities(const SLIST* securities, RSKSEC* security) {
  SecurityKeys keys;
  if (!security_keys(&keys)) return false;
  long saved = 0;
  return read_name(securities, "OWNER", keys, security->owner, &security->owner_length) &&
         read_name(securities, "GROUP", keys, security->group, &security->group_length) &&
         slgni(securities, "SECCODE", -1, &saved, 0) == 0 &&
         decode_seccode(saved, keys, &security->seccode);
}

// The bits of a code as a list of items, or as listing lines.
void report_to_list(RSKCON* con, const RSKSEC* security, int code, const int granted[3],
                    SLIST* list) {
  // An insertion into a list it holds cannot fail.
  (void)rsoinsc(list, security->owner, security->owner_length, "OWNER", -1, "");
  (void)rsoinsc(list, security->group, security->group_length, "GROUP", -1, "");
  for (const CodeItem& item : kCodeItems)
    // An insertion into a list it holds cannot fail.
    (void)rsoinsd(list, (code & item.bit) ? 1 : 0, item.name, -1, "");
  (void)rsoinsd(list, granted[0], "READ", -1, "");
  (void)rsoinsd(list, granted[1], "WRITE", -1, "");
  (void)rsoinsd(list, granted[2], "EXEC", -1, "");
  (void)rsoinsd(list, granted[1] || is_owner(con, security) ? 1 : 0, "CHANGE_SEC", -1, "");
}

void report_to_listing(const RSKSEC* security, int code) {
  static constexpr const char* kLines[] = {
      "%tRead by self  : %s", "%tWrite by self : %s", "%tRun by self   : %s",
      "%tRead by group : %s", "%tWrite by group: %s", "%tRun by group  : %s",
      "%tRead by all   : %s", "%tWrite by all  : %s", "%tRun by all    : %s"};
  xpsout("%tOwner         : %*s", security->owner_length, security->owner);
  xpsout("%tGroup         : %*s", security->group_length, security->group);
  for (int i = 0; i < 9; ++i) xpsout(kLines[i], (code & kCodeItems[i].bit) ? "Yes" : "No");
}

}  // namespace

int get_access_right(RSKCON* con, RSKSEC* security, int request, RSKENV* env, const char* name,
                     int length, int kind) {
  if (!security) return 1;
  // An unread entry sets no codes: refused below.
  if (!security->loaded && env) (void)load_sec_info(security, env, name, length, kind);
  int code = security->seccode;
  if (!(code & kSecCodesSet)) return 1;
  int decided = security->check_cache & 07;
  if (decided & request) return (security->check_cache >> 3) & request ? 1 : 0;
  if (request & code) return 1;
  int granted = 0;
  if (!con->guest) {
    if (con->group_name_length > 0 &&
        same_identity(con->group_name, con->group_name_length, security->group,
                      security->group_length) &&
        ((code >> 3) & request)) {
      security->check_cache |= request | request << 3;
      return 1;
    }
    if (is_owner(con, security)) granted = ((code >> 6) & request) ? 1 : 0;
  }
  security->check_cache |= request | (granted ? request << 3 : 0);
  return granted;
}

int rsssec(RSKCON* con, RSKSEC* security, int request, RSKENV* env, const char* name, int length,
           int kind, int mode) {
  auto environment = [&] {
    return !env || get_access_right(con, &env->security, request, env, kInheritEntry,
                                    sizeof kInheritEntry - 1, kObjEnvironmentInfo);
  };
  auto block = [&] { return get_access_right(con, security, request, env, name, length, kind); };
  switch (mode) {
    case kSecCheckEnvironment:
      return environment() ? 1 : 0;
    case kSecCheckBlock:
      return block();
    case kSecCheckEnvFirst:
      return environment() && block() ? 1 : 0;
    case kSecCheckBlockFirst:
      return block() && environment() ? 1 : 0;
    default:
      return 1;
  }
}

int load_sec_info(RSKSEC* security, RSKENV* env, const char* name, int length, int kind) {
  char type[9] = {};
  if (!security || !env || !name || rssobex(kind, type) != 0) return 1;
  XLHANDLE* catalog = env->library;
  bool opened = false;
  if (!catalog) {
    if (xlopen(env->libref, env->catalog, env->catalog_length, kXlInput, &catalog) != 0) return 1;
    opened = true;
  }
  int rc = 1;
  SLPOOL* pool = slpool_new(1);
  SLIST* list = nullptr;
  XLMEMBER* member = nullptr;
  if (pool && slnewl(pool, 0, &list) &&
      xlmopen(catalog, name, length, type, kXlInput, nullptr, &member) == 0) {
    int read = afrdlst(member, list, nullptr, 0);
    (void)xlmclos(member, 0);  // only read: nothing to keep
    if (read == 0) rc = rsssecr(security, list);
  }
  slpool_free(pool);
  if (opened) xlclose(catalog);
  return rc;
}

int rsssecr(RSKSEC* security, const SLIST* list) {
  clear_owner_part(security);
  int id = 0;
  int found = slgnl(list, "SECURITIES", -1, &id);
  if (found == 0 || found == kSlWrongType) {
    const SLIST* securities = found == 0 ? slistp(nullptr, id) : nullptr;
    if (!securities || !read_securities(securities, security)) {
      // Rights that cannot be read protect the object from everybody until the key words
      // that saved them are in force again.
      clear_owner_part(security);
      security->seccode = kSecCodesSet;
      xpmlog(598, 3811);
    }
  }
  security->loaded = 1;
  return 0;
}

int rsssecg(RSKSEC* security, SLIST* list, SLPOOL* pool) {
  if (security->owner_length <= 0 || !(security->seccode & kSecCodesSet)) return 0;
  SecurityKeys keys;
  if (!security_keys(&keys)) return 1;
  char owner[kScrambledField], group[kScrambledField];
  if (encrypt(security->owner, kNameField, owner, kScrambledField, keys) < 0 ||
      encrypt(security->group, kNameField, group, kScrambledField, keys) < 0)
    return 1;
  int id = 0;
  SLIST* securities = nullptr;
  if (slgnl(list, "SECURITIES", -1, &id) == 0 && (securities = slistp(nullptr, id))) {
    slclear(securities, kSlWithSublists);
  } else {
    id = slnewl(pool, 0, &securities);
    if (!id) {
      xpmlog(598, 113, 10, "SECURITIES");
      return 1;
    }
    if (rsoinsl(list, id, "SECURITIES", -1, "") != 0) {
      slfree(pool, id, 0);
      return 1;
    }
  }
  if (rsoinsc(securities, owner, kScrambledField, "OWNER", -1, "") != 0 ||
      rsoinsc(securities, group, kScrambledField, "GROUP", -1, "") != 0)
    return 1;
  long saved = encode_seccode(security->seccode, keys);
  return slinsi(securities, saved, "SECCODE", -1, kSlAppend) == 0 ? 0 : 1;
}

int rsssecd(RSKCON* con, RSKSEC* security, int seccode) {
  take_session_default(con, security);
  security->seccode = seccode;
  security->check_cache = 0;  // answers of the old code no longer hold
  return 0;
}

int rssseca(RSKCON* con, RSKSEC* security, RSKENV* env, const char* name, int length, int kind,
            int mode, SLIST* list) {
  static constexpr int kRequests[3] = {kAccessRead, kAccessWrite, kAccessExecute};
  int granted[3];
  for (int i = 0; i < 3; ++i)
    granted[i] = rsssec(con, security, kRequests[i], env, name, length, kind, mode);
  int code = (security->seccode & kSecCodesSet) ? security->seccode : kSecEverything;
  if (list)
    report_to_list(con, security, code, granted, list);
  else
    report_to_listing(security, code);
  return 0;
}

int rsssecs(RSKCON* con, RSKSEC* security, RSKENV* env, const char* name, int length, int kind, int,
            const SLIST* list) {
  if (!rsssec(con, security, kAccessWrite, env, name, length, kind, kSecCheckBlock) &&
      !is_owner(con, security))
    return -1;
  int code = kSecCodesSet;
  for (const CodeItem& item : kCodeItems) {
    double value = 1;
    if (slgnd(list, item.name, -1, &value, 1) != 0 || is_missing(value)) value = 1;
    if (value != 0) code |= item.bit;
  }
  take_session_default(con, security);
  security->seccode = code;
  security->loaded = 1;
  security->check_cache = 0;
  return 0;
}

}  // namespace qor

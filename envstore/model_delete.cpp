// Model deletion and copying over the host's catalog services.
#include "envstore/model_delete.h"

#include <strings.h>

#include <cstring>

#include "host/library.h"

namespace qor {
namespace {

// Each type is blank padded to eight characters, the form handed to the catalog calls. mdledel
// walks the table itself, but mdledup counts to a literal 5 and keeps a flag array of that size,
// so a type added here must be matched there.
constexpr const char* kMemberTypes[] = {"MODEL   ", "MODPARMS", "MODSPEC ", "MODOUT  ", "SOURCE  "};

int text_length(const char* text, int length) {
  return length < 0 ? static_cast<int>(std::strlen(text)) : length;
}

// The length of a libref of at most 8 bytes, blank padded or NUL-terminated.
int libref_length(const char* libref) {
  // A libref of the full eight characters may have no terminator, so the count stops at eight.
  // Padding blanks are counted and left for same_text to trim.
  int n = 0;
  while (n < 8 && libref[n] != '\0') ++n;
  return n;
}

// Padding and case do not matter: "WORK" with length 4 equals "work    " with length 8. Equal
// lengths are required first, so the comparison stays within both texts.
bool same_text(const char* a, int a_len, const char* b, int b_len) {
  auto trim = [](const char* t, int n) {
    while (n > 0 && (t[n - 1] == ' ' || t[n - 1] == '\0')) --n;
    return n;
  };
  a_len = trim(a, a_len);
  b_len = trim(b, b_len);
  return a_len == b_len && strncasecmp(a, b, a_len) == 0;
}

}  // namespace

int mdledel(const char* libref, const char* catalog, int catalog_len, const char* model,
            int model_len) {
  if (!libref || !catalog || !model) return -1;
  if (catalog_len < 0) catalog_len = static_cast<int>(std::strlen(catalog));
  if (model_len < 0) model_len = static_cast<int>(std::strlen(model));
  // Asking for the catalog before opening it keeps a missing one (-3) apart from one that cannot
  // be opened (-1).
  int exists = xdfxst2(libref, catalog, catalog_len, "CATALOG ");
  if (exists == kHostNotFound) return -3;
  if (exists != 0) return -1;
  XLHANDLE* handle = nullptr;
  if (xlopen(libref, catalog, catalog_len, kXlUpdate, &handle) != 0) return -1;
  int deleted = 0;
  int result = 0;
  // A member that is not found is skipped, and another failure is only remembered, so the later
  // types are still tried. A bad name ends the loop at once, and its -1 replaces an earlier -2.
  for (const char* type : kMemberTypes) {
    int rc = xlmdel(handle, model, model_len, type);
    if (rc == 0) {
      ++deleted;
    } else if (rc == kHostBadName) {
      result = -1;
      break;
    } else if (rc != kHostNotFound) {
      result = -2;
    }
  }
  xlclose(handle);
  if (result) return result;
  return deleted ? 0 : -3;
}

int mdledup(int replace, const char* from_libref, const char* from_catalog, int from_catalog_len,
            const char* from_model, int from_model_len, const char* to_libref,
            const char* to_catalog, int to_catalog_len, const char* to_model, int to_model_len) {
  if (!from_libref || !from_catalog || !from_model || !to_libref || !to_catalog || !to_model)
    return -1;
  // same_text needs real lengths: a negative one would pass its trim unchanged and reach
  // strncasecmp as a huge count.
  from_catalog_len = text_length(from_catalog, from_catalog_len);
  from_model_len = text_length(from_model, from_model_len);
  to_catalog_len = text_length(to_catalog, to_catalog_len);
  to_model_len = text_length(to_model, to_model_len);
  int exists = xdfxst2(from_libref, from_catalog, from_catalog_len, "CATALOG ");
  if (exists == kHostNotFound) return -3;
  if (exists != 0) return -1;
  // A model copied onto itself is already there.
  if (same_text(from_libref, libref_length(from_libref), to_libref, libref_length(to_libref)) &&
      same_text(from_catalog, from_catalog_len, to_catalog, to_catalog_len) &&
      same_text(from_model, from_model_len, to_model, to_model_len))
    return xdfxst2(to_libref, to_catalog, to_catalog_len, "CATALOG ") == 0 ? 0 : -1;
  XLHANDLE* from = nullptr;
  XLHANDLE* to = nullptr;
  if (xlopen(from_libref, from_catalog, from_catalog_len, kXlInput, &from) != 0) return -1;
  // These flags later decide for each type whether the target member is copied or deleted.
  bool present[5] = {};
  int count = 0;
  for (int i = 0; i < 5; ++i) {
    int rc = xlmfind(from, from_model, from_model_len, kMemberTypes[i]);
    if (rc == kHostBadName) {
      xlclose(from);
      return -1;
    }
    present[i] = rc == 0;
    count += present[i];
  }
  // The source is examined before the target is opened, so a missing model returns without
  // touching the target catalog.
  if (count == 0) {
    xlclose(from);
    return -3;
  }
  if (xlopen(to_libref, to_catalog, to_catalog_len, kXlUpdate, &to) != 0) {
    xlclose(from);
    return -1;
  }
  int result = 0;
  // A single member is enough to refuse: a target that holds only MODOUT gives -4.
  for (int i = 0; i < 5 && !replace && result == 0; ++i) {
    int rc = xlmfind(to, to_model, to_model_len, kMemberTypes[i]);
    if (rc == 0)
      result = -4;
    else if (rc == kHostBadName)
      result = -1;
  }
  // When the batch cannot begin, the block below is skipped, so neither commit nor rollback is
  // sent.
  if (result == 0 && xlbatch(to, kXlBatchBegin) != 0) result = -2;
  if (result == 0) {
    for (int i = 0; i < 5 && result == 0; ++i) {
      // Types the source lacks are deleted from the target. If the source has MODEL and SOURCE and
      // the target MODEL and MODOUT, the first two are copied, MODOUT goes, and "not found" for
      // MODPARMS and MODSPEC is accepted.
      int rc = present[i] ? xlmcopy(from, from_model, from_model_len, kMemberTypes[i], to, to_model,
                                    to_model_len, kXlmReplace)
                          : xlmdel(to, to_model, to_model_len, kMemberTypes[i]);
      if (rc == kHostBadName)
        result = -1;
      else if (rc != 0 && !(rc == kHostNotFound && !present[i]))
        result = -2;
    }
    // A failed commit turns success into -2; a failed rollback leaves the earlier error code in
    // place.
    if (xlbatch(to, result == 0 ? kXlBatchCommit : kXlBatchRollback) != 0 && result == 0)
      result = -2;
  }
  xlclose(to);
  xlclose(from);
  return result;
}

}  // namespace qor

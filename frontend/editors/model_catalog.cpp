// The operations on a model's members together, in the fixed order MODEL, MODPARMS, MODSPEC,
// MODOUT, SOURCE: exists, validity bits, copy (one transaction of the target catalog), delete
// and rename. They use the host's catalog services only, so the environment store links them
// for its delete and import of model objects.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "envstore/model_routines.h"
#include "frontend/editors/catalog_names.h"
#include "frontend/editors/edit_hold.h"
#include "frontend/editors/model_edit.h"
#include "host/library.h"
#include "host/log.h"
#include "host/screen.h"

namespace qor {
namespace {

// The members in the fixed order of every operation on the model as a whole.
constexpr const char* kTypes[] = {kModelType, kModparmsType, kModspecType, kModoutType,
                                  kModSourceType};

using editors::Library;
using editors::valid_names;

// An open catalog, closed when it goes; open() gives 0, or -1 (library not assigned) or -2,
// shifted by `fail` for a copy's target.
struct Catalog {
  XLHANDLE* handle = nullptr;
  bool owned = true;
  int open(const Library& library, const EditName* catalog, int mode, int fail = 0) {
    int rc = editors::open_catalog(library, catalog, mode, &handle);
    if (rc == 0) return 0;
    if (handle) xlclose(handle);
    handle = nullptr;
    return (rc == kHostLocked || rc == kHostNotAssigned ? -1 : -2) - fail;
  }
  ~Catalog() {
    if (handle && owned) xlclose(handle);
  }
  bool has(const EditName* entry, const char* type) const {
    return xlmfind(handle, entry->text, entry->length, type) == 0;
  }
};

// A counted name upper-cased, trailing blanks removed.
std::string folded(const char* text, int length) {
  std::string s(text, static_cast<std::size_t>(std::clamp(length, 0, 32)));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool same_name(const EditName* a, const EditName* b) {
  return folded(a->text, a->length) == folded(b->text, b->length);
}

bool same_place(const Library& a, const EditName* ca, const Library& b, const EditName* cb) {
  return folded(a.text, static_cast<int>(std::strlen(a.text))) ==
             folded(b.text, static_cast<int>(std::strlen(b.text))) &&
         same_name(ca, cb);
}

}  // namespace

int mdle_open(const char* library, const EditName* catalog, const EditName* entry, int mode,
              XLHANDLE** handle) {
  *handle = nullptr;
  Library lib(library);
  if (!valid_names(lib, catalog, entry)) return kMdleBadName;
  Catalog cat;
  if (int rc = cat.open(lib, catalog, mode); rc != 0) return rc;
  *handle = cat.handle;
  cat.handle = nullptr;
  return 0;
}

int mdlexst(const char* library, const EditName* catalog, const EditName* entry) {
  Library lib(library);
  if (!valid_names(lib, catalog, entry)) return kMdleBadName;
  Catalog cat;
  if (int rc = cat.open(lib, catalog, kXlInput); rc != 0) return rc;
  for (const char* type : kTypes)
    if (cat.has(entry, type)) return 1;
  return 0;
}

int mdlevld(const char* library, const EditName* catalog, const EditName* entry,
            const char* member_type) {
  Library lib(library);
  if (!valid_names(lib, catalog, entry)) return kMdleBadName;
  Catalog cat;
  if (int rc = cat.open(lib, catalog, kXlInput); rc != 0) return rc;
  bool spec_is_modspec = member_type && std::memcmp(member_type, kModspecType, 8) == 0;
  int bits = 0;
  if (cat.has(entry, kModelType)) bits |= kMdleHasModel;
  if (cat.has(entry, spec_is_modspec ? kModspecType : kModparmsType)) bits |= kMdleHasSpec;
  if (cat.has(entry, kModSourceType)) bits |= kMdleHasSource;
  return bits;
}

// The copy is one transaction of the target catalog: with the replace flag the target model
// is replaced whole (its members that the source lacks go too), and a member that cannot be
// copied leaves the target as it was.
int mdledup(int replace, const char* library, const EditName* catalog, const EditName* entry,
            const char* to_library, const EditName* to_catalog, const EditName* to_entry) {
  Library from_lib(library), to_lib(to_library);
  if (!valid_names(from_lib, catalog, entry) || !valid_names(to_lib, to_catalog, to_entry))
    return kMdleBadName;
  Catalog target;
  if (int rc = target.open(to_lib, to_catalog, kXlUpdate, 3); rc != 0) return rc;
  // A model a window edits is not written over.
  edwin::OperationHold hold;
  if (hold.take(to_lib.text, to_catalog, to_entry, "model", kModelType) != 0) return -7;
  if (!replace)
    for (const char* type : kTypes)
      if (target.has(to_entry, type)) return -6;
  Catalog source;
  bool one_catalog = same_place(from_lib, catalog, to_lib, to_catalog);
  if (one_catalog) {
    source.handle = target.handle;
    source.owned = false;
  } else if (int rc = source.open(from_lib, catalog, kXlInput); rc != 0) {
    return rc;
  }
  bool present[5] = {};
  bool any = false;
  for (int i = 0; i < 5; ++i) any |= present[i] = source.has(entry, kTypes[i]);
  if (!any) return -3;
  if (one_catalog && same_name(entry, to_entry)) return 0;  // the model is already there
  if (int rc = xlbatch(target.handle, kXlBatchBegin); rc != 0) {
    xprrlog(rc);
    return -7;
  }
  int result = 0;
  for (int i = 0; i < 5 && result == 0; ++i) {
    int rc = 0;
    if (present[i]) {
      rc = xlmcopy(source.handle, entry->text, entry->length, kTypes[i], target.handle,
                   to_entry->text, to_entry->length, replace ? kXlmReplace : 0);
    } else if (replace && target.has(to_entry, kTypes[i])) {
      rc = xlmdel(target.handle, to_entry->text, to_entry->length, kTypes[i]);
    }
    if (rc != 0) {
      xprrlog(rc);
      result = -7;
    }
  }
  if (int rc = xlbatch(target.handle, result == 0 ? kXlBatchCommit : kXlBatchRollback);
      rc != 0 && result == 0) {
    xprrlog(rc);
    result = -7;
  }
  return result;
}

int mdledel(const char* library, const EditName* catalog, const EditName* entry) {
  Library lib(library);
  if (!valid_names(lib, catalog, entry)) return kMdleBadName;
  Catalog cat;
  if (int rc = cat.open(lib, catalog, kXlUpdate); rc != 0) return rc;
  edwin::OperationHold hold;
  if (hold.take(lib.text, catalog, entry, "model", kModelType) != 0) return -4;
  return editors::delete_members(cat.handle, entry, kTypes, 5);
}

int mdlernm(const char* library, const EditName* catalog, const EditName* old_entry,
            const EditName* new_entry) {
  Library lib(library);
  if (!valid_names(lib, catalog, old_entry) || !valid_names(lib, catalog, new_entry))
    return kMdleBadName;
  Catalog cat;
  if (int rc = cat.open(lib, catalog, kXlUpdate); rc != 0) return rc;
  edwin::OperationHold hold;
  if (hold.take(lib.text, catalog, old_entry, "model", kModelType) != 0 ||
      hold.take(lib.text, catalog, new_entry, "model", kModelType) != 0)
    return -5;
  return editors::rename_members(cat.handle, old_entry, new_entry, kTypes, 5);
}

}  // namespace qor

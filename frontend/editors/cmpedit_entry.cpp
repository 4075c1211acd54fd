// The compiled-subroutine editor's entry (cmpedp) and the catalog operations on an entry's two
// members, CMPSUB and SOURCE, together: exists, copy, delete, rename (cmpexst, cmpedup, cmpedel,
// cmpernm), the stored source as a list (cmpem2l) and the check by name (cmpesyn).
#include <algorithm>
#include <cstring>
#include <string>

#include "frontend/editors/catalog_names.h"
#include "frontend/editors/cmpedit.h"
#include "frontend/editors/cmpedit_util.h"
#include "frontend/editors/edit_hold.h"
#include "host/frame_manager.h"
#include "host/library.h"
#include "host/lists.h"
#include "host/log.h"
#include "host/module.h"
#include "host/screen.h"

namespace qor {
namespace {

// Returned by the exists, copy, delete and rename calls when valid_names refuses a name. This
// happens before a catalog is opened, so there is nothing to undo.
constexpr int kBadName = -998;
// The two members that make up one entry. Delete and rename pass the count as a literal 2, so a
// third type here would need those calls changed too.
constexpr const char* kTypes[] = {kCmpSubType, kSourceType};
constexpr const char* kHoldKind = "cmpsub";

using editors::Library;
using editors::valid_names;

// An open catalog, closed when it goes. open() gives 0, or -1 (the host's locked code) or -2,
// each failure logged; `fail` shifts them (-4, -5 for a copy's target).
struct Catalog {
  XLHANDLE* handle = nullptr;
  // False when the handle is borrowed from another Catalog, so that one handle is not closed
  // twice.
  bool owned = true;
  // A host result of zero or more counts as open. With fail = 3 a locked catalog gives -1 - 3 = -4
  // and another failure -2 - 3 = -5, which tells a copy's target from its source.
  int open(const Library& library, const EditName* catalog, int mode, int fail = 0) {
    int rc = editors::open_catalog(library, catalog, mode, &handle);
    if (rc >= 0) return 0;
    return (rc == kHostLocked ? -1 : -2) - fail;
  }
  ~Catalog() {
    if (handle && owned) xlclose(handle);
  }
  bool has(const EditName* entry, const char* type) const {
    return xlmfind(handle, entry->text, entry->length, type) == 0;
  }
};

}  // namespace

// Gives 1 when either member is stored, 0 when neither is, and a negative code when a name or the
// catalog fails, so the result is not a plain truth value.
int cmpexst(const char* library, const EditName* catalog, const EditName* entry) {
  Library lib(library);
  if (!valid_names(lib, catalog, entry)) return kBadName;
  Catalog cat;
  if (int rc = cat.open(lib, catalog, kXlInput); rc != 0) return rc;
  return cat.has(entry, kCmpSubType) || cat.has(entry, kSourceType) ? 1 : 0;
}

// Gives 0 when copied, -1 or -2 when the source does not open, -3 when it has neither member, -4
// or -5 when the target does not open, -6 when the target exists and replace is 0, and -7 when the
// target is held or a member fails to copy.
int cmpedup(int replace, const char* library, const EditName* catalog, const EditName* entry,
            int, const char* to_library, const EditName* to_catalog, const EditName* to_entry) {
  Library from_lib(library), to_lib(to_library);
  if (!valid_names(from_lib, catalog, entry) || !valid_names(to_lib, to_catalog, to_entry))
    return kBadName;
  // Opened before the source and for update, because a copy within one catalog reads through this
  // same handle. Being declared first, it also outlives the source that may borrow it.
  Catalog target;
  if (int rc = target.open(to_lib, to_catalog, kXlUpdate, 3); rc != 0) return rc;
  // An entry a window edits is not written over.
  edwin::OperationHold hold;
  if (hold.take(to_lib.text, to_catalog, to_entry, kHoldKind, kCmpSubType) != 0) return -7;
  if (!replace && (target.has(to_entry, kCmpSubType) || target.has(to_entry, kSourceType)))
    return -6;
  Catalog source;
  char padded_from[8], padded_to[8];
  // same_library compares eight bytes, so both names are blank-padded to that width first.
  cmpe::set_library(padded_from, from_lib.text);
  cmpe::set_library(padded_to, to_lib.text);
  if (cmpe::same_library(padded_from, padded_to) && cmpe::same_catalog(catalog, to_catalog)) {
    source.handle = target.handle;  // one catalog, opened once
    source.owned = false;
  } else if (int rc = source.open(from_lib, catalog, kXlInput); rc != 0) {
    return rc;
  }
  bool any = false;
  int result = 0;
  // A failed member does not stop the other: if CMPSUB gives a negative code, SOURCE is still
  // tried and the result stays -7. A positive code is logged but does not change the result.
  for (const char* type : kTypes) {
    if (!source.has(entry, type)) continue;
    any = true;
    int rc = xlmcopy(source.handle, entry->text, entry->length, type, target.handle,
                     to_entry->text, to_entry->length, replace ? kXlmReplace : 0);
    if (rc != 0) xprrlog(rc);
    if (rc < 0) result = -7;
  }
  return any ? result : -3;
}

int cmpedel(const char* library, const EditName* catalog, const EditName* entry) {
  Library lib(library);
  if (!valid_names(lib, catalog, entry)) return kBadName;
  Catalog cat;
  if (int rc = cat.open(lib, catalog, kXlUpdate); rc != 0) return rc;
  edwin::OperationHold hold;
  // The hold comes before the delete, so an entry that is refused here keeps both members.
  if (hold.take(lib.text, catalog, entry, kHoldKind, kCmpSubType) != 0) return -4;
  return editors::delete_members(cat.handle, entry, kTypes, 2);
}

int cmpernm(const char* library, const EditName* catalog, const EditName* old_entry, int,
            const EditName* new_entry) {
  Library lib(library);
  if (!valid_names(lib, catalog, old_entry) || !valid_names(lib, catalog, new_entry))
    return kBadName;
  Catalog cat;
  if (int rc = cat.open(lib, catalog, kXlUpdate); rc != 0) return rc;
  // Neither the entry a window edits nor the name a window holds changes.
  edwin::OperationHold hold;
  // The old and the new name are both claimed before rename_members runs; a refusal of either
  // leaves the members as they were.
  if (hold.take(lib.text, catalog, old_entry, kHoldKind, kCmpSubType) != 0 ||
      hold.take(lib.text, catalog, new_entry, kHoldKind, kCmpSubType) != 0)
    return -5;
  return editors::rename_members(cat.handle, old_entry, new_entry, kTypes, 2);
}

// Appends the source lines of the member named in the block to the list, by opening a parse
// session on it and reading line after line. The result is 0 or -1.
int cmpem2l(EDITPARM* block, FMCOM* fm, SLIST* list) {
  Catalog cat;
  std::string catalog = cmpe::name_text(&block->catname);
  if (afzopen(block->libname, catalog.c_str(), -1, kXlInput, fm, &cat.handle) != 0) {
    // Cleared so that the destructor does not close a handle from an open that failed.
    cat.handle = nullptr;
    cmpe::to_line(fm, kCmpeSet, 3008, block->libname, static_cast<int>(catalog.size()),
                  catalog.c_str());
    return -1;
  }
  const int elen = block->entname.length;
  if (!cat.has(&block->entname, block->memtype)) {
    cmpe::to_line(fm, kCmpeSet, 3102, elen, block->entname.text, block->memtype);
    return -1;
  }
  char full[kCmpeFullName + 1] = {};
  znamcre(block->libname, block->catname.text, block->catname.length, block->entname.text, elen,
          block->memtype, kCmpeFullName, full);
  CMPESESS session{};
  session.fm = fm;
  int failure = 0;
  if (cmpepi(fm, 1, 1, &session, nullptr) != 0) {
    failure = 3001;
  } else if (cmpinct(&session.session, full, -1) != 0) {
    (void)cmpept(&session, nullptr);  // ends the parse; nothing after it needs the session
    failure = 3102;
  }
  bool complete = true;
  if (!failure) {
    int len = 0;
    // cmpgsrc gives null after the last line and sets the length of each line it returns. An
    // append that fails ends the loop, but the session is still closed below.
    for (const char* line; (line = cmpgsrc(&session.session, &len)) != nullptr;)
      if (slinsc(list, line, len, "", 0, kSlAppend) != 0) {
        complete = false;
        break;
      }
    if (cmpept(&session, nullptr) != 0) failure = 3005;
  }
  if (failure) {
    if (failure == 3102)
      cmpe::to_line(fm, kCmpeSet, failure, elen, block->entname.text, block->memtype);
    else
      cmpe::to_line(fm, kCmpeSet, failure);
    xebug("QORCMPE:%s", fm ? fm->message : "");
    return -1;
  }
  return complete ? 0 : -1;
}

int cmpesyn(EDITPARM* block, FMCOM* fm, int save) {
  edwin::OperationHold hold;
  if (save && hold.take(block->libname, &block->catname, &block->entname, kHoldKind,
                        kCmpSubType, fm ? fm->message : nullptr) != 0)
    return kCheckNotStored;
  // The state must start zeroed: cmperst first frees the packet arrays it finds, and stray
  // pointers there would be freed as well.
  CMPESTATE state{};
  cmperst(fm, &state);
  if (cmpeint(fm, block, nullptr, &state) != 0) {
    // Frees whatever packet arrays the load had allocated before memory ran short.
    cmperst(fm, &state);
    return kCheckNoMemory;
  }
  xpmlog(kCmpeSet, 3131, static_cast<int>(state.cmpent.length), state.cmpent.text, kSourceType);
  int result = cmpepcb(fm, &state, nullptr, 1, save);
  cmpeplp(result, &state, fm ? fm->message : nullptr);
  cmperst(fm, &state);
  return result;
}

int cmpedp(EDITPARM* block, FMCOM* fm, SLIST* packages, SLIST* environment) {
  // Cleared before the open so that the test below sees what this open reports and not a flag left
  // from an earlier one.
  if (block->mode != 'B') fm->flags &= ~kFmReadOnly;
  std::string catalog = cmpe::name_text(&block->catname);
  XLHANDLE* handle = nullptr;
  if (afzopen(block->libname, catalog.c_str(), -1, block->mode == 'B' ? kXlInput : kXlUpdate, fm,
              &handle) != 0) {
    cmpe::to_line(fm, kCmpeSet, 3008, block->libname, static_cast<int>(catalog.size()),
                  catalog.c_str());
    return 1;
  }
  // The link lives on this stack frame and lets catswitch replace the open catalog. It must be
  // taken off the chain before the function returns.
  EditCatalogLink link{block->catchain, handle};
  block->catchain = &link;
  int result = 0;
  // The catalog was asked for with update but came back read-only. Mode 'C' has to store its
  // result, so it ends with a message; another mode goes on as browse, 'B'.
  if (block->mode != 'B' && (fm->flags & kFmReadOnly)) {
    if (block->mode == 'C') {
      xpmlog(kCmpeSet, 3126, static_cast<int>(block->entname.length), block->entname.text,
             block->memtype);
      cmpe::to_line(fm, kCmpeSet, 3126);
      block->catchain = link.previous;
      xlclose(handle);
      return 0;
    }
    block->mode = 'B';
  }
  edwin::OperationHold hold;
  if (block->mode == 'C' && hold.take(block->libname, &block->catname, &block->entname,
                                      kHoldKind, kCmpSubType, fm->message) != 0) {
    // The check stores the compiled member: not while a window edits the entry.
    result = kCheckNotStored;
  } else if (block->mode == 'C') {
    CMPESTATE state{};
    cmperst(fm, &state);
    if (cmpeint(fm, block, packages, &state) != 0) {
      result = kCheckNoMemory;
    } else {
      xpmlog(kCmpeSet, 3131, static_cast<int>(state.cmpent.length), state.cmpent.text,
             kSourceType);
      result = cmpepcl(fm, handle, &state, nullptr, 1, 1);
      cmpeplp(result, &state, fm->message);
    }
    cmperst(fm, &state);
  } else {
    result = cmpeedp(block, fm, packages, environment);
    // The editor may have moved to another catalog. catswitch has then closed the first handle and
    // put the new one in the link, so that is the one to close.
    handle = link.catalog;
  }
  block->catchain = link.previous;
  if (handle) xlclose(handle);
  return result;
}

}  // namespace qor

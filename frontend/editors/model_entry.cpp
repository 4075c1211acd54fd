// The model editor's entry (mdledp: check and fit without a window) and the operations on a
// model's members together: exists, validity, copy, delete, rename; the specification list read
// and written (read_spec, write_spec, mdlerds), its skeleton (mdlesmk, data_info), and the
// statement check the dialogs use (mdlests).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "frontend/editors/cmpedit_util.h"
#include "frontend/editors/edit_hold.h"
#include "frontend/editors/model_edit.h"
#include "host/frame_manager.h"
#include "host/library.h"
#include "host/lists.h"
#include "host/log.h"
#include "host/model_services.h"
#include "host/pool.h"
#include "host/screen.h"
#include "support/numeric/calendar_intervals.h"
#include "envstore/list_utilities.h"

namespace qor {
namespace {

// An open catalog, closed when it goes.
struct Catalog {
  // Null until an open succeeds, so an early return after a failed open closes nothing.
  XLHANDLE* handle = nullptr;
  ~Catalog() {
    if (handle) xlclose(handle);
  }
};

// The list comes from the editor's pool and belongs to the caller, who gives it back with
// free_list. slnewl answers the list's number, and 0 means failure.
SLIST* new_list(FMCOM* fm) {
  SLIST* l = nullptr;
  if (slnewl(mdle_pool(fm), 0, &l) == 0) return nullptr;
  return l;
}

// The sublist of that name in list, made and appended when missing; null on failure.
SLIST* find_or_make(FMCOM* fm, SLIST* list, const char* name) {
  int id = 0;
  if (slgnl(list, name, -1, &id) == 0 && id) return slistp(nullptr, id);
  SLIST* made = nullptr;
  int made_id = slnewl(mdle_pool(fm), 0, &made);
  if (!made_id || slinsl(list, made_id, name, -1, kSlAppend) != 0) return nullptr;
  return made;
}

// The first sublist item of a list, or null.
SLIST* first_sublist(const SLIST* list) {
  int id = 0;
  // Items count from 1. The type is tested before slitml so that the number is taken only from an
  // item that is a list.
  if (slnitm(list) < 1 || slityp(list, 1) != kSlList || slitml(list, 1, &id) != 0) return nullptr;
  return slistp(nullptr, id);
}

void free_list(FMCOM* fm, SLIST* list) {
  // Sublists go with the list, so a pointer from first_sublist is dead once its parent has been
  // freed. Null is accepted, which lets error paths call this without a test.
  if (list) slfree(mdle_pool(fm), slid(list), kSlWithSublists);
}

std::string entry_text(const EditName* e) { return cmpe::name_text(e); }

// Sets a character item, appending it when missing; false on failure.
bool set_text(SLIST* list, const char* name, const std::string& value) {
  // Setting comes first so that an existing item keeps its place and no second item of the same
  // name is appended.
  if (slsnc(list, name, -1, value.data(), static_cast<int>(value.size())) == 0) return true;
  return slinsc(list, value.data(), static_cast<int>(value.size()), name, -1, kSlAppend) == 0;
}

}  // namespace

// The editor's own list pool: nothing attaches a list pool to the context in this build.
SLPOOL* mdle_pool(FMCOM*) {
  // Made once, at the first call, and shared by all callers whatever context they pass. A list
  // made through one context can therefore be freed through another.
  static SLPOOL* pool = slpool_new(16);
  return pool;
}

// Answers -985 when the member is absent, -991 when it cannot be read and -999 when no list can be
// made. On 0 the caller owns *out. This is the outer list as stored; callers in this unit take the
// specification itself from its first sublist.
int read_spec(FMCOM* fm, XLHANDLE* catalog, const EditName* entry, const char* member_type,
              SLIST** out, char* description) {
  // Cleared before the first return, so that after a failure the caller holds null and not a stale
  // pointer.
  if (out) *out = nullptr;
  if (!catalog || !entry) return kMdleNoSpec;
  if (xlmfind(catalog, entry->text, entry->length, member_type) != 0) return kMdleNoSpec;
  XLMEMBER* member = nullptr;
  if (int rc = xlmopen(catalog, entry->text, entry->length, member_type, kXlInput, nullptr,
                       &member);
      rc != 0) {
    xprrlog(rc);
    return kMdleUnreadable;
  }
  if (description) {
    // Emptied first because the result of the query below is ignored: a failed query leaves an
    // empty text. The caller's buffer must hold kMdleDescription + 1 = 257 bytes.
    description[0] = 0;
    (void)xlminfo(member, kXlmDescription, nullptr, description, kMdleDescription + 1);
  }
  long size = 0;
  // A member of size 0 counts as unreadable, just like one whose size cannot be asked.
  if (xlminfo(member, kXlmSize, &size, nullptr, 0) != 0 || size <= 0) {
    (void)xlmclos(member, 0);  // only read: nothing to keep
    return kMdleUnreadable;
  }
  SLIST* list = new_list(fm);
  if (!list) {
    (void)xlmclos(member, 0);  // only read: nothing to keep
    return kMdleNoMemory;
  }
  int rc = afrdlst(member, list, nullptr, 0);
  (void)xlmclos(member, 0);  // only read: nothing to keep
  if (rc != 0) {
    free_list(fm, list);
    return kMdleUnreadable;
  }
  // Without out the call only proves that the member can be read, and the list is dropped.
  if (out) *out = list;
  else free_list(fm, list);
  return 0;
}

int write_spec(FMCOM*, XLHANDLE* catalog, const EditName* entry, const char* member_type,
               const SLIST* list, const char* description) {
  if (!catalog || !entry || !list) return kMdleNoWrite;
  XLMEMBER* member = nullptr;
  if (int rc = xlmopen(catalog, entry->text, entry->length, member_type, kXlOutput,
                       description ? description : "", &member);
      rc != 0) {
    xprrlog(rc);
    return kMdleNoWrite;
  }
  std::string label = entry_text(entry);
  int rc = afwrlst(member, list, label.c_str());
  // After a failed write the member is closed with kXlmDiscard, so that half a list is not kept.
  // The close has its own result: a write that went well but whose close fails still answers -988.
  int closed = xlmclos(member, rc != 0 ? kXlmDiscard : 0);
  return rc == 0 && closed == 0 ? 0 : kMdleNoWrite;
}

int mdlerds(FMCOM* fm, const char* library, const EditName* catalog, const EditName* entry,
            const char* member_type, SLIST* target, char* description) {
  // The types are compared over 8 bytes, so member_type must be blank-padded to that length, as
  // the constants are. MODEL and SOURCE members answer -998 because they hold no list.
  if (!member_type || (std::memcmp(member_type, kModspecType, 8) != 0 &&
                       std::memcmp(member_type, kModparmsType, 8) != 0 &&
                       std::memcmp(member_type, kModoutType, 8) != 0))
    return kMdleBadName;
  char lib_text[9] = {};
  // Takes at most 8 bytes, so library needs no ending NUL when it fills all 8. The buffer's ninth
  // byte stays zero.
  std::memcpy(lib_text, library ? library : "", library ? strnlen(library, 8) : 0);
  struct {
    char text[9];
  } lib{};
  // Pads the name to 8 characters: "WORK" becomes "WORK" and four blanks, and a null library
  // becomes eight blanks.
  std::snprintf(lib.text, sizeof lib.text, "%-8s", cmpe::trimmed(lib_text, 8).c_str());
  std::string cat = entry_text(catalog);
  XLHANDLE* handle = nullptr;
  if (afzopen(lib.text, cat.c_str(), -1, kXlInput, fm, &handle) != 0) {
    xpmlog(kMdleSet, 3008, lib.text, static_cast<int>(cat.size()), cat.c_str());
    cmpe::to_line(fm, kMdleSet, 3008, lib.text, static_cast<int>(cat.size()), cat.c_str());
    return kMdleUnreadable;
  }
  const int elen = entry->length;
  SLIST* list = nullptr;
  int rc = read_spec(fm, handle, entry, member_type, &list, description);
  xlclose(handle);
  // Only lack of memory leaves here. Other failures have first null below and answer -991, so the
  // caller cannot tell an absent member (-985 from read_spec) from an unreadable one.
  if (rc == kMdleNoMemory) {
    xpmlog(kMdleSet, 3014);
    cmpe::to_line(fm, kMdleSet, 3014);
    return rc;
  }
  SLIST* first = rc == 0 ? first_sublist(list) : nullptr;
  if (!first) {
    cmpe::to_line(fm, kMdleSet, 3111, elen, entry->text, member_type);
    xpmlog(kMdleSet, 3170, lib.text, static_cast<int>(cat.size()), cat.c_str(), elen,
           entry->text, member_type);
    free_list(fm, list);
    return kMdleUnreadable;
  }
  int result = 0;
  // Until this point a failure leaves target as the caller passed it. From here its old items are
  // gone, even when the copy then fails.
  if (slclear(target, kSlWithSublists) != 0 || !slcopy(mdle_pool(fm), first, slid(target))) {
    xpmlog(kMdleSet, 3014);
    cmpe::to_line(fm, kMdleSet, 3014);
    result = kMdleNoMemory;
  } else {
    cmpe::to_line(fm, kMdleSet, 3171, lib.text, static_cast<int>(cat.size()), cat.c_str(), elen,
                  entry->text, member_type);
  }
  free_list(fm, list);
  return result;
}

// The parameter-estimates viewer on the stored specification list.
int mdledrs(FMCOM* fm, const char* library, const EditName* catalog, const EditName* entry,
            int) {
  Catalog cat;
  if (int rc = mdle_open(library, catalog, entry, kXlInput, &cat.handle); rc != 0) return rc;
  SLIST* list = nullptr;
  // MODPARMS is tried when MODSPEC fails for any reason. When MODSPEC reads, the second call is
  // skipped, so list is not overwritten.
  if (read_spec(fm, cat.handle, entry, kModspecType, &list, nullptr) != 0 &&
      read_spec(fm, cat.handle, entry, kModparmsType, &list, nullptr) != 0)
    return -3;
  SLIST* first = first_sublist(list);
  // -3 means there is no specification to show, -4 that the viewer did not start. The list stays
  // this function's own and is freed right after the call.
  int rc = first ? (mdledlp(fm, nullptr, first, 1) == 0 ? 0 : -4) : -3;
  free_list(fm, list);
  return rc;
}

int mdleddc(FMCOM* fm, const char* library, const EditName* catalog, const EditName* entry,
            const char* command, int* task) {
  if (task) *task = 0;
  char frame[9] = {};
  // Reads at most 20 characters of command. An unknown word, or a null command, is turned down
  // with -5 before the catalog is opened.
  std::string word = cmpe::trimmed(command ? command : "", command ? 20 : 0);
  if (mdlecmd(word.c_str(), static_cast<int>(word.size()), frame) < 0) return -5;
  Catalog cat;
  if (int rc = mdle_open(library, catalog, entry, kXlInput, &cat.handle); rc != 0) return rc;
  SLIST* list = nullptr;
  // The fit output is looked for in MODOUT first, then in MODPARMS, where fit writes its result
  // when the model's specification is of that type.
  if (read_spec(fm, cat.handle, entry, kModoutType, &list, nullptr) != 0 &&
      read_spec(fm, cat.handle, entry, kModparmsType, &list, nullptr) != 0)
    return -3;
  SLIST* first = first_sublist(list);
  SLIST* results = nullptr;
  // The viewer takes over the list it gets, so it needs one of its own: first is only a part of
  // list, which is freed below.
  if (first && (!slnewl(mdle_pool(fm), 0, &results) || !results ||
                !slcopy(mdle_pool(fm), first, slid(results)))) {
    free_list(fm, results);
    results = nullptr;
  }
  free_list(fm, list);
  // The list that first points into is already freed. The pointer serves only as a flag here and
  // must not be followed.
  if (!first) return -3;
  if (!results) return -4;
  // results has passed to mdledlc, even when no task starts, so it is not freed on -4.
  return mdledlc(fm, nullptr, results, frame, task) == 0 ? 0 : -4;
}

int mdlests(FMCOM* fm, char kind, const char* label, int label_len, const SLIST* lines,
            int parse_option, SLIST* target, std::int32_t* position, CMPTEXT* msgtext,
            CMPTEXT* errtext) {
  return mdlepso(fm, kind, label, label_len, lines, parse_option, target, position, msgtext,
                 errtext);
}

// Completes the tree MODSPEC with OUTVARS and ESTIMATES, the latter with DATA_OPTIONS, PARM and
// INTERVAL. Sublists already there are kept, so a repeated call is harmless. The pointers handed
// out lie inside model and must not be freed on their own.
int mdlesmk(FMCOM* fm, SLIST* model, int item, SLIST** modspec, SLIST** estimates,
            SLIST** dataopts, SLIST** outvars, SLIST** interval) {
  SLIST* ms = nullptr;
  int id = 0;
  // item counts from 1. If it is out of range or not a list, a new MODSPEC is appended at the end,
  // not at that place: item 3 of a one-item list yields a new second item.
  if (slnitm(model) >= item && item >= 1 && slityp(model, item) == kSlList &&
      slitml(model, item, &id) == 0)
    ms = slistp(nullptr, id);
  if (!ms) {
    SLIST* made = nullptr;
    int made_id = slnewl(mdle_pool(fm), 0, &made);
    if (!made_id || slinsl(model, made_id, "MODSPEC", -1, kSlAppend) != 0) return kMdleNoMemory;
    ms = made;
  }
  SLIST* est = find_or_make(fm, ms, "ESTIMATES");
  SLIST* opts = est ? find_or_make(fm, est, "DATA_OPTIONS") : nullptr;
  SLIST* outv = find_or_make(fm, ms, "OUTVARS");
  SLIST* parm = est ? find_or_make(fm, est, "PARM") : nullptr;
  bool had_interval = false;
  int iid = 0;
  // Must be asked before find_or_make creates the sublist; afterwards a new INTERVAL could not be
  // told from a stored one, whose values would be overwritten by the default below.
  if (est && slgnl(est, "INTERVAL", -1, &iid) == 0 && iid) had_interval = true;
  SLIST* intv = est ? find_or_make(fm, est, "INTERVAL") : nullptr;
  if (!est || !opts || !outv || !parm || !intv) return kMdleNoMemory;
  if (!had_interval) {
    // The interval items are set by name: they are made first.
    ZINTERVAL rec{};
    if (!set_text(intv, "INTERVAL", "") || !set_text(intv, "TIMEUNIT", "") ||
        zintstr("WEEKDAY", -1, &rec) != 0 || zintqax(&rec, nullptr, intv) != 0)
      return kMdleNoMemory;
  }
  if (modspec) *modspec = ms;
  if (estimates) *estimates = est;
  if (dataopts) *dataopts = opts;
  if (outvars) *outvars = outv;
  if (interval) *interval = intv;
  return 0;
}

// Writes all eight names into DATA_OPTIONS of the first item. A name missing from datasets is set
// to empty text, replacing any earlier value. A failure midway leaves the items already written.
int data_info(FMCOM* fm, const SLIST* datasets, SLIST* model) {
  SLIST* opts = nullptr;
  if (int rc = mdlesmk(fm, model, 1, nullptr, nullptr, &opts, nullptr, nullptr); rc != 0)
    return rc;
  for (const char* item : {"DATA=", "DATAPATH", "SDATA=", "SDATAPATH", "OUT=", "OUTPATH", "OUTS=",
                           "OUTSPATH"}) {
    char buf[kMdleText + 1];
    int n = 0;
    std::string value;
    if (slgnc(datasets, item, -1, buf, sizeof buf, &n) == 0 && n > 0)
      value.assign(buf, static_cast<std::size_t>(std::min<int>(n, kMdleText)));
    if (!set_text(opts, item, value)) return kMdleNoMemory;
  }
  return 0;
}

// The fit of mode F on a loaded work area; the entry's result.
static int fit(FMCOM* fm, EDITPARM* block, XLHANDLE* handle, MODWORK& area) {
  const int elen = area.modent.length;
  const char* ent = area.modent.text;
  // A model with source but no compiled program is compiled and stored first. The existence flag
  // is then tested again, so a compile that answers no error but leaves no model still stops with
  // -987.
  if (!area.modelmem.exists && area.srcmem.exists) {
    xpmlog(kMdleSet, 3131, elen, ent, kModSourceType);
    int rc = mdlepcl(fm, handle, &area, 0, 1, 1);
    mdleplp(rc, &area, fm->message);
    if (rc < 0) return kMdleCompile;
  }
  if (!area.modelmem.exists) {
    cmpe::to_line(fm, kMdleSet, 3143, elen, ent, kModelType);
    xpmlog(kMdleSet, 3800, elen, ent, kModelType);
    return kMdleNoModel;
  }
  if (!area.specmem.exists) {
    cmpe::to_line(fm, kMdleSet, 3143, elen, ent, area.specmem.type);
    xpmlog(kMdleSet, 3800, elen, ent, area.specmem.type);
    return kMdleNoSpec;
  }
  if (area.datainvalid) {
    cmpe::to_line(fm, kMdleSet, 3143, elen, ent, kModelType);
    xpmlog(kMdleSet, 3142, elen, ent);
    return kMdleBadData;
  }
  MDLEBLOCK mb{};
  if (mdlepi(fm, 1, 1, &mb, nullptr) != 0) {
    cmpe::to_line(fm, kMdleSet, 3143, elen, ent, kModelType);
    return kMdleServices;
  }
  // The parse has begun, so errors from here on go into result instead of returning: mdlept below
  // has to run on every path.
  int result = 0;
  // The fit works on a copy, which leaves speclist as it was loaded.
  slclear(area.outlist, kSlWithSublists);
  if (!slcopy(mdle_pool(fm), area.speclist, slid(area.outlist))) {
    xpmlog(kMdleSet, 3014);
    result = kMdleNoMemory;
  }
  if (result == 0) {
    cmpe::blank_line(fm);
    char line[kModelMessageLine + 1] = {};
    int rc = modfsl(area.outlist, line, &mb.session, 0, 192);
    if (rc != 0) {
      cmpe::to_line(fm, kMdleSet, 3143, elen, ent, kModelType);
      result = rc;
    } else {
      cmpe::to_line(fm, kMdleSet, 3145, elen, ent, kModelType);
      // A MODPARMS specification gets the fitted list back in the same member. Otherwise the fit
      // goes to MODOUT and MODSPEC stays untouched.
      bool parms = std::memcmp(area.specmem.type, kModparmsType, 8) == 0;
      const char* type = parms ? kModparmsType : kModoutType;
      if (write_spec(fm, handle, &area.modent, type, area.outlist, area.description) != 0) {
        cmpe::blank_line(fm);
        cmpe::to_line(fm, kMdleSet, 3115, elen, ent, type);
        result = kMdleNoWrite;
      }
    }
  }
  (void)mdlept(&mb, nullptr);  // ends the parse; nothing after it needs the session
  (void)block;
  return result;
}

int mdledp(EDITPARM* block, FMCOM* fm, SLIST* packets, SLIST* environment, RSKCON* con) {
  if (!block || !fm) return 1;
  // Cleared before the open so that the test further down sees what this open reported and not a
  // flag left by an earlier one.
  if (block->mode != 'B') fm->flags &= ~kFmReadOnly;
  std::string catalog = cmpe::name_text(&block->catname);
  XLHANDLE* handle = nullptr;
  std::string lib = cmpe::trimmed(block->libname, 8);
  if (afzopen(lib.c_str(), catalog.c_str(), -1, block->mode == 'B' ? kXlInput : kXlUpdate, fm,
              &handle) != 0) {
    cmpe::to_line(fm, kMdleSet, 3008, block->libname, static_cast<int>(catalog.size()),
                  catalog.c_str());
    return 1;
  }
  // The link lives on this function's stack, so each return after this point must first put
  // block->catchain back to link.previous.
  EditCatalogLink link{block->catchain, handle};
  block->catchain = &link;
  int result = 0;
  const int elen = block->entname.length;
  // Check and fit must store a member and are refused on a read-only catalog. Other modes fall
  // back to browsing, but only when no con was given.
  if (block->mode != 'B' && (fm->flags & kFmReadOnly)) {
    if (block->mode == 'C' || block->mode == 'F') {
      xpmlog(kMdleSet, 3127, block->libname, static_cast<int>(catalog.size()), catalog.c_str());
      if (block->mode == 'C')
        cmpe::to_line(fm, kMdleSet, 3105);
      else
        cmpe::to_line(fm, kMdleSet, 3143, elen, block->entname.text, block->memtype);
      block->catchain = link.previous;
      xlclose(handle);
      return 1;
    }
    if (!con) block->mode = 'B';
  }
  // The check stores the compiled model and the fit its parameters: neither while a window
  // edits the model, whose save would undo them.
  edwin::OperationHold hold;
  if ((block->mode == 'C' || block->mode == 'F') &&
      hold.take(block->libname, &block->catname, &block->entname, "model", kModelType,
                fm->message) != 0) {
    // The hold could not be taken, so nothing has been compiled or fitted: the check answers -990
    // and the fit -988.
    result = block->mode == 'C' ? kMdleNotStored : kMdleNoWrite;
  } else if (block->mode == 'C' || block->mode == 'F') {
    // Asked for cleared, because mdlerst below frees the area's lists and must find null pointers
    // the first time.
    auto* area = static_cast<MODWORK*>(xmtaska(sizeof(MODWORK), kPoolCleared));
    if (!area) {
      result = kMdleNoMemory;
    } else {
      mdlerst(fm, area);
      bool check = block->mode == 'C';
      // Only the check hands its packets to the work area; the fit passes null.
      if (mdleint(con, fm, block, check ? packets : nullptr, area) != 0) {
        if (!check) cmpe::to_line(fm, kMdleSet, 3143, elen, block->entname.text, kModelType);
        xpmlog(kMdleSet, 3014);
        result = kMdleNoMemory;
      } else if (check) {
        xpmlog(kMdleSet, 3131, static_cast<int>(area->modent.length), area->modent.text,
               kModSourceType);
        result = mdlepcl(fm, link.catalog, area, 0, 1, 1);
        mdleplp(result, area, fm->message);
      } else {
        result = fit(fm, block, link.catalog, *area);
      }
      // Runs on success and failure alike. The lists must go before the area, which holds the only
      // pointers to them here.
      mdlerst(fm, area);
      xmtaskf(area, sizeof(MODWORK));
    }
  } else {
    result = mdleedp(block, fm, packets, environment, con);
  }
  block->catchain = link.previous;
  // Closes the handle the link holds now, not the local one, so that a catalog replaced or cleared
  // through block->catchain is neither missed nor closed twice.
  if (link.catalog) xlclose(link.catalog);
  return result;
}

}  // namespace qor

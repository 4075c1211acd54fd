// The model work area: reset (mdlerst), loaded from a model entry (mdleint: members, the
// specification and fit output lists, the data sets resolved, the residual data set named),
// moved to another catalog (catswitch) and its lists saved (mdlewrs).
#include <algorithm>
#include <cstring>
#include <string>

#include "frontend/editors/cmpedit_util.h"
#include "frontend/editors/model_edit.h"
#include "host/frame_manager.h"
#include "host/library.h"
#include "host/lists.h"
#include "host/log.h"
#include "host/pool.h"
#include "host/screen.h"

namespace qor {
namespace {

// The block sizes are recomputed from packet_count, so it must still hold the count load_packets
// allocated with. That is why mdlerst calls this before it clears the area.
void free_packets(MODWORK* area) {
  auto n = static_cast<std::size_t>(std::max(area->packet_count, 0));
  if (area->packet_chars) xmtaskf(area->packet_chars, n * kMdlePacket);
  if (area->packet_records) xmtaskf(area->packet_records, n * sizeof(CMPTEXT));
  if (area->packet_array) xmtaskf(area->packet_array, n * sizeof(CMPTEXT*));
}

// Builds three parallel blocks: fixed text slots, a record describing each slot, and an array of
// pointers to the records. With no packets it succeeds and leaves all three pointers null.
bool load_packets(MODWORK* area, SLIST* packets) {
  int n = slnitm(packets);
  if (n <= 0) return true;
  auto count = static_cast<std::size_t>(n);
  // Stored before the allocations so that, if one of them fails, the next mdlerst can still free
  // the others with the right size.
  area->packet_count = n;
  area->packet_chars = static_cast<char*>(xmtaska(count * kMdlePacket, kPoolCleared));
  area->packet_records = static_cast<CMPTEXT*>(xmtaska(count * sizeof(CMPTEXT), kPoolCleared));
  area->packet_array = static_cast<CMPTEXT**>(xmtaska(count * sizeof(CMPTEXT*), kPoolCleared));
  if (!area->packet_chars || !area->packet_records || !area->packet_array) return false;
  for (int i = 0; i < n; ++i) {
    char* chars = area->packet_chars + static_cast<std::size_t>(i) * kMdlePacket;
    CMPTEXT& rec = area->packet_records[i];
    rec = CMPTEXT{kMdlePacket, 0, chars};
    char buf[kMdleText + 1];
    int len = 0;
    // List items count from 1, slots from 0. An item that is not character or cannot be read keeps
    // its slot with length 0, so packet positions still match the list.
    if (slityp(packets, i + 1) == kSlChar && slitmc(packets, i + 1, buf, sizeof buf, &len) == 0) {
      len = std::clamp<int>(len, 0, kMdlePacket);
      std::memcpy(chars, buf, static_cast<std::size_t>(len));
      rec.length = static_cast<std::uint16_t>(len);
    }
    area->packet_array[i] = &rec;
  }
  return true;
}

// The full name is built from modlib, modcat and modent, so those must be set first.
void set_member(MODWORK* area, MdleMember* m, const char* type) {
  std::memcpy(m->type, type, 8);
  mdlecre(area->modlib, area->modcat.text, area->modcat.length, area->modent.text,
          area->modent.length, type, kMdleFullName, m->fullname);
}

// Reads a saved list member into a new list; null when it cannot be opened or read (an open
// failure reported with message `open_message`).
SLIST* read_member(FMCOM* fm, MODWORK* area, const MdleMember& m, int open_message,
                   bool* no_memory) {
  XLMEMBER* member = nullptr;
  const int elen = area->modent.length;
  if (int rc = xlmopen(area->cathandle, area->modent.text, elen, m.type, kXlInput, nullptr,
                       &member);
      rc != 0) {
    cmpe::to_line(fm, kMdleSet, open_message, elen, area->modent.text, m.type);
    xpmlog(kMdleSet, open_message, elen, area->modent.text, m.type);
    return nullptr;
  }
  // Only the specification member supplies the description, and mdlewrs later writes it with both
  // members. The buffer starts zeroed, so a failed query gives an empty description.
  if (std::memcmp(m.type, area->specmem.type, 8) == 0) {
    char desc[kMdleDescription + 1] = {};
    (void)xlminfo(member, kXlmDescription, nullptr, desc, sizeof desc);
    std::memcpy(area->description, desc, sizeof desc);
    area->desclen = static_cast<std::int16_t>(strnlen(desc, kMdleDescription));
  }
  SLIST* list = nullptr;
  if (!slnewl(mdle_pool(fm), 0, &list) || !list) {
    *no_memory = true;
    (void)xlmclos(member, 0);  // only read: nothing to keep
    return nullptr;
  }
  // A failed read returns null without setting no_memory. The caller then goes on with an empty
  // list instead of giving up.
  if (afrdlst(member, list, nullptr, 0) != 0) {
    slfree(mdle_pool(fm), slid(list), kSlWithSublists);
    list = nullptr;
  }
  (void)xlmclos(member, 0);  // only read: nothing to keep
  return list;
}

// Tries to replace the value of an existing item first and appends a new one only when that fails,
// so repeated calls do not pile up duplicates.
bool set_item(SLIST* list, const char* name, const std::string& value) {
  if (slsnc(list, name, -1, value.data(), static_cast<int>(value.size())) == 0) return true;
  return slinsc(list, value.data(), static_cast<int>(value.size()), name, -1, kSlAppend) == 0;
}

// Text beyond the capacity is cut off, and no terminating null is written: readers must go by
// length.
void put_counted(CMPTEXT* t, const std::string& s) {
  int n = std::min<int>(static_cast<int>(s.size()), t->capacity);
  std::memcpy(t->text, s.data(), static_cast<std::size_t>(n));
  t->length = static_cast<std::uint16_t>(n);
}

// Resolves one data set of DATA_OPTIONS (name item, path item) into its record and texts.
// Input data sets: 0 resolved, 1 not. Output data sets: the area's outstate code.
int resolve(RSKCON* con, MODWORK* area, bool output, const char* name_item, const char* path_item,
            MdleDataRec* rec, CMPTEXT* name, CMPTEXT* path) {
  // The name and path come from the saved options, and the resolved values go back there at the
  // end. When nothing resolves, the function returns 1 before touching the name text, the path
  // text or the list.
  std::string given = mdle_text_item(area->dataopts, name_item);
  std::string dir = mdle_text_item(area->dataopts, path_item);
  char nbuf[kMdleText];
  auto n = static_cast<std::uint16_t>(std::min<std::size_t>(given.size(), sizeof nbuf));
  std::memcpy(nbuf, given.data(), n);
  CMPTEXT counted{static_cast<std::uint16_t>(sizeof nbuf), n, nbuf};
  CMPTEXT dirtext{static_cast<std::uint16_t>(dir.size()), static_cast<std::uint16_t>(dir.size()),
                  dir.data()};
  int state = 1;
  if (!output) {
    if (mdledat(con, 1, &counted, &dirtext, rec) < 0) return 1;
    state = 0;
  } else {
    // An output name is tried twice, first with the same mode as an input data set (state -1),
    // then with mode 0 (state 0). The second result wins when both succeed. Each try gets its own
    // copy of the name because text and length are read back from it afterwards.
    CMPTEXT probe = counted;
    char pbuf[kMdleText];
    std::memcpy(pbuf, nbuf, n);
    probe.text = pbuf;
    MdleDataRec in{};
    if (mdledat(con, 1, &probe, &dirtext, &in) >= 0) {
      state = -1;
      *rec = in;
      // The struct copy also takes the pointer to pbuf, which ends with this block. The text is
      // therefore moved into nbuf and the pointer set back, since counted is used after the block.
      counted = probe;
      std::memcpy(nbuf, pbuf, probe.length);
      counted.text = nbuf;
    }
    // Starts again from the name as given, not from whatever the first try left in its copy.
    CMPTEXT out_probe{static_cast<std::uint16_t>(sizeof nbuf), n, nullptr};
    char obuf[kMdleText];
    std::memcpy(obuf, given.data(), n);
    out_probe.text = obuf;
    MdleDataRec out{};
    if (mdledat(con, 0, &out_probe, &dirtext, &out) >= 0) {
      state = 0;
      *rec = out;
      std::memcpy(nbuf, obuf, out_probe.length);
      counted.length = out_probe.length;
    }
    if (state == 1) return 1;
  }
  std::string resolved(counted.text, counted.length);
  put_counted(name, resolved);
  // Cut to the same capacity as the text field, so the list and the field hold the same name.
  set_item(area->dataopts, name_item, resolved.substr(0, name->capacity));
  if (!dir.empty()) {
    put_counted(path, dir);
    set_item(area->dataopts, path_item, dir);
  }
  return state;
}

}  // namespace

// A null list, a missing item and an all-blank value all give an empty string, so callers need
// only one test. Trailing blanks are dropped.
std::string mdle_text_item(const SLIST* list, const char* name) {
  char buf[kMdleText + 1];
  int n = 0;
  if (!list || slgnc(list, name, -1, buf, sizeof buf, &n) != 0 || n <= 0) return {};
  std::string s(buf, static_cast<std::size_t>(std::min<int>(n, kMdleText)));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

namespace {
// One FNV-1a step per byte, continuing from the hash passed in. The result depends on the order of
// the calls.
void mix(std::uint64_t* h, const void* data, std::size_t n) {
  const auto* b = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < n; ++i) *h = (*h ^ b[i]) * 1099511628211ull;
}
}  // namespace

// Hashes items in list order, so moving an item changes the result. mdlewrs compares the value
// with modspec_hash to decide whether the specification needs writing.
std::uint64_t mdle_list_hash(const SLIST* list) {
  std::uint64_t h = 14695981039346656037ull;
  for (int i = 1, n = slnitm(list); i <= n; ++i) {
    SLITEM it{};
    if (slitem(list, i, &it) != 0) continue;
    // An empty sublist says nothing a missing one does not (a dialog adds its lists empty).
    if (it.type == kSlList && slnitm(slistp(nullptr, it.sublist)) <= 0) continue;
    mix(&h, &it.type, 1);
    if (it.name && it.name_len > 0) mix(&h, it.name, static_cast<std::size_t>(it.name_len));
    // The separators keep name and value apart: name A with text BC feeds "A=BC;", while name AB
    // with text C feeds "AB=C;".
    mix(&h, "=", 1);
    if (it.type == kSlList) {
      // The sublist is reduced to its own hash first. Its id is left out, as that says nothing
      // about the content.
      std::uint64_t sub = mdle_list_hash(slistp(nullptr, it.sublist));
      mix(&h, &sub, sizeof sub);
    } else if (it.type == kSlChar) {
      if (it.text && it.text_len > 0) mix(&h, it.text, static_cast<std::size_t>(it.text_len));
    } else {
      mix(&h, &it.number, sizeof it.number);
      mix(&h, &it.integer, sizeof it.integer);
    }
    mix(&h, ";", 1);
  }
  return h;
}

std::uint64_t mdle_program_sig(const std::vector<std::string>& lines) {
  std::uint64_t h = 14695981039346656037ull;
  bool comment = false, blank = false, any = false;
  char quote = 0;
  for (const std::string& l : lines) {
    for (std::size_t i = 0; i < l.size(); ++i) {
      char c = l[i];
      if (comment) {
        if (c == '*' && i + 1 < l.size() && l[i + 1] == '/') comment = false, ++i;
        continue;
      }
      if (!quote && c == '/' && i + 1 < l.size() && l[i + 1] == '*') {
        comment = true;
        ++i;
        blank = true;
        continue;
      }
      if (quote && c == quote) quote = 0;
      else if (!quote && (c == '\'' || c == '"')) quote = c;
      if (!quote && (c == ' ' || c == '\t')) {
        blank = true;
        continue;
      }
      // The blank is held back until another character follows, so leading and trailing blanks
      // never reach the hash.
      if (blank && any) mix(&h, " ", 1);
      blank = false;
      any = true;
      mix(&h, &c, 1);
    }
    blank = true;
  }
  return h;
}

// The list and packet pointers are read before the area is cleared, so an area used for the first
// time must already be zeroed. area->packets is not freed here, because it belongs to the list the
// caller passed to mdleint.
int mdlerst(FMCOM* fm, MODWORK* area) {
  SLPOOL* pool = mdle_pool(fm);
  for (SLIST* l : {area->varlist, area->speclist, area->outlist, area->varmap})
    if (l) slfree(pool, slid(l), kSlWithSublists);
  free_packets(area);
  std::memset(area, 0, sizeof *area);
  // Each text points into a buffer inside the area itself, and clearing wiped those pointers. A
  // bytewise copy of the area would still point into the original.
  area->dataname = CMPTEXT{84, 0, area->dataname_c};
  area->sdataname = CMPTEXT{84, 0, area->sdataname_c};
  area->outname = CMPTEXT{84, 0, area->outname_c};
  area->outsname = CMPTEXT{84, 0, area->outsname_c};
  area->datapath = CMPTEXT{kMdleText, 0, area->datapath_c};
  area->sdatapath = CMPTEXT{kMdleText, 0, area->sdatapath_c};
  area->outpath = CMPTEXT{kMdleText, 0, area->outpath_c};
  area->outspath = CMPTEXT{kMdleText, 0, area->outspath_c};
  area->residname = CMPTEXT{84, 0, area->residname_c};
  area->intervaltext = CMPTEXT{20, 0, area->intervaltext_c};
  area->msgtext = CMPTEXT{kMdleText, 0, area->msg_chars};
  area->errtext = CMPTEXT{kMdleText, 0, area->err_chars};
  // The flags start at the cautious value, and mdleint clears datainvalid and noresid only after
  // it has found the data sets.
  area->textdirty = area->datainvalid = area->noresid = true;
  area->outstate = 1;
  // The fit goes stale when the model text or its MODSPEC member changes, not on opening.
  area->specstale = false;
  area->unsaved = false;
  return 0;
}

// An entry name of up to 30 characters leaves room in 32 for an underscore and at least one
// character of the catalog name. SALES in MODELS gives SALES_MODELS; a 31-character entry name is
// used alone.
void outres_name(const EditName* catalog, const EditName* entry, EditName* out) {
  std::string ent = cmpe::name_text(entry);
  std::string name = ent.size() > 30 ? ent : ent + "_" + cmpe::name_text(catalog);
  if (name.size() > 32) name.resize(32);
  cmpe::set_name(out, name);
}

// Returns kMdleNoMemory as soon as an allocation fails. What was loaded by then stays in the area,
// and the next mdlerst frees it.
int mdleint(RSKCON* con, FMCOM* fm, EDITPARM* block, SLIST* packets, MODWORK* area) {
  mdlerst(fm, area);
  area->runmode = block->mode;
  std::memcpy(area->modlib, block->libname, 8);
  area->modcat = block->catname;
  area->modent = block->entname;
  bool modspec = std::memcmp(block->memtype, kModspecType, 8) == 0;
  set_member(area, &area->specmem, modspec ? kModspecType : kModparmsType);
  set_member(area, &area->modelmem, kModelType);
  set_member(area, &area->srcmem, kModSourceType);
  set_member(area, &area->outmem, kModoutType);
  if (packets) {
    int id = 0;
    if (slgnl(packets, "PACKETS", -1, &id) == 0 && id) area->packets = slistp(nullptr, id);
    if (area->packets && !load_packets(area, area->packets)) return kMdleNoMemory;
  }
  EditCatalogLink* link = block->catchain;
  if (link && link->catalog) {
    area->cathandle = link->catalog;
  } else {
    (void)catswitch(fm, area, block);  // a catalog that cannot be switched to keeps the current one
  }
  // Without a catalog the call still returns 0, but the lists stay null and the data sets
  // unresolved.
  if (!area->cathandle) return 0;
  for (MdleMember* m : {&area->specmem, &area->modelmem, &area->srcmem, &area->outmem})
    m->exists = xlmfind(area->cathandle, area->modent.text, area->modent.length, m->type) == 0;
  if (!slnewl(mdle_pool(fm), 0, &area->varlist) || !area->varlist) return kMdleNoMemory;
  bool no_memory = false;
  if (area->specmem.exists)
    area->speclist = read_member(fm, area, area->specmem, 3111, &no_memory);
  if (no_memory) return kMdleNoMemory;
  // A missing or unreadable specification becomes an empty list, so a new model takes the same
  // path as a saved one.
  if (!area->speclist && (!slnewl(mdle_pool(fm), 0, &area->speclist) || !area->speclist))
    return kMdleNoMemory;
  // Sets the pointers to the parts of the specification. It must come before the steps below,
  // which read and change modspec, dataopts and interval.
  if (mdlesmk(fm, area->speclist, 1, &area->modspec, &area->estimates, &area->dataopts,
              &area->outvars, &area->interval) != 0)
    return kMdleNoMemory;
  // Overwrites any saved value, so the item names the model member of the entry being opened.
  if (!set_item(area->modspec, "MODELFILE", area->modelmem.fullname)) return kMdleNoMemory;
  if (area->outmem.exists) area->outlist = read_member(fm, area, area->outmem, 3113, &no_memory);
  if (no_memory) return kMdleNoMemory;
  if (!area->outlist && (!slnewl(mdle_pool(fm), 0, &area->outlist) || !area->outlist))
    return kMdleNoMemory;
  area->datainvalid = resolve(con, area, false, "DATA=", "DATAPATH", &area->datarec,
                              &area->dataname, &area->datapath) != 0;
  resolve(con, area, false, "SDATA=", "SDATAPATH", &area->sdatarec, &area->sdataname,
          &area->sdatapath);
  area->outstate = static_cast<std::int8_t>(
      resolve(con, area, true, "OUT=", "OUTPATH", &area->outrec, &area->outname, &area->outpath));
  resolve(con, area, true, "OUTS=", "OUTSPATH", &area->outsrec, &area->outsname, &area->outspath);
  EditName member{};
  outres_name(&area->modcat, &area->modent, &member);
  char resid[51] = {};
  // The residual data set is placed in the model's own library. If no name can be built, noresid
  // stays true from the reset.
  int n = mdlecre(area->modlib, nullptr, 0, member.text, member.length, nullptr, 50, resid);
  if (n > 0) {
    put_counted(&area->residname, std::string(resid, static_cast<std::size_t>(n)));
    set_item(area->dataopts, "RESID_DATA", std::string(resid, static_cast<std::size_t>(n)));
    std::string lib = cmpe::trimmed(area->modlib, 8);
    area->noresid = xdfxst2(lib.c_str(), member.text, member.length, "DATA    ") != 0;
  }
  if (area->interval && slnitm(area->interval) > 0) {
    std::string name = mdle_text_item(area->interval, "INTERVAL");
    if (!name.empty()) put_counted(&area->intervaltext, name.substr(0, 20));
  }
  return 0;
}

// The area holds the catalog wanted and the block the one in use. On success the block takes over
// the area's names; if the open fails, the area gets the block's names back and -1 is returned.
int catswitch(FMCOM* fm, MODWORK* area, EDITPARM* block) {
  if (!(cmpe::same_library(area->modlib, block->libname) &&
        cmpe::same_catalog(&area->modcat, &block->catname))) {
    if (area->runmode != 'B' && fm) fm->flags &= ~kFmReadOnly;
    std::string lib = cmpe::trimmed(area->modlib, 8);
    std::string cat = cmpe::name_text(&area->modcat);
    XLHANDLE* handle = nullptr;
    if (afzopen(lib.c_str(), cat.c_str(), -1, area->runmode == 'B' ? kXlInput : kXlUpdate, fm,
                &handle) != 0) {
      xpmlog(kMdleSet, 3008, area->modlib, static_cast<int>(cat.size()), cat.c_str());
      cmpe::to_line(fm, kMdleSet, 3008, area->modlib, static_cast<int>(cat.size()), cat.c_str());
      std::memcpy(area->modlib, block->libname, 8);
      area->modcat = block->catname;
      area->modent = block->entname;
      return -1;
    }
    // The old catalog is closed only once the new one is open, so a failed switch leaves a usable
    // handle. The link in the block must get the new handle too, or it would keep the closed one.
    if (area->cathandle) xlclose(area->cathandle);
    area->cathandle = handle;
    if (block->catchain) block->catchain->catalog = handle;
    std::memcpy(block->libname, area->modlib, 8);
    block->catname = area->modcat;
  }
  // Done even when the catalog is unchanged, since the entry or member type may differ.
  block->entname = area->modent;
  std::memcpy(block->memtype, area->specmem.type, 8);
  return 0;
}

// Returns the number of members that could not be written, from 0 to 2.
int mdlewrs(FMCOM* fm, MODWORK* area) {
  std::string lib = cmpe::trimmed(area->modlib, 8);
  std::string cat = cmpe::name_text(&area->modcat);
  auto save = [&](MdleMember& m, const SLIST* list) {
    int rc = write_spec(fm, area->cathandle, &area->modent, m.type, list, area->description);
    if (rc != 0) {
      cmpe::to_line(fm, kMdleSet, 3115, static_cast<int>(area->modent.length), area->modent.text,
                    m.type);
      xpmlog(kMdleSet, 3430, area->modlib, static_cast<int>(cat.size()), cat.c_str(),
             static_cast<int>(area->modent.length), area->modent.text, m.type);
    }
    // A failed write marks the member as absent, so for the specification the next call writes it
    // again whatever its hash.
    m.exists = rc == 0;
    return rc != 0 ? 1 : 0;
  };
  // Only what the window changed is written: a MODSPEC list as it was read is left as the
  // catalog holds it (a fit stored meanwhile stays), and the output list only after a fit here.
  int result = 0;
  std::uint64_t now = mdle_list_hash(area->speclist);
  if (!area->specmem.exists || now != area->modspec_hash)
    result = save(area->specmem, area->speclist);
  if (area->outfresh && slnitm(area->outlist) >= 1) result += save(area->outmem, area->outlist);
  // Both marks move only when nothing failed. If the specification is saved but the output list is
  // not, the old hash and outfresh stay, and the next call tries the output list again.
  if (result == 0) {
    area->modspec_hash = now;
    area->outfresh = false;
  }
  return result;
}

}  // namespace qor

// Model mapping: a model written into a new entry under new variable names (mdlemap), from its
// SOURCE member or, without one, from the source kept in its compiled MODEL member (mdlemam);
// the kept source as a list (mdlem2l); and the check of an entry's SOURCE by name (mdlesyn).
#include <algorithm>
#include <cstring>
#include <strings.h>
#include <string>
#include <vector>

#include "frontend/editors/cmpedit_util.h"
#include "frontend/editors/edit_hold.h"
#include "frontend/editors/model_edit.h"
#include "host/frame_manager.h"
#include "host/library.h"
#include "host/lists.h"
#include "host/log.h"
#include "host/module.h"
#include "host/pool.h"
#include "host/screen.h"

namespace qor {
namespace {

// Copies a model to another entry while swapping variable names in its text, then compiles the
// result there. mdlemap drives the work: it opens the catalogs, turns the list of names into two
// parallel arrays, writes the renamed SOURCE, has mdlesyn compile it and last carries over the
// specification. Each stage builds on the one before, so a failure ends the run and closes the
// catalogs mdlemap opened. mdlemam and mdlem2l read stored text through KeptSource, which owns the
// compile session while the lines are fetched.
constexpr int kSourceRecordCode = 146;

// A character item trimmed of blanks on both sides.
std::string text_item(const SLIST* list, const char* name) {
  std::string s = mdle_text_item(list, name);
  std::size_t b = s.find_first_not_of(' ');
  return b == std::string::npos ? std::string() : s.substr(b);
}

// The sizes are compared first, so strncasecmp over the length of a covers both names in full:
// "ab" and "abc" differ, "Rate" and "RATE" are the same.
bool same_name(const std::string& a, const std::string& b) {
  return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

// A compile session that loads a stored program's kept source; 0 or the failing message.
struct KeptSource {
  CMPSESS session{};
  bool started = false;
  int open(const char* full) {
    if (wiinstl(kCompilerKey, kCompilerModule, 1) != 0 || cmpints(&session) != 0) return 3001;
    // Set before the program is loaded, so that close or the destructor also ends a session whose
    // load failed with 3102. When cmpints itself fails it stays false and no session is ended.
    started = true;
    if (cmpinct(&session, full, -1) != 0) return 3102;
    return 0;
  }
  // May be called twice: the flag is cleared first, so the destructor does nothing after an
  // explicit close. Callers close explicitly because only then can they see 3005; the destructor
  // drops the result.
  int close() {
    if (!started) return 0;
    started = false;
    return cmpends(&session) == 0 ? 0 : 3005;
  }
  ~KeptSource() { close(); }
};

}  // namespace

int mdlem2l(EDITPARM* block, FMCOM* fm, SLIST* list) {
  std::string lib = cmpe::trimmed(block->libname, 8);
  std::string cat = cmpe::name_text(&block->catname);
  XLHANDLE* handle = nullptr;
  if (afzopen(lib.c_str(), cat.c_str(), -1, kXlInput, fm, &handle) != 0) {
    xpmlog(kMdleSet, 3008, block->libname, static_cast<int>(cat.size()), cat.c_str());
    cmpe::to_line(fm, kMdleSet, 3008, block->libname, static_cast<int>(cat.size()), cat.c_str());
    return -1;
  }
  // The entry is looked up in the catalog first, and the handle is closed before the compiler
  // loads the program by its full name. A wrong entry thus ends here, without a compile session
  // being started.
  const int elen = block->entname.length;
  bool found = xlmfind(handle, block->entname.text, elen, block->memtype) == 0;
  xlclose(handle);
  if (!found) {
    xpmlog(kMdleSet, 3109, elen, block->entname.text, block->memtype);
    cmpe::to_line(fm, kMdleSet, 3102, elen, block->entname.text, block->memtype);
    return -1;
  }
  char full[kMdleFullName + 1] = {};
  mdlecre(block->libname, block->catname.text, block->catname.length, block->entname.text, elen,
          block->memtype, kMdleFullName, full);
  KeptSource kept;
  int failure = kept.open(full);
  bool complete = true;
  if (!failure) {
    int len = 0;
    // Lines go behind whatever the list already holds, as it is not cleared here. If an insert
    // fails, the lines added so far stay in it, the session is still closed below, and the result
    // is -1.
    for (const char* line; (line = cmpgsrc(&kept.session, &len)) != nullptr;)
      if (slinsc(list, line, len, "", 0, kSlAppend) != 0) {
        xpmlog(kMdleSet, 3014);
        complete = false;
        break;
      }
    // The load and the close share one failure variable, so the block below reports either. Only
    // 3102 names the entry in its message; the other numbers are passed without arguments.
    failure = kept.close();
  }
  if (failure) {
    if (failure == 3102)
      cmpe::to_line(fm, kMdleSet, failure, elen, block->entname.text, block->memtype);
    else
      cmpe::to_line(fm, kMdleSet, failure);
    xebug("QORMDLE:%s", fm ? fm->message : "");
    return -1;
  }
  return complete ? 0 : -1;
}

int mdlesyn(EDITPARM* block, FMCOM* fm, int store) {
  edwin::OperationHold hold;
  if (store && hold.take(block->libname, &block->catname, &block->entname, "model", kModelType,
                         fm ? fm->message : nullptr) != 0)
    return kMdleNotStored;
  // The link lives on this stack frame and is put at the head of the caller's chain, where a
  // catalog opened during the compile can be recorded. It must be taken off again before the
  // return, or block->catchain would point into a dead frame.
  EditCatalogLink link{block->catchain, nullptr};
  block->catchain = &link;
  auto* area = static_cast<MODWORK*>(xmtaska(sizeof(MODWORK), kPoolCleared));
  int result = 0;
  if (!area) {
    xpmlog(kMdleSet, 3014);
    result = kMdleNoMemory;
  } else {
    mdlerst(fm, area);
    if (mdleint(nullptr, fm, block, nullptr, area) != 0) {
      xpmlog(kMdleSet, 3014);
      result = kMdleNoMemory;
    } else {
      xpmlog(kMdleSet, 3131, static_cast<int>(area->modent.length), area->modent.text,
             kModSourceType);
      result = mdlepcb(fm, area, 0, 1, store);
      mdleplp(result, area, fm ? fm->message : nullptr);
    }
    // The handle is picked up before the area is reset and released, and closed only after that,
    // so the catalog stays open for as long as the area is in use.
    XLHANDLE* opened = link.catalog;
    mdlerst(fm, area);
    xmtaskf(area, sizeof(MODWORK));
    if (opened) xlclose(opened);
  }
  block->catchain = link.previous;
  return result;
}

int mdlemam(FMCOM* fm, EDITPARM* source, XLHANDLE* target, const EditName* to_entry,
            const char* description, const MdleName* old_names, const MdleName* new_names,
            int pairs) {
  (void)fm;
  char full[kMdleFullName + 1] = {};
  mdlecre(source->libname, source->catname.text, source->catname.length, source->entname.text,
          source->entname.length, kModelType, kMdleFullName, full);
  KeptSource kept;
  char buf[kMdleText];
  // No member has been opened yet at this point, so a program that cannot be loaded leaves the
  // target entry untouched.
  if (int failure = kept.open(full); failure != 0) {
    if (failure == 3102)
      cmpe::format(buf, sizeof buf, kMdleSet, failure, static_cast<int>(source->entname.length),
                   source->entname.text, "MODEL");
    else
      cmpe::format(buf, sizeof buf, kMdleSet, failure);
    xebug("QORMDLE:%s", buf);
    return -1;
  }
  XLMEMBER* member = nullptr;
  if (int rc = xlmopen(target, to_entry->text, to_entry->length, kModSourceType, kXlOutput,
                       description ? description : "", &member);
      rc != 0) {
    xprrlog(rc);
    return -1;
  }
  int result = 0;
  // Declared outside the loop and passed by address, so mdlebst finds on each line what it left
  // there on the line before.
  int comment = 0;
  int len = 0;
  std::vector<char> out(1024);
  for (const char* line; (line = cmpgsrc(&kept.session, &len)) != nullptr;) {
    int n = std::min(len, 1024);
    while (n > 0 && line[n - 1] == ' ') --n;
    // The mapped text starts at out[1], which leaves 1023 of the 1024 bytes for it and makes
    // out[w] its last character. For "a=b;" w is 4, the text fills out[1] to out[4], and w + 1 = 5
    // characters are written with the leading blank. An empty line becomes a record of one blank.
    int w = mdlebst(&comment, line, n, out.data() + 1, 1023, old_names, new_names, pairs);
    while (w > 0 && out[static_cast<std::size_t>(w)] == ' ') --w;
    out[0] = ' ';
    // A failed write does not leave the loop, but it sets the result that makes the close below
    // use kXlmDiscard.
    if (int rc = xlmputl(member, out.data(), w + 1, kSourceRecordCode); rc != 0) {
      xprrlog(rc);
      result = -1;
    }
  }
  if (xlmclos(member, result != 0 ? kXlmDiscard : 0) != 0) result = -1;
  if (kept.close() != 0) {
    cmpe::format(buf, sizeof buf, kMdleSet, 3005);
    xebug("QORMDLE:%s", buf);
    result = -1;
  }
  return result;
}

int mdlemap(FMCOM* fm, EDITPARM* source, const char* to_library, const EditName* to_catalog,
            const EditName* to_entry, const char* to_type, const char* description,
            const SLIST* map, const SLIST* datasets) {
  std::string tlib = cmpe::trimmed(to_library, 8);
  std::string tcat = cmpe::name_text(to_catalog);
  XLHANDLE* target = nullptr;
  if (afzopen(tlib.c_str(), tcat.c_str(), -1, kXlUpdate, fm, &target) != 0) {
    cmpe::to_line(fm, kMdleSet, 3008, tlib.c_str(), static_cast<int>(tcat.size()), tcat.c_str());
    return kMdleNoSource;
  }
  // A model a window edits is not written over.
  edwin::OperationHold hold;
  if (hold.take(tlib.c_str(), to_catalog, to_entry, "model", kModelType, fm->message) != 0) {
    xlclose(target);
    return kMdleNoWrite;
  }
  std::string slib = cmpe::trimmed(source->libname, 8);
  std::string scat = cmpe::name_text(&source->catname);
  char padded[8];
  cmpe::set_library(padded, tlib);
  // Source and target may lie in the same catalog. It is then opened once, for update, and from is
  // only a second name for target; this is why each close of from first compares the two.
  bool one = cmpe::same_library(padded, source->libname) &&
             cmpe::same_catalog(to_catalog, &source->catname);
  XLHANDLE* from = target;
  if (!one && afzopen(slib.c_str(), scat.c_str(), -1, kXlInput, fm, &from) != 0) {
    xlclose(target);
    cmpe::to_line(fm, kMdleSet, 3008, slib.c_str(), static_cast<int>(scat.size()), scat.c_str());
    return kMdleNoSource;
  }
  // Clears the handles as it closes them, so it can follow a close of from made earlier and never
  // closes a shared handle twice.
  auto close_all = [&] {
    if (from && from != target) xlclose(from);
    from = nullptr;
    if (target) xlclose(target);
    target = nullptr;
  };
  // The name pairs in list order, upper-cased old names as the scanner compares them.
  int items = std::max(slnitm(map), 0);
  std::vector<std::string> olds, news;
  for (int i = 1; i <= items; ++i) {
    int id = 0;
    // An item that is not a list stops the whole mapping before anything is written to the target.
    if (slityp(map, i) != kSlList || slitml(map, i, &id) != 0) {
      close_all();
      return kMdleBadName;
    }
    SLIST* pair = slistp(nullptr, id);
    std::string o = text_item(pair, "OLD"), n = text_item(pair, "NEW");
    // Pairs with a blank side or with names that differ only in case are dropped, so x to X maps
    // nothing. olds and news stay in step, since both are filled only past this test.
    if (o.empty() || n.empty() || same_name(o, n)) continue;
    for (char& c : o) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    olds.push_back(o);
    news.push_back(n);
  }
  std::vector<MdleName> old_names, new_names;
  // The arrays point into the strings of olds and news. They are built only after both vectors are
  // complete, because growing a vector moves its strings and could leave the pointers dangling.
  for (std::size_t i = 0; i < olds.size(); ++i) {
    old_names.push_back({static_cast<int>(olds[i].size()), olds[i].c_str()});
    new_names.push_back({static_cast<int>(news[i].size()), news[i].c_str()});
  }
  const int pairs = static_cast<int>(old_names.size());
  char desc[kMdleDescription + 1] = {};
  // At most kMdleDescription characters are copied into a zeroed buffer one longer, so a longer
  // description is cut and the text always ends with a null.
  if (description) std::memcpy(desc, description, strnlen(description, kMdleDescription));
  // Starting at -2 makes a missing SOURCE member and a -2 from mdlebsl take the same way, to the
  // source kept in the compiled program. Any other negative result ends the mapping.
  int rc = -2;
  if (xlmfind(from, source->entname.text, source->entname.length, kModSourceType) == 0)
    rc = mdlebsl(from, &source->entname, target, to_entry, nullptr, old_names.data(),
                 new_names.data(), pairs);
  if (rc == -2)
    rc = mdlemam(fm, source, target, to_entry, desc, old_names.data(), new_names.data(), pairs);
  if (rc < 0) {
    close_all();
    return rc;
  }
  // The new source compiled into the target's MODEL member.
  EDITPARM copy = *source;
  // The copy must not carry the caller's catalog chain; mdlesyn then starts a chain of its own for
  // the target.
  copy.catchain = nullptr;
  cmpe::set_library(copy.libname, tlib);
  copy.catname = *to_catalog;
  copy.entname = *to_entry;
  // Eight bytes are copied whatever the text holds, so to_type must be a full blank-padded field,
  // not a shorter string.
  std::memcpy(copy.memtype, to_type, 8);
  int compiled = mdlesyn(&copy, fm, 1);
  if (compiled < 0) {
    close_all();
    return kMdleCompile;
  }
  // The specification of the source, written to the target with its MODELFILE.
  SLIST* spec = nullptr;
  // Read while from is still open; the catalog is closed right after, and the rest works on the
  // list in memory and on the target.
  int read = read_spec(fm, from, &source->entname, source->memtype, &spec, nullptr);
  if (from != target) xlclose(from);
  from = nullptr;
  if (read == kMdleNoSpec) {  // a model without a specification maps without one
    close_all();
    return 0;
  }
  int result = 0;
  if (read != 0) {
    xpmlog(kMdleSet, 3111, static_cast<int>(source->entname.length), source->entname.text,
           source->memtype);
    cmpe::to_line(fm, kMdleSet, 3111, static_cast<int>(source->entname.length),
                  source->entname.text, source->memtype);
    result = kMdleUnreadable;
  }
  SLIST* modspec = nullptr;
  int id = 0;
  if (result == 0) {
    // The model's own specification has to be the first item of spec and itself a list. modspec
    // belongs to spec and is freed with it at the end, so it must not be freed by itself.
    if (slnitm(spec) >= 1 && slityp(spec, 1) == kSlList && slitml(spec, 1, &id) == 0)
      modspec = slistp(nullptr, id);
    if (!modspec) result = kMdleUnreadable;
  }
  int count = 0;
  if (result == 0) {
    // mdlepvm gives -1 for an empty specification; that counts as no names mapped and is not an
    // error. The count becomes the return value when all later steps succeed.
    count = std::max(mdlepvm(fm, map, modspec), 0);
    char full[kMdleFullName + 1] = {};
    mdlecre(tlib.c_str(), to_catalog->text, to_catalog->length, to_entry->text,
            to_entry->length, kModelType, kMdleFullName, full);
    // Replaces MODELFILE if the specification has it and inserts it if not, so the target's
    // specification names the new program and not the one it was copied from.
    if (slsnc(modspec, "MODELFILE", -1, full, -1) != 0 &&
        slinsc(modspec, full, -1, "MODELFILE", -1, kSlAppend) != 0)
      result = kMdleNoMemory;
  }
  if (result == 0 && datasets && slnitm(datasets) > 0) result = data_info(fm, datasets, spec);
  if (result == 0) result = write_spec(fm, target, to_entry, to_type, spec, desc);
  if (spec) slfree(mdle_pool(fm), slid(spec), kSlWithSublists);
  close_all();
  return result != 0 ? result : count;
}

}  // namespace qor

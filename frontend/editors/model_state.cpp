// The model editor window's moves between the window, the work area and the catalog: the text
// put into the window (mdlerde, read), the syntax check (syntax), saving (write) with the
// residual data set carried to a new name (copyout, copyout2), closing with its questions
// (close) and the window title (set_wname). A save writes SOURCE, MODEL and the lists in one
// transaction of the model's catalog: all of them are stored, or none.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "frontend/editors/cmpedit_util.h"
#include "frontend/editors/edit_hold.h"
#include "frontend/editors/model_edit.h"
#include "frontend/editors/window_commands.h"
#include "host/data_copy.h"
#include "host/dataset.h"
#include "host/frame_manager.h"
#include "host/library.h"
#include "host/lists.h"
#include "host/log.h"
#include "host/screen.h"
#include "envstore/list_utilities.h"
#include "support/numeric/calendar_intervals.h"

namespace qor {
namespace {

int elen(const MODWORK* a) { return a->modent.length; }

// Call this once modlib, modcat or modent has changed. The full names of the four members are
// built from those fields, and the catalog behind cathandle is then asked which of the four it
// holds. write relies on the fresh flags: modelmem.exists decides there whether a MODEL member has
// to be deleted.
void rebuild_names(MODWORK* area) {
  for (MdleMember* m : {&area->srcmem, &area->modelmem, &area->specmem, &area->outmem})
    mdlecre(area->modlib, area->modcat.text, area->modcat.length, area->modent.text,
            area->modent.length, m->type, kMdleFullName, m->fullname);
  // Without an open catalog the full names are new, but the exists flags keep their earlier
  // values.
  if (!area->cathandle) return;
  for (MdleMember* m : {&area->srcmem, &area->modelmem, &area->specmem, &area->outmem})
    m->exists = xlmfind(area->cathandle, area->modent.text, area->modent.length, m->type) == 0;
}

// Cuts the text at the field's capacity and adds no null, so readers must go by length.
void put_counted(CMPTEXT* t, const std::string& s) {
  auto n = static_cast<std::uint16_t>(std::min<std::size_t>(s.size(), t->capacity));
  std::memcpy(t->text, s.data(), n);
  t->length = n;
}

// Sets the named item and, when slsnc reports a failure, appends a new item of that name. False
// means a null list or that both calls failed.
bool set_text(SLIST* list, const char* name, const std::string& value) {
  if (!list) return false;
  if (slsnc(list, name, -1, value.data(), static_cast<int>(value.size())) == 0) return true;
  return slinsc(list, value.data(), static_cast<int>(value.size()), name, -1, kSlAppend) == 0;
}

// The editor's lines, from the top.
std::vector<std::string> editor_text(XNEBUF* editor) {
  std::vector<std::string> lines;
  // This moves the editor's own position, so code that writes at the current position must seek
  // again after a call.
  xneseek(editor, kXneTop);
  std::vector<char> buf(kMdleText + 2);
  int len = 0;
  while (xneread(editor, buf.data(), static_cast<int>(buf.size()), &len) == 0)
    lines.emplace_back(buf.data(), strnlen(buf.data(), buf.size()));
  return lines;
}

// Writes the SOURCE member through the area's handle. 0 or the host's code.
int store_source(MODWORK* area, const std::vector<std::string>& lines) {
  XLMEMBER* m = nullptr;
  // desclen is signed: the clamp keeps a negative value from becoming a huge size, and a large one
  // from reading past the description.
  std::string desc(area->description,
                   static_cast<std::size_t>(std::clamp<int>(area->desclen, 0, kMdleDescription)));
  if (int rc = xlmopen(area->cathandle, area->modent.text, area->modent.length, kModSourceType,
                       kXlOutput, desc.c_str(), &m);
      rc != 0)
    return rc;
  int rc = 0;
  // After the first failed put the remaining lines are skipped, and the close below discards the
  // member, so half a source is not kept.
  for (const std::string& l : lines)
    if (rc == 0) rc = xlmputl(m, l.data(), static_cast<int>(l.size()), 146);
  int closed = xlmclos(m, rc != 0 ? kXlmDiscard : 0);
  // A put error is returned ahead of the close's result because it came first. Without one, a
  // failing close still fails the whole store.
  return rc != 0 ? rc : closed;
}

}  // namespace

// Reads the whole text, so the editor's position moves. mdlerde and fit_command keep the result in
// progsig, and syntax compares against it to decide whether the fit is stale.
std::uint64_t mdle_text_sig(XNEBUF* editor) {
  return mdle_program_sig(editor_text(editor));
}

namespace mdle {
// Used when the window moves to another entry. mdleedp formats the same message 3029 into the
// block's title when the window first opens.
void set_wname(XUWINDOW* window, const EditName* entry, const char* type) {
  char title[kFmMessageLength + 1];
  cmpe::format(title, sizeof title, kMdleSet, 3029, static_cast<int>(entry->length), entry->text,
               type);
  xuupwnd(window, 0x10000, title);
}
}  // namespace mdle

// Fills the editor from the SOURCE member and falls back to the compiled model only while the
// editor is still empty. A member that cannot be read is reported on the message line and in the
// log but does not stop the load; the caller gets xnelnbk's value for whatever text arrived.
int mdlerde(FMCOM* fm, MODWORK* area, MDLEBLOCK* model, XNEBUF* editor) {
  std::string lib = cmpe::trimmed(area->modlib, 8), cat = cmpe::name_text(&area->modcat),
              ent = cmpe::name_text(&area->modent);
  if (area->srcmem.exists) {
    // Read into a local buffer first, so that a failed copy or an empty description leaves the
    // area's own description as it was.
    char desc[kMdleDescription + 1] = {};
    if (xnecopy(editor, lib.c_str(), cat.c_str(), ent.c_str(), kModSourceType, desc) != 0) {
      cmpe::to_line(fm, kMdleSet, 3102, elen(area), area->modent.text, kModSourceType);
      xpmlog(kMdleSet, 3102, elen(area), area->modent.text, kModSourceType);
    } else if (desc[0]) {
      std::memcpy(area->description, desc, sizeof desc);
      area->desclen = static_cast<std::int16_t>(strnlen(desc, kMdleDescription));
    }
  }
  if (area->modelmem.exists && xnelnbk(editor) == 0) {
    if (!edwin::load_compiled(model ? &model->session : nullptr, area->modelmem.fullname,
                              editor)) {
      cmpe::to_line(fm, kMdleSet, 3109, elen(area), area->modent.text, kModelType);
      xpmlog(kMdleSet, 3109, elen(area), area->modent.text, kModelType);
    }
  }
  // What the window read: the MODSPEC list a save leaves alone unless it changes, and the
  // program the stored fit was made for.
  area->modspec_hash = mdle_list_hash(area->speclist);
  // Taken after the text is in the editor. An earlier signature would describe an empty program,
  // and the first passing check would mark the fit stale.
  area->progsig = mdle_text_sig(editor);
  // Loading is not an edit: without this reset the command loop would take the fresh text for a
  // change by the person.
  xnemodf(editor, kXneReset);
  return static_cast<int>(xnelnbk(editor));
}

// Prepares the area for the entry now named in it and adds that entry's text at the end of the
// editor. Old text has to be removed before the call, as open_command does with xnerini.
int read(RSKCON* con, FMCOM* fm, EDITPARM* block, SLIST* packets, MDLEBLOCK* model,
         MODWORK* area, XNEBUF* editor) {
  std::int32_t taskid = area->taskid;
  SLIST* infolist = area->infolist;
  if (mdleint(con, fm, block, packets, area) != 0) {
    xpmlog(kMdleSet, 3014);
    return kMdleNoMemory;
  }
  // The task id and the list of models belong to the window's run and not to one entry, so they
  // are carried across mdleint.
  area->taskid = taskid;
  area->infolist = infolist;
  xneseek(editor, kXneEnd);
  return mdlerde(fm, area, model, editor);
}

// Checks the text and brings the area's state in line with the outcome. Results 0 and 1 of mdleper
// both count as passed and come back as 0; any other result is returned unchanged. With report 0
// no dialog is opened and nothing is logged here. The kind argument has no effect.
int syntax(FMCOM* fm, XUWINDOW* window, XNEBUF* editor, int kind, MODWORK* area,
           MDLEBLOCK* model, int report) {
  (void)kind;
  // An empty text leaves textdirty, unsaved and the variable lists alone, which is why callers
  // test the line count before they rely on the flags.
  if (xnelnbk(editor) == 0) {
    if (!report) return kMdleEmpty;
    cmpe::clear(&area->msgtext);
    cmpe::append(&area->msgtext, 3129, elen(area), area->modent.text, kModSourceType);
    cmpe::blank_line(fm);
    mdledl2(fm, window, &area->msgtext, 'E', 1, kMdleTitleCheck);
    if (fm) {
      std::memset(fm->message, ' ', kFmMessageLength);
      int n = std::min<int>(area->msgtext.length, kFmMessageLength);
      std::memcpy(fm->message, area->msgtext.text, static_cast<std::size_t>(n));
      fm->message[n] = 0;
    }
    return kMdleEmpty;
  }
  if (report) xpmlog(kMdleSet, 3131, elen(area), area->modent.text, kModSourceType);
  int result = mdleper(fm, model, editor, 0, report, &area->errpos, &area->msgtext,
                       &area->errtext);
  if (result == 0 || result == 1) {
    area->textdirty = false;
    // A pass sets this even when nothing was edited, so mdleedp and open_command clear it again
    // after checking a text they have just loaded.
    area->unsaved = true;
    // The fitted parameters go stale when the program changes, not when a comment does.
    if (mdle_text_sig(editor) != area->progsig) area->specstale = true;
    xnemodf(editor, kXneReset);
  } else {
    // While this stays set, write stores the source without a compiled model.
    area->textdirty = true;
  }
  if (report && result == kMdleCompile) {
    cmpe::clear(&area->msgtext);
    if (area->errpos > 0)
      cmpe::append(&area->msgtext, 3600, static_cast<int>(area->errpos));
    else
      cmpe::append(&area->msgtext, 3602);
    mdledl2(fm, window, &area->msgtext, 'E', 1, kMdleTitleCheck);
  }
  if (report) mdleplp(result, area, fm ? fm->message : nullptr);
  if (result != 0 && result != 1) return result;
  // Reached only after a pass: a failed check keeps the variables and nvars of the last good one.
  slclear(area->varlist, kSlWithSublists);
  // The window's variable lists after the check: one that cannot be made (no memory) stays
  // partial, and the check's result stands.
  (void)mdlepvp(fm, model, area->varlist);
  area->nvars = slnitm(area->varlist);
  cmpe::clear(&area->msgtext);
  (void)mdlepvr(fm, area->varlist, area->modspec, &area->msgtext);
  if (report && area->msgtext.length > 0) {
    int n = std::min<int>(area->msgtext.length, area->msgtext.capacity - 1);
    xpslog("%.*s", n, area->msgtext.text);
  }
  return 0;
}

// Returns 0 when the data set was copied or when both names are the same, so that a set is not
// copied onto itself. Returns -1 when the source does not exist or the copy failed.
int copyout(const char* from_library, const EditName* from_member, const char* to_library,
            const EditName* to_member) {
  if (cmpe::same_library(from_library, to_library) &&
      cmpe::same_catalog(from_member, to_member))
    return 0;
  std::string from_lib = cmpe::trimmed(from_library, 8), to_lib = cmpe::trimmed(to_library, 8);
  // Existence is tested first so that a missing data set, an ordinary case for a model without
  // residuals, gives -1 without a log entry. Only a failing copy is logged.
  if (xdfxst2(from_lib.c_str(), from_member->text, from_member->length, "DATA    ") != 0)
    return -1;
  std::string from = cmpe::name_text(from_member), to = cmpe::name_text(to_member);
  int rc = zutcopy(from_lib.c_str(), from.c_str(), to_lib.c_str(), to.c_str());
  if (rc != 0) {
    xprrlog(rc);
    return -1;
  }
  return 0;
}

// Splits a name of one to three parts and hands it to copyout. "A.B" gives library A and member B,
// while "B" alone gives WORK and B. A third part is accepted but not used, because copyout works
// on DATA members.
int copyout2(const char* full_name, const char* to_library, const EditName* to_member) {
  if (!full_name || !*full_name) return -1;
  char parts[3][33] = {};
  int count = 0;
  if (znamdiv(full_name, static_cast<int>(std::strlen(full_name)), 3, parts, &count) != 0 ||
      count < 1)
    return -1;
  char lib[8];
  std::memset(lib, ' ', 8);
  cmpe::set_library(lib, count >= 2 ? std::string(parts[0]) : std::string("WORK"));
  EditName member{};
  cmpe::set_name(&member, parts[count >= 2 ? 1 : 0]);
  return copyout(lib, &member, to_library, to_member);
}

// Saves the area under its current name or one chosen in a dialog. A positive dialog value asks
// for the name, 0 asks only when a task needs another catalog, and a negative one also skips the
// question about a stale fit. Returns 0 when everything was committed and -1 when the save was
// cancelled or failed.
int write(FMCOM* fm, XUWINDOW* window, EDITPARM* block, MDLEBLOCK* model, MODWORK* area,
          int dialog, XNEBUF* editor) {
  const bool parms = std::memcmp(area->specmem.type, kModparmsType, 8) == 0;
  bool outdated = false;
  // Only a fit that was made can go stale: a model never fitted is saved without the question.
  const bool fitted = area->modspec && slsrchn(area->modspec, "RESULTS", -1) > 0;
  if (area->specstale && dialog >= 0 && parms && fitted) {
    cmpe::blank_line(fm);
    if (edwin::ask(fm, window, 3801, kMdleYesNo, kMdleTitle) == 2) {
      cmpe::to_line(fm, kMdleSet, 3007);
      return -1;
    }
    // The person accepted a stale fit. A MODEL member already in the catalog is then deleted below
    // instead of being replaced.
    outdated = true;
  }
  if (area->textdirty) outdated = true;
  bool forced = dialog > 0;
  // A model opened from outside the task's environment must be saved into it, so the name dialog
  // comes up whatever the caller passed.
  if (area->taskid && (!cmpe::same_library(area->modlib, block->envlib) ||
                       !cmpe::same_catalog(&area->modcat, &block->envname))) {
    area->runmode = 'E';
    forced = true;
  }
  int answer = 0;
  if (forced) {
    // The dialog overwrites the area's names, and the old ones are still needed afterwards to find
    // the residual data set that goes with the model.
    EditName old_cat = block->catname, old_ent = block->entname;
    char old_lib[8];
    std::memcpy(old_lib, block->libname, 8);
    answer = area->taskid
                 ? mdledlw(fm, window, area->taskid, area->modlib, &area->modcat, &area->modent,
                           area->specmem.type, &area->desclen, area->description,
                           &area->intervaltext)
                 : mdledls(fm, window, area->modlib, &area->modcat, &area->modent,
                           area->specmem.type, &area->desclen, area->description,
                           &area->intervaltext);
    if (answer < 0) return -1;
    // Under a task only the entry name is the person's choice: library and catalog are set to the
    // environment's here.
    if (area->taskid) {
      std::memcpy(area->modlib, block->envlib, 8);
      area->modcat = block->envname;
    }
    if (parms) {
      EditName old_member{}, new_member{};
      outres_name(&old_cat, &old_ent, &old_member);
      outres_name(&area->modcat, &area->modent, &new_member);
      std::string resid = cmpe::text_of(&area->residname);
      // Looks for the residuals in order: the data set named in residname, then the name derived
      // from the old catalog and entry, then one named like the old entry itself. Finding none
      // does not stop the save.
      bool copied = false;
      if (!resid.empty()) {
        copied = copyout2(resid.c_str(), area->modlib, &new_member) == 0;
      } else if (copyout(old_lib, &old_member, area->modlib, &new_member) != 0) {
        copied = copyout(old_lib, &old_ent, area->modlib, &new_member) == 0;
      }
      (void)copied;
      std::string lib = cmpe::trimmed(area->modlib, 8);
      std::string name = lib + "." + cmpe::name_text(&new_member);
      if (name.size() > 50) name.resize(50);
      put_counted(&area->residname, name);
      set_text(area->dataopts, "RESID_DATA", name);
    }
    // Comes after the names are final and before the batch is opened on cathandle. A failure here
    // ends the save before any member is written.
    if (catswitch(fm, area, block) < 0) return -1;
    mdle::set_wname(window, &area->modent, kModSourceType);
  }
  // Must follow catswitch, since the exists flags are read through the area's catalog handle and
  // have to describe the entry about to be written.
  if (answer > 0 || area->taskid) rebuild_names(area);
  if (forced) {
    // Another entry: the lists are written whole.
    area->modspec_hash = 0;
    area->outfresh = slnitm(area->outlist) >= 1;
  }
  const int el = elen(area);
  const char* et = area->modent.text;
  std::string cat = cmpe::name_text(&area->modcat);
  // A model another window edits is not written over: the text stays in this window.
  std::string holder;
  // The hold is taken before the batch begins, so a refusal has nothing to roll back.
  if (edwin::take_hold(area, cmpe::trimmed(area->modlib, 8), cat, cmpe::name_text(&area->modent),
                       "model", &holder) == edwin::kHoldTaken) {
    cmpe::to_line(fm, kMdleSet, 3132, el, et, kModSourceType, holder.c_str());
    xpmlog(kMdleSet, 3132, el, et, kModSourceType, holder.c_str());
    cmpe::clear(&area->msgtext);
    cmpe::append(&area->msgtext, 3132, el, et, kModSourceType, holder.c_str());
    mdledl2(fm, window, &area->msgtext, 'E', 1, kMdleTitle);
    return -1;
  }
  std::string desc(area->description,
                   static_cast<std::size_t>(std::clamp<int>(area->desclen, 0, kMdleDescription)));
  // A stale MODEL member goes. A text changed since its last check stores no compiled model
  // either: the program of that check is not the text's. Otherwise the compiled model of the
  // last check is stored with the other entries, in the same transaction.
  bool store_model = !(outdated && area->modelmem.exists) && !area->textdirty;
  bool failed = false;
  bool batch = area->cathandle && xlbatch(area->cathandle, kXlBatchBegin) == 0;
  // Without a batch the steps could not be undone together, so none is tried and control falls
  // through to the failure dialog.
  if (!batch) failed = true;
  bool source_saved = false, model_deleted = false, model_saved = false;
  if (!failed) {
    if (store_source(area, editor_text(editor)) != 0) {
      cmpe::to_line(fm, kMdleSet, 3115, el, et, kModSourceType);
      xpmlog(kMdleSet, 3425, area->modlib, static_cast<int>(cat.size()), cat.c_str(), el, et,
             kModSourceType);
      failed = true;
    } else {
      source_saved = true;
    }
  }
  // Two cases lead here. A text with textdirty set stores no compiled model at all. A checked text
  // with a stale fit skips it only when the catalog already has a MODEL member; with none there,
  // the compiled model is stored by the branch below.
  if (!failed && !store_model) {
    if (area->modelmem.exists &&
        xlmdel(area->cathandle, area->modent.text, area->modent.length, kModelType) == 0)
      model_deleted = true;
  } else if (!failed) {
    // These three texts only point at local buffers, so desc and kind_chars must live until
    // cmpsavm returns.
    auto n = static_cast<std::uint16_t>(desc.size());
    CMPTEXT description{kMdleDescription, n, desc.data()};
    char kind_chars[] = "MODEL";
    CMPTEXT kind{5, 5, kind_chars};
    CMPTEXT current{0, 0, nullptr};
    if (!model || cmpsavm(&model->session, area->modelmem.fullname, -1, &kind, &description,
                          &current, area->cathandle) != 0) {
      cmpe::to_line(fm, kMdleSet, 3115, el, et, kModelType);
      xpmlog(kMdleSet, 3424, area->modlib, static_cast<int>(cat.size()), cat.c_str(), el, et,
             kModelType);
      failed = true;
    } else {
      model_saved = true;
      // The model's location goes into MODSPEC before mdlewrs, which writes the lists, so that the
      // stored list names the stored model.
      if (!set_text(area->modspec, "MODELFILE", area->modelmem.fullname) ||
          !set_text(area->modspec, "MODELPATH", ""))
        failed = true;
    }
  }
  if (!failed) {
    // A model without an interval is saved with WEEKDAY.
    if (area->intervaltext.length == 0) put_counted(&area->intervaltext, "WEEKDAY");
    ZINTERVAL rec{};
    std::string name = cmpe::text_of(&area->intervaltext);
    // The area keeps its interval list as far as it was set.
    if (zintstr(name.c_str(), -1, &rec) == 0) (void)zintqax(&rec, nullptr, area->interval);
    std::string keep_name = name;
    set_text(area->interval, "INTERVAL", keep_name);
    // mdlewrs can change these flags while it writes. When it fails the batch is rolled back, so
    // the values from before the call are put back.
    bool spec_existed = area->specmem.exists, out_existed = area->outmem.exists;
    if (mdlewrs(fm, area) != 0) {
      failed = true;
      area->specmem.exists = spec_existed;
      area->outmem.exists = out_existed;
    }
  }
  if (batch) {
    if (failed) {
      (void)xlbatch(area->cathandle, kXlBatchRollback);  // the failure is already reported
    } else if (xlbatch(area->cathandle, kXlBatchCommit) != 0) {
      cmpe::to_line(fm, kMdleSet, 3115, el, et, area->specmem.type);
      failed = true;
    }
  }
  if (failed) {
    cmpe::clear(&area->msgtext);
    cmpe::append(&area->msgtext, 3426);
    mdledl2(fm, window, &area->msgtext, 'E', 1, kMdleTitle);
    return -1;
  }
  // Stored: the flags say what the catalog now holds.
  if (source_saved) {
    // The flags for SOURCE and MODEL change only after the commit; set earlier, they would claim
    // members that a rollback had removed.
    area->srcmem.exists = true;
    cmpe::to_line(fm, kMdleSet, 3117, el, et, kModSourceType);
    xpmlog(kMdleSet, 3117, el, et, kModSourceType);
  }
  if (model_deleted) area->modelmem.exists = false;
  if (model_saved) area->modelmem.exists = true;
  if (area->infolist) cmpe::set_text(area->infolist, cmpe::name_text(&area->modent), desc);
  area->unsaved = false;
  // The model now has a stored name, so close and a plain save no longer force the name dialog, as
  // they do for run mode N.
  area->runmode = 'E';
  xnemodf(editor, kXneReset);
  return 0;
}

// Returns 0 when the window may let go of the model, either because it was saved or because saving
// was declined, and another value when it must stay. A positive answer from closing_question means
// go on and save; 0 and negative answers are passed straight to the caller.
int close(FMCOM* fm, XUWINDOW* window, EDITPARM* block, MDLEBLOCK* model, MODWORK* area,
          XNEBUF* editor) {
  if (xnelnbk(editor) == 0 && !area->srcmem.exists && !area->specmem.exists) return 0;
  // All three tests are needed: the editor knows only about its text, while unsaved also covers
  // variables, options and data sets, and textdirty a text that has not passed its check.
  if (xnemodf(editor, kXneQuery) == 0 && !area->unsaved && !area->textdirty) {
    cmpe::to_line(fm, kMdleSet, 3121, elen(area), area->modent.text, kModSourceType);
    return 0;
  }
  if (area->unsaved) {
    if (int q = edwin::closing_question(fm, window, &area->modent, kModSourceType, 3300, 102); q <= 0) return q;
  }
  if (area->textdirty) {
    // Its outcome is kept in the state.
    if (xnelnbk(editor) > 0) (void)syntax(fm, window, editor, 3, area, model, 1);
    // Asked only when the check did not clear textdirty, so that saving a text in error is a
    // deliberate choice.
    if (area->textdirty && area->unsaved) {
      if (int q = edwin::closing_question(fm, window, &area->modent, kModSourceType, 3400, kMdleTitleErrors); q <= 0) return q;
    }
  }
  return write(fm, window, block, model, area, area->runmode == 'N' ? 1 : 0, editor);
}

}  // namespace qor

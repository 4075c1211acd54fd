// The model editor's window: a text editor over the model's source in a window of the screen
// services, and the command loop that checks, saves, opens, copies, includes and prints the
// text, and drives the model: variables and fit options, data sets, the fit through the model
// services, and the viewers of the data and the fit's results.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "frontend/editors/cmpedit_util.h"
#include "frontend/editors/edit_hold.h"
#include "frontend/editors/window_commands.h"
#include "frontend/editors/model_edit.h"
#include "host/frame_manager.h"
#include "host/library.h"
#include "host/lists.h"
#include "host/log.h"
#include "host/model_services.h"
#include "host/module.h"
#include "host/pool.h"
#include "host/screen.h"

namespace qor {
namespace {

// The codes run on from 9901, so kModOpen is 9902 and kModHelp 9920. A new command put in the
// middle renumbers all that follow it. They share one switch with the kCmd codes in run_command
// and must not collide with them.
enum ModelCommand {
  kModSave = 9901, kModOpen, kVarDef, kFitOpts, kSolveOpts, kFit, kSolve, kParmEst, kResidErr,
  kParmCov, kTests, kEstimate, kResPlot, kModData, kOutData, kVarMap, kDataTabl, kDataPlot,
  kModEqn, kModHelp
};
// A second code that run_command handles exactly like kCmdClose.
constexpr int kCmdCloseAlt = 6179;
constexpr int kBrowseSet = 598;

// frame must be eight characters, padded with blanks, because mdlecmd copies eight bytes without
// looking for an end. word must be in upper case, because the typed word is upper-cased before the
// comparison.
struct CommandWord {
  const char* word;
  int code;
  const char* frame;
};
constexpr CommandWord kWords[] = {
    {"MODSAVE", kModSave, "MODSAVE "},   {"MODOPEN", kModOpen, "MODOPEN "},
    {"VARDEF", kVarDef, "VARSEDIT"},     {"FITOPTS", kFitOpts, "FITSPEC "},
    {"SOLVEOPTS", kSolveOpts, "SOLVEOPT"}, {"FIT", kFit, "        "},
    {"SOLVE", kSolve, "        "},       {"PARMEST", kParmEst, "MODPEST "},
    {"RESIDERR", kResidErr, "MODPEST "}, {"PARMCOV", kParmCov, "MODPEST "},
    {"TESTS", kTests, "MODPEST "},       {"ESTIMATE", kEstimate, "MODPEST "},
    {"RESPLOT", kResPlot, "MODPEST "},   {"MODDATA", kModData, "        "},
    {"OUTDATA", kOutData, "        "},   {"VARMAP", kVarMap, "VARMAP  "},
    {"DATATABL", kDataTabl, "        "}, {"DATAPLOT", kDataPlot, "        "},
    {"MODEQN", kModEqn, "EQUATION"},     {"MODHELP", kModHelp, "RISKHELP"},
};

// One window run.
struct Run {
  // mdleedp fills the first four members by position, so their order must match its initializer.
  EDITPARM* block;
  FMCOM* fm;
  SLIST* packets;
  RSKCON* con;
  // Allocated by mdleedp and freed by release, together with eqnlist. The editor and the window
  // are not release's to free: mdleedp ends those itself.
  MODWORK* area = nullptr;
  MDLEBLOCK model{};
  SLIST* eqnlist = nullptr;
  XNEBUF* editor = nullptr;
  XUWINDOW* window = nullptr;
  edwin::PrintState print{};
  // Set when the caller asks for browsing or another window holds the model. Nothing sets it back,
  // so a window that starts to browse does so until it closes.
  bool browse = false;
  bool modified = false;  // the text changed in this step
  bool done = false;
  // Becomes mdleedp's return value, so each command that saves or closes leaves its outcome here.
  int result = 0;
};

const char* ent(Run& r) { return r.area->modent.text; }
int elen(Run& r) { return r.area->modent.length; }
void line(Run& r, int set, int number) { cmpe::to_line(r.fm, set, number); }
// For the messages that take the entry's length, its text and the SOURCE type, in that order.
void line_entry(Run& r, int number) {
  cmpe::to_line(r.fm, kMdleSet, number, elen(r), ent(r), kModSourceType);
}
void cancelled(Run& r) { line(r, kMdleSet, 3007); }
long lines_of(Run& r) { return xnelnbk(r.editor); }
char dialog_mode(Run& r) { return r.browse ? 'B' : 'E'; }

// The hold on the model the window edits: when another window has it, the model is shown for
// browsing. Empty, or who holds it.
std::string hold_model(Run& r) {
  // A browsing window takes no hold, so it cannot lock out a window that edits. Any answer but
  // kHoldTaken clears the name, because callers read a name as a refusal.
  std::string who;
  if (r.browse) return who;
  if (edwin::take_hold(r.area, cmpe::trimmed(r.area->modlib, 8), cmpe::name_text(&r.area->modcat),
                       cmpe::name_text(&r.area->modent), "model", &who) != edwin::kHoldTaken)
    who.clear();
  return who;
}

// The message line of a window that opens for browsing: why it browses.
void browse_message(Run& r, const std::string& holder, bool read_only) {
  // The holder's name comes first, then the read-only catalog. The general message is written only
  // on an empty line, so that a load error already shown there stays visible.
  if (!holder.empty()) {
    cmpe::to_line(r.fm, kMdleSet, 3130, elen(r), ent(r), kModSourceType, holder.c_str());
  } else if (read_only) {
    std::string cat = cmpe::name_text(&r.area->modcat);
    cmpe::to_line(r.fm, kMdleSet, 3133, r.area->modlib, static_cast<int>(cat.size()),
                  cat.c_str());
  } else if (r.fm->message[0] == ' ' || r.fm->message[0] == 0) {
    line(r, kMdleSet, 3104);
  }
}

int ask(Run& r, int number, int buttons, int title) {
  return edwin::ask(r.fm, r.window, number, buttons, title);
}

// Replaces the named item or appends it when it cannot be set. An empty value is stored as well:
// fit_command blanks OUT= this way.
bool set_text(SLIST* list, const char* name, const std::string& value) {
  if (!list) return false;
  if (slsnc(list, name, -1, value.data(), static_cast<int>(value.size())) == 0) return true;
  return slinsc(list, value.data(), static_cast<int>(value.size()), name, -1, kSlAppend) == 0;
}

// Null when the list is null, the name is missing or its id is 0. The result is part of the parent
// list, so it must be looked up again once the parent has been cleared or refilled.
SLIST* sublist(const SLIST* list, const char* name) {
  int id = 0;
  if (!list || slgnl(list, name, -1, &id) != 0 || !id) return nullptr;
  return slistp(nullptr, id);
}

// Items count from 1. fit_command uses this to reach the specification that lies one level down in
// outlist.
SLIST* first_sublist(const SLIST* list) {
  int id = 0;
  if (slnitm(list) < 1 || slityp(list, 1) != kSlList || slitml(list, 1, &id) != 0) return nullptr;
  return slistp(nullptr, id);
}

// The name of the first item of MODSPEC.<role>, at most 32 characters; empty when none.
std::string first_name(Run& r, const char* role) {
  // The variable is read from the item's name, not its value.
  SLIST* l = sublist(r.area->modspec, role);
  char buf[257];
  int n = l && slnitm(l) > 0 ? slitmn(l, 1, buf, sizeof buf) : 0;
  return n > 0 ? std::string(buf, static_cast<std::size_t>(std::min(n, 32))) : std::string();
}

// The dialogs give MODSPEC back whole: the area's pointers into it are found again.
void refresh_skeleton(Run& r) {
  // Needed after each dialog that was handed modspec and before any later use of it; an old
  // pointer could refer to a list that is no longer there.
  MODWORK* a = r.area;
  // Short of memory: the lists stay as they were.
  (void)mdlesmk(r.fm, a->speclist, 1, &a->modspec, &a->estimates, &a->dataopts, &a->outvars,
                &a->interval);
}

// Check first: a text changed in this step or since its check, or without variables, is
// checked with report. The check's result (0 when nothing was checked).
int check_first(Run& r) {
  // Browsing skips the check and reports 0, so callers go on with whatever variables the area has.
  if (r.browse || !(r.modified || r.area->textdirty || r.area->nvars < 1)) return 0;
  return syntax(r.fm, r.window, r.editor, 3, r.area, &r.model, 1);
}

// The input data set dialog on the area's path and name; the names stored on an answer. false
// when it was cancelled.
bool choose_input(Run& r) {
  MODWORK* a = r.area;
  // The dialog works on the area's own fields. After an answer they are copied into the data
  // options too, because the options are part of the lists that a save stores.
  if (mdledla(r.fm, r.window, 0, &a->datapath, &a->dataname) < 0) return false;
  set_text(a->dataopts, "DATA=", cmpe::text_of(&a->dataname));
  if (a->datapath.length > 0) set_text(a->dataopts, "DATAPATH", cmpe::text_of(&a->datapath));
  a->datainvalid = false;
  return true;
}

bool choose_output(Run& r) {
  MODWORK* a = r.area;
  if (mdledlb(r.fm, r.window, 0, &a->outpath, &a->outname) < 0) return false;
  set_text(a->dataopts, "OUT=", cmpe::text_of(&a->outname));
  if (a->outpath.length > 0) set_text(a->dataopts, "OUTPATH", cmpe::text_of(&a->outpath));
  // State 0 lets resplot_command read the data set just named; -1 makes fit_command ask for one
  // first.
  a->outstate = 0;
  return true;
}

// The same comparison that makes write force its name dialog, so fit_command asks its question in
// exactly the cases where write will open that dialog.
bool in_environment(Run& r) {
  return cmpe::same_library(r.area->modlib, r.block->envlib) &&
         cmpe::same_catalog(&r.area->modcat, &r.block->envname);
}

// End: the window closes after the changes are saved, or when the person declines to save
// them. "Return to the editor" (or a question left with Escape) keeps the window open with the
// text as it is, and so does a save that did not happen.
void end_command(Run& r) {
  // Sets done only when the window may go: nothing to keep, changes declined, or a save that
  // returned 0. A new path through here has to leave done alone if text could still be lost.
  MODWORK* a = r.area;
  if (r.browse || (lines_of(r) == 0 && !a->srcmem.exists && !a->specmem.exists)) {
    r.done = true;
    return;
  }
  if (xnemodf(r.editor, kXneQuery) == 0 && !r.modified && !a->unsaved) {
    line_entry(r, 3182);
    r.done = true;
    return;
  }
  // True means that end_command has to stop. Answer 1 goes on to save, 2 drops the changes and
  // closes, 3 reports a cancel and stays, and any other answer stays without a message.
  auto declined = [&](int number, int title) {
    int answer = ask(r, number, 3, title);
    if (answer == 2) {
      line_entry(r, 3121);
      r.done = true;
    } else if (answer == 3) {
      cancelled(r);
    }
    return answer != 1;
  };
  if (a->unsaved && declined(3300, 102)) return;
  // A text not yet checked gets a silent check now. If it passes, write can store the compiled
  // model; if not, the person decides whether to save a text in error.
  if (a->textdirty) {
    // Its outcome is kept in the state.
    if (lines_of(r) > 0) (void)syntax(r.fm, r.window, r.editor, 3, a, &r.model, 0);
    if (a->textdirty && declined(3400, kMdleTitleErrors)) return;
  }
  r.result = write(r.fm, r.window, r.block, &r.model, a, 0, r.editor);
  r.done = r.result == 0;
}

void save_command(Run& r, int code) {
  if (r.browse) {
    line(r, kBrowseSet, 7918);
    return;
  }
  char operand[256];
  xncnxcm(r.fm, operand, sizeof operand);
  MODWORK* a = r.area;
  // An unchecked text is checked with its messages shown. If it still fails, only answer 1 saves
  // it, and write then leaves out the compiled model.
  if (a->textdirty) {
    // Its outcome is kept in the state.
    if (lines_of(r) > 0) (void)syntax(r.fm, r.window, r.editor, 3, a, &r.model, 1);
    if (a->textdirty) {
      int answer = ask(r, 3400, 3, kMdleTitleErrors);
      if (answer == 2) line_entry(r, 3121);
      if (answer == 3) cancelled(r);
      if (answer != 1) return;
    }
  }
  // A new model has no name yet and MODSAVE asks for one each time. An ordinary save of a model in
  // run mode E passes 0 and goes to the current name.
  int dialog = a->runmode == 'N' || code == kModSave ? 1 : 0;
  r.result = write(r.fm, r.window, r.block, &r.model, a, dialog, r.editor);
}

void open_command(Run& r) {
  MODWORK* a = r.area;
  if (!r.browse) {
    // The current model is dealt with first: a cancelled or failed save ends the command with the
    // old text still in the window.
    int c = close(r.fm, r.window, r.block, &r.model, a, r.editor);
    r.result = c;
    if (c != 0) return;
  }
  int rc = a->taskid ? mdledlr(r.fm, r.window, a->taskid, a->modlib, &a->modcat, &a->modent,
                               a->specmem.type)
                     : mdledlo(r.fm, r.window, a->modlib, &a->modcat, &a->modent,
                               a->specmem.type);
  if (rc < 0) return;
  if (catswitch(r.fm, a, r.block) < 0) return;
  // read appends to the editor, so the old text has to be gone before it runs.
  xnerini(r.editor);
  if (read(r.con, r.fm, r.block, r.packets, &r.model, a, r.editor) < 0) {
    xpmlog(kMdleSet, 3014);
    // The area no longer describes the old model and could not be set up for the new one, so the
    // window closes.
    r.done = true;
    return;
  }
  // The hold is asked for after loading, for the entry just chosen. If another window has it, the
  // text stays on view but can no longer be edited here.
  if (std::string holder = hold_model(r); !holder.empty()) {
    r.browse = true;
    xnebrws(r.editor, 1);
    browse_message(r, holder, false);
  }
  if (!r.browse) {
    // Its outcome is kept in the state.
    if (lines_of(r) > 0) (void)syntax(r.fm, r.window, r.editor, 3, a, &r.model, 0);
    // The check marks even an untouched text as unsaved, and it is handed MODSPEC, which it may
    // alter. Both are settled here, or closing at once would ask about saving and the next save
    // would take the list for changed.
    a->unsaved = false;
    a->modspec_hash = mdle_list_hash(a->speclist);
  }
  mdle::set_wname(r.window, &a->modent, kModSourceType);
}

// Needs a text that passes its check, since the dialog works on the variables found by it. Dialog
// result 0 changes no flags, 1 means the variables changed and the fit is out of date, -1 is a
// cancel, and anything else is reported as a failure.
void vardef_command(Run& r) {
  if (check_first(r) != 0) return;
  MODWORK* a = r.area;
  if (a->nvars < 1 && !r.browse) {
    line_entry(r, 3135);
    return;
  }
  int rc = mdledlv(r.fm, r.window, a->varlist, dialog_mode(r), a->modspec, &a->msgtext);
  refresh_skeleton(r);
  if (rc == 0) {
    line_entry(r, 3166);
  } else if (rc == 1) {
    line_entry(r, 3137);
    a->specstale = a->unsaved = true;
  } else if (rc == -1) {
    cancelled(r);
  } else {
    line_entry(r, 3168);
  }
}

void fitopts_command(Run& r) {
  // The result is ignored on purpose of the flow below: unlike the variables, the fit options can
  // be opened while the text is in error.
  check_first(r);
  MODWORK* a = r.area;
  int rc = mdledlf(r.fm, r.window, dialog_mode(r), a->modspec, &a->msgtext);
  refresh_skeleton(r);
  if (rc == 0) {
    line_entry(r, 3162);
  } else if (rc == 1 || rc == 2) {
    // Statements that failed their check were dropped: said, and their messages logged.
    line_entry(r, rc == 2 ? 3138 : 3139);
    if (rc == 2 && a->msgtext.length > 0)
      xpslog("%.*s", static_cast<int>(a->msgtext.length), a->msgtext.text);
    // Results 1 and 2 both changed the options, so both make the fit stale and the model unsaved.
    a->specstale = a->unsaved = true;
  } else if (rc == -1) {
    cancelled(r);
  } else {
    line_entry(r, 3164);
  }
}

void fit_command(Run& r) {
  MODWORK* a = r.area;
  // Checked each time, even when nothing changed, because the fit runs on the session that this
  // check fills.
  if (syntax(r.fm, r.window, r.editor, 3, a, &r.model, 1) != 0) return;
  if (a->nvars < 1) {
    line_entry(r, 3135);
    xpmlog(kMdleSet, 3135, elen(r), ent(r), kModSourceType);
    return;
  }
  if (a->datainvalid && !choose_input(r)) {
    cancelled(r);
    return;
  }
  if (a->taskid && !in_environment(r)) {
    if (ask(r, 3802, kMdleYesNo, kMdleTitle) == 2) {
      cancelled(r);
      return;
    }
    // Under a task the model must be in the environment's catalog before it is fitted. The -1
    // skips the stale-fit question, which is pointless just before a new fit; the name dialog
    // still opens because the catalogs differ.
    if (write(r.fm, r.window, r.block, &r.model, a, -1, r.editor) < 0) return;
    // The earlier output name is dropped with the move. State 1 makes resplot_command use the
    // residual data set until a fit or a new choice sets it to 0.
    a->outname.length = 0;
    set_text(a->dataopts, "OUT=", "");
    a->outstate = 1;
  }
  if (a->outstate == -1 && !choose_output(r)) cancelled(r);
  // The fit works on a copy of the specification in outlist, so a fit that fails leaves speclist
  // as it was.
  slclear(a->outlist, kSlWithSublists);
  if (!slcopy(mdle_pool(r.fm), a->speclist, slid(a->outlist))) {
    xpmlog(kMdleSet, 3014);
    line(r, kMdleSet, 3014);
    return;
  }
  SLIST* spec = first_sublist(a->outlist);
  // Entries copied from an earlier fit are removed, so that the new fit starts with an empty list.
  if (SLIST* fiteqs = sublist(spec, "FITEQS")) slclear(fiteqs, kSlWithSublists);
  cmpe::clear(&a->msgtext);
  char why[kModelMessageLine + 1] = {};
  int rc = modfsl(a->outlist, why, &r.model.session, 0, 128);
  if (rc != 0) {
    std::string text = cmpe::trimmed(why, kModelMessageLine);
    cmpe::append(&a->msgtext, 3181, text.c_str());
    mdledl2(r.fm, r.window, &a->msgtext, 'E', 1, kMdleTitle);
    cmpe::to_line(r.fm, kMdleSet, 3143, elen(r), ent(r), kModelType);
    return;
  }
  cmpe::to_line(r.fm, kMdleSet, 3145, elen(r), ent(r), kModelType);
  // With MODPARMS the result of the fit becomes the specification. speclist is cleared and
  // refilled, which ends the old sublists, so mdlesmk has to find the area's pointers again.
  if (std::memcmp(a->specmem.type, kModparmsType, 8) == 0) {
    slclear(a->speclist, kSlWithSublists);
    if (!slcopy(mdle_pool(r.fm), a->outlist, slid(a->speclist)) ||
        mdlesmk(r.fm, a->speclist, 1, &a->modspec, &a->estimates, &a->dataopts, &a->outvars,
                &a->interval) != 0) {
      xpmlog(kMdleSet, 3014);
      return;
    }
  }
  // The viewer is given the same message area, so the fit's message is saved and put back after
  // it.
  char keep[kFmMessageLength + 1];
  std::memcpy(keep, r.fm->message, sizeof keep);
  // A viewer that cannot start shows nothing.
  (void)mdledlp(r.fm, r.window, first_sublist(a->outlist), 1);
  std::memcpy(r.fm->message, keep, sizeof keep);
  // Records that fit, program and results now agree. progsig takes the text just fitted, so a
  // later check marks the fit stale only when the program differs from it. unsaved needs no
  // setting here: the passing check at the start did that.
  a->noresid = false;
  a->outstate = 0;
  a->specstale = false;
  a->outfresh = true;
  a->progsig = mdle_text_sig(r.editor);
}

void results_command(Run& r, int table) {
  MODWORK* a = r.area;
  // Only table 1 can be shown without a fit in this window: it borrows a copy of the stored
  // specification. Tables 2 to 5 do nothing while outlist is empty.
  if (table == 1 && slnitm(a->outlist) < 1)
    slcopy(mdle_pool(r.fm), a->speclist, slid(a->outlist));
  if (slnitm(a->outlist) < 1) return;
  // A viewer that cannot start shows nothing.
  (void)mdledlp(r.fm, r.window, first_sublist(a->outlist), table);
}

void resplot_command(Run& r) {
  MODWORK* a = r.area;
  if (a->outstate != 0 && a->noresid) {
    line(r, kMdleSet, 3214);
    return;
  }
  std::string id = first_name(r, "IDVARS");
  // The named output is used when it is current, meaning state 0 and a name present; in all other
  // cases the model's residual data set is plotted.
  std::string data = a->outstate == 0 && a->outname.length > 0 ? cmpe::text_of(&a->outname)
                                                               : cmpe::text_of(&a->residname);
  cmpe::clear(&a->errtext);
  cmpe::append_text(&a->errtext, data);
  // A viewer that cannot start shows nothing.
  (void)mdledlg(r.fm, r.window, data, first_name(r, "ENDO"), id.empty() ? "_OBS_" : id);
}

void moddata_command(Run& r) {
  if (!choose_input(r)) {
    cancelled(r);
    return;
  }
  MODWORK* a = r.area;
  std::string name = cmpe::text_of(&a->dataname);
  cmpe::to_line(r.fm, kMdleSet, 3141, name.c_str());
  // Set on each answer, even when the same data set was chosen again. The old fit is treated as
  // out of date until the next one.
  a->unsaved = a->specstale = true;
}

void outdata_command(Run& r) {
  if (!choose_output(r)) {
    cancelled(r);
    return;
  }
  MODWORK* a = r.area;
  std::string name = cmpe::text_of(&a->outname);
  cmpe::to_line(r.fm, kMdleSet, 3213, name.c_str());
  a->unsaved = a->specstale = true;
}

void varmap_command(Run& r) {
  MODWORK* a = r.area;
  if (!r.browse && check_first(r) != 0) return;
  // This command does not ask for a data set: without a valid one it gives a message and stops, as
  // the data viewers do.
  if (a->datainvalid) {
    cmpe::to_line(r.fm, kMdleSet, 3142, elen(r), ent(r));
    return;
  }
  if (a->nvars < 1) {
    line_entry(r, 3135);
    return;
  }
  // The map is made on first use and kept in the area, so a later call opens with the earlier
  // answers.
  if (!a->varmap && (!slnewl(mdle_pool(r.fm), 0, &a->varmap) || !a->varmap)) return;
  // The factor 31 keeps equal hashes from cancelling out. With both at 5 the value is 5 xor 155,
  // which is 158, and with both at 6 it is 6 xor 186, which is 188; without the factor both would
  // give 0 and the change would be missed.
  const std::uint64_t before = mdle_list_hash(a->modspec) ^ (mdle_list_hash(a->varmap) * 31);
  int rc = mdledlm(r.fm, r.window, a->modspec, &a->dataname, dialog_mode(r), a->varmap,
                   &a->msgtext);
  // Must run before the second hash, which reads modspec through the pointer renewed here.
  refresh_skeleton(r);
  if (rc < 0) {
    cancelled(r);
    return;
  }
  // A map left as it was changes nothing the fit depends on.
  if ((mdle_list_hash(a->modspec) ^ (mdle_list_hash(a->varmap) * 31)) != before)
    a->specstale = a->unsaved = true;
}

// The plot takes the first ENDO variable against the first IDVARS one. Without an ID variable the
// name is passed empty; the _OBS_ substitute belongs to resplot_command.
void data_view_command(Run& r, bool plot) {
  MODWORK* a = r.area;
  if (a->datainvalid) {
    cmpe::to_line(r.fm, kMdleSet, 3142, elen(r), ent(r));
    return;
  }
  std::string data = cmpe::text_of(&a->dataname);
  if (plot)
    // A viewer that cannot start shows nothing.
    (void)mdledlg(r.fm, r.window, data, first_name(r, "ENDO"), first_name(r, "IDVARS"));
  else
    (void)mdledlt(r.fm, r.window, data);  // a viewer that cannot start shows nothing
}

void modeqn_command(Run& r) {
  if (r.browse) {
    line(r, kMdleSet, 3502);
    return;
  }
  // Counted before any line is added, so n stays the length of the old text for the calls after
  // list2ed.
  long n = lines_of(r);
  if (r.area->datainvalid && !choose_input(r)) {
    cancelled(r);
    return;
  }
  // The list is shared by all runs of this command, so it is emptied first or the previous
  // equations would be written again.
  slclear(r.eqnlist, kSlWithSublists);
  int rc = mdledle(r.fm, r.window, r.area->modspec, r.eqnlist, &r.area->msgtext);
  if (rc == 0) {
    // Result 0 writes at the editor's current position; result 1 moves to the end first and
    // appends.
    int written = list2ed(r.eqnlist, r.editor, 0);
    cmpe::to_line(r.fm, kMdleSet, 3500, written, 1);
    xneuncp(r.editor, 1, n);
  } else if (rc == 1) {
    int written = list2ed(r.eqnlist, r.editor, 1);
    cmpe::to_line(r.fm, kMdleSet, 3501, written);
    xneuncp(r.editor, n, n);
  } else if (rc == -1) {
    cancelled(r);
  } else {
    line(r, kMdleSet, 3502);
  }
}

void copy_command(Run& r) {
  if (r.browse) {
    line(r, kMdleSet, 3134);
    return;
  }
  MODWORK* a = r.area;
  edwin::copy_source(r.fm, r.editor, a->modlib, &a->modcat, a->cathandle, a->description,
                     kMdleDescription + 1, &a->desclen);
}

void include_command(Run& r) {
  if (r.browse) {
    line(r, kMdleSet, 3502);
    return;
  }
  if (edwin::include(r.fm, r.editor)) r.area->unsaved = true;
}

void note(Run& r, const char* text) {
  cmpe::blank_line(r.fm);
  xpsstr(r.fm->message, kFmMessageLength + 1, text);
}

// Runs one command to its end. A case closes the window by setting done, which the loop in mdleedp
// tests before the next display.
void run_command(Run& r, int code) {
  switch (code) {
    case kCmdEnd: end_command(r); break;
    case kCmdClose:
    case kCmdCloseAlt:
      if (r.browse) {
        r.done = true;
      } else {
        r.result = close(r.fm, r.window, r.block, &r.model, r.area, r.editor);
        // close returns 0 both after a save and after a declined one; any other value keeps the
        // window open.
        r.done = r.result == 0;
      }
      break;
    case kCmdCancel:
      // Leaves without a question and drops the changes; the message differs when there were some.
      // The result is set to 0 so that the code of an earlier failed save is not returned.
      if (r.area->unsaved)
        line_entry(r, 3123);
      else
        cancelled(r);
      r.done = true;
      r.result = 0;
      break;
    case kCmdSave:
    case kModSave: save_command(r, code); break;
    case kCmdOpen:
    case kModOpen: open_command(r); break;
    case kCmdCheck:
      if (r.browse) {
        cmpe::blank_line(r.fm);
        line(r, kMdleSet, 3126);
      } else {
        // Its outcome is kept in the state.
        (void)syntax(r.fm, r.window, r.editor, 3, r.area, &r.model, 1);
      }
      break;
    case kVarDef: vardef_command(r); break;
    case kFitOpts: fitopts_command(r); break;
    case kSolveOpts: note(r, "%3zSolve Options ... not implemented."); break;
    case kSolve: note(r, "%3zSolve not implemented."); break;
    case kFit: fit_command(r); break;
    case kParmEst: results_command(r, 1); break;
    case kResidErr: results_command(r, 2); break;
    case kParmCov: results_command(r, 3); break;
    case kTests: results_command(r, 4); break;
    case kEstimate: results_command(r, 5); break;
    case kResPlot: resplot_command(r); break;
    case kModData: moddata_command(r); break;
    case kOutData: outdata_command(r); break;
    case kVarMap: varmap_command(r); break;
    case kDataTabl: data_view_command(r, false); break;
    case kDataPlot: data_view_command(r, true); break;
    case kModEqn: modeqn_command(r); break;
    case kModHelp: mdledlh(r.fm, r.window); break;
    case kCmdCopy: copy_command(r); break;
    case kCmdInclude: include_command(r); break;
    case kCmdPrint:
      // A false result from print ends the window.
      r.done = !edwin::print(r.fm, &r.print, r.area->cathandle, &r.area->modent, r.editor);
      break;
    case kCmdFree: edwin::free_print(r.fm, &r.print); break;
    case kCmdPrintOpts: abprtop(r.fm, r.fm->message); break;
    case kCmdBrowse:
    case kCmdDir: {
      std::string cat = cmpe::name_text(&r.area->modcat);
      std::string lib = cmpe::trimmed(r.area->modlib, 8);
      fmabedt(lib.c_str(), cat.c_str(), code, r.window, r.fm, r.fm->message);
      break;
    }
    default: {
      // Codes not handled above go to the text editor, with the command line rebuilt as the word,
      // one blank and the operands.
      std::string command = std::string(r.fm->command.word) + " " + r.fm->command.operands;
      xnepcmd(r.editor, r.fm, command.c_str());
    }
  }
}


// Also used when the start fails halfway, so each part is tested before it is freed. The holds go
// first because they are released through the area, and the area's contents go before its memory.
// The pointers are cleared so that a repeated call frees nothing twice.
void release(Run& r) {
  if (r.area) {
    edwin::release_holds(r.area);
    mdlerst(r.fm, r.area);
    xmtaskf(r.area, sizeof(MODWORK));
    r.area = nullptr;
  }
  if (r.eqnlist) slfree(mdle_pool(r.fm), slid(r.eqnlist), kSlWithSublists);
  r.eqnlist = nullptr;
}

}  // namespace

// Finds a typed word regardless of case and trailing blanks: "varmap " gives 9916 and the frame
// VARMAP. A negative length means a null-terminated word. Returns -1 when there is no match, and
// frame is then left untouched.
int mdlecmd(const char* word, int length, char* frame) {
  if (!word) return -1;
  std::string w(word, length < 0 ? std::strlen(word) : static_cast<std::size_t>(length));
  while (!w.empty() && w.back() == ' ') w.pop_back();
  if (w.size() > 20) return -1;
  for (char& c : w) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const CommandWord& c : kWords)
    if (w == c.word) {
      // Exactly eight bytes and no null, so the caller's field needs room for eight.
      if (frame) std::memcpy(frame, c.frame, 8);
      return c.code;
    }
  return -1;
}

namespace mdle {
int getwind(EDITPARM* block, XNEBUF* editor, XUWINDOW** window, FMCOM* fm) {
  return edwin::make_window(block, editor, window, fm, "MODEL", "BLDMOD");
}
}  // namespace mdle

// Writes the list's text items as lines and returns how many were written. Items that are not text
// or cannot be read are skipped without being counted. A failed write returns -1 and leaves the
// lines already written in the editor.
int list2ed(const SLIST* list, XNEBUF* editor, int seek) {
  int n = slnitm(list);
  if (n <= 0) return 0;
  if (seek) xneseek(editor, kXneEnd);
  int written = 0;
  for (int i = 1; i <= n; ++i) {
    char buf[kMdleText + 1];
    int len = 0;
    if (slityp(list, i) != kSlChar || slitmc(list, i, buf, sizeof buf, &len) != 0) continue;
    // The length reported for the item is limited to what buf can hold. Trailing blanks are then
    // cut, so an item of blanks becomes an empty line and still counts.
    std::string l(buf, static_cast<std::size_t>(std::clamp(len, 0, kMdleText)));
    while (!l.empty() && l.back() == ' ') l.pop_back();
    if (xnewrit(editor, l.data(), static_cast<int>(l.size())) != 0) return -1;
    ++written;
  }
  return written;
}

// Runs one editor window from set-up to release. The order matters: area, parse session, hold,
// editor, window, then the text and its first check. Each failure undoes only what exists by then,
// and the code that returns is either a set-up error or the last result left by a command.
int mdleedp(EDITPARM* block, FMCOM* fm, SLIST* packets, SLIST* environment, RSKCON* con) {
  Run r{block, fm, packets, con};
  r.browse = block->mode == 'B';
  r.area = static_cast<MODWORK*>(xmtaska(sizeof(MODWORK), kPoolCleared));
  // The comma lets mdlerst run before mdleint, and only once both the area and the equation list
  // exist.
  if (!r.area || !slnewl(mdle_pool(fm), 0, &r.eqnlist) || !r.eqnlist ||
      (mdlerst(fm, r.area), mdleint(con, fm, block, packets, r.area) != 0)) {
    xpmlog(kMdleSet, 3014);
    release(r);
    return kMdleNoMemory;
  }
  // Follows mdleint, which sets up the area; read later carries these two values over when another
  // entry is opened.
  edwin::take_environment(block, environment, &r.area->taskid, &r.area->infolist);
  r.model.fm = fm;
  if (mdlepi(fm, 1, 1, &r.model, &r.area->msgtext) != 0) {
    // The session did not start, so mdlept is not called here; every exit further down calls it.
    release(r);
    return kMdleServices;
  }
  // Settled before the editor is made, because the editor's flags depend on whether the window
  // browses.
  std::string holder = hold_model(r);
  if (!holder.empty()) r.browse = true;
  r.editor = xneinit(r.browse ? 0x208DA1 : 0x20ACA1, kMdleText, fm->record_setting);
  if (!r.editor) {
    (void)mdlept(&r.model, nullptr);  // ends the parse; nothing after it needs the session
    release(r);
    line(r, kMdleSet, 3100);
    xpmlog(kMdleSet, 3000);
    return -1;
  }
  if (mdle::getwind(block, r.editor, &r.window, fm) != 0) {
    (void)mdlept(&r.model, nullptr);  // ends the parse; nothing after it needs the session
    release(r);
    // finish cannot be used yet, as there is no window to free, so the editor is ended here
    // directly.
    xnequit(r.editor);
    cmpe::to_line(fm, kMdleSet, 3101);
    xpmlog(kMdleSet, 3001);
    return -1;
  }
  // The ending shared by all exits once the window exists. The editor is ended before the window
  // it was shown in is freed.
  auto finish = [&] {
    edwin::close_print(&r.print);
    (void)mdlept(&r.model, nullptr);  // ends the parse; nothing after it needs the session
    release(r);
    xnequit(r.editor);
    fmioe(fm);
    xufrwnd(r.window);
  };
  if (mdlerde(fm, r.area, &r.model, r.editor) < 0) {
    xpmlog(kMdleSet, 3014);
    finish();
    return kMdleNoMemory;
  }
  if (!r.browse && lines_of(r) > 0) {
    // Its outcome is kept in the state.
    (void)syntax(fm, r.window, r.editor, 3, r.area, &r.model, 0);
    // As in open_command, a check of freshly loaded text must not count as a change, and the
    // list's hash is taken again after it.
    r.area->unsaved = false;
    r.area->modspec_hash = mdle_list_hash(r.area->speclist);
  }
  if (r.browse) browse_message(r, holder, (fm->flags & kFmReadOnly) != 0);
  cmpe::format(block->wtitle, sizeof block->wtitle, kMdleSet, 3029, elen(r), ent(r),
               kModSourceType);
  xuupwnd(r.window, 0x10000, block->wtitle);
  yugritm(r.window, kSolveOpts, 1);
  yugritm(r.window, kSolve, 1);
  xnebrws(r.editor, r.browse ? 1 : 0);
  yurldky(r.window, "BUILD", r.area->cathandle);
  while (!r.done) {
    xnedspl(r.editor);
    int code = fmio(fm, 2);
    // Asked before the command runs, so that its handler already sees what was typed in this step.
    // A change marks the text as both unsaved and unchecked.
    r.modified = xnemodf(r.editor, kXneQuery) > 0;
    if (r.modified) r.area->unsaved = r.area->textdirty = true;
    // -1 stands for a word the frame manager did not recognise. It is looked up among this
    // window's own words; if it is not there either, the code stays -1 and run_command passes the
    // line to the editor.
    if (code == -1) code = mdlecmd(fm->command.word, -1, nullptr);
    run_command(r, code);
    fmdrcmd(fm);
  }
  finish();
  return r.result;
}

}  // namespace qor

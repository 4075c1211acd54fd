// The action editor's window: a text editor over one action's source in a window of the screen
// services, the action's name, kind and description beside it, and the command loop that
// checks, saves, closes, cancels, copies, includes, prints and opens another action.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "frontend/editors/action_edit.h"
#include "frontend/editors/cmpedit_util.h"
#include "frontend/editors/edit_hold.h"
#include "frontend/editors/window_commands.h"
#include "host/frame_manager.h"
#include "host/library.h"
#include "host/lists.h"
#include "host/log.h"
#include "host/screen.h"

namespace qor {
namespace {

// run_command switches over these together with the host's kCmd codes, so a new value must differ
// from all of those. actecmd turns the typed words into them.
enum ActionCommand { kActSave = 9901, kActOpen = 9902, kVarDef = 9903, kActHelp = 9920 };
constexpr int kCmdCloseAlt = 6179;
constexpr int kCatalogSet = 146;
// Blank padded to the 8 characters of a member type; copy_command compares the typed type with the
// unpadded word instead.
constexpr const char* kSource = "SOURCE  ";

// One window run.
struct Run {
  // acteedp sets block and fm by position, so they must stay the first two members, in this order.
  EDITPARM* block;
  FMCOM* fm;
  XLHANDLE* catalog = nullptr;  // catalog use: the handle of the open-catalog record
  ACTESTATE state{};
  ACTEPARSE parse{};
  ACTEGEOM geometry{};
  XNEBUF* editor = nullptr;
  XUWINDOW* window = nullptr;
  edwin::PrintState print{};
  // Set by the block's mode, or when another window holds the action. Save, copy and include
  // refuse while it is set, and end closes without writing.
  bool browse = false;
  bool done = false;
  int result = 0;
};

int name_length(const Run& r) { return std::clamp<int>(r.state.actname.length, 0, kActeNameMax); }
void line_name(Run& r, int number) { acte::to_line(r.fm, number, name_length(r), r.state.actname.text); }
long lines_of(Run& r) { return xnelnbk(r.editor); }
// The message line of a window that browses an action another window edits.
void line_name_holder(Run& r, const std::string& holder) {
  acte::to_line(r.fm, 7930, name_length(r), r.state.actname.text, holder.c_str());
}

// The check before a write: interactive or not; false when the user chose not to write.
bool checked_or_accepted(Run& r, int interactive) {
  // The command loop raises needcheck whenever the text was edited, so a clear flag means that no
  // new check is due.
  if (!r.state.needcheck) return true;
  // Its outcome is kept in the state.
  if (lines_of(r) > 0) (void)syntax(r.fm, r.window, r.editor, &r.state, &r.parse, interactive);
  // Read again because the check may have cleared it. With no lines the check is skipped and the
  // flag stays set, so the question below is still asked.
  if (!r.state.needcheck) return true;
  if (actedl3(r.fm, r.window, 7971, 'W', 7952, 7961) == 2) {
    line_name(r, 7907);
    return false;
  }
  return true;
}

// End: the window closes after a changed action is saved, or when the person declines to save
// it. A question left with Escape, or a save that did not happen, keeps the window open.
void end_command(Run& r) {
  // A window that browses has nothing to write, nor has an empty action that never existed. An
  // existing action whose lines were all deleted goes on, because that is a change to save.
  if (r.browse || (lines_of(r) <= 0 && !r.state.existed)) {
    r.done = true;
    return;
  }
  if (!r.state.changed) {
    line_name(r, 7919);
    r.done = true;
    return;
  }
  // Answer 1 goes on to save, 2 closes without saving, and anything else leaves the window open
  // with the text as it was.
  r.result = actedl3(r.fm, r.window, 7970, 'W', 7953, 7962);
  if (r.result == 2) {
    line_name(r, 7907);
    r.done = true;
    return;
  }
  if (r.result != 1) {
    line_name(r, 7908);
    return;
  }
  if (!checked_or_accepted(r, 0)) {
    r.done = true;
    return;
  }
  // Only 0 from write closes the window, while save_command takes any return that is not negative
  // as saved.
  r.done = write(r.fm, r.window, &r.parse, r.catalog, &r.state, r.editor, 0, 1) == 0;
}

void save_command(Run& r, int code) {
  if (r.browse) {
    acte::to_line(r.fm, 7918);
    return;
  }
  if (!checked_or_accepted(r, 1)) return;
  // ACTSAVE turns ask on for any action, the plain save only while the mode is still new.
  bool ask = r.state.mode == kActeNew || code == kActSave;
  if (write(r.fm, r.window, &r.parse, r.catalog, &r.state, r.editor, ask ? 1 : 0, 1) >= 0) {
    // Both marks must be cleared: if the editor kept its own, the next pass of the command loop
    // would set changed again.
    xnemodf(r.editor, kXneReset);
    r.state.changed = 0;
  }
  if (ask) acte::set_wname(r.block, r.window, &r.state);
}

// Zeroing proptask makes a second call harmless and tells take_shared and the check command that
// no dialog is running.
void stop_variables(Run& r) {
  if (r.state.proptask) fmtskb(r.state.proptask, 0);
  r.state.proptask = 0;
}

int start_variables(Run& r) {
  return actedlv(r.fm, r.window, &r.geometry, r.state.mode, r.state.refvars, r.state.varcat,
                 r.state.share, &r.state.proptask);
}

// The current action is closed first and may refuse, which ends the command. Until a name has been
// chosen the window keeps its old name and text, so a failed list or a cancelled dialog replaces
// nothing.
void open_command(Run& r) {
  if (!r.browse) {
    r.result = close(r.fm, r.window, &r.parse, r.catalog, &r.state, r.editor);
    if (r.result != 0) return;
  }
  r.result = actelst(r.fm, &r.parse, r.state.namelist);
  if (r.result < 0) return;
  EditName name = r.state.actname;
  r.result = actedlo(r.fm, r.window, r.state.namelist, &name);
  if (r.result < 0) return;
  r.state.actname = name;
  if (r.state.hasrun != 'Y') r.state.entname = name;  // catalog use: the member of that name
  long n = lines_of(r);
  if (n > 0) (void)xnedelr(r.editor, 1, n);  // all its lines: a range that is there
  slclear(r.state.actlist, 128);
  // Reported; nothing changed, so nothing is written back.
  (void)read(r.fm, r.window, &r.parse, r.catalog, &r.state, r.editor);
  // The hold is asked for under the new name, so it must follow the change of actname and entname.
  // A window already browsing asks for none and goes on browsing.
  if (std::string holder; !r.browse && acte::take_hold(&r.state, &holder) == edwin::kHoldTaken) {
    r.browse = true;
    r.state.mode = kActeBrowse;
    xnebrws(r.editor, 1);
    line_name_holder(r, holder);
  }
  acte::set_wname(r.block, r.window, &r.state);
  // The dialog is started again so that it runs with the mode as it now is, which may just have
  // become browse.
  stop_variables(r);
  r.result = start_variables(r);
}

void copy_command(Run& r) {
  if (r.browse) {
    acte::to_line(r.fm, 7991);
    return;
  }
  // The operand names the entry from the library on (LIBRARY.CATALOG.ENTRY[.TYPE]); two levels
  // are CATALOG.ENTRY, which lacks the library.
  edwin::CopyOperand name;
  int levels = edwin::copy_operand(r.fm->command.operands, &name);
  std::string lib = name.library, cat = name.catalog, ent = name.entry, type = name.type;
  // Moves entry and type one place to the left: entry ONE with type TWO becomes catalog ONE and
  // entry TWO with no type, and the empty library is then reported with 7994.
  if (levels == 1 && !type.empty()) cat = ent, ent = type, type.clear();
  // The tests run from the entry outwards, so the message is about the innermost part that is
  // missing.
  if (ent.empty()) return acte::to_line(r.fm, 7992);
  if (cat.empty()) return acte::to_line(r.fm, 7993);
  if (lib.empty()) return acte::to_line(r.fm, 7994);
  for (char& c : type) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (!type.empty() && type != "SOURCE") return acte::to_line(r.fm, 7995, kSource);
  XLHANDLE* handle = nullptr;
  if (afzopen(lib.c_str(), cat.c_str(), -1, kXlInput, r.fm, &handle) != 0 || !handle) {
    acte::to_line(r.fm, 7980, lib.c_str(), static_cast<int>(cat.size()), cat.c_str());
    return;
  }
  const int en = static_cast<int>(ent.size());
  // Looking for the member first lets a missing entry be told apart from a copy that failed. Both
  // paths, and the good one, reach the close below.
  if (xlmfind(handle, ent.c_str(), en, kSource) != 0) {
    cmpe::to_line(r.fm, kCatalogSet, 324, ent.c_str(), kSource);
  } else if (xnecopy(r.editor, lib.c_str(), cat.c_str(), ent.c_str(), kSource, nullptr) != 0) {
    acte::to_line(r.fm, 7982, en, ent.c_str(), kSource);
  } else {
    // The loop's next query finds this mark and sets changed and needcheck, so copied text is
    // treated like typed text.
    xnemodf(r.editor, kXneSet);
  }
  xlclose(handle);
}

void include_command(Run& r) {
  if (r.browse) {
    acte::to_line(r.fm, 7996);
    return;
  }
  if (edwin::include(r.fm, r.editor)) r.state.changed = 1;
}

void print_command(Run& r) {
  XLHANDLE* handle = r.catalog;
  XLHANDLE* opened = nullptr;
  // With an environment there is no catalog handle in the run, so the block's catalog is opened
  // just for this command. In catalog use the handle from the block's chain serves.
  if (r.state.hasrun == 'Y') {
    std::string cat = cmpe::name_text(&r.block->catname);
    if (afzopen(r.block->libname, cat.c_str(), static_cast<int>(cat.size()),
                r.browse ? kXlInput : kXlUpdate, r.fm, &opened) != 0 ||
        !opened) {
      std::string lib = acte::trimmed(r.block->libname, 8);
      acte::to_line(r.fm, 7980, lib.c_str(), static_cast<int>(cat.size()), cat.c_str());
      xpmlog(kActeSet, 7980, lib.c_str(), static_cast<int>(cat.size()), cat.c_str());
      return;
    }
    handle = opened;
  }
  r.done = !edwin::print(r.fm, &r.print, handle, &r.block->entname, r.editor);
  // Only a handle opened here is closed; r.catalog must stay open for later commands.
  if (opened) xlclose(opened);
}

void run_command(Run& r, int code) {
  switch (code) {
    case kCmdEnd: end_command(r); break;
    case kCmdCopy: copy_command(r); break;
    case kCmdSave:
    case kActSave: save_command(r, code); break;
    case kCmdClose:
    case kCmdCloseAlt:
      if (r.browse) {
        r.done = true;
      } else {
        // Anything but 0 from close keeps the window and its text.
        r.result = close(r.fm, r.window, &r.parse, r.catalog, &r.state, r.editor);
        r.done = r.result == 0;
      }
      break;
    // Leaves without a question or a write; the message depends on whether changes are being
    // dropped.
    case kCmdCancel:
      line_name(r, r.state.changed ? 7909 : 7908);
      r.done = true;
      break;
    case kCmdPrint: print_command(r); break;
    case kCmdFree: edwin::free_print(r.fm, &r.print); break;
    case kCmdInclude: include_command(r); break;
    case kCmdBrowse:
    case kCmdDir: {
      std::string cat = cmpe::name_text(&r.state.catname);
      std::string lib = acte::trimmed(r.state.libname, 8);
      fmabedt(lib.c_str(), cat.c_str(), code, r.window, r.fm, r.fm->message);
      break;
    }
    case kCmdCheck:
      if (r.browse) {
        acte::to_line(r.fm, 7916);
      } else {
        // Its outcome is kept in the state.
        (void)syntax(r.fm, r.window, r.editor, &r.state, &r.parse, 1);
        // A refresh the frame cannot take changes nothing.
        if (r.state.proptask) (void)actedlr(r.fm, r.state.share);
      }
      break;
    case kCmdPrintOpts: abprtop(r.fm, r.fm->message); break;
    case kCmdOpen:
    case kActOpen: open_command(r); break;
    case kVarDef:
      if (!r.state.proptask || fmtskk(r.state.proptask, 0) != 0) r.result = start_variables(r);
      break;
    case kActHelp: actedlh(r.fm, r.window); break;
    // A word that neither the frame nor actecmd knows arrives here as -1 and goes to the text
    // editor, joined again with its operands.
    default: {
      std::string command = std::string(r.fm->command.word) + " " + r.fm->command.operands;
      xnepcmd(r.editor, r.fm, command.c_str());
    }
  }
}

// The variables dialog marked a change: KIND and DESC come back from the shared list.
void take_shared(Run& r) {
  // The dialog sets NOSAVE to Y in the shared list when something changed. Setting it back to N at
  // the end makes each change count once.
  if (r.browse || !r.state.proptask) return;
  char flag[8] = {};
  int n = 0;
  if (slgnc(r.state.share, "NOSAVE", -1, flag, sizeof flag, &n) != 0 || n < 1 || flag[0] != 'Y')
    return;
  r.state.changed = 1;
  char buf[kActeDescMax + 1] = {};
  if (slgnc(r.state.share, "KIND", -1, buf, sizeof buf, &n) == 0) {
    n = std::clamp(n, 0, kActeKindMax);
    // kind.text already points at kind_chars, so new characters and a new length are enough. The
    // buffer is sized for the description, hence the clamp to kActeKindMax.
    std::memcpy(r.state.kind_chars, buf, static_cast<std::size_t>(n));
    r.state.kind.length = static_cast<std::uint16_t>(n);
  }
  if (slgnc(r.state.share, "DESC", -1, buf, sizeof buf, &n) == 0) {
    std::string d = acte::trimmed(buf, std::clamp(n, 0, kActeDescMax));
    r.state.actdesc.length = static_cast<std::int16_t>(d.size());
    std::memcpy(r.state.actdesc.text, d.data(), d.size());
  }
  r.result = slsnc(r.state.share, "NOSAVE", -1, "N", 1);
}

// The order matters: holds are released while the state is whole, and the parse, which shares the
// state's pool, and the dialog, which uses its lists, end before actetrm frees that pool. The
// editor and window are tested because a failed start comes here too.
void finish(Run& r) {
  edwin::release_holds(&r.state);
  actept(&r.parse);
  stop_variables(r);
  actetrm(&r.state);
  edwin::close_print(&r.print);
  if (r.editor) xnequit(r.editor);
  fmioe(r.fm);
  if (r.window) xufrwnd(r.window);
}

}  // namespace

// Matches whole words in any case, after dropping trailing blanks: "vardef " gives kVarDef. A
// negative length means a null-terminated word, and anything unknown gives -1.
int actecmd(const char* word, int length) {
  if (!word) return -1;
  std::string w(word, length < 0 ? std::strlen(word) : static_cast<std::size_t>(length));
  while (!w.empty() && w.back() == ' ') w.pop_back();
  if (w.size() != 6 && w.size() != 7) return -1;
  for (char& c : w) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (w == "VARDEF") return kVarDef;
  if (w == "ACTOPEN") return kActOpen;
  if (w == "ACTSAVE") return kActSave;
  if (w == "ACTHELP") return kActHelp;
  return -1;
}

namespace acte {

// The ranges are tested from the largest down: 80 rows give 60, 60 give 40, 40 give 20, 30 give
// 14, and 24 stay 24.
int window_rows(int r) {
  if (r >= 72) return 3 * r / 4;
  if (r >= 54) return 2 * r / 3;
  if (r >= 36) return r / 2;
  if (r >= 25) return r - 16;
  return r;
}

// The window takes the full width and the top rows of the screen. The geometry is filled only once
// the window exists, and start_variables later hands it to the dialog.
int getwind(EDITPARM* block, XNEBUF* text, XUWINDOW** window, ACTEGEOM* geometry, FMCOM* fm) {
  if (edwin::make_window(block, text, window, fm, "RSKACT", "BLDACT") != 0) return -1;
  xuscrsz(&geometry->screen_rows, &geometry->screen_cols);
  geometry->window_rows = window_rows(geometry->screen_rows);
  geometry->window_cols = geometry->screen_cols;
  xuszwnd(*window, 1, 1, geometry->window_rows, geometry->window_cols);
  return 0;
}

void set_wname(EDITPARM* block, XUWINDOW* window, const ACTESTATE* state) {
  int n = std::clamp<int>(state->actname.length, 0, kActeNameMax);
  if (n == 0)
    format(block->wtitle, sizeof block->wtitle, 7905);
  else
    format(block->wtitle, sizeof block->wtitle, 7906, n, state->actname.text);
  // Without a window only the title in the block is renewed.
  if (window) xuupwnd(window, 0x8000, block->wtitle);
}

}  // namespace acte

// With con the action is a method of an environment; without it, a member of the catalog in the
// block's chain. The state is built first, then the parse, editor and window, and the loop runs
// commands until one sets done. The value returned is the last result a step stored.
int acteedp(EDITPARM* block, FMCOM* fm, RSKCON* con, SLIST* list, bool store_environment) {
  Run r{block, fm};
  r.browse = block->mode == kActeBrowse;
  if (!con && block->catchain) r.catalog = block->catchain->catalog;
  if (int rc = acteint(fm, block, &r.state); rc != 0) return rc;
  r.state.runctx = con;
  r.state.hasrun = con ? 'Y' : 'N';
  r.state.codelist = list;
  // A catalog member that the launcher named without an action name: the action is the member.
  if (!con && r.state.actname.length == 0) r.state.actname = block->entname;
  r.parse.pool = r.state.pool;
  r.parse.store_environment = con && store_environment ? 1 : 0;
  std::string holder;
  // Must follow hasrun and the action name, which decide what is held. An action held elsewhere
  // does not fail the call: the window opens to browse, and a filled holder later selects the
  // message.
  if (!r.browse && acte::take_hold(&r.state, &holder) == edwin::kHoldTaken) {
    r.browse = true;
    r.state.mode = kActeBrowse;
  } else {
    holder.clear();
  }
  if (actepi(1, &r.parse, con, r.state.msgbuf) != 0) {
    actept(&r.parse);
    actetrm(&r.state);
    acte::to_line(fm, 7902);
    return kActeNoParse;
  }
  r.editor = xneinit(r.browse ? 0x00208DA1 : 0x0020ACA1, kActeEditorLineMax, fm->record_setting);
  if (!r.editor) {
    actept(&r.parse);
    actetrm(&r.state);
    acte::to_line(fm, 7903);
    xpmlog(kActeSet, 7903);
    return -1;
  }
  if (acte::getwind(block, r.editor, &r.window, &r.geometry, fm) != 0) {
    // Cleared so that finish does not free a window that was not set up.
    r.window = nullptr;
    finish(r);
    acte::to_line(fm, 7904);
    xpmlog(kActeSet, 7904);
    return -1;
  }
  (void)actelst(fm, &r.parse, r.state.namelist);  // short of memory: the list stays as it was
  r.result = read(fm, r.window, &r.parse, r.catalog, &r.state, r.editor);
  // A new action may have nothing to read, so only the other modes give up here.
  if (r.result != 0 && r.state.mode != kActeNew) {
    finish(r);
    return kActeNoMemory;
  }
  // A new catalog action starts as kind T, which kind_word writes as TRANS in the header line.
  if (r.state.mode == kActeNew && r.state.hasrun == 'N') {
    r.state.kind_chars[0] = 'T';
    r.state.kind.length = 1;
  }
  (void)acteldv(fm, &r.parse, r.state.varcat);  // short of memory: the list stays as it was
  r.result = start_variables(r);
  xuupwnd(r.window, 0x8000, nullptr);
  // The holder's message comes first, then the read-only one. The general browse message is
  // written only on an empty line, so that an earlier message stays visible.
  if (!holder.empty()) {
    line_name_holder(r, holder);
  } else if (r.browse && (fm->flags & kFmReadOnly)) {
    std::string cat = cmpe::name_text(&r.state.catname);
    acte::to_line(fm, 7937, acte::trimmed(r.state.libname, 8).c_str(),
                  static_cast<int>(cat.size()), cat.c_str());
  } else if (r.browse && acte::trimmed(fm->message, kFmMessageLength).empty()) {
    acte::to_line(fm, 7917);
  }
  acte::set_wname(block, r.window, &r.state);
  xnebrws(r.editor, r.browse ? 1 : 0);
  yurldky(r.window, "BUILD", con ? nullptr : r.catalog);
  while (!r.done) {
    yugritm(r.window, kVarDef, 0);
    // Set on every pass because the open command can turn an editing window into a browsing one.
    yugritm(r.window, kCmdCheck, r.browse ? 1 : 0);
    xnedspl(r.editor);
    int code = fmio(fm, 2);
    // Edits and dialog changes are moved into the state before the command runs, since end and
    // save decide by changed and needcheck.
    if (xnemodf(r.editor, kXneQuery) > 0) {
      r.state.changed = 1;
      r.state.needcheck = 1;
      xnemodf(r.editor, kXneReset);
    }
    take_shared(r);
    if (code == -1) code = actecmd(fm->command.word, -1);
    run_command(r, code);
    fmdrcmd(fm);
  }
  finish(r);
  return r.result;
}

}  // namespace qor

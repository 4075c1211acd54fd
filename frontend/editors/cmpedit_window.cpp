// The compiled-subroutine editor's window: a text editor over the SOURCE text in a window of the
// screen services, and the command loop that checks, saves, opens, copies, includes and prints.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "frontend/editors/cmpedit.h"
#include "frontend/editors/cmpedit_util.h"
#include "frontend/editors/edit_hold.h"
#include "frontend/editors/window_commands.h"
#include "host/frame_manager.h"
#include "host/library.h"
#include "host/lists.h"
#include "host/log.h"
#include "host/module.h"
#include "host/screen.h"

namespace qor {
namespace {

constexpr int kCmdSaveAs = 9901, kCmdOpenEntry = 9902, kCmdHelp = 9920, kCmdCloseAlt = 6179;
constexpr int kBrowseSet = 598;

struct CommandWord {
  const char* word;
  int code;
  const char* name;
};
constexpr CommandWord kWords[] = {
    {"CMPOPEN", kCmdOpenEntry, "CMPEDLO "},
    {"CMPSAVE", kCmdSaveAs, "CMPEDLS "},
    {"CMPHELP", kCmdHelp, "RISKHELP"},
};

// One window run: the block and context it serves, the state, the session and the window.
struct Run {
  EDITPARM* block;
  FMCOM* fm;
  SLIST* packages;
  CMPESTATE state;
  CMPESESS session;
  XNEBUF* text = nullptr;
  XUWINDOW* window = nullptr;
  edwin::PrintState print{};
  bool browse = false;
  bool done = false;
  int result = 0;
};

void line(Run& r, int set, int number) { cmpe::to_line(r.fm, set, number); }

// The hold on the entry the window edits: when another window has it, the text is shown for
// browsing and the person is told who has it. Empty, or the holder.
std::string hold_entry(Run& r) {
  std::string who;
  if (r.browse) return who;
  if (edwin::take_hold(&r.state, cmpe::trimmed(r.state.cmplib, 8), cmpe::name_text(&r.state.cmpcat),
                       cmpe::name_text(&r.state.cmpent), "cmpsub", &who) != edwin::kHoldTaken)
    who.clear();
  return who;
}

// The message line of a window that opens for browsing: why it browses.
void browse_message(Run& r, const std::string& holder, bool read_only) {
  if (!holder.empty()) {
    cmpe::to_line(r.fm, kCmpeSet, 3130, static_cast<int>(r.state.cmpent.length),
                  r.state.cmpent.text, kSourceType, holder.c_str());
  } else if (read_only) {
    std::string cat = cmpe::name_text(&r.state.cmpcat);
    cmpe::to_line(r.fm, kCmpeSet, 3133, r.state.cmplib, static_cast<int>(cat.size()),
                  cat.c_str());
  } else if (r.fm->message[0] == ' ' || r.fm->message[0] == 0) {
    line(r, kCmpeSet, 3104);
  }
}
void line_entry(Run& r, int number) {
  cmpe::to_line(r.fm, kCmpeSet, number, static_cast<int>(r.state.cmpent.length),
                r.state.cmpent.text, kSourceType);
}
long lines_of(Run& r) { return xnelnbk(r.text); }

// A question of the window: 2 do not save, 3 (or a cancelled dialog) stay, else go on.
int ask(Run& r, int number, int buttons, int title) {
  return edwin::ask(r.fm, r.window, number, buttons, title);
}

// Before a save: a text changed since its check is checked again (silently, or with report);
// when it still has errors the person decides. 1 to save, 2 not to save, 3 to stay.
int ready_to_save(Run& r, int report) {
  if (!r.state.textdirty) return 1;
  // Its outcome is kept in the state.
  if (lines_of(r) > 0) (void)syntax(r.fm, r.window, r.text, 3, &r.state, &r.session, report);
  if (!r.state.textdirty) return 1;
  int a = ask(r, 3401, 3, 101);
  if (a == 2) line_entry(r, 3121);
  if (a == 3) line(r, kCmpeSet, 3007);
  return a == 2 || a == 3 ? a : 1;
}

// End: the window closes after the unsaved text is saved, or when the person declines to save
// it. "Return to the editor" (or a question left with Escape) keeps the window open with the
// text as it is, and so does a save that did not happen.
void end_command(Run& r) {
  if (r.browse || (lines_of(r) == 0 && !r.state.srcmem.exists)) {
    r.done = true;
    return;
  }
  if (!r.state.unsaved) {
    line_entry(r, 3182);
    r.done = true;
    return;
  }
  int a = ask(r, 3301, 3, 102);
  if (a == 1) a = ready_to_save(r, 0);
  if (a == 2) {
    line_entry(r, 3121);
    r.done = true;
    return;
  }
  if (a == 3) {
    line(r, kCmpeSet, 3007);
    return;
  }
  r.result = write(r.fm, r.window, r.block, &r.session, &r.state, 0, r.text);
  r.done = r.result == 0;
}

void save_command(Run& r, int code) {
  if (r.browse) {
    line(r, kBrowseSet, 7918);
    return;
  }
  char operand[256];
  xncnxcm(r.fm, operand, sizeof operand);
  if (ready_to_save(r, 1) != 1) return;
  int dialog = r.state.runmode == 'N' || code == kCmdSaveAs ? 1 : 0;
  r.result = write(r.fm, r.window, r.block, &r.session, &r.state, dialog, r.text);
}

void open_command(Run& r) {
  if (!r.browse) {
    int c = close(r.fm, r.window, r.block, &r.session, &r.state, r.text);
    r.result = c;
    if (c != 0) return;
  }
  if (cmpedlo(r.fm, r.window, r.state.cmplib, &r.state.cmpcat, &r.state.cmpent, kCmpSubType) < 0)
    return;
  if (catswitch(r.fm, &r.state, r.block) < 0) return;
  xnerini(r.text);
  if (read(r.fm, r.block, r.packages, &r.session, &r.state, r.text) < 0) {
    xpmlog(kCmpeSet, 3014);
    r.done = true;
    return;
  }
  if (std::string holder = hold_entry(r); !holder.empty()) {
    r.browse = true;
    xnebrws(r.text, 1);
    browse_message(r, holder, false);
  }
  if (!r.browse && lines_of(r) > 0) {
    // Its outcome is kept in the state.
    (void)syntax(r.fm, r.window, r.text, 3, &r.state, &r.session, 0);
    r.state.unsaved = false;
  }
  set_wname(r.window, &r.state.cmpent, kSourceType);
}

void copy_command(Run& r) {
  if (r.browse) {
    line(r, kCmpeSet, 3134);
    return;
  }
  edwin::copy_source(r.fm, r.text, r.state.cmplib, &r.state.cmpcat, r.state.cathandle,
                     r.state.description, kCmpeDescription + 1, &r.state.desclen);
}

void include_command(Run& r) {
  if (r.browse) {
    line(r, kCmpeSet, 3126);
    return;
  }
  std::string operand = cmpe::trimmed(r.fm->command.operands, sizeof r.fm->command.operands);
  if (operand == "?") {
    static const char* const kFilters[] = {"*.qor", "*.txt", "*"};
    char path[1024];
    if (wuxopsl(r.fm, 4, kFilters, 3, path, sizeof path) == 0 && xnerwio(r.text, path) == 0)
      r.state.unsaved = true;
    return;
  }
  std::string command = "INCLUDE " + operand;
  xnepcmd(r.text, r.fm, command.c_str());
}

void run_command(Run& r, int code) {
  switch (code) {
    case kCmdEnd: end_command(r); break;
    case kCmdClose:
    case kCmdCloseAlt:
      if (r.browse) {
        r.done = true;
      } else {
        r.result = close(r.fm, r.window, r.block, &r.session, &r.state, r.text);
        r.done = r.result == 0;
      }
      break;
    case kCmdCancel:
      line_entry(r, r.state.unsaved ? 3123 : 3007);
      r.done = true;
      break;
    case kCmdSave:
    case kCmdSaveAs: save_command(r, code); break;
    case kCmdOpen:
    case kCmdOpenEntry: open_command(r); break;
    case kCmdCheck:
      if (r.browse)
        line(r, kCmpeSet, 3126);
      else
        // Its outcome is kept in the state.
        (void)syntax(r.fm, r.window, r.text, 3, &r.state, &r.session, 1);
      break;
    case kCmdCopy: copy_command(r); break;
    case kCmdInclude: include_command(r); break;
    case kCmdPrint:
      r.done = !edwin::print(r.fm, &r.print, r.state.cathandle, &r.state.cmpent, r.text);
      break;
    case kCmdFree: edwin::free_print(r.fm, &r.print); break;
    case kCmdPrintOpts: abprtop(r.fm, r.fm->message); break;
    case kCmdBrowse:
    case kCmdDir: {
      std::string cat = cmpe::name_text(&r.state.cmpcat);
      std::string lib = cmpe::trimmed(r.state.cmplib, 8);
      fmabedt(lib.c_str(), cat.c_str(), code, r.window, r.fm, r.fm->message);
      break;
    }
    case kCmdHelp: cmpedlh(r.fm, r.window); break;
    default: {
      std::string command = std::string(r.fm->command.word) + " " + r.fm->command.operands;
      xnepcmd(r.text, r.fm, command.c_str());
    }
  }
}


void end_run(Run& r, bool window) {
  edwin::release_holds(&r.state);
  (void)cmpept(&r.session, nullptr);  // ends the parse; nothing after it needs the session
  cmperst(r.fm, &r.state);
  if (r.text) xnequit(r.text);
  if (window) {
    fmioe(r.fm);
    xufrwnd(r.window);
  }
}

}  // namespace

int cmpecmd(const char* word, int length, char* name) {
  if (!word) return -1;
  std::string w(word, length < 0 ? std::strlen(word) : static_cast<std::size_t>(length));
  while (!w.empty() && w.back() == ' ') w.pop_back();
  if (w.size() != 7) return -1;
  for (char& c : w) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const CommandWord& c : kWords)
    if (w == c.word) {
      if (name) std::memcpy(name, c.name, 8);
      return c.code;
    }
  return -1;
}

int getwind(EDITPARM* block, XNEBUF* text, XUWINDOW** window, FMCOM* fm) {
  return edwin::make_window(block, text, window, fm, "RSKACT", "BLDCMP");
}

int cmpeedp(EDITPARM* block, FMCOM* fm, SLIST* packages, SLIST* environment) {
  Run r{block, fm, packages, {}, {}};
  r.browse = block->mode == 'B';
  if (cmpeint(fm, block, packages, &r.state) != 0) {
    xpmlog(kCmpeSet, 3014);
    cmperst(fm, &r.state);
    return kCheckNoMemory;
  }
  edwin::take_environment(block, environment, &r.state.taskid, &r.state.infolist);
  r.session.packages = r.state.packet_array;
  r.session.package_count = r.state.packet_count;
  if (cmpepi(fm, 1, 1, &r.session, &r.state.msgtext) != 0) {
    cmperst(fm, &r.state);
    return kCheckCompiler;
  }
  std::string holder = hold_entry(r);
  if (!holder.empty()) r.browse = true;
  r.text = xneinit(r.browse ? 0x208DA1 : 0x20ACA1, kCmpeTextCapacity, fm->record_setting);
  if (!r.text) {
    end_run(r, false);
    line(r, kCmpeSet, 3100);
    xpmlog(kCmpeSet, 3000);
    return -1;
  }
  if (getwind(block, r.text, &r.window, fm) != 0) {
    end_run(r, false);
    line(r, kCmpeSet, 3101);
    xpmlog(kCmpeSet, 3001);
    return -1;
  }
  if (cmperde(fm, &r.state, &r.session, r.text) < 0) {
    end_run(r, true);
    xpmlog(kCmpeSet, 3014);
    return kCheckNoMemory;
  }
  if (!r.browse && lines_of(r) > 0) {
    // Its outcome is kept in the state.
    (void)syntax(fm, r.window, r.text, 3, &r.state, &r.session, 0);
    r.state.unsaved = false;
  }
  if (r.browse) browse_message(r, holder, (fm->flags & kFmReadOnly) != 0);
  cmpe::format(block->wtitle, sizeof block->wtitle, kCmpeSet, 3031,
               static_cast<int>(r.state.cmpent.length), r.state.cmpent.text, kSourceType);
  xuupwnd(r.window, 0x10000, block->wtitle);
  yugritm(r.window, kCmdSaveAs, r.browse ? 1 : 0);
  xnebrws(r.text, r.browse ? 1 : 0);
  yurldky(r.window, "BUILD", r.state.cathandle);
  while (!r.done) {
    xnedspl(r.text);
    int code = fmio(fm, 2);
    if (xnemodf(r.text, kXneQuery) > 0) {
      r.state.unsaved = true;
      r.state.textdirty = true;
    }
    if (code == -1) code = cmpecmd(fm->command.word, -1, nullptr);
    run_command(r, code);
    fmdrcmd(fm);
  }
  edwin::close_print(&r.print);
  end_run(r, true);
  return r.result;
}

}  // namespace qor

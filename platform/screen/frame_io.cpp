// The frame manager's input (fmio and the command record), the command-operand parsers, the
// modal frames and dialogs (afxqf, afxqax, wuxopsl, fmpopt, abprtop) and the frame tasks.
// Every dialog goes through the registry to the running backend's handler.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <memory>

#include "host/log.h"
#include "host/screen.h"
#include "platform/screen/screen.h"

namespace qor {
namespace {

using platform::screen::Answer;
using platform::screen::Command;
using platform::screen::kScreenMessageSet;
using platform::screen::Screen;

// Built-in dialogs of the host itself.
constexpr const char* kPrintOptionsFrame = "QORHELP.HOST.PRINTOPTS.FRAME";
constexpr const char* kFileDialogFrame = "QORHELP.HOST.FILE.FRAME";

using platform::screen::copy_out;
using platform::screen::name_of;

// The four levels are cut to 8, 32, 32 and 8 characters by name_of and joined with dots, so
// QORHELP, HOST, FILE and FRAME give the same text as kFileDialogFrame. Registry lookups and task
// records both use this form.
std::string full_entry(const char* lib, const char* cat, const char* entry, const char* type) {
  return name_of(lib, 8) + "." + name_of(cat, 32) + "." + name_of(entry, 32) + "." +
         name_of(type, 8);
}

// Created on first use and kept for the life of the process. Each OwnList returns its list to this
// pool by identifier; the pool itself is not released.
SLPOOL* pool() {
  static SLPOOL* p = slpool_new(16);
  return p;
}

// A list of the screen services' own (freed by the holder).
struct OwnList {
  // Zero means that no list was made; the destructor then has nothing to free, and users test list
  // before inserting. Keep the holder as a local variable, since its list ends with its scope.
  int id = 0;
  SLIST* list = nullptr;
  OwnList() { id = slnewl(pool(), 0, &list); }
  ~OwnList() {
    if (id) slfree(pool(), id, 0);
  }
};

// Reads a character item without its trailing blanks. A failed read gives an empty string, so a
// caller cannot tell an absent item from a blank one.
std::string item_text(SLIST* list, const char* name) {
  char buf[512];
  buf[0] = 0;
  if (slgnc(list, name, static_cast<int>(std::strlen(name)), buf, sizeof buf, nullptr) != 0)
    return {};
  std::string s = buf;
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Runs a dialog entry on the backend that serves it; the RC is also left in the list.
int run_frame(const std::string& name, SLIST* args) {
  // Without a screen no dialog can run: the entry is logged and the caller gets -1, which the
  // dialog functions below treat like a cancelled dialog.
  Screen* screen = platform::screen::current();
  if (!screen) {
    xpmlog(kScreenMessageSet, 102, name.c_str());
    return -1;
  }
  // A registered handler is used only if it was registered for the kind of backend now running. An
  // entry with just a scripted handler, run on a terminal, falls through to the backend's own
  // run_dialog, as does an entry that is not registered.
  const platform::screen::DialogEntry* e = platform::screen::find_dialog(name);
  int rc;
  bool terminal = std::strcmp(screen->kind(), "terminal") == 0;
  if (e && terminal && e->terminal)
    rc = e->terminal(*screen, name, args);
  else if (e && !terminal && e->scripted)
    rc = e->scripted(*screen, name, args);
  else
    rc = screen->run_dialog(name, args);
  // An insertion into a list it holds cannot fail.
  if (args && slsnd(args, "RC", 2, rc) != 0) (void)slinsd(args, rc, "RC", 2, kSlAppend);
  return rc;
}

// ---- Frame tasks ----
struct Task {
  int id = 0;
  int parent = 0;
  std::string entry;  // LIB.CAT.ENTRY.TYPE
  // Borrowed from the caller of fmctsk2 and not freed here. It is set to null when the task ends,
  // so that a finished task no longer leads to a list its owner may have released.
  SLIST* args = nullptr;
  bool running = false;
};

// Records stay in the map after a task ends, with running set to false. Identifiers count up from
// 1, which leaves 0 free to mean "no task" in fmtskn and fmtskg.
struct Tasks {
  std::map<int, Task> by_id;
  int next = 1;
  int last = 0;
};

Tasks& tasks() {
  static Tasks t;
  return t;
}

// The change goes to every running task whose entry part equals the command's word, so two tasks
// on the same entry both receive it. The items are applied before the change handler runs, because
// the handler is passed the task's list and must find the new values there. Message 112 reports a
// word that matched no running task.
void apply_task_change(const Command& c) {
  bool found = false;
  for (auto& [id, t] : tasks().by_id) {
    if (!t.running || platform::screen::entry_part(t.entry) != c.word) continue;
    platform::screen::apply_items(t.args, c.change);
    found = true;
    if (auto changed = platform::screen::task_change_handler(t.entry))
      if (platform::screen::Screen* screen = platform::screen::current())
        changed(*screen, t.entry, t.args);
  }
  if (!found) xpmlog(kScreenMessageSet, 112, c.word.c_str());
}

}  // namespace

namespace platform::screen {

// Items are numbered from 1. Both buffers are emptied for each item, so that a failed read cannot
// repeat the previous item's name or value.
std::vector<std::string> list_lines(SLIST* list) {
  std::vector<std::string> lines;
  int n = slnitm(list);
  for (int i = 1; i <= n; ++i) {
    char name[64], value[512];
    name[0] = value[0] = 0;
    slitmn(list, i, name, sizeof name);
    slstrng(list, i, value, sizeof value);
    lines.push_back(std::string(name) + "=" + value);
  }
  return lines;
}

// Default for a backend that keeps no task windows: the arguments are shown once as NAME=value
// lines and the task number is ignored. Null arguments show as an empty page.
void Screen::start_task(int, const std::string& entry, SLIST* args) {
  show(entry, args ? list_lines(args) : std::vector<std::string>{});
}

// Ends the record without calling the screen, in contrast to fmtskb, which also calls end_task. An
// unknown identifier is ignored.
void task_closed(int id) {
  auto it = tasks().by_id.find(id);
  if (it == tasks().by_id.end()) return;
  it->second.running = false;
  it->second.args = nullptr;
}

}  // namespace platform::screen

// ---- Frame manager input ----

int fmio(FMCOM* fm, int) {
  if (!fm) return kCmdEnd;
  Screen* screen = platform::screen::current();
  // A screen without further commands (a script read to its end) answers END; asked again
  // by the same window (its END did not close it: a question was left unanswered) it answers
  // CANCEL, so that a window never waits for commands that cannot come.
  static const void* exhausted_screen = nullptr;
  static const FMCOM* exhausted_fm = nullptr;
  Command c;
  // Set before the wait for a command, so that the window's message is already with the screen
  // when input is read.
  if (screen) screen->set_message(fm->message);
  // Task changes are consumed inside this loop and do not reach the window; it gets the first
  // command of another kind, or the END or CANCEL made up below.
  for (;;) {
    if (!screen || !screen->next_command(&c)) {
      // Suppose the script is at its end and window A asks: it gets END and is remembered. If A
      // asks again it gets CANCEL, while a different window B would first get its own END. With no
      // screen at all the answer is END each time.
      bool again = screen && exhausted_screen == screen && exhausted_fm == fm;
      exhausted_screen = screen;
      exhausted_fm = fm;
      c = Command{};
      c.code = again ? kCmdCancel : kCmdEnd;
      c.word = again ? "CANCEL" : "END";
      break;
    }
    // Any command that was really read ends the exhausted state, so a later end of input starts
    // again with END.
    exhausted_screen = nullptr;
    if (c.code != platform::screen::kTaskChange) break;
    apply_task_change(c);
  }
  fm->command.code = c.code;
  copy_out(fm->command.word, sizeof fm->command.word, c.word);
  copy_out(fm->command.operands, sizeof fm->command.operands, c.operands);
  // The operand scan of xncnxcm restarts at the first word for each new command.
  fm->command.position = 0;
  return c.code;
}

int fmioi(FMCOM*, XUWINDOW*, int) { return 0; }
int fmioe(FMCOM*) { return 0; }

int fmdrcmd(FMCOM* fm) {
  if (!fm) return 0;
  fm->command.code = 0;
  fm->command.word[0] = 0;
  fm->command.operands[0] = 0;
  fm->command.position = 0;
  return 0;
}

// Takes the next blank- or tab-separated operand and moves the position behind it. With operands
// "A  BC" the calls return 1, then 2, then 0, leaving the position at 1, 5 and 5. The result is
// the word's full length even when buf is too small to hold it; 0 means that no operand is left.
int xncnxcm(FMCOM* fm, char* buf, int room) {
  if (buf && room > 0) buf[0] = 0;
  if (!fm) return 0;
  const char* s = fm->command.operands;
  int n = static_cast<int>(std::strlen(s));
  // The position is a field of the caller's structure, so it is brought into the range of the text
  // before it is used as an index.
  int i = std::clamp(fm->command.position, 0, n);
  while (i < n && (s[i] == ' ' || s[i] == '\t')) ++i;
  int start = i;
  while (i < n && s[i] != ' ' && s[i] != '\t') ++i;
  fm->command.position = i;
  if (buf && room > 0)
    copy_out(buf, static_cast<std::size_t>(room), std::string(s + start, i - start));
  return i - start;
}

// Splits a dotted name and returns the number of levels, 0 for an empty name and -1 for one with
// too many or too long levels. A negative len means that text is null-terminated. The outputs are
// emptied first and filled only after all checks, so a failure leaves them empty.
int fmcmprs(const char* text, int len, char* library, char* catalog, char* entry, char* type) {
  for (char* p : {library, catalog, entry, type})
    if (p) p[0] = 0;
  std::string s =
      text ? std::string(text, len < 0 ? std::strlen(text) : static_cast<std::size_t>(len)) : "";
  s = name_of(s.c_str(), s.size());
  if (s.empty()) return 0;
  std::vector<std::string> parts;
  std::size_t start = 0;
  // Empty levels count: "A..B" has three parts, and a trailing dot adds an empty last one.
  for (;;) {
    std::size_t dot = s.find('.', start);
    std::string p = s.substr(start, dot == std::string::npos ? dot : dot - start);
    parts.push_back(name_of(p.c_str(), p.size()));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  if (parts.size() > 4) return -1;
  // Right-aligned: the last level given is the type when there are two or more.
  std::string lib, cat, ent, typ;
  // "A.B" is entry A of type B, "C.A.B" adds catalog C, and a single word is an entry alone.
  switch (parts.size()) {
    case 1:
      ent = parts[0];
      break;
    case 2:
      ent = parts[0], typ = parts[1];
      break;
    case 3:
      cat = parts[0], ent = parts[1], typ = parts[2];
      break;
    default:
      lib = parts[0], cat = parts[1], ent = parts[2], typ = parts[3];
      break;
  }
  // The limits are one less than the sizes passed to copy_out below, which leaves room for the
  // terminating null.
  if (lib.size() > 8 || cat.size() > 32 || ent.size() > 32 || typ.size() > 8) return -1;
  copy_out(library, 9, lib);
  copy_out(catalog, 33, cat);
  copy_out(entry, 33, ent);
  copy_out(type, 9, typ);
  return static_cast<int>(parts.size());
}

// ---- Dialogs ----

int afxqf(FMCOM*, const char* library, const char* catalog, const char* entry, const char* type,
          SLIST* args) {
  return run_frame(full_entry(library, catalog, entry, type), args);
}

int afxqax(FMCOM*, const char* library, const char* catalog, const char* entry, const char* type,
           SLIST* args) {
  return run_frame(full_entry(library, catalog, entry, type), args);
}

// Only the numbers 3 and 121 are answered; others give -1. The result is the length of the whole
// name, whatever room buf has.
int afcache(FMCOM* fm, int which, char* buf, int room) {
  const char* name = which == 3 ? "ENTRYNAME" : which == 121 ? "ENTRYTYPE" : nullptr;
  if (!name) return -1;
  if (fm) copy_out(fm->name_cache[which == 3 ? 0 : 1], 33, name);
  copy_out(buf, room > 0 ? static_cast<std::size_t>(room) : 0, name);
  return static_cast<int>(std::strlen(name));
}

int wuxopsl(FMCOM*, int option, const char* const* filters, int nfilters, char* path, int room) {
  if (path && room > 0) path[0] = 0;
  OwnList l;
  if (!l.list) return -1;
  // An insertion into a list it holds cannot fail.
  (void)slinsi(l.list, option, "OPTION", 6, kSlAppend);
  for (int i = 0; i < nfilters; ++i)
    if (filters && filters[i])
      (void)slinsc(l.list, filters[i], static_cast<int>(std::strlen(filters[i])), "FILTER", 6,
                   kSlAppend);
  (void)slinsc(l.list, "", 0, "PATH", 4, kSlAppend);
  int rc = run_frame(kFileDialogFrame, l.list);
  // PATH went into the list empty, so text here means that the dialog supplied a path. A negative
  // RC or an empty path both return -1 and leave the caller's path empty.
  std::string chosen = item_text(l.list, "PATH");
  if (rc < 0 || chosen.empty()) return -1;
  copy_out(path, room > 0 ? static_cast<std::size_t>(room) : 0, chosen);
  return 0;
}

// The print options dialog over the context's settings: the RC, the settings updated when it
// is not negative, *changed when the print file or its mode changed.
static int print_options(FMCOM* fm, bool* changed) {
  *changed = false;
  OwnList l;
  if (!l.list || !fm) return -1;
  FMPRINT& p = fm->print;
  // An insertion into a list it holds cannot fail.
  (void)slinsc(l.list, p.object, static_cast<int>(std::strlen(p.object)), "OBJECT", 6, kSlAppend);
  (void)slinsc(l.list, p.type, static_cast<int>(std::strlen(p.type)), "TYPE", 4, kSlAppend);
  (void)slinsc(l.list, p.file, static_cast<int>(std::strlen(p.file)), "FILE", 4, kSlAppend);
  (void)slinsd(l.list, p.append, "APPEND", 6, kSlAppend);
  int rc = run_frame(kPrintOptionsFrame, l.list);
  // Returning here, before any copy, is what keeps the settings intact when the dialog is
  // cancelled.
  if (rc < 0) return rc;
  std::string file = item_text(l.list, "FILE");
  double append = 0;
  (void)slgnd(l.list, "APPEND", 6, &append, p.append);  // absent, the default stands
  *changed = file != p.file || (append != 0) != (p.append != 0);
  // The copies must follow the comparison above, which needs the old file and mode. Modes compare
  // as on or off: going from 1 to 2 is no change, from 0 to 1 is.
  copy_out(p.object, sizeof p.object, item_text(l.list, "OBJECT"));
  copy_out(p.type, sizeof p.type, item_text(l.list, "TYPE"));
  copy_out(p.file, sizeof p.file, file);
  p.append = append != 0;
  return rc;
}

// Returns 1 when the print file or append mode changed, 0 when neither did, and the negative RC on
// failure. A change of object or type alone is stored but still returns 0.
int fmpopt(FMCOM* fm, int) {
  bool changed = false;
  int rc = print_options(fm, &changed);
  if (rc < 0) return rc;
  return changed ? 1 : 0;
}

// Runs the same dialog as fmpopt but reports through the text: message 121 for a negative RC,
// otherwise 120. The buffer must hold kFmMessageLength + 1 bytes. Non-negative results all become
// 0.
int abprtop(FMCOM* fm, char* message) {
  bool changed = false;
  int rc = print_options(fm, &changed);
  if (message)
    platform::screen::format_message(message, kFmMessageLength + 1, kScreenMessageSet,
                                     rc < 0 ? 121 : 120);
  return rc < 0 ? rc : 0;
}

// ---- Frame tasks ----

int fmctsk2(FMCOM* parent, const char* library, const char* catalog, const char* entry,
            const char* type, const char*, SLIST* args) {
  Screen* screen = platform::screen::current();
  std::string name = full_entry(library, catalog, entry, type);
  const platform::screen::DialogEntry* e = platform::screen::find_dialog(name);
  // Without a running screen, an entry registered as unattended may still start, on the substitute
  // screen.
  if (!screen && e && e->unattended) screen = &platform::screen::unattended_screen();
  if (!screen) {
    xpmlog(kScreenMessageSet, 102, name.c_str());
    return -1;
  }
  Tasks& t = tasks();
  Task task;
  task.id = t.next++;
  // Only records whether there was a parent, not which one.
  task.parent = parent ? 1 : 0;
  task.entry = name;
  task.args = args;
  task.running = true;
  // The record and last must be in place before the handler runs: the viewers in model_frames.cpp
  // call fmtskn from inside their handler to learn the number of the task being started.
  t.by_id[task.id] = task;
  t.last = task.id;
  bool terminal = std::strcmp(screen->kind(), "terminal") == 0;
  if (e && terminal && e->terminal) {
    // The handler's result is not used; the caller gets the task number in every case from here
    // on.
    e->terminal(*screen, name, args);
  } else if (e && !terminal && e->scripted) {
    e->scripted(*screen, name, args);
  } else {
    screen->start_task(task.id, name, args);
  }
  return task.id;
}

// The most recently started task, even if it has ended since; 0 before the first start.
int fmtskn(FMCOM*) { return tasks().last; }

// Confirms that a number was given out: ended tasks are still found, unknown ones give 0. Use
// fmtskc to ask whether a task is running.
int fmtskg(int task) {
  auto it = tasks().by_id.find(task);
  return it == tasks().by_id.end() ? 0 : it->second.id;
}

void* fmtskf(int task) {
  auto it = tasks().by_id.find(task);
  return it == tasks().by_id.end() ? nullptr : it->second.args;
}

int fmtskc(int task) {
  auto it = tasks().by_id.find(task);
  return it != tasks().by_id.end() && it->second.running ? 1 : 0;
}

// The result tells whether the task is running, not whether the screen brought it to the front.
int fmtskk(int task, int) {
  if (platform::screen::Screen* s = platform::screen::current()) s->front_task(task);
  return fmtskc(task) ? 0 : -1;
}

// Runs the entry's change handler on the task's current list, for a caller that has altered the
// list itself. A running task without a handler, or without a usable screen, still returns 0.
int fmtskr(int task) {
  auto it = tasks().by_id.find(task);
  if (it == tasks().by_id.end() || !it->second.running) return -1;
  auto changed = platform::screen::task_change_handler(it->second.entry);
  Screen* screen = platform::screen::current();
  const platform::screen::DialogEntry* e = platform::screen::find_dialog(it->second.entry);
  if (!screen && e && e->unattended) screen = &platform::screen::unattended_screen();
  if (changed && screen) changed(*screen, it->second.entry, it->second.args);
  return 0;
}

int fmtskb(int task, int) {
  auto it = tasks().by_id.find(task);
  if (it == tasks().by_id.end() || !it->second.running) return -1;
  // The record is closed before the screen is told, so fmtskc already answers 0 while end_task
  // runs.
  it->second.running = false;
  it->second.args = nullptr;
  if (platform::screen::Screen* s = platform::screen::current()) s->end_task(task);
  return 0;
}

}  // namespace qor

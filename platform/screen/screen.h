// The screen backend that the host's screen services (host/screen.h) run over: one interface
// with a scripted backend for tests and batch runs; a terminal backend serves the same calls.
// The dialog registry names each dialog and task entry once, with the handler of each backend.
#pragma once
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/lists.h"

namespace qor {
struct XUWINDOW;
}

namespace qor::platform::screen {

// Message set of the screen services' own messages.
constexpr int kScreenMessageSet = 231;

// An answer of a dialog or a change of a task's list: ITEM=value pairs in order.
struct Answer {
  int rc = 0;
  std::vector<std::pair<std::string, std::string>> items;
};

constexpr int kTaskChange = 0;  // Command code of a change to a running task's list
struct Command {
  int code = 0;          // host command code, -1 with word, or kTaskChange
  std::string word;      // upper case; for kTaskChange the task's entry
  std::string operands;  // the rest of the line as given
  Answer change;         // kTaskChange: the items to set
};

// A text buffer as a window shows it: the window's title, the lines (edited in place by an
// interactive screen), the line capacity in bytes, browse mode and the modified flag.
struct TextView {
  std::string title;
  std::vector<std::string>* lines = nullptr;
  int capacity = 0;
  bool browse = false;
  bool* modified = nullptr;
  const XUWINDOW* window = nullptr;  // the window that shows it (its menu, its title)
  // A line (from 0) a command asked the window to show (TOP, BOT, F, INCLUDE), -1 none; the
  // screen that shows it sets it back to -1.
  long* view_request = nullptr;
  // The rows the window was sized to (xuszwnd), its title and command line included; 0 when it
  // takes the screen's rows.
  int rows = 0;
};

class Screen {
 public:
  virtual ~Screen() = default;
  virtual const char* kind() const = 0;
  virtual int rows() const = 0;
  virtual int columns() const = 0;
  // The next command (or change to a task's list, in script order); false when none is left.
  virtual bool next_command(Command* out) = 0;
  // Gives back a command taken by next_command that its taker does not handle: the next
  // next_command returns it again (a screen without a command queue drops it).
  virtual void unread_command(Command) {}
  // Runs dialog `entry` (LIB.CAT.ENTRY.TYPE) on its argument list; its RC.
  [[nodiscard]] virtual int run_dialog(const std::string& entry, SLIST* args) = 0;
  // What a viewer task shows: a scripted run writes it to the listing.
  virtual void show(const std::string& entry, const std::vector<std::string>& lines) = 0;
  // The text a window shows and edits (a scripted run shows nothing); forget_text when the
  // text buffer ends.
  virtual void show_text(const TextView&) {}
  virtual void forget_text(const std::vector<std::string>*) {}
  // The message line of the context, shown until the next command.
  virtual void set_message(const std::string&) {}
  // Frame task `id` started on entry with its list: an interactive screen opens its window in
  // front; otherwise it is shown as a viewer shows (show() with the list's items).
  virtual void start_task(int id, const std::string& entry, SLIST* args);
  // Brings the window of a task to the front (an id that is no task window: the main window).
  virtual void front_task(int) {}
  // A running task's list changed: its window shows it again where it stands (behind the main
  // window when it was). A screen without task windows shows the lines as show() does.
  virtual void refresh_task(int, const std::string& entry, const std::vector<std::string>& lines) {
    show(entry, lines);
  }
  // The task ended: its window closes.
  virtual void end_task(int) {}
};

// The items of a list as NAME=value lines (a viewer's lines).
std::vector<std::string> list_lines(SLIST* list);
// A task whose window the person closed: it no longer runs (its list is no longer used).
void task_closed(int id);

// ---- The script ----
enum class StepKind { Command, Answer, Task, Screen };
struct Step {
  StepKind kind = StepKind::Command;
  Command command;              // Command
  std::string entry;            // Answer, Task: the entry name (upper case)
  Answer answer;                // Answer, Task
  int rows = 24, columns = 80;  // Screen
};
struct ScriptFault {
  int line = 0;
  std::string text;  // the line as read
};
// Parses a script text; each line that cannot be read is a fault (and is skipped).
std::vector<Step> parse_script(const std::string& text, std::vector<ScriptFault>* faults);
// The code of a host command word, or -1 when the word is the editor's own.
int command_code(const std::string& word);

// The scripted backend: commands in order, then End; answers queued per dialog entry.
class ScriptedScreen : public Screen {
 public:
  explicit ScriptedScreen(const std::vector<Step>& steps);
  const char* kind() const override { return "script"; }
  int rows() const override { return rows_; }
  int columns() const override { return columns_; }
  bool next_command(Command* out) override;
  void unread_command(Command command) override;
  [[nodiscard]] int run_dialog(const std::string& entry, SLIST* args) override;
  void show(const std::string& entry, const std::vector<std::string>& lines) override;

 private:
  std::deque<Command> commands_;
  std::map<std::string, std::deque<Answer>> answers_;
  int rows_ = 24, columns_ = 80;
};

// Reads and parses a script file; logs each fault (231/101 with file and line) and 231/100
// when the file cannot be read. Null only when the file cannot be read; *faults the count.
std::unique_ptr<Screen> open_script(const std::string& path, int* faults);

// The screen the services run over (null: none; window modes are refused).
Screen* current();
void install(std::unique_ptr<Screen> screen);
// Puts screen in place of the current one and hands the current one back.
std::unique_ptr<Screen> exchange(std::unique_ptr<Screen> screen);

// Picks the screen when qor starts: a script file gives the scripted backend; otherwise a
// terminal on stdin and stdout gives the terminal backend; a window mode with neither is
// refused (231/103). 0 with the screen installed (or none needed), nonzero when refused or the
// script cannot be read; *script_faults the lines of the script that could not be read.
[[nodiscard]] int select_screen(const std::string& script, bool window_mode, int* script_faults);
// The terminal backend on stdin and stdout; null with a numbered error logged (231/150: no
// terminal description, 231/151: smaller than 24 x 80). It restores the terminal when it ends,
// at exit and after an internal error.
std::unique_ptr<Screen> open_terminal();
// The title of a window (empty for null).
std::string window_title(const XUWINDOW* window);
// The rows a window was sized to (0: the screen's).
int window_rows(const XUWINDOW* window);
// A window's help reference as xushelp set it ("LIB.CAT.ENTRY.TYPE [QUALIFIE]"), empty when none.
std::string window_help(const XUWINDOW* window);
// Whether an editor's run mode (B, N, E, C, F) needs a window: C and F do not.
bool is_window_mode(const std::string& mode);

// ---- The dialog registry ----
using DialogHandler = std::function<int(Screen&, const std::string& entry, SLIST* args)>;
struct DialogEntry {
  std::string name;        // LIB.CAT.ENTRY.TYPE, upper case, trimmed
  DialogHandler scripted;  // the responder
  DialogHandler terminal;  // set by the terminal backend
  // A task entry that also runs without a screen (a display that writes files): fmctsk2 then
  // starts it over a screen that shows nothing, and its scripted handler runs.
  bool unattended = false;
};
// The screen of unattended task entries when no screen is installed: it shows nothing.
Screen& unattended_screen();
// Registers (or replaces) an entry's handlers.
void register_dialog(DialogEntry entry);
// The entry of that name, or null.
const DialogEntry* find_dialog(const std::string& name);
// A task entry's handler of a change to its running task's list (a script's `task` step),
// run after the change is applied; the handler of a name, or an empty one.
void register_task_change(const std::string& name, DialogHandler handler);
DialogHandler task_change_handler(const std::string& name);
// The last level of LIB.CAT.ENTRY.TYPE but one (the entry), as script answers name it.
std::string entry_part(const std::string& full_name);
// Applies ITEM=value pairs to a list: a numeric item stays numeric, others are set as text;
// an item the list lacks is appended as text.
void apply_items(SLIST* list, const Answer& answer);

// Text helpers of the services: upper case; a fixed-width name (at most max bytes, NUL or
// blank-padded) trimmed and in upper case; a text into a NUL-terminated buffer of room bytes.
std::string upper(std::string s);
std::string name_of(const char* s, std::size_t max);
void copy_out(char* out, std::size_t room, const std::string& s);

// Formats message (set, number) with its arguments into buf (room bytes) without the level prefix.
int format_message(char* buf, int room, int set, int number, ...);

}  // namespace qor::platform::screen

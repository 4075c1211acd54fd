// A small editor loop over the host's screen services, for the terminal tests: one window with
// a text buffer; the editor's own commands go to the buffer, CHECK (F5) puts the number of lines
// on the message line, END (F3) writes the text to OUT (one line each), CANCEL (F12) leaves it
// unwritten. DLG NAME runs one of the common dialogs (MSGDLG, MODSAVE, MODOPEN, FILE, PRINTOPTS,
// HELP) on a fixed argument list; what each left in its list is written after the text, and so
// is each other command code (a menu item chosen). The window's menu is the model editor's. With
// --script FILE the same loop runs on the scripted screen.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "host/frame_manager.h"
#include "host/screen.h"
#include "platform/library/librefs.h"
#include "platform/screen/form.h"
#include "platform/screen/screen.h"
#include "tests/screen/list_dump.h"

namespace {

using namespace qor;

SLPOOL* pool() {
  static SLPOOL* p = slpool_new(8);
  return p;
}

using testing_lists::dump;

SLIST* sublist(SLIST* list, const char* name, const std::vector<const char*>& texts) {
  SLIST* sub = nullptr;
  int id = slnewl(pool(), 0, &sub);
  // An insertion into a list it holds cannot fail.
  for (const char* t : texts) (void)slinsc(sub, t, -1, "", 0, kSlAppend);
  (void)slinsl(list, id, name, -1, kSlAppend);
  return sub;
}

// Runs the dialog named; one line of what it answered.
std::string run_dialog(FMCOM* fm, const std::string& name) {
  SLIST* l = nullptr;
  slnewl(pool(), 0, &l);
  int rc = 0;
  if (name == "MSGDLG") {
    sublist(l, "MSGLIST", {"The text was changed.%nSave it before the window closes?"});
    // An insertion into a list it holds cannot fail.
    (void)slinsc(l, "W", -1, "WTYPE", -1, kSlAppend);
    sublist(l, "PBLIST", {"Save", "Do not save", "Stay"});
    // An insertion into a list it holds cannot fail.
    (void)slinsc(l, "Compiled subroutine", -1, "WNAME", -1, kSlAppend);
    (void)slinsi(l, 0, "RC", -1, kSlAppend);
    rc = afxqf(fm, "QORHELP", "MODEL", "MSGDLG", "FRAME", l);
  } else if (name == "MODSAVE" || name == "MODOPEN") {
    // An insertion into a list it holds cannot fail.
    (void)slinsc(l, "WORK", -1, "LIBN", -1, kSlAppend);
    (void)slinsc(l, "PROGS", -1, "MEMN", -1, kSlAppend);
    (void)slinsc(l, "P1", -1, "OBJN", -1, kSlAppend);
    (void)slinsc(l, "SOURCE", -1, "TYPN", -1, kSlAppend);
    if (name == "MODSAVE") (void)slinsc(l, "", 0, "DESC", -1, kSlAppend);
    (void)slinsi(l, 0, "RC", -1, kSlAppend);
    rc = afxqf(fm, "QORHELP", "MODEL", name.c_str(), "FRAME", l);
  } else if (name == "FILE") {
    const char* filters[] = {"*.txt"};
    char path[256];
    rc = wuxopsl(fm, 1, filters, 1, path, sizeof path);
    // An insertion into a list it holds cannot fail.
    (void)slinsc(l, path, -1, "PATH", -1, kSlAppend);
  } else if (name == "PRINTOPTS") {
    rc = fmpopt(fm, 0);
    // An insertion into a list it holds cannot fail.
    (void)slinsc(l, fm->print.object, -1, "OBJECT", -1, kSlAppend);
    (void)slinsc(l, fm->print.type, -1, "TYPE", -1, kSlAppend);
    (void)slinsc(l, fm->print.file, -1, "FILE", -1, kSlAppend);
    (void)slinsi(l, fm->print.append, "APPEND", -1, kSlAppend);
  } else if (name == "HELP") {
    // An insertion into a list it holds cannot fail.
    (void)slinsc(l, "SUBROUTINE2", -1, "TOPIC", -1, kSlAppend);
    (void)slinsi(l, 0, "RC", -1, kSlAppend);
    rc = afxqax(fm, "QORHELP", "RISKUI", "RISKHELP", "QAX", l);
  } else {
    rc = -99;
  }
  std::string line = "dialog " + name + " rc=" + std::to_string(rc) + dump(l);
  slfree(pool(), slid(l), kSlWithSublists);
  return line;
}

// Frame tasks: VARS (a form of its own with the field NAME) and a plain viewer (VIEWER: no frame
// of its own, so it shows its list), started by
// the commands TASK and VIEW; TASKS writes whether each runs and the name VARS holds; ENDVIEW
// ends the viewer. SAVE writes the text to TLIB.PROGS.P1.SOURCE (TLIB: the folder tlib), DIR
// and BROWSE show that catalog and its entries. CRASH aborts. With --read the program only reads
// that entry back and writes it to OUT.
struct Tasks {
  SLIST* vars = nullptr;
  SLIST* view = nullptr;
  int vars_id = 0, view_id = 0;
};

std::string task_command(FMCOM* fm, const std::string& word, Tasks* t) {
  if (word == "TASK") {
    slnewl(pool(), 0, &t->vars);
    // An insertion into a list it holds cannot fail.
    (void)slinsc(t->vars, "OLDNAME", -1, "NAME", -1, kSlAppend);
    t->vars_id = fmctsk2(fm, "QORHELP", "RSKACT", "VARS", "FRAME", "ACR", t->vars);
  } else if (word == "VIEW") {
    slnewl(pool(), 0, &t->view);
    // An insertion into a list it holds cannot fail.
    (void)slinsi(t->view, 1, "TABLE", -1, kSlAppend);
    (void)slinsc(t->view, "Parameter estimates", -1, "TITLE", -1, kSlAppend);
    t->view_id = fmctsk2(fm, "QORHELP", "TEST", "VIEWER", "FRAME", "A", t->view);
  } else if (word == "ENDVIEW") {
    return "endview " + std::to_string(fmtskb(t->view_id, 0));
  }
  if (word != "TASKS") return {};
  char name[64] = "";
  (void)slgnc(t->vars, "NAME", 4, name, sizeof name, nullptr);  // absent, the default stands
  return "tasks vars=" + std::to_string(fmtskc(t->vars_id)) + " NAME=" + name +
         " view=" + std::to_string(fmtskc(t->view_id));
}

// --read: the lines and the description of TLIB.PROGS.P1.SOURCE as a fresh process reads them.
int read_saved(const std::string& out) {
  if (platform::assign_libref("TLIB", std::filesystem::absolute("tlib").string()) != 0) return 5;
  XNEBUF* buf = xneinit(0, 1024, 0);
  char description[257] = "";
  if (xnecopy(buf, "TLIB", "PROGS", "P1", "SOURCE", description) != 0) return 5;
  std::FILE* f = std::fopen(out.c_str(), "w");
  if (!f) return 4;
  xneseek(buf, kXneTop);
  char line[1100];
  int len = 0;
  while (xneread(buf, line, sizeof line, &len) != kHostEnd) std::fprintf(f, "%s\n", line);
  std::fprintf(f, "description=%s\n", description);
  std::fclose(f);
  xnequit(buf);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace qor;
  std::string script, out;
  bool read = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--script") == 0 && i + 1 < argc)
      script = argv[++i];
    else if (std::strcmp(argv[i], "--read") == 0)
      read = true;
    else
      out = argv[i];
  }
  if (out.empty()) {
    std::fprintf(stderr, "usage: terminal_driver [--script FILE] OUT | --read OUT\n");
    return 2;
  }
  if (read) return read_saved(out);
  platform::screen::register_form("VARS", [](const SLIST*, platform::screen::FormLayout* f) {
    f->title = "Variables";
    platform::screen::Field name;
    name.item = "NAME";
    name.label = "Name";
    f->fields = {name};
    return true;
  });
  Tasks tasks;
  std::filesystem::create_directories("tlib");
  if (platform::assign_libref("TLIB", std::filesystem::absolute("tlib").string()) != 0) return 5;
  const std::set<std::string> task_words = {"TASK", "VIEW", "TASKS", "ENDVIEW"};
  int faults = 0;
  if (int rc = platform::screen::select_screen(script, true, &faults); rc != 0) return rc;
  static FMCOM fm{};
  XUWINDOW* w = yurgwnd(&fm, "WORK.PROGS.P1.SOURCE", 0, "");
  xusmenu(w, "QORHELP", "MODEL", "BLDMOD");  // solving is not available (dimmed in the menu)
  yugritm(w, 9905, 1);
  yugritm(w, 9907, 1);
  XNEBUF* buf = xneinit(0, 40, 0);
  xnewini(buf, w);
  xnedspl(buf);
  bool save = false;
  std::vector<std::string> dialogs;
  for (;;) {
    int code = fmio(&fm, 0);
    fm.message[0] = 0;
    if (code == kCmdEnd) {
      save = true;
      break;
    }
    if (code == kCmdCancel) break;
    if (code == kCmdCheck) {
      std::snprintf(fm.message, sizeof fm.message, "CHECKED %ld LINES", xnelnbk(buf));
    } else if (code == -1 && std::strcmp(fm.command.word, "CRASH") == 0) {
      std::abort();  // an internal error: the terminal must be restored all the same
    } else if (code == -1 && task_words.count(fm.command.word)) {
      std::string line = task_command(&fm, fm.command.word, &tasks);
      if (!line.empty()) dialogs.push_back(line);
    } else if (code == -1 && std::strcmp(fm.command.word, "DLG") == 0) {
      dialogs.push_back(run_dialog(&fm, fm.command.operands));
    } else if (code == kCmdSave) {
      std::snprintf(fm.message, sizeof fm.message, "SAVED %d",
                    xnesave(buf, "TLIB", "PROGS", "P1", "SOURCE", "the first program"));
    } else if (code == kCmdDir || code == kCmdBrowse) {
      fmabedt("TLIB", "PROGS", code, w, &fm, fm.message);
    } else if (code > 0) {
      dialogs.push_back("command " + std::to_string(code));
    } else if (code == -1) {
      std::string c = std::string(fm.command.word) + " " + fm.command.operands;
      xnepcmd(buf, &fm, c.c_str());
    }
  }
  std::vector<std::string> lines;
  xneseek(buf, kXneTop);
  char line[256];
  int len = 0;
  while (xneread(buf, line, sizeof line, &len) != kHostEnd) lines.emplace_back(line, len);
  int modified = xnemodf(buf, kXneQuery);
  xnequit(buf);
  platform::screen::install(nullptr);
  if (!save) return 3;
  std::FILE* f = std::fopen(out.c_str(), "w");
  if (!f) return 4;
  for (const std::string& l : lines) std::fprintf(f, "%s\n", l.c_str());
  std::fprintf(f, "modified=%d\n", modified);
  for (const std::string& d : dialogs) std::fprintf(f, "%s\n", d.c_str());
  std::fclose(f);
  return faults == 0 ? 0 : 1;
}

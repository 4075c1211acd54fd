// A small editor loop over the host's screen services, for the terminal tests: one window with
// a text buffer; the editor's own commands go to the buffer, CHECK (F5) puts the number of lines
// on the message line, END (F3) writes the text to OUT (one line each), CANCEL (F12) leaves it
// unwritten. With --script FILE the same loop runs on the scripted screen.
#include <cstdio>
#include <cstring>
#include <string>

#include "host/frame_manager.h"
#include "host/screen.h"
#include "platform/screen/screen.h"

int main(int argc, char** argv) {
  using namespace qor;
  std::string script, out;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--script") == 0 && i + 1 < argc)
      script = argv[++i];
    else
      out = argv[i];
  }
  if (out.empty()) {
    std::fprintf(stderr, "usage: terminal_driver [--script FILE] OUT\n");
    return 2;
  }
  int faults = 0;
  if (int rc = platform::screen::select_screen(script, true, &faults); rc != 0) return rc;
  static FMCOM fm{};
  XUWINDOW* w = yurgwnd(&fm, "WORK.PROGS.P1.SOURCE", 0, "");
  XNEBUF* buf = xneinit(0, 40, 0);
  xnewini(buf, w);
  xnedspl(buf);
  bool save = false;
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
  std::fclose(f);
  return faults == 0 ? 0 : 1;
}

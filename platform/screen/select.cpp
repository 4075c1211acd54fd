// Choosing the screen backend when qor starts an editor or a display.
#include <unistd.h>

#include "host/log.h"
#include "platform/screen/screen.h"

namespace qor::platform::screen {

// Picks the backend to install: a script, if named, goes before the terminal. Any mode but C or F,
// even an empty one, counts as window mode.
bool is_window_mode(const std::string& mode) {
  return !(mode == "C" || mode == "c" || mode == "F" || mode == "f");
}

int select_screen(const std::string& script, bool window_mode, int* script_faults) {
  if (script_faults) *script_faults = 0;
  if (!script.empty()) {
    std::unique_ptr<Screen> s = open_script(script, script_faults);
    if (!s) return 2;
    install(std::move(s));
    return 0;
  }
  // Success with nothing installed.
  if (!window_mode) return 0;
  // Input and output must both be a terminal; redirecting either gives 2.
  if (isatty(0) && isatty(1)) {
    std::unique_ptr<Screen> t = open_terminal();
    if (!t) return 1;
    install(std::move(t));
    return 0;
  }
  xpmlog(kScreenMessageSet, 103);
  return 2;
}

}  // namespace qor::platform::screen

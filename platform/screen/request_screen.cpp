// The screen of one request: a launcher called through the transport gives its editor the
// screen script that came with the request, or the screen in place, or a terminal; a window
// mode with none of them is refused as qor refuses it when it starts.
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "host/log.h"
#include "host/screen.h"
#include "platform/screen/screen.h"

namespace qor {

// What fmscrnd puts back: the screen that was in place, and whether the request replaced it.
struct FMSCREEN {
  std::unique_ptr<platform::screen::Screen> previous;
  bool replaced = false;
};

int fmscrbg(const char* script, int length, int window_mode, FMSCREEN** saved, char* message,
            int room) {
  namespace screen = platform::screen;
  *saved = nullptr;
  if (message && room > 0) message[0] = 0;
  auto token = std::make_unique<FMSCREEN>();
  if (script && length > 0) {
    std::vector<screen::ScriptFault> faults;
    std::vector<screen::Step> steps =
        screen::parse_script(std::string(script, static_cast<std::size_t>(length)), &faults);
    for (const screen::ScriptFault& f : faults)
      xpmlog(screen::kScreenMessageSet, 101, "of the request", f.line, f.text.c_str());
    token->previous = screen::exchange(std::make_unique<screen::ScriptedScreen>(steps));
    token->replaced = true;
  } else if (window_mode && !screen::current()) {
    std::unique_ptr<screen::Screen> terminal;
    if (isatty(0) && isatty(1)) terminal = screen::open_terminal();
    if (!terminal) {
      xpmlog(screen::kScreenMessageSet, 103);
      if (message && room > 0)
        screen::format_message(message, room, screen::kScreenMessageSet, 103);
      return 2;
    }
    token->previous = screen::exchange(std::move(terminal));
    token->replaced = true;
  }
  *saved = token.release();
  return 0;
}

void fmscrnd(FMSCREEN* saved) {
  if (!saved) return;
  if (saved->replaced) platform::screen::install(std::move(saved->previous));
  delete saved;
}

}  // namespace qor

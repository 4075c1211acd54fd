// The screen of one request: a script given with the request is the screen until the request
// ends and the screen in place comes back; without one the screen in place serves; with no
// screen at all a window mode is refused with 231/103, a non-window mode needs none.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "host/frame_manager.h"
#include "host/screen.h"
#include "platform/kernel/log_sink.h"
#include "platform/screen/screen.h"
#include "tests/unit/screen/screen_messages.h"

namespace qor {
namespace {

namespace scr = platform::screen;

// The word of the next command of the current screen ("" when it has none left).
std::string next_word() {
  scr::Command c;
  if (!scr::current() || !scr::current()->next_command(&c)) return "";
  return c.word;
}

TEST(RequestScreen, AScriptOfTheRequestStandsInForTheScreenInPlace) {
  std::vector<scr::ScriptFault> faults;
  scr::install(std::make_unique<scr::ScriptedScreen>(scr::parse_script("cmd FIRST\n", &faults)));
  scr::Screen* server = scr::current();
  platform::clear_message_events();
  const std::string script = "cmd OWN\nnot a step\n";
  FMSCREEN* saved = nullptr;
  char message[201] = "x";
  ASSERT_EQ(fmscrbg(script.data(), static_cast<int>(script.size()), 1, &saved, message,
                    sizeof message),
            0);
  EXPECT_EQ(message[0], 0);
  EXPECT_NE(scr::current(), server);
  EXPECT_EQ(count_message(231, 101), 1);  // the line that is no step, skipped
  EXPECT_EQ(next_word(), "OWN");
  fmscrnd(saved);
  EXPECT_EQ(scr::current(), server);
  // Without a script of its own the request runs over the screen in place.
  ASSERT_EQ(fmscrbg(nullptr, 0, 1, &saved, message, sizeof message), 0);
  EXPECT_EQ(scr::current(), server);
  EXPECT_EQ(next_word(), "FIRST");
  fmscrnd(saved);
  EXPECT_EQ(scr::current(), server);
  scr::install(nullptr);
}

TEST(RequestScreen, NoScreenRefusesAWindowModeOnly) {
  scr::install(nullptr);
  platform::clear_message_events();
  FMSCREEN* saved = nullptr;
  char message[201] = {};
  ASSERT_EQ(fmscrbg(nullptr, 0, 0, &saved, message, sizeof message), 0);
  EXPECT_EQ(scr::current(), nullptr);
  fmscrnd(saved);
  if (isatty(0) && isatty(1)) GTEST_SKIP() << "a terminal would serve as the screen";
  EXPECT_EQ(fmscrbg(nullptr, 0, 1, &saved, message, sizeof message), 2);
  EXPECT_EQ(saved, nullptr);
  EXPECT_EQ(count_message(231, 103), 1);
  EXPECT_EQ(std::string(message),
            "A window mode needs a screen: give --script FILE, or run qor on a terminal.");
}

}  // namespace
}  // namespace qor

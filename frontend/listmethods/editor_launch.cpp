// The screen of a launcher's request and the source editors' routine table, shared by every
// list method that starts an editor.
#include "frontend/listmethods/editor_launch.h"

#include "host/editors.h"
#include "host/frame_manager.h"
#include "host/log.h"
#include "host/module.h"
#include "host/screen.h"

namespace qor {

namespace {
constexpr int kScreenSet = 231;
constexpr int kNotAvailable = 104;
}  // namespace

bool rso_window_mode(char mode) { return mode != 'C' && mode != 'F'; }

RsoEditorScreen::RsoEditorScreen(RsoFrame& f, int script_arg, bool window) {
  if (!window) return;
  const RSOARG& script = f.arg(script_arg);
  char refused[kFmMessageLength + 1] = {};
  if (fmscrbg(script.given ? script.text : nullptr, script.given ? script.length : 0, 1, &saved_,
              refused, sizeof refused) != 0) {
    // The screen services' numbered error, with its level as the class sends every error.
    rso_fail(f, 1, "%1z%s", refused);
    refused_ = true;
  }
}

RsoEditorScreen::~RsoEditorScreen() { fmscrnd(saved_); }

const QOREDITORS* rso_editors() {
  auto* table = static_cast<const QOREDITORS*>(hivector(kEditorsKey & 0xFFFF));
  if (!table) xpmlog(kScreenSet, kNotAvailable, "The source editors");
  return table;
}

}  // namespace qor

// What the launchers of the source editors share (the model, compiled-subroutine and action
// methods): the screen an editor runs over and the editors' routine table.
#pragma once
#include "frontend/listmethods/list_methods.h"

namespace qor {

struct FMSCREEN;
struct QOREDITORS;

// True for the modes that show the editor's window (B, N, E); C (check) and F (fit) show none.
bool rso_window_mode(char mode);

// The screen of a launcher's request while it lives. For a window mode it puts in place the
// screen script given as argument script_arg (the lines of a screen script file), else keeps
// the screen the server runs (`qor serve --script FILE`, a terminal), else opens a terminal.
// With none of them the request is refused: 231/103 is logged and its text sent with status 1
// (refused() is then true and no editor may start). Modes without a window need no screen and
// leave the screen as it is. The destructor puts back the screen that was in place.
class RsoEditorScreen {
 public:
  RsoEditorScreen(RsoFrame& f, int script_arg, bool window);
  ~RsoEditorScreen();
  RsoEditorScreen(const RsoEditorScreen&) = delete;
  RsoEditorScreen& operator=(const RsoEditorScreen&) = delete;
  bool refused() const { return refused_; }

 private:
  FMSCREEN* saved_ = nullptr;
  bool refused_ = false;
};

// The source editors' routine table that module QORLST1 exports; null (after 231/104) when the
// module has not exported it. The list methods call the editors only through it, so their
// library does not link the editors.
const QOREDITORS* rso_editors();

}  // namespace qor

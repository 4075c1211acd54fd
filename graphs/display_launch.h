// The display launch: the starts of the frame entries that show a graph (the graphic display
// of each frame code and the BY-group selector) and of the yield-curve display, each with its
// argument list, and the waiting start of the yield-curve display that answers its RC and RC_MSG.
#pragma once

#include "graphs/graph_actions.h"
#include "host/frame_manager.h"
#include "host/lists.h"

namespace qor {

// Results of the starts besides 0: the host started no task (taken as success by the graph
// operations), or the argument list could not be made.
constexpr int kLaunchNoTask = 9999;
constexpr int kLaunchListFailed = -999;

// The entry of the graphic display for a frame code ("BYDSPPLC" for 1 ... "BYDSPSIM" for 4) and of
// the selector ("BYTABCC" for 1 to 4); empty for another frame code.
const char* rskg_display_entry(int frame_code);
const char* rskg_selector_entry(int frame_code);

// Starts the graphic display; its task id into *task and DISPLAYID of the information list.
[[nodiscard]] int rskgbyg(SLPOOL* pool, int parent, int owner, SLIST* info, int frame_code,
                          int primary, int* task);
// Starts the selector; its task id into *task and SELECTID of the information list. control is
// the frame control block whose flag word marks the start (the current task's when null).
[[nodiscard]] int rskgbys(SLPOOL* pool, int parent, int owner, SLIST* info, int share,
                          int frame_code, FMCOM* control, int* task);
// Starts the yield-curve display without waiting; its task id into *task and DISPLAYID of the
// yield-curve list.
[[nodiscard]] int rskgycv(SLPOOL* pool, int parent, int owner, SLIST* curve, int* task);
// Runs the yield-curve display and waits for it: the entry's RC, a nonzero host status, or -999.
// With a message record its RC_MSG is copied into it (cut to its capacity).
[[nodiscard]] int rskgycm(SLPOOL* pool, int parent, int owner, SLIST* curve, RSKGMSG* message);

}  // namespace qor

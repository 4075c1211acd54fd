// The graph instance: the state behind one plot of run results, with its information list of host
// named lists and up to three BY-group navigators moved in step, and the operations on it.
#pragma once

#include "graphs/by_navigator.h"
#include "host/lists.h"

namespace qor {

constexpr int kGraphListFailed = -999;
constexpr int kGraphMessageInRecord = -1;

// A counted name as the graph callers pass it.
struct RSKGNAME {
  short length;
  char name[32];
};
struct RSKGLABEL {
  short length;
  char text[256];
};

struct RSKGRAF {
  char libref[8];
  RSKGNAME member;
  char label[258];
  int frame;    // 1 PLC, 2 PLS, 3 PDF, 4 SIM
  int kind;     // 1 to 6
  int primary;  // navigator slot of the data set opened
  int nby;      // BY variables of the primary navigator
  int nbylist;  // BY variables named in BYVARS
  int nclass;   // the other BY variables
  ZBYNAV* nav[3];
  BYNAV_INFO* info[3];
  ZBYKEYS* keys;
  SLIST* master;
  SLIST *exclvars, *dispvars, *ccvars, *byvars, *byinfo, *bygrpinfo, *pseudomap, *widgets;
  char currency[8];
  SLIST *bygroup, *byselect, *ccselect, *display, *datalist, *datalist2, *coords, *stats, *limits,
      *hlist, *vlist;
  double scale;
  int NHVALS, NXVALS, NZVALS;
  char disttype;
  RSKGNAME simpart;
  int owner;
  int display_task;
  int selector_frame;
  int selector_task;
  int debug;
  // 1 once the simulation part was chosen by the display or a client rather than taken from the
  // first observation of a group: a chosen part stays when the graph moves to another group.
  int simpart_chosen;
  // The error lines of the log (xperrors) when the current operation began: a failure that a
  // message has already reported then gets no second, causeless 598/7019 line.
  long errors_before;
  // What the plot titles and axis labels in DISPLAY were last made from (labels_made 1 once
  // they were): a move to a group with the same scale, type and part leaves them as they are.
  int labels_made;
  double labels_scale;
  char labels_disttype;
  RSKGNAME labels_simpart;
  // The text of the numbered message that reported why the last open failed (empty when none).
  short failure_length;
  char failure[256];
};

// Logs 598/7019 for a failure with code unless an error line has reported it since the graph's
// operation began; the code.
[[nodiscard]] int rskg_unreported(const RSKGRAF* graph, int code);

// Member name and navigator slot of a graph kind; -1 (and an empty name) for no kind.
int getmem(int kind, RSKGNAME* member);

[[nodiscard]] int rskgint(SLPOOL* pool, RSKGRAF** graph);
void rskgtrm(SLPOOL* pool, RSKGRAF* graph);
void rskgcls(SLPOOL* pool, RSKGRAF* graph);
[[nodiscard]] int rskgopn(SLPOOL* pool, int owner, RSKGRAF* graph, const char* libref,
                          RSKGNAME* member, RSKGLABEL* label, const SLIST* display_list,
                          const SLIST* class_list, const SLIST* by_list, int kind,
                          const char* currency);
[[nodiscard]] int rskgslr(SLPOOL* pool, int frame, RSKGRAF* graph, int share);
[[nodiscard]] int rskgdpy(SLPOOL* pool, int frame, RSKGRAF* graph);
// End the selector, and the selector and display, of a graph still running; always 0.
int rskgslt(SLPOOL* pool, int frame, RSKGRAF* graph);
int rskgdpt(SLPOOL* pool, int frame, RSKGRAF* graph);
[[nodiscard]] int rskggl(SLPOOL* pool, RSKGRAF* graph, int* list_id);

// The open by the graph's frame code: profit and loss, density or simulation.
[[nodiscard]] int rskg_open_by_frame(SLPOOL* pool, RSKGRAF* graph);

}  // namespace qor

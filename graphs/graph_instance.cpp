// Making, opening, closing and ending a graph instance, its information list, and the start and
// end of its displays.
#include "graphs/graph_instance.h"

#include <cstring>
#include <initializer_list>

#include "graphs/display_launch.h"
#include "graphs/graph_actions.h"
#include "graphs/graph_labels.h"
#include "graphs/graph_lists.h"
#include "graphs/graph_opens.h"
#include "host/library.h"
#include "host/log.h"
#include "host/message_format.h"
#include "host/pool.h"
#include "host/screen.h"

namespace qor {
namespace {

// Builds one graph's tree of host lists, fills it when run results are opened, and starts and ends
// the selector and display that show it. rskgint must come first, because rskgopn, rskgslr,
// rskgdpy and rskggl reject a graph whose master list is null. rskgopn copies names and variable
// lists into the tree, settles frame, kind and primary slot, and passes control to the open for
// that frame. rskgcls frees the tree and closes the navigators, so a closed graph needs a new
// instance before another open.
constexpr int kTaskFlags = 0x3006;
constexpr int kMsgSet = 598;
constexpr int kMsgFailed = 7019;
constexpr int kMsgNoList = 7060, kMsgNoTimeData = 7088;
constexpr int kEmptyName = 150, kRejected = 180, kListUnset = 100;

// What a graph kind fixes: the plot frame, the text stored as FRAME and the primary navigator
// slot. Kinds 3, 4 and 5 share frame 3 and differ in their slots 0, 1 and 2.
struct Kind {
  int frame;
  const char* frame_name;
  int primary;
};
// By graph kind 1 to 6; SIMTIME's primary slot is chosen when it opens.
const Kind kKinds[] = {{1, "PLC", 0}, {2, "PLS", 0}, {3, "PDF", 0},
                       {3, "PDF", 1}, {3, "PDF", 2}, {4, "SIM", 1}};

// Counts back over trailing blanks, so "WORK    " with length 8 gives 4. A field of blanks gives
// 0, which the open rejects as an empty name.
int trimmed(const char* text, int length) {
  while (length > 0 && text[length - 1] == ' ') --length;
  return length;
}

bool new_sublist(SLPOOL* pool, SLIST* parent, const char* name, SLIST** out) {
  *out = rskg_new_sublist(pool, parent, name);
  return *out != nullptr;
}

int set_text(SLIST* list, const char* name, const char* text, int length) {
  return rskg_set_text(list, name, text, length);
}

// Only a return of 0 counts as found; any other code, an error included, counts as absent.
bool member_exists(const char* libref, const char* member) {
  return xdfxst2(libref, member, static_cast<int>(std::strlen(member)), "DATA    ") == 0;
}

// Pads the name to its full 32 characters without a terminator, so length must travel with it. The
// text passed in must not exceed 32 characters.
void set_member(RSKGNAME* m, const char* name) {
  std::memset(m->name, ' ', sizeof m->name);
  int n = static_cast<int>(std::strlen(name));
  std::memcpy(m->name, name, static_cast<std::size_t>(n));
  m->length = static_cast<short>(n);
}

}  // namespace

// An unchanged error count means nothing has been logged since the operation began, so the general
// message is written; otherwise the earlier message stands alone. Without a graph there is no
// count to compare and the message is logged.
int rskg_unreported(const RSKGRAF* graph, int code) {
  if (!graph || xperrors() == graph->errors_before) xpmlog(kMsgSet, kMsgFailed);
  return code;
}

// The slots agree with the primary column of kKinds and must be changed together with it. Kinds 4
// and 6 both answer SIMSTAT and slot 1, although an open of kind 6 may settle on SIMRFIM and slot
// 2.
int getmem(int kind, RSKGNAME* member) {
  static const char* const names[] = {"PLCURVE", "PLSURF",  "SIMDENS",
                                      "SIMSTAT", "SIMRFIM", "SIMSTAT"};
  static const int slots[] = {0, 0, 0, 1, 2, 1};
  if (kind < 1 || kind > 6) {
    if (member) set_member(member, "");
    return -1;
  }
  if (member) set_member(member, names[kind - 1]);
  return slots[kind - 1];
}

// The new instance is stored in *graph before any list is made, so after a failed start the caller
// still holds it and can pass it to rskgtrm.
int rskgint(SLPOOL* pool, RSKGRAF** graph) {
  if (!graph) return kGraphListFailed;
  auto* g = static_cast<RSKGRAF*>(xmtaska(sizeof(RSKGRAF), kTaskFlags));
  *graph = g;
  if (!g) return kGraphListFailed;
  // Zeroed pointers and task numbers are what the close and the task-ending calls take as nothing
  // to release.
  std::memset(g, 0, sizeof *g);
  if (slnewl(pool, kGraphListAttributes, &g->master) == 0) return kGraphListFailed;
  const struct {
    const char* name;
    SLIST** slot;
  } top[] = {{"EXCLVARS", &g->exclvars},   {"DISPVARS", &g->dispvars}, {"CCVARS", &g->ccvars},
             {"BYVARS", &g->byvars},       {"BYINFO", &g->byinfo},     {"BYGRPINFO", &g->bygrpinfo},
             {"PSEUDOMAP", &g->pseudomap}, {"BYGROUP", &g->bygroup},   {"BYSELECT", &g->byselect},
             {"CCSELECT", &g->ccselect},   {"WIDGETS", &g->widgets},   {"DISPLAY", &g->display}};
  for (const auto& t : top)
    if (!new_sublist(pool, g->master, t.name, t.slot)) return kGraphListFailed;
  // COORDS and HLIST are each created under DISPLAY and then inserted by id as DATA of their data
  // list, so rows written to COORDS are the ones set_datalist finds through DATALIST. The chain
  // stops at the first failure.
  bool ok = new_sublist(pool, g->display, "DATALIST", &g->datalist) &&
            new_sublist(pool, g->display, "COORDS", &g->coords) &&
            slinsl(g->datalist, slid(g->coords), "DATA", -1, kSlAppend) == 0 &&
            new_sublist(pool, g->display, "DATALIST2", &g->datalist2) &&
            new_sublist(pool, g->display, "HLIST", &g->hlist) &&
            slinsl(g->datalist2, slid(g->hlist), "DATA", -1, kSlAppend) == 0 &&
            new_sublist(pool, g->display, "VLIST", &g->vlist) &&
            new_sublist(pool, g->display, "STATS", &g->stats) &&
            new_sublist(pool, g->display, "LIMITS", &g->limits);
  return ok ? 0 : kGraphListFailed;
}

// Calling this twice does no harm, since the first call leaves null pointers behind. The selector
// and display tasks are not ended here; that is left to rskgslt and rskgdpt.
void rskgcls(SLPOOL* pool, RSKGRAF* graph) {
  if (!graph) return;
  if (graph->master) slfree(pool, slid(graph->master), kSlWithSublists);
  graph->master = nullptr;
  // Every list below went with the information list: none may be reached after the close.
  for (SLIST** list :
       {&graph->exclvars, &graph->dispvars, &graph->ccvars, &graph->byvars, &graph->byinfo,
        &graph->bygrpinfo, &graph->pseudomap, &graph->widgets, &graph->bygroup, &graph->byselect,
        &graph->ccselect, &graph->display, &graph->datalist, &graph->datalist2, &graph->coords,
        &graph->stats, &graph->limits, &graph->hlist, &graph->vlist})
    *list = nullptr;
  for (int s = 0; s < 3; ++s) {
    if (graph->nav[s]) zbynavc(graph->nav[s]);
    graph->nav[s] = nullptr;
    graph->info[s] = nullptr;
  }
  graph->keys = nullptr;
  graph->nby = graph->nbylist = graph->nclass = 0;
}

// The caller's pointer is dead after this. The size given back must be the one rskgint asked for.
void rskgtrm(SLPOOL* pool, RSKGRAF* graph) {
  if (!graph) return;
  rskgcls(pool, graph);
  xmtaskf(graph, sizeof(RSKGRAF));
}

// The id is set to 0 before the checks, so a rejected call never leaves an old id with the caller.
int rskggl(SLPOOL*, RSKGRAF* graph, int* list_id) {
  if (list_id) *list_id = 0;
  if (!graph || !graph->master) {
    xpmlog(kMsgSet, kMsgNoList);
    return kRejected;
  }
  if (list_id) *list_id = slid(graph->master);
  return 0;
}

// libref and a given currency are read as full 8-character fields. The lengths in member and label
// are recomputed and written back to the caller's structures, so their texts must be blank-padded
// to 32 and 256 characters.
int rskgopn(SLPOOL* pool, int owner, RSKGRAF* graph, const char* libref, RSKGNAME* member,
            RSKGLABEL* label, const SLIST* display_list, const SLIST* class_list,
            const SLIST* by_list, int kind, const char* currency) {
  zbynav_forget_open_cause();
  if (!graph || !graph->master || !member) return kRejected;
  // Baseline for rskg_unreported; errors logged before this open must not count as a report of its
  // failure.
  graph->errors_before = xperrors();
  graph->failure_length = 0;
  // Titles made for an earlier data set must not be taken as current for this one.
  graph->labels_made = 0;
  graph->owner = owner;
  int n = libref ? trimmed(libref, 8) : 0;
  if (n == 0) return kEmptyName;
  if (set_text(graph->master, "LIBNAME", libref, n)) return kGraphListFailed;
  std::memcpy(graph->libref, libref, 8);
  member->length = static_cast<short>(trimmed(member->name, 32));
  if (member->length == 0) return kEmptyName;
  if (set_text(graph->master, "MEMNAME", member->name, member->length)) return kGraphListFailed;
  graph->member = *member;
  if (label) {
    label->length = static_cast<short>(trimmed(label->text, 256));
    if (label->length > 0 && set_text(graph->master, "DSLABEL", label->text, label->length))
      return kGraphListFailed;
  }
  if (currency)
    std::memcpy(graph->currency, currency, 8);
  else
    std::memset(graph->currency, ' ', 8);
  const struct {
    const SLIST* from;
    SLIST* to;
  } copies[] = {
      {display_list, graph->dispvars}, {by_list, graph->byvars}, {class_list, graph->ccvars}};
  for (const auto& c : copies)
    if (c.from && slcopy(pool, c.from, slid(c.to)) == 0) return kGraphListFailed;

  // Guards the index into kKinds below. Names and variable lists are already in the tree when a
  // bad kind is rejected.
  if (kind < 1 || kind > 6) {
    xpmlog(kMsgSet, kMsgFailed);
    return kRejected;
  }
  graph->kind = kind;
  graph->frame = kKinds[kind - 1].frame;
  graph->primary = kKinds[kind - 1].primary;
  // Kind 6 settles on what the library holds: SIMSTAT is preferred and makes the graph kind 4,
  // slot 1; otherwise SIMRFIM makes it kind 5, slot 2. The frame stays 4, and the caller's member
  // and the MEMNAME item keep the name passed in.
  if (kind == 6) {
    char lib[9] = {};
    std::memcpy(lib, libref, 8);
    lib[trimmed(lib, 8)] = '\0';
    if (member_exists(lib, "SIMSTAT")) {
      set_member(&graph->member, "SIMSTAT");
      graph->kind = 4;
      graph->primary = 1;
    } else if (member_exists(lib, "SIMRFIM")) {
      set_member(&graph->member, "SIMRFIM");
      graph->kind = 5;
      graph->primary = 2;
    } else {
      // The one message of this failure names what the library lacks.
      xpmlog(kMsgSet, kMsgNoTimeData, lib);
      // The same text is kept in the graph so that a caller can show the reason without reading
      // the log.
      int n = xpmtext(graph->failure, sizeof graph->failure, kMsgSet, kMsgNoTimeData, lib);
      graph->failure_length = static_cast<short>(n > 0 ? n : 0);
      return kRejected;
    }
  }
  // Indexed by the kind argument, not graph->kind, because kind 6 may have become 4 or 5 above and
  // would then give PDF instead of SIM.
  int failed = set_text(graph->master, "FRAME", kKinds[kind - 1].frame_name, -1);
  failed +=
      set_widget_labels(pool, graph->frame, libref, member->name, member->length,
                        label ? label->text : nullptr, label ? label->length : 0, graph->widgets);
  if (failed) {
    xpmlog(kMsgSet, kMsgFailed);
    return kListUnset;
  }
  int rc = rskg_open_by_frame(pool, graph);
  return rc == kZbyInternal ? 0 : rc;
}

// BYSELECT and CCSELECT follow the current group before a display shows them.
static int refresh_selections(SLPOOL* pool, RSKGRAF* graph) {
  // A failure on BYSELECT returns at once and leaves CCSELECT as it was.
  if (int rc = bycopy(pool, graph->bygroup, graph->byselect)) return rc;
  return bycopy(pool, graph->bygroup, graph->ccselect);
}

// The selections are refreshed before the launch so that the selector starts from the current
// group. A launch that reports kLaunchNoTask counts as success; other failures pass through
// rskg_unreported.
int rskgslr(SLPOOL* pool, int frame, RSKGRAF* graph, int share) {
  if (!graph || !graph->master) return kRejected;
  graph->errors_before = xperrors();
  graph->selector_frame = frame;
  int rc = refresh_selections(pool, graph);
  if (rc == 0)
    rc = rskgbys(pool, frame, graph->owner, graph->master, share, graph->frame, nullptr,
                 &graph->selector_task);
  if (rc == 0 || rc == kLaunchNoTask) return 0;
  return rskg_unreported(graph, rc);
}

// Works like rskgslr, but hands over the primary slot instead of the share flag and does not
// record the calling frame.
int rskgdpy(SLPOOL* pool, int frame, RSKGRAF* graph) {
  if (!graph || !graph->master) return kRejected;
  graph->errors_before = xperrors();
  int rc = refresh_selections(pool, graph);
  if (rc == 0)
    rc = rskgbyg(pool, frame, graph->owner, graph->master, graph->frame, graph->primary,
                 &graph->display_task);
  if (rc == 0 || rc == kLaunchNoTask) return 0;
  return rskg_unreported(graph, rc);
}

// Only the selector's task number is cleared. The display's number is kept, so rskgdpt can still
// find and end that task.
int rskgslt(SLPOOL*, int, RSKGRAF* graph) {
  if (!graph) return 0;
  if (graph->display_task && fmtskc(graph->display_task)) fmtskk(graph->display_task, 0);
  if (graph->selector_task && fmtskc(graph->selector_task)) {
    fmtskb(graph->selector_task, 0);
    graph->selector_task = 0;
  }
  return 0;
}

int rskgdpt(SLPOOL*, int, RSKGRAF* graph) {
  if (!graph) return 0;
  // The selector goes before the display. A number is cleared only when its task was still
  // running; one that fmtskc reports as gone is passed over.
  for (int* task : {&graph->selector_task, &graph->display_task})
    if (*task && fmtskc(*task)) {
      fmtskb(*task, 0);
      *task = 0;
    }
  return 0;
}

// Values other than 1, 2 and 3 go to the simulation open; after rskgopn has set the frame, that
// means 4.
int rskg_open_by_frame(SLPOOL* pool, RSKGRAF* graph) {
  switch (graph->frame) {
    case 1:
    case 2:
      return open_pl(pool, graph);
    case 3:
      return open_pdf(pool, graph);
    default:
      return open_sim(pool, graph);
  }
}


}  // namespace qor

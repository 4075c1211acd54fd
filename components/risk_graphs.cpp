// The graph methods of the Risk component: the state's graph instance, opening a result data set
// of a run as a graph, handing out the graph's master list, moving through its BY groups,
// choosing the simulation part of its display and closing it.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "components/graph_dataset_lists.h"
#include "components/risk_bodies.h"
#include "components/risk_component.h"
#include "graphs/graph_actions.h"
#include "graphs/graph_instance.h"
#include "graphs/graph_lists.h"
#include "graphs/graph_opens.h"
#include "host/lists.h"
#include "host/screen.h"

namespace qor {

namespace {

constexpr int kLabelRoom = 256;

RSKGRAF* graph_of(const rskdox_state* s) { return static_cast<RSKGRAF*>(s->graph); }

// A data set is open in the graph instance once an open has named its member and until the
// close frees the master list.
bool dataset_open(const RSKGRAF* g) { return g && g->master && g->member.length > 0; }

// The master list of the open data set, made the state's graph list; null when none is open.
SLIST* graph_master(rskdox_state* s) {
  RSKGRAF* g = graph_of(s);
  int id = 0;
  if (!dataset_open(g) || rskggl(rsk_list_pool(s), g, &id) != 0 || id == 0) return nullptr;
  s->graph_list = g->master;
  s->graph_list_id = id;
  return g->master;
}

const CLSARG* arg(const CLSCALL* c, std::size_t i) {
  return i < c->args.size() ? &c->args[i] : nullptr;
}

std::string text_arg(const CLSCALL* c, std::size_t i) {
  const CLSARG* a = arg(c, i);
  return a ? a->text : std::string();
}

long integer_arg(const CLSCALL* c, std::size_t i) {
  const CLSARG* a = arg(c, i);
  if (!a) return 0;
  return a->kind == kClsInteger ? a->integer : static_cast<long>(a->number);
}

// OpenGraphDataset(datasetName, labelOptional).
const std::string* open_graph_dataset(rskdox_state* s, CLSCALL* c, int* length) {
  initMethod(s, length);
  SLPOOL* pool = rsk_list_pool(s);
  if (initGraphInstance(s) != 0) {
    s->status = 1;
    return rsk_answer(s, 0, length);
  }
  const std::string name = text_arg(c, 0);
  char libref[8];
  RSKGNAME member{};
  if (!rskg_dataset_name(name, libref, &member)) {
    rsk_fail(s, "ERROR: cannot find data set %*s.", static_cast<int>(name.size()), name.data());
    return rsk_answer(s, 0, length);
  }
  int kind = gettype(&member);
  if (kind == kGraphNoKind) {
    rsk_fail(s, "ERROR: Invalid dataset or plot action not yet defined for this type of dataset.");
    return rsk_answer(s, 0, length);
  }
  GraphOpenLists lists(pool);
  if (!lists.complete()) {
    rsk_fail(s, "ERROR: error in creating list.");
    return rsk_answer(s, 0, length);
  }
  std::string entry = std::string(libref, static_cast<std::size_t>(rskg_trimmed(libref, 8))) +
                      ".PROPERS.BYVARS.SLIST";
  if (slfile('R', entry.data(), static_cast<int>(entry.size()), slid(lists.classes), nullptr) !=
      0) {
    rsk_fail(s, "Error in reading cross classifications from catalog.");
    return rsk_answer(s, 0, length);
  }
  switch (rskg_kind_lists(pool, kind, lists.by, lists.display)) {
    case kGraphListsNoSublist:
      rsk_fail(s, "ERROR: error in creating display list.");
      return rsk_answer(s, 0, length);
    case kGraphListsInsertFailed:
      rsk_fail(s, "ERROR: in creating exclude and display lists for dataset plot.");
      return rsk_answer(s, 0, length);
    default:
      break;
  }
  char currency[8];
  // A library whose properties cannot be read gives the graph no currency (8 blanks).
  (void)propers_general(pool, libref, 8, currency);
  // The label field holds 256 characters; a longer label is cut there.
  RSKGLABEL label{};
  const std::string given = text_arg(c, 1);
  std::memset(label.text, ' ', sizeof label.text);
  std::size_t n = std::min<std::size_t>(given.size(), kLabelRoom);
  std::memcpy(label.text, given.data(), n);
  label.length = static_cast<short>(n);
  int rc = rskgopn(pool, 0, graph_of(s), libref, &member, &label, lists.display, lists.classes,
                   lists.by, kind, currency);
  if (rc != 0) {
    // What the failed open made goes with its instance; the state keeps a fresh one.
    std::string why = rskg_open_failure(graph_of(s));
    (void)initGraphInstance(s);  // without one the later graph calls fail; this one fails here
    rsk_fail(s, "%s", why.c_str());
  }
  return rsk_answer(s, 0, length);
}

// GetGraphList().
const std::string* get_graph_list(rskdox_state* s, CLSCALL*, int* length) {
  initMethod(s, length);
  SLIST* master = graph_master(s);
  if (!master) {
    rsk_fail(s, "Error:No valid data set assigned");
    return rsk_answer(s, 0, length);
  }
  return rsk_answer(s, s->graph_list_id, length);
}

// UpdateGraph(actionName, byVarIndex, byValueIndex).
const std::string* update_graph(rskdox_state* s, CLSCALL* c, int* length) {
  initMethod(s, length);
  RSKGRAF* g = graph_of(s);
  const std::string action = text_arg(c, 0);
  RSKGMSG message{s->message_capacity, s->message_length, s->message_area};
  // Without an open data set the instance has no navigators to move.
  int rc = dataset_open(g)
               ? rskgupd(rsk_list_pool(s), 0, g, action.data(), static_cast<int>(action.size()),
                         static_cast<int>(integer_arg(c, 1)), static_cast<int>(integer_arg(c, 2)),
                         &message)
               : 1;
  s->message_length = std::clamp<short>(message.length, 0, s->message_capacity);
  if (rc != 0) rsk_fail(s, "Error in rskgupd");
  return rsk_answer(s, 0, length);
}

// UpdateGraphSimpart(simulationPart).
const std::string* update_graph_simpart(rskdox_state* s, CLSCALL* c, int* length) {
  initMethod(s, length);
  SLIST* master = graph_master(s);
  if (!master) {
    rsk_fail(s, "Error: unable to get graph list");
    return rsk_answer(s, 0, length);
  }
  int position = slsrchn(master, "DISPLAY", -1);
  if (position <= 0) {
    rsk_fail(s, "Error: unable to read display list");
    return rsk_answer(s, 0, length);
  }
  int display_id = 0;
  SLIST* display = nullptr;
  if (slitml(master, position, &display_id) != 0 || !(display = slistp(nullptr, display_id))) {
    rsk_fail(s, "Error: unable to  read display list");
    return rsk_answer(s, 0, length);
  }
  const std::string part = text_arg(c, 0);
  int n = static_cast<int>(part.size());
  int rc = slsnc(display, "SIMPART", -1, part.data(), n);
  if (rc == kSlNotFound) rc = slinsc(display, part.data(), n, "SIMPART", -1, kSlAppend);
  if (rc != 0) {
    rsk_fail(s, "Error: unable to set the simulation part");
    return rsk_answer(s, 0, length);
  }
  return rsk_answer(s, s->graph_list_id, length);
}

// CloseGraphDataset().
const std::string* close_graph_dataset(rskdox_state* s, CLSCALL*, int* length) {
  initMethod(s, length);
  rskgcls(rsk_list_pool(s), graph_of(s));
  s->graph_list = nullptr;
  s->graph_list_id = 0;
  return rsk_answer(s, 0, length);
}

}  // namespace

int initGraphInstance(rskdox_state* s) {
  uninitGraphInstance(s);
  RSKGRAF* g = nullptr;
  if (rskgint(rsk_list_pool(s), &g) != 0) {
    rskgtrm(rsk_list_pool(s), g);
    rsk_note(s, "%1zUnable to initialize the RSKGRAF structure.");
    return 1;
  }
  s->graph = g;
  return 0;
}

int uninitGraphInstance(rskdox_state* s) {
  if (s->graph) rskgtrm(rsk_list_pool(s), graph_of(s));
  s->graph = nullptr;
  s->graph_list = nullptr;
  s->graph_list_id = 0;
  return 0;
}

RskBody risk_graph_body(int slot) {
  switch (slot) {
    case 119:
      return &open_graph_dataset;
    case 120:
      return &get_graph_list;
    case 121:
      return &update_graph;
    case 124:
      return &update_graph_simpart;
    case 138:
      return &close_graph_dataset;
    default:
      return nullptr;
  }
}

}  // namespace qor

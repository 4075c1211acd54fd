// The risk-graph display class: its instance block with the object's graph instance, the class
// methods init, term, debug and error, the graph methods that call the graph operations, the
// module entry's method table and the class on the shared object layer.
#include "graphs/graph_class.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "components/graph_dataset_lists.h"
#include "graphs/graph_actions.h"
#include "graphs/graph_lists.h"
#include "graphs/graph_opens.h"
#include "host/log.h"
#include "host/message_format.h"
#include "host/pool.h"
#include "host/screen.h"
#include "host/text.h"

namespace qor {
namespace {

constexpr int kSet = 598;
constexpr int kTaskFlags = 0x3006;
constexpr int kInitFailedResult = -496;
constexpr int kTextRoom = 200;
constexpr int kLabelRoom = 256;
constexpr int kRejected = 180;
constexpr int kMsgNoList = 7060, kMsgNoBlock = 103, kMsgObjectFailed = 9303;

const char* name_text(const RSOMDESC* m) { return m && m->name ? m->name : ""; }
int name_length(const RSOMDESC* m) { return m && m->name ? m->length : 0; }

// Word 0 of the two-word instance block holds the graph instance.
RSKGRAF* word0(const RSOINST* block) {
  return block ? static_cast<RSKGRAF*>(static_cast<void*>(block->con)) : nullptr;
}
void set_word0(RSOINST* block, RSKGRAF* graph) {
  block->con = static_cast<RSKCON*>(static_cast<void*>(graph));
}

// The steps every graph method begins with: its arguments, then the object's graph instance.
// -1 when the method goes on; else the value it returns.
int enter(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, int min, int max,
          const char* kinds, RSOARG* args, RSKGRAF** graph) {
  if (int rc = posargs(call, object, min, max, kinds, args)) return rc;
  if (grfself(object, graph, nullptr, name_text(method), name_length(method)) != 0) {
    (void)pscpsnd(call, 1, 1);  // the method's own argument
    return 1;
  }
  return -1;
}

// A graph that has had a data set opened (or closed) is replaced by a fresh one before the next
// open, so that no description of the earlier data set stays in its lists.
bool renew(SLPOOL* pool, RSOOBJECT* object, RSKGRAF** graph) {
  RSKGRAF* g = *graph;
  if (g->master && g->member.length == 0) return true;
  rskgdpt(pool, 0, g);
  rskgtrm(pool, g);
  RSKGRAF* fresh = nullptr;
  int rc = rskgint(pool, &fresh);
  if (rc != 0) {
    rskgtrm(pool, fresh);
    fresh = nullptr;
  }
  set_word0(object->instance, fresh);
  *graph = fresh;
  return fresh != nullptr;
}

}  // namespace

// Sends status 1 and a failure text formatted into 200 characters; the method then returns 0.
int rsog_fail(RSOCALL* call, const char* format, ...) {
  char text[kTextRoom];
  std::va_list ap;
  va_start(ap, format);
  int n = xvpsstr(text, sizeof text, format, ap);
  va_end(ap);
  n = std::clamp(n, 0, kTextRoom - 1);
  // The method's own argument.
  (void)pscpsnd(call, 1, 1);
  (void)pscpscd(call, 2, text, n);
  return 0;
}

std::string rsog_arg_text(const RSOARG& a) {
  if (!a.given || !a.text) return {};
  return std::string(a.text, static_cast<std::size_t>(std::max<int>(a.length, 0)));
}

// The object's own identifier as a number: the digits at the end of its instance id. An id
// made by a server's worker ("3.1": worker 3, its first instance) counts its worker in too
// (3 * 100000 + 1), so that objects of different workers, which the displays tell apart by
// this number (the files they write are named by it), never share it.
int rsog_owner(const RSOCALL* call) {
  const std::string& id = call && call->call ? call->call->instance : std::string();
  std::size_t start = id.size();
  while (start > 0 && std::isdigit(static_cast<unsigned char>(id[start - 1]))) --start;
  if (start == id.size()) return 0;
  long number = std::strtol(id.c_str() + start, nullptr, 10);
  std::size_t worker = start > 0 && id[start - 1] == '.' ? start - 1 : 0;
  bool digits = worker > 0 && std::all_of(id.begin(), id.begin() + static_cast<long>(worker),
                                          [](char c) { return c >= '0' && c <= '9'; });
  if (digits && worker <= 4)
    number += std::strtol(id.substr(0, worker).c_str(), nullptr, 10) * 100000;
  return static_cast<int>(number);
}

RSKGRAF* rsog_graph(const RSOOBJECT* object) {
  return object ? word0(object->instance) : nullptr;
}

int rso_word_self(RSOOBJECT* object, void** word, void** second, const char* name, int length) {
  *word = nullptr;
  if (!object) {
    xpmlog(kSet, 119, length, name);
    return 1;
  }
  if (!object->instance || !object->instance->con) {
    xpmlog(kSet, 99, length, name);
    return 1;
  }
  if (second) {
    if (!object->instance->second) {
      xpmlog(kSet, 100, length, name);
      *second = nullptr;
      return 1;
    }
    *second = object->instance->second;
  }
  *word = object->instance->con;
  return 0;
}

int grfself(RSOOBJECT* object, RSKGRAF** graph, void** second, const char* name, int length) {
  void* word = nullptr;
  int rc = rso_word_self(object, &word, second, name, length);
  *graph = static_cast<RSKGRAF*>(word);
  return rc;
}

int rso_word_init(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, RsoWordMake make,
                  RsoWordEnd end) {
  if (posend(object, name_text(method), name_length(method), call, 0x401) != 0) {
    object->status |= kRsoInitFailed;
    return kInitFailedResult;
  }
  auto* block = static_cast<RSOINST*>(xmtaska(sizeof(RSOINST), kTaskFlags));
  if (!block) {
    object->status |= kRsoInitFailed;
    xpmlog(kSet, kMsgNoBlock);
    return -1;
  }
  *block = RSOINST{nullptr, nullptr};
  SLPOOL* pool = call ? call->pool : nullptr;
  void* made = nullptr;
  if (make(pool, &made) != 0) {
    // What the failed init made is ended and the block given back: no object keeps a block
    // without a usable word 0.
    end(pool, made);
    xmtaskf(block, sizeof(RSOINST));
    object->status |= kRsoInitFailed;
    return kInitFailedResult;
  }
  block->con = static_cast<RSKCON*>(made);
  object->instance = block;
  return 0;
}

int rso_word_term(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, RsoWordEnd end) {
  if (int rc = posargs(call, object, 0, 0, "", nullptr)) return rc;
  if (RSOINST* block = object->instance) {
    end(call->pool, block->con);
    *block = RSOINST{nullptr, nullptr};
    xmtaskf(block, sizeof(RSOINST));
    object->instance = nullptr;
  }
  return posend(object, name_text(method), name_length(method), call, 0x401);
}

// ---- Class methods ----

int rsogint(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  return rso_word_init(
      call, object, method,
      [](SLPOOL* pool, void** made) {
        RSKGRAF* graph = nullptr;
        int rc = rskgint(pool, &graph);
        *made = graph;
        return rc;
      },
      [](SLPOOL* pool, void* made) { rskgtrm(pool, static_cast<RSKGRAF*>(made)); });
}

int rsogtrm(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  return rso_word_term(call, object, method,
                       [](SLPOOL* pool, void* made) { rskgtrm(pool, static_cast<RSKGRAF*>(made)); });
}

int rsogdeb(RSOCALL* call, RSOOBJECT* object, const RSOMDESC*, void*) {
  if (int rc = posargs(call, object, 0, 0, "", nullptr)) return rc;
  if (RSKGRAF* g = rsog_graph(object)) {
    g->debug = g->debug == 0 ? 1 : 0;
    xpslog("NOTE: debugging flag is now %s.", g->debug ? "ON" : "OFF");
  }
  return 0;
}

int rsogerr(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*) { return -1; }

// ---- Graph methods ----

int rsogopn(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RSOARG args[2];
  RSKGRAF* g = nullptr;
  if (int rc = enter(call, object, method, 4, 4, "SS", args, &g); rc >= 0) return rc;
  SLPOOL* pool = call->pool;
  const std::string name = rsog_arg_text(args[0]);
  char libref[8];
  RSKGNAME member{};
  if (!rskg_dataset_name(name, libref, &member))
    return rsog_fail(call, "ERROR: cannot find data set %*s.", static_cast<int>(name.size()),
                name.data());
  int kind = gettype(&member);
  if (kind == kGraphNoKind)
    return rsog_fail(call, "ERROR: Plot action not yet defined for this type of dataset.");
  // The label is kept as a counted text of at most 256 characters; a longer one is cut.
  const std::string given = rsog_arg_text(args[1]);
  RSKGLABEL label{};
  std::memset(label.text, ' ', sizeof label.text);
  auto n = static_cast<std::size_t>(
      character_cut(given.data(), static_cast<int>(given.size()), kLabelRoom));
  std::memcpy(label.text, given.data(), n);
  label.length = static_cast<short>(n);
  GraphOpenLists lists(pool);
  if (!lists.complete()) return rsog_fail(call, "ERROR: error in creating list.");
  std::string entry = std::string(libref, static_cast<std::size_t>(rskg_trimmed(libref, 8))) +
                      ".PROPERS.BYVARS.SLIST";
  if (slfile('R', entry.data(), static_cast<int>(entry.size()), slid(lists.classes), nullptr) != 0)
    return rsog_fail(call, "Error in reading cross classifications from catalog.");
  switch (rskg_kind_lists(pool, kind, lists.by, lists.display)) {
    case kGraphListsNoSublist:
      return rsog_fail(call, "ERROR: error in creating display list.");
    case kGraphListsInsertFailed:
      return rsog_fail(call, "ERROR: in creating exclude and display lists for dataset plot.");
    default:
      break;
  }
  char currency[8];
  // A library whose properties cannot be read gives the graph no currency (8 blanks).
  (void)propers_general(pool, libref, 8, currency);
  if (!renew(pool, object, &g)) return rsog_fail(call, "Error: cannot open dataset.");
  int rc = rskgopn(pool, rsog_owner(call), g, libref, &member, &label, lists.display, lists.classes,
                   lists.by, kind, currency);
  if (rc != 0) return rsog_fail(call, "%s", rskg_open_failure(g).c_str());
  (void)pscpsnd(call, 1, 0);  // the method's own argument
  return 0;
}

// The graph has lists to show only between an init and a close.
bool has_lists(const RSKGRAF* g) { return g && g->master; }

int rsogslr(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RSOARG args[1];
  RSKGRAF* g = nullptr;
  if (int rc = enter(call, object, method, 3, 3, "N", args, &g); rc >= 0) return rc;
  // A share given as a whole number arrives as an integer.
  const CLSARG& given = call->call->args[0];
  double share = given.kind == kClsInteger ? static_cast<double>(given.integer) : args[0].number;
  if (!has_lists(g) || rskgslr(call->pool, 0, g, static_cast<int>(share)) != 0)
    return rsog_fail(call, "Error: cannot open selector.");
  (void)pscpsnd(call, 1, 0);  // the method's own argument
  return 0;
}

int rsogupd(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RSOARG args[3];
  RSKGRAF* g = nullptr;
  if (int rc = enter(call, object, method, 5, 5, "SII", args, &g); rc >= 0) return rc;
  char text[kTextRoom];
  RSKGMSG message{kTextRoom, 0, text};
  int rc;
  if (has_lists(g)) {
    rc = rskgupd(call->pool, 0, g, args[0].text, args[0].given ? args[0].length : 0,
                 static_cast<int>(args[1].integer), static_cast<int>(args[2].integer), &message);
  } else {
    // A closed graph has nothing to move.
    rskg_put_message(&message, kMsgNoList);
    rc = kRejected;
  }
  // The method's own argument.
  (void)pscpsnd(call, 1, rc);
  (void)pscpscd(call, 2, text, std::clamp<int>(message.length, 0, kTextRoom));
  // A moved graph is drawn again by its display.
  if (rc == 0 && g->display_task && fmtskc(g->display_task)) fmtskr(g->display_task);
  return 0;
}

int rsogslt(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RSKGRAF* g = nullptr;
  if (int rc = enter(call, object, method, 0, 0, "", nullptr, &g); rc >= 0) return rc;
  rskgslt(call->pool, 0, g);
  return 0;
}

int rsogdpy(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RSOARG args[1];
  RSKGRAF* g = nullptr;
  if (int rc = enter(call, object, method, 2, 3, "S", args, &g); rc >= 0) return rc;
  // Every display of this host is drawn in the caller's frame, whichever object is given.
  if (!has_lists(g) || rskgdpy(call->pool, 0, g) != 0)
    return rsog_fail(call, "Error: cannot open graphic display.");
  (void)pscpsnd(call, 1, 0);  // the method's own argument
  return 0;
}

int rsogdpt(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RSKGRAF* g = nullptr;
  if (int rc = enter(call, object, method, 0, 0, "", nullptr, &g); rc >= 0) return rc;
  rskgdpt(call->pool, 0, g);
  return 0;
}

int rsogcls(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RSKGRAF* g = nullptr;
  if (int rc = enter(call, object, method, 0, 0, "", nullptr, &g); rc >= 0) return rc;
  rskgcls(call->pool, g);
  return 0;
}

int rsoggl(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RSKGRAF* g = nullptr;
  if (int rc = enter(call, object, method, 1, 1, "", nullptr, &g); rc >= 0) return rc;
  int id = 0;
  (void)rskggl(call->pool, g, &id);  // without a list the id sent is 0
  (void)pscpsnd(call, 1, id);        // the method's own argument
  return 0;
}

// ---- The module entry and the class ----

const RsoEntry* rsog_entries() {
  static const RsoEntry entries[kGraphClassSlots] = {
      &rsogint, &rsogtrm, &rsogdeb, &rsogopn, &rsogerr, &rsogslr,
      &rsogupd, &rsogslt, &rsogdpy, &rsogdpt, &rsogcls, &rsoggl};
  return entries;
}

int qorgraph(const void* handle, RSOREQUEST* request) {
  return rsofptr(handle, request, kGraphClassSlots, rsog_entries());
}

namespace {

const RsoClassMethod kMethods[kGraphClassSlots] = {
    {"rsogint", {}},
    {"rsogtrm", {}},
    {"rsogdeb", {}},
    {"rsogopn", {{"dataset", kClsText}, {"label", kClsText}}},
    {"rsogerr", {}},
    {"rsogslr", {{"share", kClsNumber}}},
    {"rsogupd", {{"action", kClsText}, {"byvar", kClsInteger}, {"valno", kClsInteger}}},
    {"rsogslt", {}},
    {"rsogdpy", {{"object", kClsText}}},
    {"rsogdpt", {}},
    {"rsogcls", {}},
    {"rsoggl", {}},
};

constexpr int kGetListSlot = 11;  // rsoggl, slot 12

void* construct(DOXCTX* ctx, void*) {
  return rso_make_object(ctx, &rsogint, "rsogint", "risk-graph", kMsgObjectFailed);
}

void destruct(void* state) {
  rso_end_object(static_cast<RSOOBJECT*>(state), &rsogtrm, "rsogtrm");
}

// A method call: the slot's entry point on the object, answered as the list-method class
// answers (status and message, RETURN, SENT).
int run_method(void* state, CLSCALL* c) {
  auto* object = static_cast<RSOOBJECT*>(state);
  int slot = rso_method_slot(c->method, kMethods, kGraphClassSlots);
  if (!object || slot < 0) return 1;
  RSOCALL call;
  call.call = c;
  call.pool = object->pool;
  RSOMDESC m{kMethods[slot].name, static_cast<int>(std::strlen(kMethods[slot].name))};
  int returned = rsog_entries()[slot](&call, object, &m, nullptr);
  // Get list answers the information list itself too, as a client cannot reach it by its id.
  const SLIST* info = nullptr;
  if (slot == kGetListSlot && call.status > 0)
    info = slistp(nullptr, static_cast<int>(call.status));
  c->result = rso_answer(call, returned, info);
  return 0;
}

}  // namespace

int rso_method_slot(const std::string& name, const RsoClassMethod* methods, int count) {
  for (int i = 0; i < count; ++i)
    if (name.size() == std::strlen(methods[i].name) &&
        std::equal(name.begin(), name.end(), methods[i].name, [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) == b;
        }))
      return i;
  return -1;
}

CLSCLASS rso_display_class(const char* name, const char* class_id, const char* module,
                           const RsoClassMethod* methods, int count, CLSROUTINE routine,
                           void* (*construct)(DOXCTX*, void*), void (*destruct)(void*)) {
  CLSCLASS cls;
  cls.name = name;
  cls.class_id = class_id;
  cls.module = module;
  // The layer numbers slots from 0: slot 0 has no method, so slot n is method n.
  CLSMETHOD none;
  none.name = "_unused_";
  cls.methods.push_back(none);
  for (int i = 0; i < count; ++i) {
    CLSMETHOD m;
    m.name = methods[i].name;
    m.parms = methods[i].parms;
    // Init and term run when an instance is made and deleted.
    m.routine = i < 2 ? nullptr : routine;
    cls.methods.push_back(std::move(m));
  }
  cls.construct = construct;
  cls.destruct = destruct;
  return cls;
}

CLSCLASS risk_graph_class() {
  return rso_display_class(kRiskGraphClass, kRiskGraphClsid, "qorgraph", kMethods,
                           kGraphClassSlots, &run_method, &construct, &destruct);
}

}  // namespace qor

// The yield-curve display class: its instance block with the object's yield-curve state, the
// class methods init, term, debug and error, the methods that read, show and save the curves,
// the module entry's method table and the class on the shared object layer.
#include "graphs/yield_class.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "components/graph_dataset_lists.h"
#include "graphs/graph_class.h"
#include "host/log.h"
#include "host/text.h"

namespace qor {
namespace {

constexpr int kLabelRoom = 256;
constexpr int kTextRoom = 200;
constexpr int kMsgObjectFailed = 9400;

const char* name_text(const RSOMDESC* m) { return m && m->name ? m->name : ""; }
int name_length(const RSOMDESC* m) { return m && m->name ? m->length : 0; }

RSKGYSTATE* word0(const RSOINST* block) {
  return block ? static_cast<RSKGYSTATE*>(static_cast<void*>(block->con)) : nullptr;
}

int enter(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, int min, int max,
          const char* kinds, RSOARG* args, RSKGYSTATE** state) {
  if (int rc = posargs(call, object, min, max, kinds, args)) return rc;
  if (yldself(object, state, nullptr, name_text(method), name_length(method)) != 0) {
    (void)pscpsnd(call, 1, 1);  // the method's own argument
    return 1;
  }
  return -1;
}

// A label argument as a counted label; a longer one is cut to 256 characters.
RSKGLABEL label_of(const RSOARG& a) {
  const std::string given = rsog_arg_text(a);
  RSKGLABEL label{};
  std::memset(label.text, ' ', sizeof label.text);
  auto n = static_cast<std::size_t>(
      character_cut(given.data(), static_cast<int>(given.size()), kLabelRoom));
  std::memcpy(label.text, given.data(), n);
  label.length = static_cast<short>(n);
  return label;
}

int done(RSOCALL* call) {
  (void)pscpsnd(call, 1, 0);  // the method's own argument
  return 0;
}

}  // namespace

int yldself(RSOOBJECT* object, RSKGYSTATE** state, void** second, const char* name, int length) {
  void* word = nullptr;
  int rc = rso_word_self(object, &word, second, name, length);
  *state = static_cast<RSKGYSTATE*>(word);
  return rc;
}

int rsoyint(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  return rso_word_init(
      call, object, method,
      [](SLPOOL* pool, void** made) {
        RSKGYSTATE* state = nullptr;
        int rc = rskgyi(pool, &state);
        *made = state;
        return rc;
      },
      [](SLPOOL* pool, void* made) { rskgyt(pool, static_cast<RSKGYSTATE*>(made)); });
}

int rsoytrm(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  return rso_word_term(call, object, method, [](SLPOOL* pool, void* made) {
    rskgyt(pool, static_cast<RSKGYSTATE*>(made));
  });
}

int rsoydeb(RSOCALL* call, RSOOBJECT* object, const RSOMDESC*, void*) {
  if (int rc = posargs(call, object, 0, 0, "", nullptr)) return rc;
  if (RSKGYSTATE* s = object ? word0(object->instance) : nullptr) {
    s->debug = s->debug == 0 ? 1 : 0;
    xpslog("NOTE: debugging flag is now %s.", s->debug ? "ON" : "OFF");
  }
  return 0;
}

int rsoyerr(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*) { return -1; }

int rsoyopn(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RSKGYSTATE* s = nullptr;
  if (int rc = enter(call, object, method, 2, 2, "", nullptr, &s); rc >= 0) return rc;
  // A display that ran and ended otherwise than with RC 0 (cancelled, say) says why in its
  // RC_MSG, which is the method's failure text; one that could not run answers the plain text.
  char text[kTextRoom];
  RSKGMSG message{kTextRoom, 0, text};
  if (rskgyo(call->pool, 0, rsog_owner(call), s, &message) != 0) {
    if (message.length > 0)
      return rsog_fail(call, "%*s", std::min<int>(message.length, kTextRoom - 1), text);
    return rsog_fail(call, "Error: cannot open yield display.");
  }
  return done(call);
}

int rsoyrdd(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RSOARG args[3];
  RSKGYSTATE* s = nullptr;
  if (int rc = enter(call, object, method, 5, 5, "SSL", args, &s); rc >= 0) return rc;
  const std::string name = rsog_arg_text(args[0]);
  char libref[8];
  RSKGNAME member{};
  if (!rskg_dataset_name(name, libref, &member))
    return rsog_fail(call, "ERROR: cannot find data set %*s.", static_cast<int>(name.size()),
                     name.data());
  RSKGLABEL label = label_of(args[1]);
  const SLIST* variables = args[2].given ? args[2].list : nullptr;
  if (rskgyrd(call->pool, rsog_owner(call), s, libref, &member, &label, variables) < 0)
    return rsog_fail(call, "Error: cannot read yield dataset.");
  return done(call);
}

int rsoyrdl(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RSOARG args[2];
  RSKGYSTATE* s = nullptr;
  if (int rc = enter(call, object, method, 4, 4, "LS", args, &s); rc >= 0) return rc;
  RSKGLABEL label = label_of(args[1]);
  const SLIST* bonds = args[0].given ? args[0].list : nullptr;
  if (!bonds || rskgyrl(call->pool, rsog_owner(call), s, bonds, &label) != 0)
    return rsog_fail(call, "Error: cannot read yield list.");
  return done(call);
}

int rsoysvl(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RSKGYSTATE* s = nullptr;
  if (int rc = enter(call, object, method, 2, 2, "", nullptr, &s); rc >= 0) return rc;
  if (rskgywl(call->pool, s) < 0) return rsog_fail(call, "Error: cannot save yield list.");
  return done(call);
}

const RsoEntry* rsoy_entries() {
  static const RsoEntry entries[kYieldClassSlots] = {&rsoyint, &rsoytrm, &rsoydeb, &rsoyopn,
                                                     &rsoyerr, &rsoyrdd, &rsoyrdl, &rsoysvl};
  return entries;
}

int qoryield(const void* handle, RSOREQUEST* request) {
  return rsofptr(handle, request, kYieldClassSlots, rsoy_entries());
}

namespace {

const RsoClassMethod kMethods[kYieldClassSlots] = {
    {"rsoyint", {}},
    {"rsoytrm", {}},
    {"rsoydeb", {}},
    {"rsoyopn", {}},
    {"rsoyerr", {}},
    {"rsoyrdd", {{"dataset", kClsText}, {"label", kClsText}, {"varlist", kClsList}}},
    {"rsoyrdl", {{"bonds", kClsList}, {"label", kClsText}}},
    {"rsoysvl", {}},
};
constexpr int kSaveSlot = 7;
constexpr int kOpenSlot = 3;

void* construct(DOXCTX* ctx, void*) {
  return rso_make_object(ctx, &rsoyint, "rsoyint", "yield-curve", kMsgObjectFailed);
}

void destruct(void* state) {
  rso_end_object(static_cast<RSOOBJECT*>(state), &rsoytrm, "rsoytrm");
}

// A method call: list arguments become lists of the object's pool for the call (and go back
// into their arguments), the slot's entry point runs, and the answer carries status and message.
// The save answers the bond list it wrote into, and the open the curves as the display left
// them, as INFO.
int run_method(void* state, CLSCALL* c) {
  auto* object = static_cast<RSOOBJECT*>(state);
  int slot = rso_method_slot(c->method, kMethods, kYieldClassSlots);
  if (!object || slot < 0) return 1;
  RSOCALL call;
  call.call = c;
  call.pool = object->pool;
  if (int rc = rso_take_lists(object, c, &call)) return rc;
  RSOMDESC m{kMethods[slot].name, static_cast<int>(std::strlen(kMethods[slot].name))};
  int returned = rsoy_entries()[slot](&call, object, &m, nullptr);
  rso_return_lists(object, c, &call);
  const SLIST* info = nullptr;
  RSKGYSTATE* s = object->instance ? word0(object->instance) : nullptr;
  if (s && slot == kSaveSlot) info = s->bond_list;
  if (s && slot == kOpenSlot) info = s->master;
  c->result = rso_answer(call, returned, info);
  return 0;
}

}  // namespace

CLSCLASS yield_curve_class() {
  return rso_display_class(kYieldCurveClass, kYieldCurveClsid, "qoryield", kMethods,
                           kYieldClassSlots, &run_method, &construct, &destruct);
}

}  // namespace qor

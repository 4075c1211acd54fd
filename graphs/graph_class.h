// The risk-graph display class (module qorgraph): one object per graph a window shows, whose
// instance block holds the object's graph instance. Its twelve methods open a graph on a result
// data set, start and end its displays and selector, apply BY and selector actions, close it and
// hand out its information list; the class is registered on the shared object layer.
#pragma once

#include <string>
#include <vector>

#include "frontend/listmethods/list_methods.h"
#include "graphs/graph_instance.h"
#include "host/classes.h"

namespace qor {

constexpr int kGraphClassSlots = 12;
constexpr const char* kRiskGraphClass = "riskgraph";
constexpr const char* kRiskGraphClsid = "7D3A51E2-96C4-4B0F-A8E1-52C7F04D9B36";

// The class methods, slot 1 to 12.
[[nodiscard]] int rsogint(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsogtrm(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsogdeb(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsogopn(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
// The class's error slot answers -1 always: a value the object system reads, no status.
int rsogerr(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsogslr(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsogupd(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsogslt(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsogdpy(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsogdpt(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsogcls(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoggl(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);

// The graph instance of an object: 0 with *graph set, or 1 after 598/119 (no object), 598/99 (no
// instance block) or 598/100 (the second word asked for and zero).
[[nodiscard]] int grfself(RSOOBJECT* object, RSKGRAF** graph, void** second, const char* name,
                          int length);

// The graph instance held in word 0 of an object's instance block (null without a block).
RSKGRAF* rsog_graph(const RSOOBJECT* object);

// Shared by the display classes: status 1 and a failure text formatted into 200 characters
// (the method then returns 0); the text of an argument; the object's identifier as a number
// (the digits at the end of its instance id).
[[nodiscard]] int rsog_fail(RSOCALL* call, const char* format, ...);
std::string rsog_arg_text(const RSOARG& a);
// The object's identifier as a number (0 when it has none): a value.
int rsog_owner(const RSOCALL* call);

// The instance block of a display class holds what its init made in word 0. rso_word_self hands
// it out (0, or 1 after 598/119, 598/99 or 598/100); rso_word_init passes init on, takes the
// block and fills word 0 with make (a failure ends what make made with end, gives the block back,
// sets bit 0x400 and returns -496; no block: 598/103 and -1); rso_word_term ends word 0 with end,
// gives the block back and passes term on.
using RsoWordMake = int (*)(SLPOOL* pool, void** made);
using RsoWordEnd = void (*)(SLPOOL* pool, void* made);
[[nodiscard]] int rso_word_self(RSOOBJECT* object, void** word, void** second, const char* name,
                                int length);
[[nodiscard]] int rso_word_init(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method,
                                RsoWordMake make, RsoWordEnd end);
[[nodiscard]] int rso_word_term(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method,
                                RsoWordEnd end);

// A method of a display class on the object layer, the slot (from 0) of a method name (case
// ignored; -1 when none), and the class made of the methods in slot order: init and term (the
// first two) run when an instance is made and deleted, the others through routine.
struct RsoClassMethod {
  const char* name;
  std::vector<CLSPARM> parms;
};
// The slot of a method name among count methods (case ignored), or -1: a value.
int rso_method_slot(const std::string& name, const RsoClassMethod* methods, int count);
CLSCLASS rso_display_class(const char* name, const char* class_id, const char* module,
                           const RsoClassMethod* methods, int count, CLSROUTINE routine,
                           void* (*construct)(DOXCTX*, void*), void (*destruct)(void*));

// The module entry: hands the twelve methods to the caller as rsofptr does.
[[nodiscard]] int qorgraph(const void* handle, RSOREQUEST* request);
// The entry points in slot order.
const RsoEntry* rsog_entries();

// The class on the shared object layer: making an instance runs init, deleting it runs term; the
// other slots are methods called by name.
CLSCLASS risk_graph_class();

}  // namespace qor

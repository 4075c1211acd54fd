// The Risk class: its methods in slot order, the constructor and destructor of an instance
// (the component state and with it the run context), and the implementation that every call
// of a method with a body passes through.
#include "components/risk_component.h"
#include "host/lists.h"

namespace qor {

namespace {

const std::string* not_available(rskdox_state* s, CLSCALL* c, int* length) {
  initMethod(s, length);
  rsk_fail(s, "%1zMethod %s is not available in this version.", c->method.c_str());
  return rsk_answer(s, 0, length);
}

int slot_of(const CLSCALL* c) {
  const auto& slots = risk_slots();
  for (const RskSlot& s : slots)
    if (c->method == s.name) return s.slot;
  return c->slot;
}

// SetParent: the parent instance's reference is held by the object layer, which ends bound
// instances with their parent; clients cannot set one.
int set_parent(void*, CLSCALL*) { return 3; }

// GetMethodsInterface: a Methods component made through the layer's class factory, bound to
// this instance; its id is the result.
int get_methods_interface(void* state, CLSCALL* c) {
  if (!state) return 1;
  std::string id;
  if (doxnew(c->ctx, kTrnV1m0Clsid, state, &id) != 0) {
    c->message = c->ctx->error;
    return 1;
  }
  c->result = id;
  return 0;
}

// Constructor of an instance: its component state. Null when the state cannot be created (its
// message is in the log), so no instance comes into existence.
void* rskV1m0ctor(DOXCTX* ctx, void*) {
  rskdox_state* s = rskdox_init();
  if (!s && ctx) ctx->error = "The Risk component state could not be created.";
  return s;
}

// Destructor of an instance: ends the component state (AUTOSAVE and the last-used
// environment through the run context's end).
void rskV1m0dtor(void* state) { rskdox_term(static_cast<rskdox_state*>(state)); }

}  // namespace

int risk_implementation(void* state, CLSCALL* c) {
  auto* s = static_cast<rskdox_state*>(state);
  if (!s) return 1;
  int slot = slot_of(c);
  RskBody body = risk_body(slot);
  if (!body) body = &not_available;
  int length = 0;
  const std::string* answer = body(s, c, &length);
  if (!answer) return 1;
  c->result.assign(answer->data(), static_cast<std::size_t>(length));
  return 0;
}

CLSCLASS risk_class() {
  CLSCLASS cls;
  cls.name = "Risk";
  cls.class_id = kRskV1m0Clsid;
  cls.module = "qorsvr";
  for (const RskSlot& s : risk_slots()) {
    CLSMETHOD m;
    m.name = s.name;
    m.parms = s.parms;
    switch (s.kind) {
      case kNoBody:
        m.routine = nullptr;  // the layer answers 3 and no text
        break;
      case kFrame:
        m.routine = s.slot == 0 ? &set_parent : &get_methods_interface;
        break;
      case kLater:
        m.routine = &risk_implementation;
        break;
    }
    cls.methods.push_back(std::move(m));
  }
  cls.construct = &rskV1m0ctor;
  cls.destruct = &rskV1m0dtor;
  return cls;
}

}  // namespace qor

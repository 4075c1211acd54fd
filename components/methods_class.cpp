// The Methods class: its six public methods in slot order, made only by a Risk instance's
// GetMethodsInterface (a client's New of it is refused) and bound to that instance's state.
#include "components/methods_component.h"
#include "components/risk_component.h"

namespace qor {

namespace {

constexpr int kRefused = 2;

const std::string& text(const CLSCALL* c, std::size_t i) { return c->args[i].text; }

int run(void* state, CLSCALL* c, const std::string* (*op)(trndox_state*, const CLSCALL*)) {
  auto* s = static_cast<trndox_state*>(state);
  if (!s) return 1;
  const std::string* document = op(s, c);
  // A document that could not be built is answered with an empty text.
  c->result = document ? *document : std::string();
  return 0;
}

int get_entry(void* st, CLSCALL* c) {
  return run(st, c, [](trndox_state* s, const CLSCALL* k) { return trndox_getMethod(s, text(k, 0)); });
}
int delete_entry(void* st, CLSCALL* c) {
  return run(st, c, [](trndox_state* s, const CLSCALL* k) { return trndox_deleteMethod(s, text(k, 0)); });
}
int new_entry(void* st, CLSCALL* c) {
  return run(st, c, [](trndox_state* s, const CLSCALL* k) {
    return trndox_newMethod(s, text(k, 0), text(k, 1), text(k, 2));
  });
}
int check_entry(void* st, CLSCALL* c) {
  return run(st, c, [](trndox_state* s, const CLSCALL* k) { return trndox_checkMethod(s, text(k, 0)); });
}
int save_entry(void* st, CLSCALL* c) {
  return run(st, c, [](trndox_state* s, const CLSCALL* k) { return trndox_saveMethod(s, text(k, 0)); });
}
int check_method_qax(void* st, CLSCALL* c) {
  return run(st, c, [](trndox_state* s, const CLSCALL* k) {
    return trndox_checkMethodQAX(s, text(k, 0), text(k, 1));
  });
}

// A Methods instance exists only bound to a Risk instance, whose state it is made with.
void* trnV1m0ctor(DOXCTX* ctx, void* parent) {
  if (!parent) {
    if (ctx) {
      ctx->status = kRefused;
      ctx->error = "A Methods instance is made only by a Risk instance's GetMethodsInterface.";
    }
    return nullptr;
  }
  trndox_state* s = trndox_init(static_cast<rskdox_state*>(parent));
  if (!s && ctx) ctx->error = "The Methods component state could not be created.";
  return s;
}

void trnV1m0dtor(void* state) { trndox_term(static_cast<trndox_state*>(state)); }

}  // namespace

CLSCLASS methods_class() {
  CLSCLASS cls;
  cls.name = "Methods";
  cls.class_id = kTrnV1m0Clsid;
  cls.module = "qormth";
  cls.methods = {
      {"GetEntry", {{"MethodName", kClsText}}, &get_entry},
      {"DeleteEntry", {{"MethodName", kClsText}}, &delete_entry},
      {"NewEntry", {{"MethodName", kClsText}, {"Kind", kClsText}, {"Description", kClsText}}, &new_entry},
      {"CheckEntry", {{"xmlEntry", kClsText}}, &check_entry},
      {"SaveEntry", {{"xmlEntry", kClsText}}, &save_entry},
      {"CheckMethodQAX", {{"Environment", kClsText}, {"xmlEntry", kClsText}}, &check_method_qax},
  };
  cls.construct = &trnV1m0ctor;
  cls.destruct = &trnV1m0dtor;
  return cls;
}

}  // namespace qor

// qoredit: the action editor module. Its entry registers the class ActionEditor, whose two
// routines start the action editor on an action name (actedit) or a catalog entry (actedvr).
#include "frontend/editors/action_edit.h"
#include "host/classes.h"
#include "host/module.h"

namespace {

void* construct(qor::DOXCTX*, void*) {
  static int none = 0;
  return &none;
}
void destruct(void*) {}

void qoredit() {
  qor::CLSCLASS cls;
  cls.name = "ActionEditor";
  cls.class_id = "5C1E8A42-7B3D-4E9F-A1C6-2D8F0B7E4A93";
  cls.module = "qoredit";
  cls.methods = {
      {"actedit",
       {{"result", qor::kClsNumber},
        {"message", qor::kClsText},
        {"unused", qor::kClsNumber},
        {"mode", qor::kClsChar},
        {"name", qor::kClsText}},
       &qor::actedit},
      {"actedvr",
       {{"result", qor::kClsNumber},
        {"message", qor::kClsText},
        {"entry", qor::kClsText},
        {"mode", qor::kClsChar}},
       &qor::actedvr},
      {"actedenv",
       {{"result", qor::kClsNumber},
        {"message", qor::kClsText},
        {"environment", qor::kClsText},
        {"mode", qor::kClsChar},
        {"name", qor::kClsText}},
       &qor::actedenv},
  };
  cls.construct = &construct;
  cls.destruct = &destruct;
  qor::clsregister(cls);
}

}  // namespace

QOR_MODULE(QOREDIT, "qoredit", qoredit, qor::kModuleAppendage)

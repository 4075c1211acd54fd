// qorsvr: the Risk component class. Its entry registers the class with the object layer.
#include "components/risk_component.h"
#include "host/classes.h"
#include "host/module.h"

namespace {

void qorsvr() { qor::clsregister(qor::risk_class()); }

}  // namespace

QOR_MODULE(QORSVR, "qorsvr", qorsvr, qor::kModuleAppendage)

namespace {
// The module's per-module word.
struct ModuleWord {
  ModuleWord() { pcn_QORSVR.format[1] = 0x0201702Bu; }
} module_word;
}  // namespace

// qorlst1: the module of the list methods and the source editors. Its entry exports the
// editors' routine table.
#include "host/module.h"
#include "modules/qorlst1/editors/editor_table.h"

namespace {
void qorlst1() { qor::export_editor_table(); }
}  // namespace

QOR_MODULE(QORLST1, "qorlst1", qorlst1, qor::kModuleAppendage)

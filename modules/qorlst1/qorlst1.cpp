// qorlst1: the list-method class and the source editors. Its entry exports the editors'
// routine table, hands the host the class's method table (250 entry points in slot order) and
// registers the class with the object layer.
#include "frontend/listmethods/list_methods.h"
#include "host/classes.h"
#include "host/module.h"
#include "modules/qorlst1/editors/editor_table.h"

namespace {

void qorlst1() {
  qor::export_editor_table();
  static qor::RSOTABLE table;
  static int status = 0;
  qor::RSOREQUEST request{&table, &status};
  std::vector<qor::RsoEntry> entries = qor::rso_entries();
  static const int handle = 1;
  if (qor::rsofptr(&handle, &request, static_cast<int>(entries.size()), entries.data()) != 0)
    return;
  qor::clsregister(qor::list_method_class());
}

}  // namespace

QOR_MODULE(QORLST1, "qorlst1", qorlst1, qor::kModuleAppendage)

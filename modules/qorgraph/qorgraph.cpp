// qorgraph: the risk-graph display class. Its entry hands the host the class's method table
// (twelve entry points in slot order) and registers the class with the object layer.
#include "graphs/graph_class.h"
#include "host/classes.h"
#include "host/module.h"

namespace {

void qorgraph_entry() {
  static qor::RSOTABLE table;
  static int status = 0;
  qor::RSOREQUEST request{&table, &status};
  static const int handle = 1;
  if (qor::qorgraph(&handle, &request) != 0) return;
  qor::clsregister(qor::risk_graph_class());
}

}  // namespace

QOR_MODULE(QORGRAPH, "qorgraph", qorgraph_entry, qor::kModuleAppendage)

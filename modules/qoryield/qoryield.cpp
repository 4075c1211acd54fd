// qoryield: the yield-curve display class. Its entry hands the host the class's method table
// (eight entry points in slot order) and registers the class with the object layer.
#include "graphs/yield_class.h"
#include "host/classes.h"
#include "host/module.h"

namespace {

void qoryield_entry() {
  static qor::RSOTABLE table;
  static int status = 0;
  qor::RSOREQUEST request{&table, &status};
  static const int handle = 1;
  if (qor::qoryield(&handle, &request) != 0) return;
  qor::clsregister(qor::yield_curve_class());
}

}  // namespace

QOR_MODULE(QORYIELD, "qoryield", qoryield_entry, qor::kModuleAppendage)

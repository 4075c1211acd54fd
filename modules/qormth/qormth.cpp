// qormth: the Methods component class. Its entry registers the class with the object layer.
#include "components/methods_component.h"
#include "host/classes.h"
#include "host/module.h"

namespace {

void qormth() { qor::clsregister(qor::methods_class()); }

}  // namespace

QOR_MODULE(QORMTH, "qormth", qormth, qor::kModuleAppendage)

// qorproc: the module of procedure RADA. The host calls its entry once per PROC RADA step.
#include "host/module.h"
#include "procrisk/rada_step.h"

namespace {
void qorproc_entry() { qor::qorproc(); }
}  // namespace

QOR_MODULE(QORPROC, "qorproc", qorproc_entry, qor::kModuleProcedure)

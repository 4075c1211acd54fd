// qorgencd: the module of procedure JWCODE. The host calls its entry once per PROC JWCODE step.
#include "host/module.h"
#include "proccode/jwcode.h"

namespace {
void qorgencd_entry() { qor::qorgencd(); }
}  // namespace

QOR_MODULE(QORGENCD, "qorgencd", qorgencd_entry, qor::kModuleProcedure)

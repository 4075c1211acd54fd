// qorcompl: the module of procedure COMPILE. The host calls its entry once per PROC COMPILE step.
#include "host/module.h"
#include "proccompile/compile_step.h"

namespace {
void qorcompl_entry() { qor::qorcompl(); }
}  // namespace

QOR_MODULE(QORCOMPL, "qorcompl", qorcompl_entry, qor::kModuleProcedure)

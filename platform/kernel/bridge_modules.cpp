// Loading a bridge module by name (wiloadv) and finding its entry (viidb2g): the module's
// control block runs once and exports the bridge's routine vector, whose slot 1 is the entry.
#include "host/module.h"
#include "host/nlo_bridge.h"
#include "platform/kernel/modules.h"

namespace qor {

void* wiloadv(const char* name, int /*mode*/, int /*flag1*/, int /*flag2*/, int /*flag3*/) {
  if (!name) return nullptr;
  const QORPCN* pcn = platform::load_module(name);
  if (!pcn || pcn->kind != kModuleAppendage || !pcn->entry) return nullptr;
  if (!hivector(kNloBridgeVector)) pcn->entry();
  return hivector(kNloBridgeVector) ? const_cast<QORPCN*>(pcn) : nullptr;
}

NloEntry viidb2g(void* handle) {
  if (!handle) return nullptr;
  auto** table = static_cast<void**>(hivector(kNloBridgeVector));
  // Three header words and slot 0, then slot 1.
  return table ? reinterpret_cast<NloEntry>(table[4]) : nullptr;
}

}  // namespace qor

// qorprobe: a tiny appendage that exports routine vector 500 (key 0xE01F4). Slot 1 withdraws
// the vector; slot 2 answers 42 and slot 3 reports whether mcn_main kept the host's blocks.
#include "host/module.h"

namespace {

constexpr std::uint32_t kKey = 0xE01F4;

std::uint32_t probe_term() { return qor::wideprt(kKey); }
int probe_answer() { return 42; }
int probe_anchors() {
  return qor::v_global_gcb_anchor == qor::higlobal() && qor::v_global_pidb_anchor == qor::hipidb();
}

// Three header words and slot 0, then the services by slot.
void* probe_table[] = {nullptr, nullptr, nullptr, nullptr,
                       reinterpret_cast<void*>(&probe_term),
                       reinterpret_cast<void*>(&probe_answer),
                       reinterpret_cast<void*>(&probe_anchors)};

void qorprobe() { qor::hiexprt(kKey, probe_table, qor::v_global_pidb_anchor); }

}  // namespace

QOR_MODULE(QORPROBE, "qorprobe", qorprobe, qor::kModuleAppendage)

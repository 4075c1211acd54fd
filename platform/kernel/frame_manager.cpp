// The frame-manager appendage as this platform provides it: routine vector 63 with the
// stored-program loader's initialise (slot 16) and load (slot 110) routines and the free
// routine afsfree (slot 60), and the common context that serves as the list pool. There is
// no interactive frame manager and no stored program yet: loading program 0 succeeds and
// anything else is refused.
#include <cstdlib>
#include <mutex>

#include "host/frame_manager.h"
#include "host/module.h"
#include "platform/kernel/modules.h"

namespace qor {
namespace {

constexpr std::uint32_t kNoStoredProgram = 0x80001201;

FMCOM& common() {
  static FMCOM c{};
  return c;
}

std::uint32_t dpdinit(const char*, long, const void* name, const char*, long, long, long) {
  common().pool_name = name;
  common().initialised = 1;
  return 0;
}

std::uint32_t dpdload(long slots, long program, std::uint32_t status) {
  if (status != 0) return status;
  if (program != 0) return kNoStoredProgram;
  common().list_slots = slots;
  return 0;
}

void afsfree(void* block) { std::free(block); }

// Three header words, slot 0, then slots 1 to 110.
void* vector63[3 + 111];

std::uint32_t install_frame_manager() {
  vector63[3 + 16] = reinterpret_cast<void*>(&dpdinit);
  vector63[3 + 60] = reinterpret_cast<void*>(&afsfree);
  vector63[3 + 110] = reinterpret_cast<void*>(&dpdload);
  return hiexprt(kFrameManagerKey, vector63, hipidb());
}

struct Registration {
  Registration() { platform::register_builtin_appendage(63, install_frame_manager); }
} registration;

}  // namespace

FMCOM* fmcomgt() { return &common(); }

void* vir2g(FMSLOT routine) {
  if (routine.vector <= 0 || routine.slot <= 0) return nullptr;
  auto** table = static_cast<void**>(hivector(routine.vector));
  // Only vector 63 is known to this host with its length; others are read when exported.
  if (!table || (routine.vector == 63 && routine.slot > 110)) return nullptr;
  return table[3 + routine.slot];
}

std::uint32_t virv2g(const FMSLOT* table, void** vector_out, int n, void*, void*) {
  if (!table || !vector_out || n < 0) return 0x803FC004;
  for (int i = 0; i < n; ++i) vector_out[i] = vir2g(table[i]);
  return 0;
}

}  // namespace qor

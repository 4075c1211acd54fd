// Routine vector 247 (QORMODLA): the model services, a built-in appendage of the platform.
#include "host/model_services.h"
#include "host/module.h"
#include "platform/kernel/modules.h"

namespace qor {
namespace {

// Collects the addresses of the model service routines in one table and exports it under the
// services key. A static object registers the installer during static initialization, and the
// installer fills the slots before it hands the table to hiexprt and returns that result.
void* vector247[3 + model_slot::count];

template <typename F>
void put(int slot, F* routine) {
  // Slot numbers start after three leading entries, which stay null here, so slot 0 is stored at
  // index 3. The cast drops the signature, so a caller has to convert the address back to the
  // routine's exact type.
  vector247[3 + slot] = reinterpret_cast<void*>(routine);
}

std::uint32_t install_model_services() {
  put(model_slot::moddprn, &moddprn);
  put(model_slot::modfsl, &modfsl);
  put(model_slot::modcholp, &modcholp);
  put(model_slot::modintl, &modintl);
  put(model_slot::modresl, &modresl);
  put(model_slot::modendl, &modendl);
  put(model_slot::modinit, &modinit);
  put(model_slot::modmung, &modmung);
  put(model_slot::modlist, &modlist);
  put(model_slot::simnsu, &simnsu);
  put(model_slot::modcdfr, &modcdfr);
  put(model_slot::modruni, &modruni);
  put(model_slot::modsolv, &modsolv);
  put(model_slot::modul, &modul);
  put(model_slot::modperr, &modperr);
  put(model_slot::modpobs, &modpobs);
  put(model_slot::modpxrc, &modpxrc);
  put(model_slot::modsime, &modsime);
  put(model_slot::modend, &modend);
  put(model_slot::modmem, &modmem);
  put(model_slot::modmemp, &modmemp);
  put(model_slot::modlagu, &modlagu);
  put(model_slot::modlgsv, &modlgsv);
  put(model_slot::modlgrs, &modlgrs);
  return hiexprt(kModelServicesKey, vector247, nullptr);
}

struct Registration {
  Registration() {
    platform::register_builtin_appendage(kModelServicesVector, install_model_services);
  }
} registration;

}  // namespace
}  // namespace qor

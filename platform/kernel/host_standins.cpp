// Stand-ins for host services that no service of this platform provides yet: the object
// system's root object, whose method 147 hands out the output delivery system's manager, the
// binary-table set-up of routine vector 448 and the release of a compiled output model (the
// cube output makes none yet). Each succeeds and records its call. Replaced by the object-model
// runtime (platform/objects/) and the output manager (platform/output/).
#include "platform/kernel/host_standins.h"

#include <mutex>

#include "host/compiler.h"
#include "host/objects.h"
#include "support/runtime.h"

namespace qor::platform {
namespace {

struct Record {
  std::mutex mu;
  std::vector<std::string> calls;
};

Record& record() {
  static Record* r = new Record;  // lives for the process
  return *r;
}

void note(const char* call) {
  Record& r = record();
  std::lock_guard lk(r.mu);
  r.calls.emplace_back(call);
}

// The output manager: an object of a class without methods of its own yet.
WOBCLASS manager_class{nullptr, 0, nullptr};
WOBOBJECT manager{&manager_class};

// Root method 147: the object named by the kArgObjectName record ("manager" of class "kpw"
// is the only one known) goes into the kArgResult slot. 0, or a negative status.
std::uint32_t get_object(void*, void*, void*, int argc, void** argv) {
  std::string name;
  WOBOBJECT** slot = nullptr;
  for (int i = 0; i < argc; ++i) {
    auto* arg = static_cast<const WOBARG*>(argv[i]);
    if (!arg) continue;
    if (arg->id == kArgObjectName && arg->type == kWobText && arg->value)
      name.assign(static_cast<const char*>(arg->value), static_cast<std::size_t>(arg->length));
    if (arg->id == kArgResult && arg->type == kWobObjectSlot)
      slot = static_cast<WOBOBJECT**>(const_cast<void*>(arg->value));
  }
  if (name != "manager" || !slot) return static_cast<std::uint32_t>(-1);
  *slot = &manager;
  note("output manager");
  return 0;
}

WOBDESC get_object_desc{&get_object, nullptr};
WOBENTRY get_object_entry{nullptr, kRootGetObject, nullptr, &get_object_desc};
WOBENTRY* root_table[1] = {&get_object_entry};
WOBCLASS root_class{nullptr, 0, root_table};
WOBOBJECT root{&root_class};

}  // namespace

std::vector<std::string> host_standin_calls() {
  Record& r = record();
  std::lock_guard lk(r.mu);
  return r.calls;
}

void clear_host_standin_calls() {
  Record& r = record();
  std::lock_guard lk(r.mu);
  r.calls.clear();
}

}  // namespace qor::platform

namespace qor {

WOBOBJECT* xobinit(void*) {
  platform::note("xobinit");
  return &platform::root;
}

int xbinit() {
  platform::note("xbinit");
  return 0;
}

int cmpomrf(void* output_model) {
  if (output_model) platform::note("cmpomrf");
  return 0;
}

}  // namespace qor

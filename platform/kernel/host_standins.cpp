// Stand-ins for host services that no service of this platform provides yet: the binary-table
// set-up of routine vector 448 and the release of a compiled output model (the cube output
// makes none yet). Each succeeds and records its call.
#include "platform/kernel/host_standins.h"

#include <mutex>

#include "host/compiler.h"
#include "host/objects.h"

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

int xbinit() {
  platform::note("xbinit");
  return 0;
}

int cmpomrf(void* output_model) {
  if (output_model) platform::note("cmpomrf");
  return 0;
}

}  // namespace qor

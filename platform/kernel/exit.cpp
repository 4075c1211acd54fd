// xexit and the step boundary that catches it.
#include "platform/kernel/exit.h"

#include "host/exit.h"

namespace qor {

void xexit(int code) { throw platform::ExitUnwind{code}; }

}  // namespace qor

namespace qor::platform {

int run_guarded(const std::function<int()>& body) {
  try {
    return body();
  } catch (const ExitUnwind& e) {
    return e.code;
  }
}

}  // namespace qor::platform

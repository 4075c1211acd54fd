// Host services that this platform does not provide yet and that the run context calls at
// start-up and termination: the binary-table set-up and the release of a compiled output
// model. Each succeeds and records its call, so that tests can see the calls and their order.
#pragma once
#include <string>
#include <vector>

namespace qor::platform {

// The calls recorded since the last clear, in order ("xbinit", "cmpomrf").
std::vector<std::string> host_standin_calls();
void clear_host_standin_calls();

}  // namespace qor::platform

// Internal errors of the numerical library: its routines call no host service, so the host
// hands them its internal-error routine when the platform library is loaded.
#include "host/log.h"
#include "support/numeric/calendar_intervals.h"

namespace qor::platform {
namespace {

const bool kIntervalFaultsRouted = (intervals::set_fault_reporter(&xebug), true);

}  // namespace
}  // namespace qor::platform

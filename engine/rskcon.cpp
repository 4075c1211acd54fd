// The allocation-failure report shared by all engine code: one 598/2797 per run context.
#include "engine/rskcon.h"

#include "host/log.h"

namespace qor {

void report_alloc_failure(RSKCON* con, std::size_t size, const char* label) {
  if (con && con->out_of_memory) return;
  xpmlog(598, 2797, static_cast<long>(size), label);
  if (con) con->out_of_memory = 1;
}

void report_refill_failure(RSKCON* con, std::size_t size, const char* label) {
  xpmlog(598, 93, static_cast<long>(size), label);
  if (con) con->out_of_memory = 1;
}

}  // namespace qor

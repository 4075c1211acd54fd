// Working memory of a run taken from the project's working pool.
#pragma once
#include <cstddef>

namespace qor {

struct RSKCON;

// Takes size cleared bytes from the run's working pool and adds them to the execution block's
// working-memory total; null when there is no pool or no room (the caller reports it).
void* working_allocate(RSKCON* con, std::size_t size);

}  // namespace qor

// Stand-in for the cubes of a run's output (engine/standins/cubes.h).
#include "engine/standins/cubes.h"

#include "host/log.h"

namespace qor {

int create_cubes(RSKCON*, RSKOUT*) {
  xpmlog(598, 2897, "Cube");
  return 0;
}

}  // namespace qor

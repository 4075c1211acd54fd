// Stand-in for the OLAP cubes of a run's output (results/cubes_pending.h).
#include "results/cubes_pending.h"

#include "host/log.h"

namespace qor {

int create_cubes(RSKCON*, RSKOUT*) {
  xpmlog(598, 2897, "Cube");
  return 0;
}

}  // namespace qor

// Stand-in for the cubes of a run's output (results/cubes_pending.h); the cube writer
// (platform/cube/) replaces it.
#include "results/cubes_pending.h"

#include "host/log.h"

namespace qor {

int create_cubes(RSKCON*, RSKOUT*) {
  xpmlog(598, 2897, "Cube");
  return 0;
}

int rskhcb1(RSKCON*, void*) { return 0; }
int rskhcb2(RSKCON*, void*) { return 0; }

}  // namespace qor

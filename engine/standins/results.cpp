// Stand-ins for the cube writer's crossing marks, which the cube outputs replace: no output has
// a cube writer yet, so there is no table to select or close.
#include "engine/standins/results.h"

namespace qor {

int rskhcb1(RSKCON*, void*) { return 0; }
int rskhcb2(RSKCON*, void*) { return 0; }

}  // namespace qor

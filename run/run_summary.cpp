#include "run/run_driver.h"

namespace qor {

void print_summary(RSKCON*, const double*) {}

}  // namespace qor

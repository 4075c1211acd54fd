#include "engine/higher_routines.h"

namespace qor {

HigherRoutines higher{};

}  // namespace qor

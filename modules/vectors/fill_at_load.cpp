// Linked as an object into every module that links the subsystems and into the test programs:
// the slots through which the lower floors call the higher ones are filled when the program or
// module is loaded.
#include "modules/vectors/higher_routines.h"

namespace {

const qor::FillHigherRoutines fill_at_load;

}  // namespace

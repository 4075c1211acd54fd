// Fills the slots through which the lower floors call the higher ones (engine/higher_routines.h).
// Every module that links the subsystems calls it when it is loaded, and so do the test
// programs; filling twice gives the same table.
#pragma once

namespace qor {

void fill_higher_routines();

}  // namespace qor

namespace qor {

// A module (or test program) defines one of these at namespace scope: its construction fills
// the slots when the module is loaded, before any of its routines runs.
struct FillHigherRoutines {
  FillHigherRoutines() { fill_higher_routines(); }
};

}  // namespace qor

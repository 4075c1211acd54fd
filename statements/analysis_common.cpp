// Routines that the analysis statements share with the other definition statements.
#include "statements/statements.h"

namespace qor {

int get_time_unit(int code) {
  switch (code) {
    case 1:  // days
    case 2:  // weeks
    case 3:  // months
    case 5:  // hours
      return code;
    default:
      return 4;  // years
  }
}

}  // namespace qor

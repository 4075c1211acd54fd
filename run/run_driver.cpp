/*
 * Ends every run at once with code 1, after logging 598/1009; no argument is read.
 */
#include "run/run_driver.h"

#include "host/log.h"

namespace qor {

int rskrun(RSKCON*, RSKPRJ*, double, const char*, const NameHead*, const NameHead*, OptionRecord*,
           NameListNode*, int, const NameHead*, RunOptionsRecord*, char*) {
  xpmlog(598, 1009, "RSKRUN");
  return 1;
}

}  // namespace qor

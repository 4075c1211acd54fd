/*
 * Run setup steps that leave all their arguments untouched; those that return a value return 0.
 */
#include "run/run_driver.h"

namespace qor {

int create_outobj(RSKCON*, RSKPRJ*, char*, const NameHead*, const NameHead*, double,
                  NameListNode*, int, int) {
  return 0;
}
int get_cf_setting(RSKCON*, RSKPRJ*) { return 0; }
int prepare_cashflow(RSKCON*) { return 0; }
int prepare_cf_legs(RSKCON*) { return 0; }
void flag_fx_spot(RSKCON*) {}

}  // namespace qor

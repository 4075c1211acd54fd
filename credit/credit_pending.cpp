// Stand-ins for the mitigation methods and pass (see credit_pending.h).
#include "credit/credit_pending.h"

#include "credit/mitigation_config.h"
#include "engine/rskcon.h"
#include "host/log.h"

namespace qor {

// A project run that has a mitigation configuration loaded runs without it until the
// mitigation work lands: it is told so once per set-up.
int rskrsvmitigation(RSKCON*) {
  xpmlog(598, 2897, "Mitigation");
  return 0;
}
void close_mit_out_dataset(RSKCON*) {}
int rskgenmitigation(RSKCON*) { return 0; }

int mitigation_applies(RSKCON* con, int portfolio_length, const char* portfolio) {
  if (con && con->mitigation) xpmlog(598, 7759, portfolio_length, portfolio ? portfolio : "");
  return 0;
}
int initialize_mit_stuff(RSKCON*) { return 0; }
int write_position_pdv(RSKCON*, long) { return 0; }
int run_mit_methods(RSKCON*) { return 0; }
void cleanup_mit_stuff(RSKCON*) {}

}  // namespace qor

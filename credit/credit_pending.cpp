// Stand-ins for the counterparty and mitigation methods and runs (see credit_pending.h).
#include "credit/credit_pending.h"

#include "credit/counterparty_config.h"
#include "credit/mitigation_config.h"
#include "engine/rskcon.h"
#include "host/log.h"

namespace qor {

// A project run that has a counterparty or mitigation configuration loaded runs without it
// until the credit work lands: it is told so once per set-up.
int rskrsvcpty(RSKCON*) {
  xpmlog(598, 2897, "Counterparty");
  return 0;
}
int rskrsvmitigation(RSKCON*) {
  xpmlog(598, 2897, "Mitigation");
  return 0;
}
void resolve_cpty_ref_vars(RSKCON*) {}
void close_mit_out_dataset(RSKCON*) {}
int rskgencpty(RSKCON*) { return 0; }
int rskgenmitigation(RSKCON*) { return 0; }

const void* scoring_state_record(RSKCON*, long long, int* length) {
  if (length) *length = 0;
  return nullptr;
}

void* scoring_current_record(RSKCON*, int) { return nullptr; }

int run_cpty_methods(RSKCON*, int portfolio_length, const char* portfolio) {
  xpmlog(598, 7759, portfolio_length, portfolio ? portfolio : "");
  return 0;
}
void cpty_zero_vars(RSKCON*) {}
int read_class_cpty(RSKCON*) { return 0; }
void load_cpty_ref_vars(RSKCON*) {}
void cleanup_cpty_stuff(RSKCON*) {}
int mitigation_applies(RSKCON* con, int portfolio_length, const char* portfolio) {
  if (con && con->mitigation && !con->counterparty)
    xpmlog(598, 7759, portfolio_length, portfolio ? portfolio : "");
  return 0;
}
int initialize_mit_stuff(RSKCON*) { return 0; }
int write_position_pdv(RSKCON*, long) { return 0; }
int run_mit_methods(RSKCON*) { return 0; }
void cleanup_mit_stuff(RSKCON*) {}

}  // namespace qor

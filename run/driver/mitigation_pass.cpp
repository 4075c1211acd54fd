// The mitigation pass of a pricing pass: the mitigations of the portfolio applied to the
// positions filed while pricing, then every instrument rolled in from its position.
#include "run/driver/mitigation_pass.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "credit/mitigation_pass.h"
#include "credit/mitigation_run.h"
#include "engine/instrument_types.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "host/log.h"
#include "host/missing.h"
#include "records/execution_block.h"
#include "records/run_options.h"
#include "run/driver/pricing_phase.h"
#include "run/portfolio/portfolio_access.h"

namespace qor {
namespace {

// |quantity| below this is a zero position, which pricing does not file.
constexpr double kZeroQuantity = 1.110223024625157e-16;

double number_of(const RSKVAR* v) {
  double d = missing_value();
  if (v && v->value) std::memcpy(&d, v->value, sizeof d);
  return d;
}

}  // namespace

int run_mit_methods(RSKCON* con, PortfolioEntry* entry, RSKTRA* handle, RSKCLS* last_type,
                    int portfolio_length, const char* portfolio, std::int32_t* errors) {
  RSKEXEC* x = con->exec;
  mitcon* m = mitigation_container(con);
  PricingPass* p = x ? x->pricing : nullptr;
  if (!m || !p || !handle) return 1;
  open_mitigation_output(con, last_type ? last_type->members_head : nullptr);
  std::string name(portfolio ? portfolio : "", portfolio ? portfolio_length : 0);
  if (rskrunmitigation(con, name.c_str()) != 0) {
    xpmlog(598, 333, portfolio_length, portfolio ? portfolio : "");
    x->run.mitigation_failed = 1;
  }
  int result = std::max(0, pass_rewind(con, handle));
  reset_positions(x, entry);
  const bool earlier = entry && entry->kind == kEntryEarlierValues;
  for (;;) {
    RSKCLS* type = nullptr;
    int rc = pass_read_instrument(con, handle, &type);
    if (rc == kPfEnd) break;
    if (rc != 0 || !type) {
      ++*errors;
      if (handle->end) break;
      continue;
    }
    x->current_type = type;
    // The rows the roll-in writes (positions, instrument values) name this instrument.
    pass_output_identity(con, handle, type);
    // What pricing did not file (not completed, a zero position, no price method) has no
    // position and is not rolled in.
    if (pass_complete_instrument(con) != 0) continue;
    if (std::fabs(x->setup.position.quantity) < kZeroQuantity || !type->price.set) continue;
    const char* id = nullptr;
    const int id_length = pass_instrument_id(con, &id);
    mitposition* position = find_position(con, id, id_length);
    if (position) {
      position->record = m->exposure_record;
      position->all_states = x->results;
      position->values = m->exposure_values;
      position = read_position(m, position->name);
    }
    if (!position) {
      xpmlog(598, 331, id_length, id);
      x->run.mitigation_failed = 1;
      return 1;
    }
    const auto* record0 = reinterpret_cast<const double*>(x->results);
    x->base_pricing.stored_base_price = x->base_value = record0[0];
    x->setup.base_exposure = record0[1];
    p->mitigant = 0;
    double collateral = number_of(type->collateral);
    if (type->collateral && !is_missing(collateral)) p->mitigant = collateral != 0 ? 1 : 0;
    x->setup.position.collateral = p->mitigant;
    p->exposure_sign = p->mitigant;
    p->values_read = earlier ? 1 : 0;
    result = std::max(result, run_analysis(con, type, &p->missing_class_variables));
    if (x->failure) break;
  }
  p->mitigant = p->exposure_sign = 0;
  return result;
}

}  // namespace qor

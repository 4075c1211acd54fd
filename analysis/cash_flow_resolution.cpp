// Resolution of a cash-flow analysis' base analysis.
#include "analysis/cash_flow_resolution.h"

#include "records/analysis_define.h"
#include "engine/names.h"
#include "envstore/object_catalog.h"
#include "records/object_record.h"
#include "host/log.h"
#include "host/missing.h"

namespace qor {
namespace {

constexpr int kReadAccess = 4;

// The mode a base of that kind gives, or -1 for a kind that cannot be a base.
int mode_of_base(int kind) {
  switch (kind) {
    case 5:
      return kCashScenario;
    case 6:
      return kCashCovariance;
    case 7:
      return kCashModel;
    case 8:
      return kCashHistorical;
    case 9:
      return kCashUserStates;
    default:
      return -1;
  }
}

}  // namespace

void copy_simulation_options(RSKCON* con, RSKANL* a, const RSKANL* base) {
  a->sim = base->sim;
  rskname(con, &a->sim.inputds, base->sim.inputds.text, base->sim.inputds.length);
  rskpnam(con, &a->sim.covdata, base->sim.covdata.text, base->sim.covdata.length);
  a->interval = base->interval;
  a->adjustmis = base->adjustmis;
  a->pivot = base->pivot;
}

int rsacflg(RSKCON* con, AnalysisProcessing* aps) {
  if (!aps || !aps->analysis) return 0;
  RSKANL* a = aps->analysis;
  // A traditional analysis values the flows in the run's own state, at the run's date: an
  // EVALDATE= it was given is kept, and each run says that it changes nothing.
  if (a->cf_mode == kCashTraditional && !is_missing(a->eval_date))
    xpmlog(670, 3671, a->name.length, a->name.text);
  return resolve_base_analysis(con, a);
}

int resolve_base_analysis(RSKCON* con, RSKANL* a) {
  const int mode = a->cf_mode;
  if (mode == kCashTraditional || mode == kCashEffectiveDuration ||
      mode == kCashPartialDurations) {
    a->underlying_kind = mode;
    return 0;
  }
  if (a->base_analysis.length == 0) {
    xpmlog(670, 3527, a->name.length, a->name.text);
    return 1;
  }
  NameHead name{0, a->base_analysis.length, a->base_analysis.text};
  RSKOBJF* object = rskanl(con, &name);
  const RSKANL* base = nullptr;
  if (object)
    base = static_cast<const RSKANL*>(object->record ? object->record
                                                     : rssofiq(con, object, kReadAccess));
  if (!base || base == a) {
    xpmlog(670, 3528, a->name.length, a->name.text, name.length, name.text);
    return 1;
  }
  const int resolved = mode_of_base(base->kind);
  if (resolved < 0) {
    xpmlog(670, 3529, a->name.length, a->name.text, name.length, name.text);
    return 1;
  }
  a->cf_mode = a->underlying_kind = resolved;
  const bool simulation = resolved != kCashScenario;
  if (simulation)
    copy_simulation_options(con, a, base);
  else
    a->base_default_type = base->default_perturbation;
  if (is_missing(a->eval_date)) {
    a->eval_date = base->eval_date;
    a->more_date = base->more_date;
  }
  return copy_base_lists(con, a, base, simulation);
}

}  // namespace qor

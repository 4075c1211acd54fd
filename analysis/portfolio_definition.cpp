// The simulation under a portfolio optimisation, resolved at definition and before each run.
#include "analysis/portfolio_definition.h"

#include "analysis/cash_flow_resolution.h"
#include "engine/names.h"
#include "envstore/object_catalog.h"
#include "host/log.h"
#include "records/analysis_define.h"
#include "records/object_record.h"

namespace qor {
namespace {

// Makes a portfolio optimisation simulate as the simulation it names. The base is found by name
// and put through its checks, and only then are its dates, sub-kind, options and lists written
// into the optimisation. The optimisation's own horizons go in last. The entry used before a run
// repeats the same resolution, so a base redefined since then is picked up.
constexpr int kReadAccess = 4;

}  // namespace

int optimisation_sub_kind(int underlying_kind) {
  switch (underlying_kind) {
    case 7:
      return 1;
    case 6:
      return 2;
    case 8:
      return 3;
    case 9:
      return 4;
    default:
      return 0;
  }
}

void use_optimisation_horizons(RSKANL* a) {
  const OptimisationOptions& o = a->opt;
  // Without horizons of its own the optimisation keeps those copied from the simulation.
  if (o.horizon_count <= 0 || !o.horizons) return;
  a->sim.horizon_count = o.horizon_count;
  a->sim.horizons = o.horizons;
  a->sim.largest_horizon = o.horizons[o.horizon_count - 1];  // ascending
}

int resolve_optimisation_base(RSKCON* con, RSKANL* a) {
  const RSKNAME& name = a->name;
  const RSKNAME& sim = a->opt.simulation;
  if (sim.length == 0) {
    xpmlog(598, 8124, "Simulation", name.length, name.text);
    return 1;
  }
  NameHead lookup{0, sim.length, sim.text};
  RSKOBJF* object = rskanl(con, &lookup);
  const RSKANL* base = nullptr;
  if (object)
    base = static_cast<const RSKANL*>(object->record ? object->record
                                                     : rssofiq(con, object, kReadAccess));
  // An optimisation that names itself would be copied onto itself, so it gets the same message as
  // an undefined name.
  if (!base || base == a) {
    xpmlog(598, 8125, sim.length, sim.text, name.length, name.text);
    return 1;
  }
  const int sub_kind = optimisation_sub_kind(base->kind);
  if (sub_kind == 0) {
    xpmlog(598, 8315, sim.length, sim.text, name.length, name.text);
    return 1;
  }
  if (base->outvar_count > 1) {
    xpmlog(598, 8128, base->outvar_count, name.length, name.text);
    return 1;
  }
  a->eval_date = base->eval_date;
  a->more_date = base->more_date;
  a->sub_kind = sub_kind;
  copy_simulation_options(con, a, base);
  if (copy_base_lists(con, a, base, true) != 0) return 1;
  // This must follow the option copy, which brings the simulation's horizons and would overwrite
  // these.
  use_optimisation_horizons(a);
  return 0;
}

int rsaportg(RSKCON* con, AnalysisProcessing* aps) {
  return aps && aps->analysis ? resolve_optimisation_base(con, aps->analysis) : 0;
}

}  // namespace qor

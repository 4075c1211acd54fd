// Analysis-kind predicates: the families that the run driver, the analyses and the outputs
// branch on.
#include "engine/analysis_kinds.h"

#include <cstring>
#include <initializer_list>

#include "engine/rskcon.h"
#include "engine/rskvar.h"

namespace qor {

// A kind 17 analysis is settled here by sub_kind 1 or 2; with another sub_kind it falls through to
// the underlying_kind test that kind 13 uses. For example, kind 17 with sub_kind 0 and
// underlying_kind 4 gives 1.
int is_montecarlo_based_simulation(const RSKANL* a) {
  if (!a) return 0;
  if (a->kind == 6 || a->kind == 7 || a->kind == 15) return 1;
  if (a->kind == 17 && (a->sub_kind == 1 || a->sub_kind == 2)) return 1;
  if (a->kind == 13 || a->kind == 17) return a->underlying_kind == 4 || a->underlying_kind == 7;
  return 0;
}

int is_scenario_based_simulation(const RSKANL* a) {
  if (!a) return 0;
  if (a->kind == 8 || a->kind == 9) return 1;
  if (a->kind == 17 && (a->sub_kind == 3 || a->sub_kind == 4)) return 1;
  if (a->kind == 13 || a->kind == 17) return a->underlying_kind == 5 || a->underlying_kind == 6;
  return 0;
}

int is_simulation(const RSKANL* a) {
  // No null test is needed here because both predicates answer 0 for a null analysis.
  return is_montecarlo_based_simulation(a) || is_scenario_based_simulation(a);
}

int is_sensitivity(const RSKANL* a) {
  return a && (a->kind == 2 || (a->kind == 13 && a->underlying_kind == 3));
}

int is_scenario(const RSKANL* a) {
  return a && (a->kind == 5 || (a->kind == 13 && a->underlying_kind == 1));
}

int is_mtm(const RSKANL* a) { return a && a->kind == 13 && a->underlying_kind == 0; }

int number_of_outvars(RSKCON* con, const RSKANL* a) {
  if (!a) return 0;
  int n = a->outvar_count;
  // The extra variable depends on the context's current analysis, not on a. With outvar_count 5,
  // extra_output set and stat_counts 2, 1 and 0, a simulation gives 5 + 1 + 3 = 9.
  if (con && con->analysis && con->analysis->extra_output) ++n;
  if (is_simulation(a)) n += a->stat_counts[0] + a->stat_counts[1] + a->stat_counts[2];
  return n;
}

int number_of_categories(const RSKANL* a) {
  // is_simulation rejects null before the counts are read. A simulation with both counts at zero
  // still has one category; counts 2 and 3 give 6.
  return is_simulation(a) ? a->category_counts[0] + a->category_counts[1] + 1 : 0;
}

int is_exposure_type_variable(RSKCON*, const RSKVAR* var) {
  if (!var) return 0;
  if (var->comptype == 3) return 1;
  // The name compared as a 32-character blank-padded field: trailing blanks do not count.
  int n = var->name.length;
  while (n > 0 && var->name.text[n - 1] == ' ') --n;
  if (n == 0) return 0;
  for (const char* exposure :
       {"Exposure", "MacaulayDur", "MacaulayCnvx", "ModifiedDur", "ModifiedCnvx"}) {
    // Equal lengths are required first, so memcmp stays inside both strings and a longer name such
    // as "Exposure1" does not match on its prefix.
    if (static_cast<int>(std::strlen(exposure)) == n &&
        std::memcmp(exposure, var->name.text, n) == 0)
      return 1;
  }
  return 0;
}

}  // namespace qor

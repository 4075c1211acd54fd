// Simulation from user-supplied market states: phase 0 opens the state data set and counts its
// replications by match mode; the generator reads it once per case and hands each state to the
// horizon it serves, filling the horizons no state serves with missing states.
#include "analysis/user_states.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "analysis/analysis_factors.h"
#include "analysis/data_states.h"
#include "analysis/historical_simulation.h"
#include "analysis/deterministic_states.h"
#include "engine/lag_values.h"
#include "engine/market_data_registry.h"
#include "working/processing_structure.h"
#include "engine/projects.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "working/working_memory.h"
#include "host/log.h"
#include "host/missing.h"
#include "records/execution_block.h"
#include "records/names.h"
#include "results/output_datasets.h"
#include "support/numeric/distributions.h"

namespace qor {
namespace {

constexpr int kLabelUserStates = 5611;

// The state data set's name for a message; empty when the reader holds no data set record.
const RSKNAME& source_name(const UserStatesLayout* u) {
  // The function returns a reference, so the fallback name is a static that outlives the call. The
  // callers can then read its length and text without testing for a data set record.
  static const RSKNAME kNone{};
  return u->reader.inputds ? u->reader.inputds->name : kNone;
}

// The flag makes a repeated call harmless. The reader can be closed by lay_out, by rsassm0 after a
// failure, by the callback of rsassm1 or by close_user_states, and whichever comes first does the
// work.
void close_states(RSKCON* con, UserStatesLayout* u) {
  if (!u->reader_open) return;
  rskmdsc(con, &u->reader);
  u->reader_open = false;
}

int open_states(RSKCON* con, UserStatesLayout* u, RSKANL* anl) {
  NameListNode node{};
  int rc = rskmdso(con, &u->reader, kOpenStates, anl, inputds_names(anl, &node), &u->interval,
                   nullptr);
  const RSKNAME& a = anl->name;
  if (rc == kMdsOk) {
    u->reader_open = true;
    // The data set's type decides for the whole run whether user_state_value takes an observation
    // as a change from the base value or as a level.
    u->changes = u->reader.inputds->type == kMdChanges;
    return 0;
  }
  if (rc == kMdsNoSource || !u->reader.inputds) {
    xpmlog(598, 2661, a.length, a.text);
  } else {
    const RSKNAME& n = u->reader.inputds->name;
    xpmlog(598, 2662, n.length, n.text, a.length, a.text);
  }
  return 1;
}

// Counts the replications of the state data set; -1 after a message.
int count_replications(RSKCON* con, UserStatesLayout* u, const RSKANL* anl, int horizons) {
  const RSKNAME& a = anl->name;
  const RSKNAME& src = source_name(u);
  if (rskmds0(con, &u->reader, missing_value()) != 0) {
    output_internal_error(con, "rsassm0: bad rc=%i from rskmds0", 99);
    return -1;
  }
  // Under a match mode a replication ends where the key stops growing. Horizon keys 1, 2, 1, 3, 2
  // give three: the second 1 closes the first, the last 2 closes the second, and the observation
  // left in hand at the end counts as the third. Without matching, each run of as many
  // observations as there are horizons makes one.
  int count = 0, j = 0;
  long states = 0;
  double previous = -1.0;
  const int draws = anl->sim.draws;
  for (;;) {
    double date = missing_value(), horizon = missing_value();
    int rc = rskmds3(con, &u->reader, &date, &horizon);
    if (rc == 1) break;
    if (rc > 0 && rc != 3) {
      output_internal_error(con, "rsassm0: bad rc=%i from rskmds3", rc);
      return -1;
    }
    ++states;
    if (u->match == kMatchNone) {
      if (++j == horizons) {
        ++count;
        j = 0;
      }
    } else {
      const bool by_date = u->match == kMatchDate;
      const double key = by_date ? date : horizon;
      // Keys must be positive because the walk starts from a previous key of -1 and matchHorizon
      // reads a negative horizon as no observation. A horizon must also be a whole number.
      if (is_missing(key) || !(key > 0) || (!by_date && key != std::floor(key))) {
        xpmlog(598, by_date ? 2617 : 2618, a.length, a.text, src.length, src.text, states);
        return -1;
      }
      if (j > 0 && key <= previous) {
        ++count;
        j = 0;
      }
      ++j;
      previous = key;
    }
    // Reading can stop once the requested draws are reached. With matching, count rises only when
    // the next replication begins, so the draws counted here have been read to their end.
    if (draws > 0 && count >= draws) return count;
  }
  // A replication cut short by the end of the data still counts; the generator fills its remaining
  // horizons with missing states.
  if (j > 0) ++count;
  return draws > 0 ? std::min(count, draws) : count;
}

// The steps depend on each other: the reader must be open before its variables can be checked and
// its factors flagged, rsafacb must run before the factor count is known, and that count sizes the
// observation vectors. A failure returns 1 and leaves the closing to rsassm0.
int lay_out(RSKCON* con, AnalysisProcessing* aps, RSKANL* anl, UserStatesLayout* u) {
  const RSKNAME& a = anl->name;
  u->interval = anl->interval;
  u->match = anl->sim.match == kMatchDate || anl->sim.match == kMatchHorizon ? anl->sim.match
                                                                            : kMatchNone;
  if (open_states(con, u, anl) != 0) return 1;
  const RSKNAME& src = source_name(u);
  if (u->match == kMatchDate && u->reader.datevar <= 0) {
    xpmlog(598, 2615, a.length, a.text, src.length, src.text);
    return 1;
  }
  if (u->match == kMatchHorizon && u->reader.horvar <= 0) {
    xpmlog(598, 2616, a.length, a.text, src.length, src.text);
    return 1;
  }
  flag_source_factors(u->reader);
  if (rsafacb(con, aps, kFactorsMarketData) != 0) {
    const RSKNAME* p = aps->project ? &aps->project->name : nullptr;
    xpmlog(598, 2614, p ? p->length : 0, p ? p->text : "");
    return 1;
  }
  if (aps->failed || aps->run_factors.count <= 0) {
    xpmlog(598, 2663, src.length, src.text, a.length, a.text);
    // With no factors to simulate the analysis ends here with a message but code 0. rsassm0 closes
    // the reader only on a nonzero code, so it has to be closed here.
    close_states(con, u);
    return 0;
  }
  const int horizons = anl->sim.horizons && anl->sim.horizon_count >= 2 ? anl->sim.horizon_count : 1;
  const int count = count_replications(con, u, anl, horizons);
  if (count < 0) return 1;
  u->factor_count = aps->run_factors.count;
  if (!allocate_observation(con, u)) return 1;
  return rsasim0(con, aps, anl, count);
}

// The states of the horizons from *i on that the key serves (see matchDate and matchHorizon):
// a key above the horizon's (or none) gives the horizon a missing state, an equal key the
// observation's state, a smaller one stops.
template <class Compare>
int match_horizons(RSKCON* con, AnalysisProcessing* aps, SimulationSink sink, int sim_case,
                   int replication, int* i, std::int32_t* counters, Compare compare) {
  // With horizons 1, 2 and 5, key 2 gives horizon 1 a missing state and horizon 2 the observation,
  // then stops before 5. The position stays in *i, so the next key goes on from horizon 5. A key
  // that equals no horizon supplies no state itself.
  const SimulationLayout* s = simulation_layout(aps);
  int rc = 0;
  while (*i < s->horizon_count) {
    const int order = compare(*i);  // 1 after the horizon (or none), 0 equal, -1 before
    if (order < 0) break;
    int adjusted = 0;
    rc = updateRiskFactors(con, aps, sink, sim_case, replication, *i, order > 0 ? 1 : 0,
                           &adjusted);
    if (adjusted && counters) ++counters[*i];
    ++*i;
  }
  return rc;
}

// What the generator walks: the replication in hand and where its horizons stand.
struct StatesWalk {
  RSKCON* con;
  AnalysisProcessing* aps;
  SimulationSink sink;
  int sim_case;
  std::int32_t* counters;
  const double* dates;
  // r is the replication in hand. i is the next horizon to serve under a match mode, and j is the
  // same position when observations are taken in order without matching.
  int r = 0, i = 0, j = 0;
  double previous = -1.0;
  // The largest code the states stored so far answered: a state the sink could not take (or an
  // ADJUSTMIS it cannot apply, said by updateRiskFactors) fails the generation.
  int worst = 0;

  void match(double date, double horizon) {
    const UserStatesLayout* u = user_states_layout(aps);
    const int rc = u->match == kMatchDate
                       ? matchDate(con, aps, sink, sim_case, r, &i, dates, date, counters)
                       : matchHorizon(con, aps, sink, sim_case, r, &i, horizon, counters);
    worst = std::max(worst, rc);
  }

  // A state of MATCH DATE or HORIZON: within the replication while its key grows, else it
  // completes the replication and starts the next.
  void take(double date, double horizon, int replications) {
    const UserStatesLayout* u = user_states_layout(aps);
    const double key = u->match == kMatchDate ? date : std::trunc(horizon);
    // With horizons 1, 2, 3 and keys 1, 3, 1, the key 3 leaves horizon 2 missing and serves
    // horizon 3. The second 1 does not exceed 3, so it closes the replication and serves horizon 1
    // of the next one. Equal keys also start a new replication.
    if (key > previous) {
      match(date, key);
    } else {
      // The rest of the replication gets missing states; the observation stays in hand.
      match(missing_value(), -1.0);
      ++r;
      i = 0;
      // The key that closes the last replication belongs to one beyond the count, so its state is
      // dropped and the generator's loop ends.
      if (r < replications) match(date, key);
    }
    previous = key;
  }

  // The end of the data: the replication in hand is completed with missing states.
  void complete(int replications) {
    const UserStatesLayout* u = user_states_layout(aps);
    if (r >= replications) return;
    if (u->match == kMatchNone) {
      // At j = 0 the last replication was filled exactly and no horizon is left to complete.
      if (j == 0) return;
      for (; j < simulation_layout(aps)->horizon_count; ++j) {
        int adjusted = 0;
        // A missing state never goes through ADJUSTMIS, so the adjusted flag stays 0 and no
        // counter needs raising.
        worst = std::max(worst, updateRiskFactors(con, aps, sink, sim_case, r, j, 1, &adjusted));
      }
      return;
    }
    match(missing_value(), -1.0);
  }
};

// The run's state counter after a case: every state of the analysis' cases so far.
void set_state_counter(RSKCON* con, const SimulationLayout* s, int cases) {
  if (!con->exec || !con->exec->layout) return;
  con->exec->layout->run_states = static_cast<std::int32_t>(
      static_cast<std::int64_t>(s->horizon_count) * s->replications * cases + s->first_state);
}

}  // namespace

UserStatesLayout* take_user_states_layout(RSKCON* con, AnalysisProcessing* aps) {
  auto* u = static_cast<UserStatesLayout*>(
      take_kind_work(con, aps, sizeof(UserStatesLayout), kLabelUserStates));
  if (u) {
    // rsassmg reads only through these two pointers, whereas count_replications calls the reader's
    // routines directly. Both routes must give the same observations, or the replications counted
    // will not fit those generated.
    u->rewind = &rskmds0;
    u->next = &rskmds3;
  }
  return u;
}

// The caller must set factor_count first, since both vectors hold one element per factor. The
// result is false when either allocation fails.
bool allocate_observation(RSKCON* con, UserStatesLayout* u) {
  const std::size_t n = static_cast<std::size_t>(u->factor_count);
  u->observation = static_cast<double*>(
      run_allocate(con, 8 * n, kMemAnalysisResults, "simulation work vector"));
  u->adjusted = static_cast<std::int32_t*>(
      run_allocate(con, 4 * n, kMemAnalysisResults, "simulation work vector"));
  return u->observation && u->adjusted;
}

UserStatesLayout* user_states_layout(const AnalysisProcessing* aps) {
  return static_cast<UserStatesLayout*>(kind_work(aps, 9));
}

// The value is formed additively for interval-level factors and as a ratio otherwise, with stress
// scaling the difference or serving as the exponent. For base 100, level 121 and stress 0.5, the
// ratio 1.21 becomes 1.1 and the result is 110; a change of 0.21 gives the same. An interval-level
// base of 5 with level 7 and stress 0.5 gives 6.
double user_state_value(double b, double v, bool changes, bool interval_level, double stress,
                        int adjustmis, bool* adjusted) {
  const double m = missing_value();
  if (is_missing(b)) return m;
  // A value that cannot be formed: the base value with ADJUSTMIS 1.
  auto failed = [&] {
    if (adjustmis != 1) return m;
    *adjusted = true;
    return b;
  };
  if (is_missing(v)) return failed();
  // An unstressed level needs no base arithmetic, so it is returned before the ratio limits can
  // reject it.
  if (!changes && stress == 1.0) return v;
  if (interval_level) return changes ? b + stress * v : b + (v - b) * stress;
  const double w = changes ? v + 1 : v;
  // A base too small to form a ratio gives a missing value even with ADJUSTMIS 1, unlike an
  // observation that is too small, which falls back to the base.
  if (b < kRatioFloor) return m;
  if (w < kRatioFloor) return failed();
  double g;
  if (changes) {
    g = w;
  } else {
    // Only a base below 1 can make the quotient exceed the ceiling, and for such a base the
    // product on the right cannot overflow.
    if (b < 1 && w > b * kRatioCeiling) return failed();
    g = w / b;
  }
  if (stress != 1.0) {
    std::int32_t status = 0;
    g = zpower(g, stress, &status);
    if (status != 0 || is_missing(g)) return failed();
  }
  // The limit is tested by division, so that b * g is not formed when it would pass the ceiling.
  if (g > 1 && b > kRatioCeiling / g) return failed();
  return b * g;
}

int updateRiskFactors(RSKCON* con, AnalysisProcessing* aps, SimulationSink sink, int sim_case,
                      int replication, int horizon, int no_observation, int* adjusted) {
  SimulationLayout* s = simulation_layout(aps);
  UserStatesLayout* u = user_states_layout(aps);
  RSKEXEC* x = con->exec;
  const AnalysisPart part = analysis_part(con);
  // Replications are dealt out in turn among the parts: with three parts, part 2 handles
  // replications 1, 4, 7 and so on, counted from 0. For the others only the produced count is
  // raised; *adjusted is left untouched, so callers must set it to 0 beforehand.
  if (replication % part.parts != part.part - 1) {
    s->produced = std::max(s->produced, replication + 1);
    return 0;
  }
  // The recorded lags are cleared at the first horizon so that a replication does not see those of
  // the one before it.
  if (horizon == 0) x->lag.recorded[0] = x->lag.recorded[1] = 0;
  rskincValDate(con, aps, s->horizons[horizon]);
  const int adjust = aps->analysis->adjustmis;
  if (adjust != 0 && adjust != 1) {
    output_internal_error(con, "Not supported missing value adjustment");
    return 1;
  }
  bool any = false;
  for (int k = 0; k < u->factor_count; ++k) {
    RSKVAR* v = s->factors[k];
    double* cell = factor_cell(v);
    if (!cell) continue;
    // A factor's own copy takes precedence over the stored base value.
    const double b = v->copy ? *static_cast<const double*>(v->copy) : s->base_values[k];
    bool changed = false;
    *cell = no_observation ? missing_value()
                           : user_state_value(b, u->observation[k], u->changes,
                                              v->measurement == 2, s->stress, adjust, &changed);
    if (changed) {
      ++u->adjusted[k];
      any = true;
    }
  }
  *adjusted = any ? 1 : 0;
  // A part stores only some of the replications, so the counter is worked out from the state's
  // position. With 100 replications, 3 horizons and first_state 0, case 1, replication 4, horizon
  // 2 gives (100 + 4) * 3 + 2 = 314.
  if (part.parts > 1 && x->layout)
    x->layout->run_states = static_cast<std::int32_t>(
        (static_cast<std::int64_t>(sim_case) * s->replications + replication) * s->horizon_count +
        horizon + s->first_state);
  set_simulation_number(con, kSysSimulationTime, horizon + 1.0);
  int rc = sink(con, aps, sim_case, replication, horizon);
  // The lags are recorded after the sink has used the state, and only when a later horizon of the
  // same replication can refer to them.
  if (horizon < s->horizon_count - 1) {
    rsklagi(con, kLagSimulated);
    rsklagi(con, kLagDerived);
  }
  return rc;
}

int matchDate(RSKCON* con, AnalysisProcessing* aps, SimulationSink sink, int sim_case,
              int replication, int* horizon, const double* horizon_dates, double date,
              std::int32_t* counters) {
  // Dates are compared for exact equality, so an observation falling between two horizon dates
  // serves neither.
  return match_horizons(con, aps, sink, sim_case, replication, horizon, counters, [&](int i) {
    if (is_missing(date) || date > horizon_dates[i]) return 1;
    return date == horizon_dates[i] ? 0 : -1;
  });
}

int matchHorizon(RSKCON* con, AnalysisProcessing* aps, SimulationSink sink, int sim_case,
                 int replication, int* horizon, double observation_horizon,
                 std::int32_t* counters) {
  const SimulationLayout* s = simulation_layout(aps);
  return match_horizons(con, aps, sink, sim_case, replication, horizon, counters, [&](int i) {
    const double t = s->horizons[i];
    if (observation_horizon < 0 || observation_horizon > t) return 1;
    return observation_horizon == t ? 0 : -1;
  });
}

int rsassm0(RSKCON* con, AnalysisProcessing* aps, RSKANL* anl) {
  UserStatesLayout* u = take_user_states_layout(con, aps);
  if (!u) return 1;
  int rc = lay_out(con, aps, anl, u);
  if (rc != 0) close_states(con, u);
  return rc;
}

void close_user_states(RSKCON* con, AnalysisProcessing* aps) {
  if (UserStatesLayout* u = user_states_layout(aps)) close_states(con, u);
}

// The reader opened in phase 0 is still open here, because rsassmg rewinds it for each case.
// Without both layouts there is nothing to generate and the result is 0.
int rsassm1(RSKCON* con, AnalysisProcessing* aps) {
  if (!user_states_layout(aps) || !simulation_layout(aps)) return 0;
  return run_data_generator(con, aps, &rsassmg, [](RSKCON* c, AnalysisProcessing* a) {
    close_states(c, user_states_layout(a));
  });
}

int rsassmg(RSKCON* con, AnalysisProcessing* aps, SimulationSink sink, int sim_case) {
  SimulationLayout* s = simulation_layout(aps);
  UserStatesLayout* u = user_states_layout(aps);
  if (!s || !u) return 1;
  set_simulation_number(con, kSysSimulationCase, sim_case);
  // The observation and adjustment vectors are sized by one count and indexed along with the
  // factors of the other, so the two must agree.
  if (s->factor_count < 1 || u->factor_count != s->factor_count) {
    output_internal_error(con, "rsassmg: nrf=%i", s->factor_count);
    return 1;
  }
  std::int32_t* counters = case_adjustment_counts(con, s);
  int rc = u->rewind(con, &u->reader, missing_value());
  if (rc != 0) {
    output_internal_error(con, "rsassmg: rskmdsg rc=%i", rc);
    return 1;
  }
  const int horizons = s->horizon_count;
  if (u->match == kMatchDate && !u->horizon_dates) {
    u->horizon_dates = static_cast<double*>(
        run_allocate(con, 8 * static_cast<std::size_t>(horizons), kMemAnalysisResults,
                     "simulation work vector"));
    if (!u->horizon_dates) return 1;
  }
  // The vector is allocated once and refilled for each case from the current base date.
  if (u->horizon_dates)
    for (int h = 0; h < horizons; ++h)
      u->horizon_dates[h] = zintnx2(&s->interval, con->exec->base_date, s->horizons[h]);
  if (aps->analysis->adjustmis == 1) std::fill(u->adjusted, u->adjusted + u->factor_count, 0);
  const int replications = s->replications;
  StatesWalk w{con, aps, sink, sim_case, counters, u->horizon_dates};
  const RSKNAME& a = aps->analysis->name;
  while (w.r < replications) {
    // The base state is put back before each read, so nothing left in the factors by the previous
    // state can pass for part of the new observation.
    restore_base_state(con);
    double date = missing_value(), horizon = missing_value();
    rc = u->next(con, &u->reader, &date, &horizon);
    if (rc == 1) break;
    if (rc > 0 && rc != 3) {
      const RSKNAME& src = source_name(u);
      xpmlog(598, 2669, w.r + 1, src.length, src.text, a.length, a.text);
      return 1;
    }
    // The observation is copied out because updateRiskFactors overwrites the factor cells, while
    // one observation may have to survive several missing states before its own horizon is
    // reached.
    for (int k = 0; k < u->factor_count; ++k) u->observation[k] = factor_value(s->factors[k]);
    if (u->match != kMatchNone) {
      w.take(date, horizon, replications);
      continue;
    }
    int adjusted = 0;
    const int code = updateRiskFactors(con, aps, sink, sim_case, w.r, w.j, 0, &adjusted);
    if (adjusted && counters) ++counters[w.j];
    if (++w.j == horizons) {
      ++w.r;
      w.j = 0;
    }
    w.worst = std::max(w.worst, code);
    // Code 1 ends the case early; other codes let it go on and show only in the returned maximum.
    if (code == 1) break;
  }
  if (rc == 1 || w.r < replications) {
    const AnalysisPart part = analysis_part(con);
    if (part.part < part.parts) set_state_counter(con, s, s->cases);
    w.complete(replications);
  }
  // After the last case the counter is set to the full total, since in a divided run it stands at
  // the last state this part stored.
  if (sim_case == s->cases - 1) set_state_counter(con, s, s->cases);
  return w.worst;
}

}  // namespace qor

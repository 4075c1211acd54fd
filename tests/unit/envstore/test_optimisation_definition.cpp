// The definition of a portfolio optimisation: the checks of its simulation, measures,
// horizons and constraint groups (each refusal with its message and nothing defined), the
// horizons sorted with repeats removed, and what it takes over from its simulation.
#include <gtest/gtest.h>

#include <vector>

#include "records/analysis_define.h"
#include "tests/unit/analysis/analysis_args.h"
#include "tests/unit/envstore/store_fixture.h"

namespace qor {
namespace {

using namespace testing;

// Gives an analysis without any settings, or null when it could not be defined. The tests use the
// name "Opt" again and again, defining it anew for each case.
RSKANL* define(RSKCON* con, const char* name) {
  NameHead n = lit(name);
  RSKOBJF* o = nullptr;
  EXPECT_EQ(rskanld(con, &o, &n, nullptr, nullptr), 0);
  return o ? static_cast<RSKANL*>(o->record) : nullptr;
}

// The defaults form a definition that is accepted once "Hist" exists. Each case changes only the
// members it is about, so a refusal can be put down to that change.
struct Definition {
  const char* simulation = "Hist";
  int objective = 3, constraint = 1;
  std::vector<int> horizons = {1};
  std::vector<double> values = {0.1};
  // Running totals of the values at the end of each group, not group sizes: 1, 2, 4 over four
  // values makes groups of one, one and two. The last total is therefore the number of values.
  std::vector<int> totals = {1};
};

// The arguments point into d and into two local names, so they hold only for the length of the
// call.
int optimise(RSKCON* con, RSKANL* a, const Definition& d) {
  NameHead sim = lit(d.simulation), none = lit("");
  OptimisationArgs o{&sim,
                     d.objective,
                     d.constraint,
                     static_cast<int>(d.horizons.size()),
                     d.horizons.data(),
                     static_cast<int>(d.values.size()),
                     d.values.data(),
                     static_cast<int>(d.totals.size()),
                     d.totals.data(),
                     &none,
                     &none,
                     1};
  return rsaporta(con, a, o);
}

TEST(OptimisationDefinition, ChecksAndHorizons) {
  TempLibrary lib("OPLIB");
  StoreContext s;
  RSKCON* con = s.con;
  ASSERT_EQ(open_env(con, "OPLIB.E", 1), 0);
  // The simulations have the single horizon 5, which none of the optimisations below asks for, so
  // a horizon left over from the simulation would be noticed.
  const int horizons[] = {5};
  NameHead pl = lit("PL"), value = lit("Value");
  RSKANL* hist = define(con, "Hist");
  EXPECT_EQ(rsahsma(con, hist, simulation(horizons, 1, nullptr), 0), 0);
  EXPECT_EQ(rsasimb(con, hist, &pl, 2), 0);
  // Same as Hist but for a second output variable, which alone makes it unfit for an optimisation.
  RSKANL* two = define(con, "Two");
  EXPECT_EQ(rsahsma(con, two, simulation(horizons, 1, nullptr), 0), 0);
  EXPECT_EQ(rsasimb(con, two, &pl, 2), 0);
  EXPECT_EQ(rsasimb(con, two, &value, 2), 0);
  RSKANL* scen = define(con, "Scen");
  EXPECT_EQ(rsascna(con, scen, 2), 0);

  struct Refusal {
    const char* what;
    Definition d;
    int message;
  } refusals[] = {
      {"no simulation", {.simulation = ""}, 8124},
      {"no objective", {.objective = 0}, 8124},
      {"no constraint", {.constraint = 0}, 8124},
      {"an unknown simulation", {.simulation = "Nosuch"}, 8125},
      {"a scenario analysis", {.simulation = "Scen"}, 8315},
      {"two output variables", {.simulation = "Two"}, 8128},
      {"Return subject to Return", {.objective = 1, .constraint = 1}, 8126},
      {"STD subject to STD", {.objective = 2, .constraint = 2}, 8126},
      {"ES subject to STD", {.objective = 3, .constraint = 2}, 8126},
      {"two groups for three horizons",
       {.horizons = {1, 2, 3}, .values = {0.1, 0.2}, .totals = {1, 2}},
       8127},
      {"two groups for one horizon", {.values = {0.1, 0.2}, .totals = {1, 2}}, 8127},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.what);
    // Without this, messages from the cases before would be counted again, as several share a
    // number.
    platform::clear_message_events();
    RSKANL* a = define(con, "Opt");
    EXPECT_EQ(optimise(con, a, r.d), 1);
    EXPECT_EQ(count_message(598, r.message), 1);
  }

  // The six problem kinds are accepted.
  const int pairs[][2] = {{1, 2}, {2, 1}, {1, 4}, {4, 1}, {1, 3}, {3, 1}};
  for (const auto& p : pairs) {
    Definition d;
    d.objective = p[0];
    d.constraint = p[1];
    EXPECT_EQ(optimise(con, define(con, "Opt"), d), 0) << p[0] << " " << p[1];
  }

  // Horizons 3, 1, 3, 2 become 1, 2, 3; they replace the simulation's, and the simulation's
  // options and output variables come over.
  platform::clear_message_events();
  Definition d;
  d.horizons = {3, 1, 3, 2};
  d.values = {0.1, 0.2, 0.3, 0.4};
  // Groups are matched with the horizons left after repeats are removed: three groups fit 1, 2, 3
  // although four horizons were passed.
  d.totals = {1, 2, 4};
  RSKANL* a = define(con, "Opt");
  ASSERT_EQ(optimise(con, a, d), 0);
  ASSERT_EQ(a->opt.horizon_count, 3);
  EXPECT_EQ(std::vector<int>(a->opt.horizons, a->opt.horizons + 3), (std::vector<int>{1, 2, 3}));
  ASSERT_EQ(a->sim.horizon_count, 3);
  // The largest horizon follows the new list too; the simulation's own was 5.
  EXPECT_EQ(a->sim.largest_horizon, 3);
  EXPECT_EQ(a->sub_kind, 3);
  EXPECT_EQ(a->outvar_count, 1);
  EXPECT_EQ(count_message(598, 2619), 0);
  // A horizon of 0 is reported and taken as 1; three equal horizons become one.
  Definition z;
  // The 0 becomes 1 before repeats are dropped: 0, 4, 4, 4 turns into 1, 4, which matches the two
  // groups given.
  z.horizons = {0, 4, 4, 4};
  z.values = {0.1, 0.2};
  z.totals = {1, 2};
  a = define(con, "Opt");
  ASSERT_EQ(optimise(con, a, z), 0);
  EXPECT_EQ(count_message(598, 2619), 1);
  ASSERT_EQ(a->opt.horizon_count, 2);
  EXPECT_EQ(a->opt.horizons[0], 1);
  EXPECT_EQ(a->opt.horizons[1], 4);
}

}  // namespace
}  // namespace qor

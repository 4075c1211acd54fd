// The output rows of a simulation: a two-factor, two-horizon run through the kernel with a
// generator of its own, completed and written (SIMRFS, SIMRFIM, SIMSTAT, SIMDENS, SIMVALUE)
// against a golden listing, the summary fields of case 0, percentages, the report of
// unchanged risk factors and the level enumeration.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/simulation_outputs.h"
#include "working/processing_structure.h"
#include "engine/run_lists.h"
#include "host/missing.h"
#include "results/output_datasets.h"
#include "tests/unit/analysis/simulation_run_fixture.h"

namespace qor {
namespace {

using namespace sim_test;

const double M = missing_value();

// Factor 1 moves with the replication and the horizon, factor 2 in a short cycle.
double factor_at(int factor, int replication, int horizon) {
  // With these numbers factor 0 at replication 2 is 11 on horizon 0 and 12 on horizon 1. Factor 1
  // ignores the horizon and runs through 19.8, 20.0, 20.2, 19.9, 20.1 before it repeats, so it
  // stays within 0.2 of its base of 20.
  return factor == 0 ? 10 + 0.5 * replication * (horizon + 1)
                     : 20 + 0.1 * ((replication * 7) % 5) - 0.2;
}

// Stores each factor through the layout's value pointers before it calls the sink, because the
// sink gets only the case, replication and horizon and has to find the values there. The highest
// sink return code becomes the result.
int two_factor_generator(RSKCON* con, AnalysisProcessing* aps, SimulationSink sink, int c) {
  const SimulationLayout* s = simulation_layout(aps);
  int worst = 0;
  for (int r = 0; r < s->replications; ++r)
    for (int h = 0; h < s->horizon_count; ++h) {
      for (int i = 0; i < s->factor_count; ++i)
        *static_cast<double*>(s->factors[i]->value) = factor_at(i, r, h);
      worst = std::max(worst, sink(con, aps, c, r, h));
    }
  return worst;
}

// A generator that leaves every factor at its base value.
int still_generator(RSKCON* con, AnalysisProcessing* aps, SimulationSink sink, int c) {
  // Nothing is stored through the factor pointers, so the values stay as the layout left them.
  // Only horizon 0 is run, which fits a layout of a single horizon.
  const SimulationLayout* s = simulation_layout(aps);
  for (int r = 0; r < s->replications; ++r) sink(con, aps, c, r, 0);
  return 0;
}

// Recomputes a value from its indices instead of storing the run. It has to use the same formula
// as the generator, or the importance figures would be paired with factor values the run never
// produced.
double read_factor(RSKCON*, AnalysisProcessing*, int factor, int, int replication, int horizon) {
  return factor_at(factor, replication, horizon);
}

// Filled by collect and shared by the tests. SetUp empties it, and a test that indexes rows clears
// it again just before the call it checks.
std::vector<std::string> g_rows;

std::string trimmed(const char* field, std::size_t room) {
  std::string t(field, room);
  // For an all-blank field find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole text
  // is erased and the result is empty.
  t.erase(t.find_last_not_of(' ') + 1);
  return t;
}

std::string number(double v) {
  if (is_missing(v)) return ".";
  char text[32];
  // Six significant digits keep rounding differences between builds out of the golden listing.
  // Magnitudes below 5e-13 print as 0, which also avoids a "-0" or a stray 1e-17.
  std::snprintf(text, sizeof text, "%.6g", std::fabs(v) < 5e-13 ? 0.0 : v);
  return text;
}

// Prints the row the record holds, by the output it goes to.
int collect(RSKCON* con, RSKOUTD* d) {
  const OutputRecord& r = output_run_state(con)->record;
  std::ostringstream o;
  const std::string id = number(r.simulation_case) + " " + number(r.simulation_time) + " ";
  const std::string variable = trimmed(r.output_variable, sizeof r.output_variable);
  switch (d->kind) {
    case kOutSimrfs: {
      // The factor values of this row are not taken from the record but from the layout, reached
      // through con->analysis. That is why SetUp sets that pointer.
      const SimulationLayout* s = simulation_layout(con->analysis);
      o << "SIMRFS " << id << trimmed(r.type_word, sizeof r.type_word);
      for (int i = 0; s && i < s->factor_count; ++i)
        o << " " << number(*static_cast<double*>(s->factors[i]->value));
      break;
    }
    case kOutSimrfim:
      o << "SIMRFIM " << id << variable << " " << trimmed(r.name, sizeof r.name) << " n "
        << number(r.nrep) << " " << number(r.n) << " change " << number(r.mean) << " "
        << number(r.std) << " " << number(r.min) << " " << number(r.max) << " cuts";
      for (int q = 0; q < 4; ++q) o << " " << number(r.importance[q]);
      o << " ri " << number(r.ri) << " rank " << number(r.rank) << " corr " << number(r.corr);
      break;
    case kOutSimstat:
      o << "SIMSTAT " << id << variable << " n " << number(r.nrep) << " " << number(r.n) << " "
        << number(r.nmiss) << " moments " << number(r.mean) << " " << number(r.std) << " "
        << number(r.skewness) << " " << number(r.kurtosis) << " order " << number(r.min) << " "
        << number(r.median) << " " << number(r.max) << " var " << number(r.var) << " "
        << number(r.es) << " " << number(r.var_l) << " " << number(r.var_u) << " pct "
        << number(r.var_pct) << " base " << number(r.base_case_value) << " p5 "
        << number(r.percentiles[4]);
      break;
    case kOutSimdens:
      o << "SIMDENS " << id << variable << " " << number(r.x) << " " << number(r.profit) << " "
        << number(r.pl_pct) << " " << number(r.pdf) << " " << number(r.cdf) << " "
        << number(r.cdf_adj);
      break;
    case kOutSimvalue:
      o << "SIMVALUE " << id << number(r.simulation_replication) << " pl " << number(r.pl)
        << " value " << number(r.value) << " q " << number(r.quintile) << " d "
        << number(r.decile);
      break;
    default:
      o << "kind " << d->kind;
  }
  g_rows.push_back(o.str());
  return 0;
}

class SimulationOutputs : public SimulationRun {
 protected:
  // The base class goes first, since the record and the context used here come from it. A test
  // that wants rows must still set row_writer itself, after lay_out.
  void SetUp() override {
    SimulationRun::SetUp();
    init_output_record(&outputs->record);
    g_rows.clear();
    con->analysis = &structure.aps;
  }
  void TearDown() override {
    // Detaches the analysis before the base class takes the context down.
    con->analysis = nullptr;
    SimulationRun::TearDown();
  }
  RSKOUTD* open(int kind) {
    RSKOUTD* d = descriptor(kind);
    d->open = 1;
    // collect chooses the row format by this kind.
    d->kind = kind;
    return d;
  }
  // The analysis' part of a cell whose head holds the base value.
  unsigned char* cell_area(double base_value) {
    // The buffer is sized from area_size, so lay_out has to come first. The returned pointer
    // points into the member vector, and another call would invalidate it.
    structure.aps.area_offset = kCellHeadSize;
    cell.assign(static_cast<std::size_t>(kCellHeadSize + structure.aps.area_size), 0);
    ResultCellHead head{};
    head.instruments = 1;
    head.value_total = base_value;
    std::memcpy(cell.data(), &head, sizeof head);
    return cell.data() + kCellHeadSize;
  }
  std::vector<unsigned char> cell;
};

std::string golden_path() {
  return std::string(QOR_SOURCE_DIR) + "/tests/unit/analysis/golden/simulation_rows.txt";
}

TEST_F(SimulationOutputs, ATwoFactorTwoHorizonRunAgainstItsGoldenListing) {
  factor("F1", 10);
  factor("F2", 20);
  options().simdens = 1;
  options().simrfim = 1;
  options().ndensity = 8;
  ASSERT_EQ(lay_out(60, {1, 3}), 0);
  SimulationLayout* s = sim();
  // Room for the importance is part of the layout, so simrfim has to be set before lay_out.
  ASSERT_NE(s->rf_importance, nullptr);
  s->row_writer = &collect;
  s->read_factor = &read_factor;
  open(kOutSimrfs);
  ASSERT_EQ(rsasim1(con, &structure.aps, &two_factor_generator), 0);
  // Phase 2's result: P/L driven by factor 1 with a small disturbance.
  unsigned char* area = cell_area(1000);
  // Fills both horizons before rsasim4 completes them. The formula comes to 2r(h + 1) plus a
  // disturbance from -3 to 3, less 20: replication 1 on horizon 0 gives 2 + 6 - 3 - 20 = -15. The
  // shift by 20 makes the low replications losses.
  for (int h = 0; h < 2; ++h) {
    double* values = simulation_values(s, simulation_block(s, area, 0, h, &s->outvars[0]));
    for (int r = 0; r < 60; ++r)
      values[r] = 4 * (factor_at(0, r, h) - 10) + ((r * 13) % 7) - 3 - 20;
  }
  // Opened before rsasim4, as none of the later calls is handed this output.
  open(kOutSimrfim);
  ASSERT_EQ(rsasim4(con, &structure.aps, area), 0);
  EXPECT_EQ(rsasim5(con, &structure.aps, area, open(kOutSimstat)), 0);
  EXPECT_EQ(rsasim6(con, &structure.aps, area, open(kOutSimdens)), 0);
  EXPECT_EQ(rsasim9(con, &structure.aps, area, open(kOutSimvalue)), 0);
  EXPECT_EQ(descriptor(kOutSimstat)->observations, 2);
  EXPECT_EQ(descriptor(kOutSimrfs)->observations, 12);
  // One row for each of 60 replications on 2 horizons.
  EXPECT_EQ(descriptor(kOutSimvalue)->observations, 120);

  std::string got;
  for (const std::string& row : g_rows) got += row + "\n";
  // With the variable set, the listing is rewritten first and then compared with itself, so the
  // changed file has to be inspected by hand. The temporary stream closes at the end of its
  // statement, before the file is read back. Without a golden file the expected text is empty and
  // the comparison fails.
  if (std::getenv("QOR_UPDATE_GOLDEN")) {
    std::ofstream(golden_path()) << got;
  }
  std::ifstream in(golden_path());
  std::stringstream want;
  want << in.rdbuf();
  EXPECT_EQ(got, want.str());

  // The summary fields of case 0 and the first horizon.
  OutputRecord& r = outputs->record;
  // The row writers share this record, so values left from them could satisfy the checks below.
  // Missing values show that rsasim7 fills the fields itself.
  r.var = r.es = M;
  ASSERT_EQ(rsasim7(con, &structure.aps, area, descriptor(kOutSummary)), 0);
  const auto* st = reinterpret_cast<const SimulationStatistics*>(
      simulation_block(s, area, 0, 0, &s->outvars[0]));
  EXPECT_EQ(r.var, st->var);
  EXPECT_EQ(r.es, st->es);
  EXPECT_LE(r.var_l, r.var_u);
  // 1000 is the base value put into the cell head above.
  EXPECT_EQ(r.var_pct, percent(st->var, 1000));
}

TEST_F(SimulationOutputs, ThinBlocksGiveMissingClassesAndUnscaledDistributions) {
  factor("F1", 10);
  options().simdens = 1;
  options().ndensity = 8;
  ASSERT_EQ(lay_out(5, {1}), 0);
  SimulationLayout* s = sim();
  s->row_writer = &collect;
  ASSERT_EQ(rsasim1(con, &structure.aps, &two_factor_generator), 0);
  unsigned char* area = cell_area(100);
  double* block = simulation_block(s, area, 0, 0, &s->outvars[0]);
  double* values = simulation_values(s, block);
  values[0] = 3;  // one valid replication
  for (int r = 1; r < 5; ++r) values[r] = M;
  ASSERT_EQ(rsasim4(con, &structure.aps, area), 0);
  g_rows.clear();
  ASSERT_EQ(rsasim9(con, &structure.aps, area, open(kOutSimvalue)), 0);
  ASSERT_EQ(g_rows.size(), 5u);
  // The value is the base of 100 plus the P/L of 3, and replications are numbered from 1. One
  // valid value is too few for quintile and decile classes, so both are missing.
  EXPECT_EQ(g_rows[0], "SIMVALUE 0 1 1 pl 3 value 103 q . d .");
  EXPECT_EQ(g_rows[1], "SIMVALUE 0 1 2 pl . value . q . d .");
  // A density whose total is missing: the cumulative values as they are, no adjustment.
  auto* density = reinterpret_cast<double*>(reinterpret_cast<unsigned char*>(block) +
                                            s->density_offset);
  // Written after rsasim4 so that completion cannot overwrite it. For 8 points the grid is at 0 to
  // 7, the density at 8 to 15, the cumulative values at 16 to 23 and the total at 24.
  for (int i = 0; i < 8; ++i) {
    density[i] = i;
    density[8 + i] = 0.1;
    density[16 + i] = 0.1 * i;
  }
  density[24] = M;
  g_rows.clear();
  ASSERT_EQ(rsasim6(con, &structure.aps, area, open(kOutSimdens)), 0);
  ASSERT_EQ(g_rows.size(), 8u);
  // Index 3 is point 4: grid value 3, which is 3 percent of the base 100, density 0.1 and
  // cumulative value 0.3.
  EXPECT_EQ(g_rows[3], "SIMDENS 0 1 P/L 4 3 3 0.1 0.3 .");
}

TEST(SimulationPercent, PercentOfABase) {
  struct Case {
    double value, base, expected;  // NaN: missing
  };
  // A zero or missing operand on the base side gives missing. The base counts by its magnitude, so
  // 1 of -4 is 25, not -25. The quotient 1e163 is taken as missing although a double could hold
  // it.
  const Case cases[] = {{5, 0, NAN}, {M, 2, NAN}, {1, -4, 25}, {3, M, NAN},
                        {1e160, 1e-3, NAN}, {-2, 8, -25}};
  for (const Case& c : cases) {
    const double got = percent(c.value, c.base);
    if (std::isnan(c.expected)) {
      EXPECT_TRUE(is_missing(got)) << c.value << " " << c.base;
    } else {
      EXPECT_EQ(got, c.expected) << c.value << " " << c.base;
    }
  }
}

TEST_F(SimulationOutputs, UnchangedRiskFactorsAreReportedTwentyAtMost) {
  for (int i = 0; i < 25; ++i) factor(("U" + std::to_string(i + 1)).c_str(), i);
  ASSERT_EQ(lay_out(4, {1}), 0);
  // Drops messages of the layout step, so the counts cover the run alone.
  platform::clear_message_events();
  ASSERT_EQ(rsasim1(con, &structure.aps, &still_generator), 0);
  EXPECT_EQ(testing::count_message(598, 2807), 1);
  EXPECT_EQ(testing::count_message(598, 2808), 0);
  // Stays -1 if message 2809 never appears, which fails the final check.
  int listed = -1;
  for (const auto& e : platform::message_events()) {
    if (e.set != 598 || e.number != 2809) continue;
    ASSERT_EQ(e.args.size(), 2u);
    EXPECT_EQ(e.args[0], "20");
    // Names are separated by commas, so 19 commas mean 20 names.
    listed = static_cast<int>(std::count(e.args[1].begin(), e.args[1].end(), ',')) + 1;
    EXPECT_EQ(e.args[1].substr(0, 4), "  U1");
    EXPECT_EQ(e.args[1].back(), '.');
    EXPECT_EQ(e.args[1].find("U21"), std::string::npos);
  }
  EXPECT_EQ(listed, 20);
}

int g_levels = 0;
// The comma operator counts the call and then returns 0, the success code.
int count_level(RSKCON*, RSKOUTD*) { return ++g_levels, 0; }

TEST_F(SimulationOutputs, LevelsOfTheClassificationColumns) {
  factor("F1", 10, "RATES");
  category(0, "RATES");
  EXPECT_EQ(rskvar0(con), 0);
  ASSERT_EQ(lay_out(3, {1, 2}), 0);
  ASSERT_EQ(rsasim1(con, &structure.aps, &two_factor_generator), 0);
  unsigned char* area = cell_area(100);
  ASSERT_EQ(rsasim4(con, &structure.aps, area), 0);
  RSKOUTD* d = open(kOutSimstat);
  g_levels = 0;
  ASSERT_EQ(rsasiml(con, &structure.aps, area, &count_level, d), 0);
  // The 2 x 2 statistics rows, nothing enumerated beside them.
  EXPECT_EQ(g_levels, 4);
  // Enumerating levels writes no rows, so the observation count stays at 0.
  EXPECT_EQ(d->observations, 0);
  // A kind that rsasiml does not handle has to come back as 1.
  d->kind = 7;
  platform::clear_message_events();
  EXPECT_EQ(rsasiml(con, &structure.aps, area, &count_level, d), 1);
}

}  // namespace
}  // namespace qor

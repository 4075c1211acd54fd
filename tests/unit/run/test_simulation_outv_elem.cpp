// OUTV_ELEM over a completed simulation cell: the completion fills the run's table of
// output-variable statistics, and the built-in's run-time routine reads an element's value at
// risk and mean from it as a post-variable method would.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "analysis/post_methods.h"
#include "compiler/run_routines.h"
#include "working/processing_structure.h"
#include "host/compiler.h"
#include "host/missing.h"
#include "records/execution_block.h"
#include "records/rskcmp.h"
#include "tests/unit/analysis/simulation_run_fixture.h"

namespace qor {
namespace {

using namespace sim_test;

// Calls OUTV_ELEM(keyword, name, index) through its run-time routine.
double outv_elem(RSKCON* con, std::string keyword, std::string name, double index) {
  RSKCMP block{};
  block.owner = con;
  CMPARG args[3] = {{3, 0, keyword.data(), static_cast<int>(keyword.size())},
                    {3, 0, name.data(), static_cast<int>(name.size())},
                    {2, 1, &index, 8}};
  double result = 0;
  CMPARGS call_args{3, CMPARG{2, 0, &result, 8}, args, nullptr};
  CMPCALL call{};
  call.user = &block;
  EXPECT_EQ(rskoutve(&call, &call_args, nullptr, nullptr, nullptr), 0);
  return result;
}

// A simulation whose analysis outputs P/L and element 2 of OUTA, an output array carried in
// the instrument values, over one cell whose base value is 500.
class OutvElem : public SimulationRun {
 protected:
  // Lays out reps replications over the horizons and makes the cell.
  void lay_out_cell(int reps, std::vector<int> horizons) {
    factor("F1", 10);
    RSKVAR* outa = nullptr;
    ASSERT_EQ(testing::define(con, {.name = "OUTA", .kind = kKindOutput, .type = kTypeArray,
                                    .role = kRoleComputed},
                              &outa),
              0);
    outa->dimension = 3;
    outa->slot_state = 2;
    outa->result_offset = 16;
    rskname(con, &element.name, "OUTA_2", 6);
    structure.a.outvars_head = structure.a.outvars_tail = &element;
    ASSERT_EQ(lay_out(reps, horizons), 0);
    s = sim();
    ASSERT_EQ(s->outvar_count, 2);
    ASSERT_EQ(std::string(s->outvars[1].name, s->outvars[1].name_length), "OUTA_2");
    ASSERT_EQ(rsasim1(con, &structure.aps, &test_generator), 0);
    structure.aps.area_offset = kCellHeadSize;
    cell.assign(kCellHeadSize + structure.aps.area_size, 0);
    ResultCellHead head{};
    head.instruments = 1;
    head.value_total = 500;
    std::memcpy(cell.data(), &head, sizeof head);
    area = cell.data() + kCellHeadSize;
  }
  // The replication values of output j at horizon h of case 0.
  double* values(int j, int h = 0) {
    return simulation_values(s, simulation_block(s, area, 0, h, &s->outvars[j]));
  }

  NameListNode element{};
  SimulationLayout* s = nullptr;
  std::vector<unsigned char> cell;
  unsigned char* area = nullptr;
};

TEST_F(OutvElem, OutvElemReadsTheStatisticsOfACompletedCell) {
  ASSERT_NO_FATAL_FAILURE(lay_out_cell(40, {1}));
  for (int r = 0; r < 40; ++r) values(1)[r] = 40 - r;  // 1 ... 40
  for (int r = 0; r < 40; ++r) values(0)[r] = r % 4;
  ASSERT_EQ(rsasim4(con, &structure.aps, area), 0);

  // The 5% quantile of 1 ... 40 is 2, a loss of 2; the mean 20.5.
  EXPECT_EQ(outv_elem(con, "VAR", "OUTA", 2), -2);
  EXPECT_EQ(outv_elem(con, "mean", "OUTA", 2), 20.5);
  EXPECT_EQ(outv_elem(con, "MIN", "OUTA", 2), 1);
  EXPECT_EQ(outv_elem(con, "MEDIAN", "OUTA", 2), 20);
  EXPECT_TRUE(is_missing(outv_elem(con, "VAR", "OUTA", 1)));  // no statistics of element 1
  EXPECT_TRUE(is_missing(outv_elem(con, "VALUE", "OUTA", 2)));
  con->exec->output_statistics = nullptr;
}

// What a post-variable method reads with OUTV_ELEM in each state it runs for: the statistics of
// the state's case and horizon and the value of its replication.
struct PostRead {
  double value, mean, max;
};
RSKCON* g_post_con = nullptr;
std::vector<PostRead> g_post_reads;
int read_outv_elem(RSKCON* con, char kind) {
  EXPECT_EQ(kind, 'V');
  EXPECT_EQ(con, g_post_con);
  g_post_reads.push_back({outv_elem(con, "VALUE", "OUTA", 2), outv_elem(con, "MEAN", "OUTA", 2),
                          outv_elem(con, "max", "OUTA", 2)});
  return 0;
}

TEST_F(OutvElem, PostVariableMethodsReadTheirOwnCaseHorizonAndReplication) {
  constexpr int kReps = 4;
  ASSERT_NO_FATAL_FAILURE(lay_out_cell(kReps, {1, 3}));
  ASSERT_EQ(s->horizon_count, 2);
  s->outvars[1].weighting = 1;  // weighted by value: X.value is the replication's own
  s->produced = kReps;
  // Horizon h, replication r: OUTA_2 is 100 (h + 1) + r.
  for (int h = 0; h < 2; ++h)
    for (int r = 0; r < kReps; ++r) {
      values(1, h)[r] = 100.0 * (h + 1) + r;
      values(0, h)[r] = r;
    }
  ASSERT_EQ(rsasim4(con, &structure.aps, area), 0);
  g_post_con = con;
  g_post_reads.clear();
  s->post_runner = &read_outv_elem;
  ASSERT_EQ(postvar_run(con, &structure.aps, area), 0);
  s->post_runner = nullptr;
  // The states in the walk's order: replication by replication, each horizon in turn.
  ASSERT_EQ(g_post_reads.size(), 2u * kReps);
  for (int r = 0; r < kReps; ++r)
    for (int h = 0; h < 2; ++h) {
      const PostRead& read = g_post_reads[static_cast<std::size_t>(r * 2 + h)];
      EXPECT_EQ(read.value, 100.0 * (h + 1) + r) << r << " " << h;
      EXPECT_EQ(read.mean, 100.0 * (h + 1) + 1.5) << r << " " << h;
      EXPECT_EQ(read.max, 100.0 * (h + 1) + 3) << r << " " << h;
    }
  // Afterwards the table holds the cell's case 0 and first horizon again, without a value.
  EXPECT_EQ(outv_elem(con, "MEAN", "OUTA", 2), 101.5);
  EXPECT_TRUE(is_missing(outv_elem(con, "VALUE", "OUTA", 2)));
  con->exec->output_statistics = nullptr;
}

}  // namespace
}  // namespace qor

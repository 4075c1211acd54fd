// OUTV_ELEM over a completed simulation cell: the completion fills the run's table of
// output-variable statistics, and the built-in's run-time routine reads an element's value at
// risk and mean from it as a post-variable method would.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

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

TEST_F(SimulationRun, OutvElemReadsTheStatisticsOfACompletedCell) {
  factor("F1", 10);
  // OUTA, an output array carried in the instrument values; the analysis outputs element 2.
  RSKVAR* outa = nullptr;
  ASSERT_EQ(testing::define(con, {.name = "OUTA", .kind = kKindOutput, .type = kTypeArray,
                                  .role = kRoleComputed},
                            &outa),
            0);
  outa->dimension = 3;
  outa->slot_state = 2;
  outa->result_offset = 16;
  NameListNode element{};
  rskname(con, &element.name, "OUTA_2", 6);
  structure.a.outvars_head = structure.a.outvars_tail = &element;
  ASSERT_EQ(lay_out(40, {1}), 0);
  SimulationLayout* s = sim();
  ASSERT_EQ(s->outvar_count, 2);
  ASSERT_EQ(std::string(s->outvars[1].name, s->outvars[1].name_length), "OUTA_2");
  ASSERT_EQ(rsasim1(con, &structure.aps, &test_generator), 0);
  structure.aps.area_offset = kCellHeadSize;
  std::vector<unsigned char> cell(kCellHeadSize + structure.aps.area_size, 0);
  ResultCellHead head{};
  head.instruments = 1;
  head.value_total = 500;
  std::memcpy(cell.data(), &head, sizeof head);
  unsigned char* area = cell.data() + kCellHeadSize;
  double* values = simulation_values(s, simulation_block(s, area, 0, 0, &s->outvars[1]));
  for (int r = 0; r < 40; ++r) values[r] = 40 - r;  // 1 ... 40
  double* pl = simulation_values(s, simulation_block(s, area, 0, 0, &s->outvars[0]));
  for (int r = 0; r < 40; ++r) pl[r] = r % 4;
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

}  // namespace
}  // namespace qor

// Parameter matrices: their name indexes, definition and printing, the loading of parameters
// and linear-transformation data sets for a run, and the preparation of a transformation.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/parameter_matrices.h"
#include "support/hash_table.h"
#include "tests/unit/engine/market_data.h"

namespace qor {
namespace {

using testing::TestColumn;
using testing::TestRow;
using testing::text;

std::vector<double> values_of(const RSKPMX* m, int extra = 0) {
  std::size_t n = static_cast<std::size_t>((m->rows.count + extra) * m->cols.count);
  return m->values ? std::vector<double>(m->values, m->values + n) : std::vector<double>{};
}

std::string name_at(const RSKPID& index, int i) {
  return std::string(index.entries[i].name, index.entries[i].length);
}

class ParameterMatrices : public testing::MarketDataTest {
 protected:
  void SetUp() override {
    MarketDataTest::SetUp();
    factors({"A", "B"});
  }
  // Defines matrix name over a source of the type (Parameters or LinTrans), referenced by the
  // run's methods.
  RSKPMX* matrix(const char* name, const char* source_name, bool transform = false) {
    NameHead n = text(name), s = text(source_name);
    RSKOBJF* entry = nullptr;
    EXPECT_EQ(rskpmxd(con, &entry, &n, nullptr, &s, transform, nullptr), 0);
    if (!entry) return nullptr;
    set_attr(var(name), kAttrUsed);
    return static_cast<RSKPMX*>(entry->record);
  }
  // Gives the names of an index as a definition does.
  void give(RSKPID* index, const std::vector<const char*>& names) {
    ASSERT_EQ(rskpidm(con, index, static_cast<int>(names.size()), 0), 0);
    for (std::size_t i = 0; i < names.size(); ++i)
      EXPECT_EQ(rskpida(con, index, names[i], -1, static_cast<int>(i)), 0);
    index->given = 1;
  }
  static double nan() { return missing_value(); }
};

bool same(const std::vector<double>& a, const std::vector<double>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!(a[i] == b[i] || (std::isnan(a[i]) && std::isnan(b[i])))) return false;
  return true;
}

TEST_F(ParameterMatrices, IndexesOfNames) {
  RSKPID small{}, large{};
  ASSERT_EQ(rskpidm(con, &small, 10000, 0), 0);
  ASSERT_EQ(rskpidm(con, &large, 10001, 1), 0);
  EXPECT_EQ(small.nbuckets, zhashsz(1000));
  EXPECT_EQ(large.nbuckets, zhashsz(500));
  EXPECT_EQ(large.countd, 10001.0);
  std::string forty(40, 'q');
  forty[0] = 'L';
  EXPECT_EQ(rskpida(con, &small, forty.c_str(), -1, 0), 0);
  EXPECT_EQ(testing::count_message(598, 1980), 1);
  EXPECT_EQ(small.entries[0].length, 32);
  EXPECT_EQ(rskpid(con, &small, forty.c_str(), 40), &small.entries[0]);
  // The same name at two positions: both reported, the first found.
  EXPECT_EQ(rskpida(con, &small, "Rate", -1, 1), 0);
  EXPECT_EQ(rskpida(con, &small, "RATE", -1, 2), 0);
  EXPECT_EQ(testing::count_message(598, 1981), 1);
  EXPECT_EQ(rskpid(con, &small, "rate", -1), &small.entries[1]);
  EXPECT_EQ(name_at(small, 2), "RATE");
  // A position given a new name is found by that name only.
  EXPECT_EQ(rskpida(con, &small, "Other", -1, 1), 0);
  EXPECT_EQ(rskpid(con, &small, "other", -1), &small.entries[1]);
  EXPECT_EQ(rskpid(con, &small, "rate", -1), nullptr);
  EXPECT_EQ(rskpida(con, &small, "Out", -1, 10000), 1);  // outside the index
}

TEST_F(ParameterMatrices, DefinitionAndPrinting) {
  NameHead taken = text("A"), source = text("Nowhere");
  RSKOBJF* entry = nullptr;
  EXPECT_EQ(rskpmxd(con, &entry, &taken, nullptr, &source, 0, nullptr), 1);
  EXPECT_EQ(testing::count_message(598, 1175), 1);
  RSKPMX* m = matrix("M", "Nowhere", true);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(testing::count_message(598, 2418), 1);
  EXPECT_EQ(var("M")->kind, kKindParameterMatrix);
  EXPECT_EQ(var("M")->data_type, kTypeParameter);
  EXPECT_EQ(var("M")->value, m);
  NameHead name = text("m");
  EXPECT_EQ(rskpmx(con, &name)->record, m);
  give(&m->rows, {"A", "B"});
  give(&m->cols, {"X"});
  std::string listing = testing::capture_listing([&] { rskpmxp(con, m); });
  EXPECT_NE(listing.find("Parameter matrix M, market data source Nowhere"), std::string::npos)
      << listing;
  EXPECT_NE(listing.find("Linear transformation"), std::string::npos);
  EXPECT_NE(listing.find("2. B"), std::string::npos);
  EXPECT_NE(listing.find("1. X"), std::string::npos);
  // Redefining clears the indexes; rskpmx0 finds every matrix loaded.
  NameHead mm = text("M");
  ASSERT_EQ(rskpmxd(con, &entry, &mm, nullptr, &source, 0, rskpmx(con, &mm)), 0);
  EXPECT_EQ(entry->record, m);
  EXPECT_EQ(m->rows.count, 0);
  EXPECT_EQ(m->rows.given, 0);
  EXPECT_EQ(rskpmx0(con), 0);
}

TEST_F(ParameterMatrices, ParametersWithNumberedRows) {
  source("Par", kMdParameters, "P1");
  ASSERT_EQ(write("P1", {{"X"}, {"Y"}}, {{{1, 2}, {}}, {{3, 4}, {}}, {{5, 6}, {}}}), 0);
  RSKPMX* m = matrix("M", "Par");
  ASSERT_EQ(rskpmx1(con, 1), 0);
  EXPECT_EQ(m->rows.count, 3);
  EXPECT_EQ(m->rows.allocated, 0);
  ASSERT_EQ(m->cols.count, 2);
  EXPECT_EQ(rskpid(con, &m->cols, "y", -1)->position, 1);
  EXPECT_TRUE(same(values_of(m), {1, 2, 3, 4, 5, 6}));
  EXPECT_GT(exec.working_memory, 0u);
}

TEST_F(ParameterMatrices, ParametersWithGivenRowsAndColumns) {
  source("Par", kMdParameters, "P2");
  ASSERT_EQ(write("P2", {{"_NAME_", 8}, {"X"}, {"Y", 4}, {"Z"}},
                  {{{1, 2}, {"r1", "a"}}, {{9, 9}, {"zz", "b"}}, {{5, 6}, {"R3", "c"}}}),
            0);
  RSKPMX* m = matrix("M", "Par");
  give(&m->rows, {"r1", "r2", "r3"});
  give(&m->cols, {"Z", "Y", "W"});
  EXPECT_EQ(rskpmx1(con, 1), 0);
  // r2 is missing from the data; zz is not a row; Y is character and W absent: unbound.
  EXPECT_EQ(testing::count_message(598, 2409), 1);
  EXPECT_EQ(testing::count_message(598, 2413), 1);
  EXPECT_EQ(testing::count_message(598, 2419), 1);
  EXPECT_TRUE(same(std::vector<double>(m->rowflags, m->rowflags + 3), {1, 0, 1}));
  EXPECT_TRUE(same(values_of(m), {2, nan(), nan(), nan(), nan(), nan(), 6, nan(), nan()}));
}

TEST_F(ParameterMatrices, RowNamesFromTheData) {
  source("Par", kMdParameters, "P3", nullptr, "Row");
  ASSERT_EQ(write("P3", {{"Row", 8}, {"X"}}, {{{1}, {"a"}}, {{2}, {" "}}, {{3}, {"c"}}}), 0);
  RSKPMX* m = matrix("M", "Par");
  ASSERT_EQ(rskpmx1(con, 1), 0);
  // The blank row name is no row: the third observation becomes row 1.
  ASSERT_EQ(m->rows.count, 2);
  EXPECT_EQ(name_at(m->rows, 1), "c");
  EXPECT_TRUE(same(values_of(m), {1, 3}));
  // Rows given but no row-name column in the data: nothing is read.
  source("Bare", kMdParameters, "P4");
  ASSERT_EQ(write("P4", {{"X"}}, {{{1}, {}}}), 0);
  RSKPMX* bare = matrix("Bare", "Bare");
  give(&bare->rows, {"a"});
  platform::clear_message_events();
  EXPECT_EQ(rskpmx1(con, 1), 0);
  EXPECT_EQ(testing::count_message(598, 1985), 1);
  EXPECT_EQ(bare->values, nullptr);
}

TEST_F(ParameterMatrices, WhichMatricesARunLoads) {
  source("Par", kMdParameters, "P1");
  ASSERT_EQ(write("P1", {{"X"}}, {{{1}, {}}}), 0);
  RSKPMX* pricing_only = matrix("M", "Par");
  clear_attr(var("M"), kAttrUsed);
  var("M")->used = 1;
  EXPECT_EQ(rskpmx1(con, 0), 0);
  EXPECT_EQ(pricing_only->values, nullptr);
  EXPECT_EQ(rskpmx1(con, 1), 0);
  EXPECT_TRUE(same(values_of(pricing_only), {1}));
  // A source that does not exist fails the load.
  RSKPMX* lost = matrix("Lost", "NoSource");
  platform::clear_message_events();
  EXPECT_EQ(rskpmx1(con, 1), 1);
  EXPECT_EQ(testing::count_message(598, 1982), 1);
  EXPECT_EQ(lost->values, nullptr);
  // No numeric column at all.
  ASSERT_EQ(write("P5", {{"_NAME_", 8}}, {{{}, {"a"}}}), 0);
  source("Chars", kMdParameters, "P5");
  NameHead lost_name = text("Lost"), chars = text("Chars");
  RSKOBJF* entry = nullptr;
  ASSERT_EQ(rskpmxd(con, &entry, &lost_name, nullptr, &chars, 0, rskpmx(con, &lost_name)), 0);
  platform::clear_message_events();
  EXPECT_EQ(rskpmx1(con, 1), 1);
  EXPECT_EQ(testing::count_message(598, 1984), 1);
}

TEST_F(ParameterMatrices, LinearTransformations) {
  source("LT", kMdLinTrans, "LT");
  std::vector<TestColumn> cols = {{"_NAME_", 8}, {"_TYPE_", 8}, {"X"}, {"Y"}};
  ASSERT_EQ(write("LT", cols,
                  {{{1, 2}, {"A", "PATTERN"}},
                   {{9, 9}, {"", "mean"}},  // not MEAN: ignored
                   {{3, 4}, {"B", "PATTERN"}},
                   {{7, 7}, {"C", "PATTERN"}}}),
            0);
  RSKPMX* m = matrix("T", "LT", true);
  // Without names the data cannot be read.
  EXPECT_EQ(rskpmx1(con, 1), 1);
  EXPECT_EQ(testing::count_message(598, 1986), 1);
  give(&m->rows, {"A", "B"});
  give(&m->cols, {"X", "Y"});
  ASSERT_EQ(rskpmx1(con, 1), 0);
  // Rows, then MEAN with its default 0 and STD with its default 1.
  EXPECT_TRUE(same(values_of(m, 2), {1, 2, 3, 4, 0, 0, 1, 1}));
  ASSERT_EQ(write("LT", cols,
                  {{{0.5, 0.25}, {"", "MEAN"}}, {{2, 3}, {"", "STD"}}, {{1, 2}, {"A", "PATTERN"}}}),
            0);
  ASSERT_EQ(rskpmx1(con, 1), 0);
  EXPECT_TRUE(same(values_of(m, 2), {1, 2, nan(), nan(), 0.5, 0.25, 2, 3}));
  // Prepared: the rows are risk factors, the columns are not variables.
  platform::clear_message_events();
  EXPECT_EQ(rskpmxi(con, m), 1);
  EXPECT_EQ(testing::count_message(598, 1987), 2);
  EXPECT_EQ(m->rowvars[1]->var, var("B"));
}

TEST_F(ParameterMatrices, PreparationReadsTheNamesFromTheData) {
  source("Par", kMdParameters, "P6");
  ASSERT_EQ(write("P6", {{"_NAME_", 8}, {"A"}, {"B"}}, {{{1, 0}, {"A"}}, {{0, 1}, {"b"}}}), 0);
  RSKPMX* m = matrix("M", "Par");
  ASSERT_EQ(rskpmxi(con, m), 0);
  EXPECT_TRUE(m->rows.given && m->cols.given);
  EXPECT_EQ(m->colvars[0]->var, var("A"));
  EXPECT_EQ(m->rowvars[1]->var, var("B"));
  // Names kept beyond the run: the values are read with them and the clear returns them.
  ASSERT_EQ(rskpmx1(con, 1), 0);
  EXPECT_TRUE(same(values_of(m), {1, 0, 0, 1}));
  EXPECT_EQ(rskpmxc(con, m), 0);
  EXPECT_EQ(m->rows.entries, nullptr);
  rskpmxf(con, m);
  EXPECT_EQ(con->free->parameter_matrices, m);
}

}  // namespace
}  // namespace qor

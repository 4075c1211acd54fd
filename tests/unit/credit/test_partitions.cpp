// Exposure partitions: the mitigation rows of a portfolio file's input source grouped into
// connected partitions (one id table for exposures and mitigants, ids compared upper-cased),
// numbers for unlinked instruments, the grouping of 200 random links against the connected
// components of an independent implementation, and the partition data sets written, read
// back and discarded.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "credit/partitions.h"
#include "engine/names.h"
#include "credit/mitigation_config.h"
#include "engine/rskcon.h"
#include "host/status.h"
#include "statements/source_statements.h"
#include "support/hash_table.h"
#include "platform/kernel/log_sink.h"
#include "tests/unit/data/data_test_util.h"
#include "tests/unit/statements/statement_test.h"

namespace qor {
namespace {

using Link = std::pair<std::string, std::string>;

class PartitionTest : public StatementTest {
 protected:
  void TearDown() override { release_buckets(con); }
  // A mitigation configuration whose source CREDIT holds WORK.LINKS (the rows given), read
  // into portfolio file PF.
  void configure(const std::vector<Link>& links) {
    std::vector<testing::TestRow> rows;
    for (const Link& l : links) rows.push_back({{}, {l.first, l.second, "COLLATERAL"}});
    ASSERT_EQ(testing::write_test_dataset(
                  "WORK", "links",
                  {{"EXPOSUREID", 24}, {"MITIGANTID", 24}, {"MITIGATIONTYPE", 16}}, rows),
              0);
    if (!con->mitigation) {
      ASSERT_EQ(run("declare mitvars=(haircut num var);"), 0);
    }
    ASSERT_EQ(run("mitigation collateral variables=(haircut);"
                  "mitdata links file=work.links type=collateral;"
                  "sources credit links;"),
              0);
    // What READ SOURCES=CREDIT OUT=PF records.
    hash_item* source = hash_query(con->mitigation->sources, "CREDIT");
    ASSERT_NE(source, nullptr);
    ASSERT_EQ(record_input_source(con->env_pool, &con->mitigation->input_sources, "pf", "credit",
                                  static_cast<hash_table*>(source->value)),
              0);
    platform::clear_message_events();
  }
  int partition() {
    char name[] = "pf";
    NameHead head{2, 2, name};
    return bucket_mitigants(con, &head);
  }
  int bucket(const std::string& id) {
    return get_bucket(con, id.data(), static_cast<int>(id.size()));
  }
};

TEST_F(PartitionTest, LinkedInstrumentsShareAPartitionAndOthersGetTheNextNumbers) {
  struct Case {
    const char* what;
    std::vector<Link> links;
    std::vector<std::pair<std::string, int>> expected;  // id -> partition, asked in this order
  };
  const Case cases[] = {
      {"a chain of three rows", {{"A", "X"}, {"B", "Y"}, {"A", "Y"}},
       {{"A", 1}, {"B", 1}, {"X", 1}, {"Y", 1}, {"C", 2}}},
      {"two groups, the newest first", {{"A", "X"}, {"B", "Y"}},
       {{"B", 1}, {"Y", 1}, {"A", 2}, {"X", 2}, {"Z", 3}, {"W", 4}}},
      {"a mitigant that is an exposure elsewhere", {{"A", "X"}, {"X", "B"}},
       {{"A", 1}, {"X", 1}, {"B", 1}}},
      {"case and trailing blanks do not count", {{"a", "X"}, {"B", "y  "}, {"A", "Y"}},
       {{"A", 1}, {"b", 1}, {"x ", 1}, {"Y", 1}}},
      {"an instrument linked to itself", {{"S", "S"}, {"T", "U"}},
       {{"T", 1}, {"S", 2}, {"V", 3}}},
  };
  for (const Case& c : cases) {
    configure(c.links);
    ASSERT_EQ(partition(), 0) << c.what;
    ASSERT_EQ(partitions_made(con), 1) << c.what;
    for (const auto& [id, number] : c.expected) EXPECT_EQ(bucket(id), number) << c.what << " " << id;
    release_buckets(con);
    EXPECT_EQ(bucket("A"), -1) << c.what;  // nothing partitioned any more
  }
}

TEST_F(PartitionTest, NothingToPartition) {
  char name[] = "pf";
  NameHead head{2, 2, name};
  EXPECT_EQ(bucket_mitigants(con, &head), 0);  // no mitigation configuration
  EXPECT_EQ(partitions_made(con), 0);
  configure({{"A", "X"}});
  char other[] = "other";
  NameHead unknown{5, 5, other};
  EXPECT_EQ(bucket_mitigants(con, &unknown), 0);  // not an input source: skipped
  EXPECT_EQ(partitions_made(con), 0);
  EXPECT_EQ(get_bucket(con, "A", 1), -1);
  std::string long_name(300, 'P');
  NameHead too_long{300, 300, long_name.data()};
  EXPECT_EQ(bucket_mitigants(con, &too_long), 1);
}

// The 200 links of tests/reference/exposure_partitions.py and the components scipy found.
std::vector<std::vector<std::string>> read_csv(const std::string& name) {
  std::ifstream in(std::string(QOR_SOURCE_DIR) + "/tests/reference/" + name);
  std::vector<std::vector<std::string>> rows;
  std::string line;
  std::getline(in, line);  // heading
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    std::stringstream s(line);
    for (std::string f; std::getline(s, f, ',');) fields.push_back(f);
    rows.push_back(fields);
  }
  return rows;
}

TEST_F(PartitionTest, GroupingEqualsTheConnectedComponentsOfAnIndependentImplementation) {
  std::vector<Link> links;
  for (const auto& r : read_csv("exposure_partitions_links.csv")) links.emplace_back(r[0], r[1]);
  auto components = read_csv("exposure_partitions_components.csv");
  ASSERT_EQ(links.size(), 200u);
  ASSERT_EQ(components.size(), 240u);
  configure(links);
  ASSERT_EQ(partition(), 0);
  std::map<std::string, int> component_of_partition;
  std::map<std::string, int> partition_of_component;
  for (const auto& r : components) {
    int p = bucket(r[0]);
    ASSERT_GT(p, 0) << r[0];
    // One partition per component and one component per partition.
    auto [pc, new_component] = partition_of_component.emplace(r[1], p);
    EXPECT_EQ(pc->second, p) << r[0];
    auto [cp, new_partition] = component_of_partition.emplace(std::to_string(p), std::stoi(r[1]));
    EXPECT_EQ(cp->second, std::stoi(r[1])) << r[0];
    // Split into 3 parts by partition number, a component stays in one part.
    EXPECT_EQ(pc->second % 3, p % 3);
  }
  EXPECT_EQ(partition_of_component.size(), component_of_partition.size());
}

TEST_F(PartitionTest, PartitionDataSetsAreReadBackInOrderAndAFailedReadKeepsTheOldOnes) {
  auto write = [&](const std::vector<std::pair<std::string, int>>& rows, int discard) {
    ASSERT_EQ(set_partition_target(con, "WORK    ", "pf      ", 8), 0);
    ASSERT_EQ(open_bucket_dataset1(con, 2), 0);
    ASSERT_EQ(open_bucket_dataset2(con, 2), 0);
    for (const auto& [id, p] : rows) {
      EXPECT_EQ(write_bucket_dataset1(con, id.data(), static_cast<int>(id.size()), p), kRcOk);
      EXPECT_EQ(write_bucket_dataset2(con, id.data(), static_cast<int>(id.size()), p + 100),
                kRcOk);
    }
    release_buckets(con, discard);
  };
  write({{"a1", 3}, {"B2", 1}, {"C3", 7}}, 0);
  write({{"NEW", 9}}, 1);  // a failed READ: the data sets written before stay
  ASSERT_EQ(set_partition_target(con, "WORK    ", "pf", 2), 0);
  ASSERT_EQ(bucket_datasets_exist(con), 1);
  ASSERT_EQ(open_bucket_dataset1(con, 1), 0);
  ASSERT_EQ(open_bucket_dataset2(con, 1), 0);
  platform::clear_message_events();
  EXPECT_EQ(read_bucket_dataset1(con, "A1", 2), 3);
  EXPECT_EQ(read_bucket_dataset2(con, "a1", 2), 103);
  EXPECT_EQ(read_bucket_dataset1(con, "XX", 2), -1);  // the row holds B2: a mismatch
  EXPECT_EQ(read_bucket_dataset1(con, "C3", 2), 7);
  EXPECT_EQ(read_bucket_dataset1(con, "D4", 2), -1);  // past the last row
  rewind_bucket_datasets(con);
  EXPECT_EQ(read_bucket_dataset1(con, "A1", 2), 3);
  close_bucket_datasets(con);
  EXPECT_EQ(read_bucket_dataset1(con, "B2", 2), -1);  // not open: no message
  EXPECT_EQ(write_bucket_dataset1(con, "B2", 2, 1), 0);

  // Without a target or with a member that leaves no room for "_" nothing opens.
  EXPECT_EQ(open_bucket_dataset1(con, 2), 1);
  EXPECT_EQ(set_partition_target(con, "WORK    ", std::string(32, 'M').c_str(), 32), 1);
}

}  // namespace
}  // namespace qor

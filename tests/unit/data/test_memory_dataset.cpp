// The record-at-a-time data set layer: its edge cases as one table, with the rule that
// writing an existing observation number replaces it, and removal that really removes.
#include "data_test_util.h"
#include "host/pool.h"
#include "support/memory_dataset.h"

namespace qor::testing {
namespace {

// The pool, the library and the two value buffers are shared by the helpers. Each record made here
// points at the same x_ and label_, so a write takes its values from them and a read overwrites
// them.
class MemoryDataset : public ::testing::Test {
 protected:
  void SetUp() override { pool_ = xmpoolc(4096, 4096, 0); }
  void TearDown() override { xmpoold(pool_); }

  // A data set of observations 1..n with x = i and label "o<i>".
  dataset* write_numbered(const char* member, int n) {
    // The data set is returned still open in output mode, and the caller deletes it.
    dataset* ds = new_dataset(pool_, "T       ", member, kDatasetOutput);
    EXPECT_EQ(open_dataset(ds), 0);
    dataset_obs* obs = record(1);
    for (int i = 1; i <= n; ++i) {
      // One record serves for the whole loop: only its number and the shared buffers change.
      // Number i is always the count plus one here, so each write appends.
      obs->number = i;
      set(i);
      EXPECT_EQ(write_obs(ds, obs), 0);
    }
    return ds;
  }
  dataset_obs* record(std::int64_t n) {
    dataset_var* x = new_dataset_var(pool_, name_x_, &x_, 8, 1, nullptr);
    // Passing x as the last argument links the label behind it, so x alone is enough to hand the
    // record both variables.
    new_dataset_var(pool_, name_l_, label_, sizeof label_, 2, x);
    return new_dataset_obs(pool_, x, n);
  }
  void set(double v) {
    x_ = v;
    char text[16];
    // The letter and a number padded to five places make exactly six characters, so 50 becomes o50
    // and three blanks. The terminator is not copied, as label_ has no room for it.
    std::snprintf(text, sizeof text, "o%-5d", static_cast<int>(v));
    std::memcpy(label_, text, sizeof label_);
  }
  // Reads the member back through a data set of its own, so the result shows what was stored and
  // not what the writer's structure says. It overwrites x_ and label_. A failed open gives an
  // empty vector and a failed read a short one, and either makes the caller's comparison fail.
  std::vector<double> all_x(const char* member) {
    dataset* ds = new_dataset(pool_, "T       ", member, kDatasetInput);
    std::vector<double> out;
    if (open_dataset(ds) != 0) return out;
    dataset_obs* obs = record(1);
    for (std::int64_t i = 1; i <= ds->count; ++i) {
      obs->number = i;
      if (read_obs(ds, obs) != 0) break;
      out.push_back(x_);
    }
    delete_dataset(pool_, ds);
    return out;
  }

  QORPOOL* pool_ = nullptr;
  TempLibrary lib_;
  char name_x_[2] = "x";
  char name_l_[6] = "label";
  double x_ = 0;
  char label_[6] = {};
};

// Both ends are included, so range(1, 100) has 100 values.
std::vector<double> range(int from, int to) {
  std::vector<double> v;
  for (int i = from; i <= to; ++i) v.push_back(i);
  return v;
}

TEST_F(MemoryDataset, EdgeCases) {
  struct Case {
    const char* what;
    int mode;              // mode of the second phase
    std::int64_t number;   // observation written, read or removed
    char op;               // 'w' write, 'r' read, 'x' remove
    // 0 is success, 1 a number outside the allowed range and 2 an operation the mode does not
    // permit. A write may go one past the count, while a read or removal may not.
    int rc;
    std::int64_t count;    // observation count afterwards
    std::vector<double> x; // stored x afterwards
  } cases[] = {
      {"append at count+1 raises the count", kDatasetOutput, 101, 'w', 0, 101, range(1, 101)},
      {"write beyond count+1", kDatasetOutput, 102, 'w', 1, 100, range(1, 100)},
      {"rewrite an existing number replaces it (output)", kDatasetOutput, 50, 'w', 0, 100,
       [] { auto v = range(1, 100); v[49] = 5000; return v; }()},
      {"rewrite an existing number replaces it (update)", kDatasetUpdate, 50, 'w', 0, 100,
       [] { auto v = range(1, 100); v[49] = 5000; return v; }()},
      {"read in output mode", kDatasetOutput, 1, 'r', 2, 100, range(1, 100)},
      {"read beyond the count", kDatasetUpdate, 101, 'r', 1, 100, range(1, 100)},
      {"write in input mode", kDatasetInput, 1, 'w', 2, 100, range(1, 100)},
      {"remove in update mode really removes", kDatasetUpdate, 50, 'x', 0, 99,
       [] { auto v = range(1, 49); auto w = range(51, 100); v.insert(v.end(), w.begin(), w.end()); return v; }()},
      {"remove beyond the count", kDatasetUpdate, 101, 'x', 1, 100, range(1, 100)},
      {"remove in input mode", kDatasetInput, 5, 'x', 2, 100, range(1, 100)},
  };
  for (const Case& c : cases) {
    dataset* ds = write_numbered("d", 100);
    // The member d is written anew for every case. The first case leaves 101 observations behind,
    // so this also checks that opening for output starts from an empty member.
    ASSERT_EQ(ds->count, 100);
    ASSERT_EQ(set_mode(ds, c.mode), 0) << c.what;
    // A write to number 50 stores 5000, which tells a replaced observation from the original 50.
    // Other cases use the number itself, so appending 101 gives range(1, 101).
    dataset_obs* obs = record(c.number);
    set(c.op == 'w' && c.number == 50 ? 5000 : static_cast<double>(c.number));
    int rc = c.op == 'w' ? write_obs(ds, obs) : c.op == 'r' ? read_obs(ds, obs) : remove_obs(ds, obs);
    EXPECT_EQ(rc, c.rc) << c.what;
    EXPECT_EQ(ds->count, c.count) << c.what;
    // Closed before the contents are read back, and read back for refused operations too, since
    // those must leave the data as they were.
    ASSERT_EQ(close_dataset(ds), 0) << c.what;
    EXPECT_EQ(all_x("d"), c.x) << c.what;
    delete_dataset(pool_, ds);
  }
}

TEST_F(MemoryDataset, RemovedObservationLeavesTheOthersInOrder) {
  dataset* ds = write_numbered("d", 100);
  ASSERT_EQ(set_mode(ds, kDatasetUpdate), 0);
  dataset_obs* obs = record(50);
  ASSERT_EQ(remove_obs(ds, obs), 0);
  for (std::int64_t i = 1; i <= 99; ++i) {
    obs->number = i;
    ASSERT_EQ(read_obs(ds, obs), 0);
    // Later observations move down by one: number 49 still holds 49, but number 50 now holds 51.
    double expect = i < 50 ? i : i + 1;
    EXPECT_EQ(x_, expect);
    char text[16];
    std::snprintf(text, sizeof text, "o%-5d", static_cast<int>(expect));
    EXPECT_EQ(std::string(label_, 6), std::string(text, 6));
  }
  delete_dataset(pool_, ds);
}

TEST_F(MemoryDataset, TypeCodesAndMirroredRecords) {
  struct Case {
    std::int16_t given, stored;
  } cases[] = {{0, 0}, {1, 1}, {2, 2}, {17, 17}, {18, 3}, {-1, 3}};
  for (const Case& c : cases) {
    dataset_var* v = new_dataset_var(pool_, name_x_, &x_, 8, c.given, nullptr);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->type, c.stored);
  }
  // Unusable arguments give a null pointer: no name, a zero length, no variables, or 2 as the
  // mode.
  EXPECT_EQ(new_dataset_var(pool_, nullptr, &x_, 8, 1, nullptr), nullptr);
  EXPECT_EQ(new_dataset_var(pool_, name_x_, &x_, 0, 1, nullptr), nullptr);
  EXPECT_EQ(new_dataset_obs(pool_, nullptr, 0), nullptr);
  EXPECT_EQ(new_dataset(pool_, "T", "d", 2), nullptr);

  // A variable of type code 18 is written as a character column.
  char one_name[4] = "one", two_name[4] = "two", one[3] = {'a', 'b', 'c'};
  double two = 2;
  dataset* ds = new_dataset(pool_, "T       ", "pair", kDatasetOutput);
  ASSERT_EQ(open_dataset(ds), 0);
  dataset_var* v1 = new_dataset_var(pool_, one_name, one, 3, 18, nullptr);
  // The result can be ignored because the new variable is linked behind v1, which heads the
  // record.
  new_dataset_var(pool_, two_name, &two, 8, 1, v1);
  ASSERT_EQ(write_obs(ds, new_dataset_obs(pool_, v1, 1)), 0);
  ASSERT_EQ(close_dataset(ds), 0);

  // The mode is set directly only while the data set is closed; on an open one the tests go
  // through set_mode.
  ds->mode = kDatasetInput;
  ASSERT_EQ(open_dataset(ds), 0);
  // The record is built from the stored columns, so the type 3 variable comes back as type 2. It
  // has buffers of its own, and reading into it leaves one and two alone.
  dataset_obs* mirror = get_obs_from_dataset(pool_, ds);
  ASSERT_NE(mirror, nullptr);
  ASSERT_NE(mirror->first, nullptr);
  EXPECT_STREQ(mirror->first->name, "one");
  EXPECT_EQ(mirror->first->length, 3);
  EXPECT_EQ(mirror->first->type, 2);
  ASSERT_NE(mirror->first->next, nullptr);
  EXPECT_STREQ(mirror->first->next->name, "two");
  EXPECT_EQ(mirror->first->next->length, 8);
  EXPECT_EQ(mirror->first->next->type, 1);
  EXPECT_EQ(mirror->first->next->next, nullptr);
  EXPECT_EQ(mirror->owns, 1);
  ASSERT_EQ(read_obs(ds, mirror), 0);
  EXPECT_EQ(std::string(static_cast<char*>(mirror->first->buffer), 3), "abc");
  EXPECT_EQ(delete_dataset_obs(pool_, mirror), 0);
  // A second open is refused with 1 because the data set is still open. Deleting it in that state
  // succeeds.
  EXPECT_EQ(open_dataset(ds), 1);
  EXPECT_EQ(delete_dataset(pool_, ds), 0);
}

TEST_F(MemoryDataset, UnknownVariableIsReportedOnRead) {
  dataset* ds = write_numbered("d", 2);
  ASSERT_EQ(close_dataset(ds), 0);
  ds->mode = kDatasetInput;
  ASSERT_EQ(open_dataset(ds), 0);
  char name[6] = "nosuc";
  double v;
  dataset_obs* obs = new_dataset_obs(pool_, new_dataset_var(pool_, name, &v, 8, 1, nullptr), 1);
  // The record names a column the member does not have, so the read fails even though observation
  // 1 exists.
  EXPECT_EQ(read_obs(ds, obs), 2);
  delete_dataset(pool_, ds);
  dataset* missing = new_dataset(pool_, "T       ", "nothere", kDatasetInput);
  EXPECT_EQ(open_dataset(missing), 2);
  // A failed open must not leave the data set marked as open.
  EXPECT_EQ(missing->open, 0);
}

}  // namespace
}  // namespace qor::testing

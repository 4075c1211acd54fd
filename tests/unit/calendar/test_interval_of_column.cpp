// Interval of a date column: inference and validation over arrays and over data sets read
// through an in-memory data set with BY groups.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "calendar_test_util.h"
#include "support/interval_of_column.h"

namespace {

using calendar_test::day;
using calendar_test::interval;
using calendar_test::kMissing;

// An in-memory data set: named columns (numeric or character) and BY groups given by the
// observation numbers where each group begins. Reads stay within the current group.
struct MemoryData {
  // Values are doubles even for a character column; only the flag tells the two apart.
  struct Column {
    std::string name;
    bool numeric;
    std::vector<double> values;
  };
  std::vector<Column> columns;
  // Each entry is the zero-based first observation of a group, in ascending order. With {0, 24}
  // the groups are observations 0 to 23 and 24 to the end; the default makes one group of
  // everything.
  std::vector<int> group_starts{0};
  // The default -1 matches no observation, since next() compares it with positions from 0 up.
  int unreadable = -1;  // observation that cannot be read
};

// A cursor over one group at a time. The position stands one before the group's first observation
// after rewind(), so reading means calling next() until it returns nonzero and get() after each
// success. Column numbers start at 1, leaving 0 to mean "not found".
class MemoryDataSet final : public qor::IntervalDataSet {
 public:
  // Only a reference is kept, so the data must outlive this object.
  explicit MemoryDataSet(const MemoryData& data) : data_(data) {}

  int rewind() override {
    // For a group starting at 24 the position becomes 23, and the next call to next() lands on 24.
    pos_ = group_begin() - 1;
    return 0;
  }
  int next() override {
    // The end is tested before moving, so the position stays on the last observation and repeated
    // calls keep returning -1.
    if (pos_ + 1 >= group_end()) return -1;
    // The position moves before the unreadable test, so after a return of 5 it stands on the
    // failing observation.
    ++pos_;
    return pos_ == data_.unreadable ? 5 : 0;
  }
  // Needs a successful next() first: the column number is checked here, the position is not.
  int get(int column, double* value) override {
    if (column < 1 || column > static_cast<int>(data_.columns.size())) return 1;
    *value = data_.columns[column - 1].values[pos_];
    return 0;
  }
  int find_column(const char* name, int length) override {
    // The comparison is exact, including case, and uses the given length, so the name needs no
    // terminator.
    for (std::size_t i = 0; i < data_.columns.size(); ++i)
      if (data_.columns[i].name == std::string(name, length)) return static_cast<int>(i) + 1;
    return 0;
  }
  bool is_numeric(int column) override { return data_.columns[column - 1].numeric; }
  int select(int column) override {
    selected_ = column;
    return 0;
  }

  // Moves to the next BY group, positioned before its first observation.
  bool next_group() {
    // At the last group nothing changes: the group and the position stay as they were.
    if (group_ + 1 >= static_cast<int>(data_.group_starts.size())) return false;
    ++group_;
    return rewind() == 0;
  }
  int position() const { return pos_; }
  int selected() const { return selected_; }

 private:
  int group_begin() const { return data_.group_starts[group_]; }
  // One past the group's last observation: the start of the following group, or the length of the
  // first column for the last group. All columns must therefore be equally long.
  int group_end() const {
    return group_ + 1 < static_cast<int>(data_.group_starts.size())
               ? data_.group_starts[group_ + 1]
               : static_cast<int>(data_.columns[0].values.size());
  }

  const MemoryData& data_;
  int group_ = 0;
  int pos_ = -1;
  int selected_ = 0;
};

class MemoryLibrary final : public qor::IntervalDataSetOpener {
 public:
  std::map<std::string, MemoryData> members;  // keyed "LIBREF.MEMBER" ("" libref: ".MEMBER")
  // The names of the latest open() call, for tests that check how a data set name was split.
  std::string last_libref, last_member;

  std::unique_ptr<qor::IntervalDataSet> open(std::string_view libref,
                                             std::string_view member) override {
    // Recorded before the lookup, so a test can see them even when the member does not exist.
    last_libref = libref;
    last_member = member;
    auto it = members.find(std::string(libref) + "." + std::string(member));
    if (it == members.end()) return nullptr;
    // The data set refers to the map's own element. Adding other members later is harmless,
    // because std::map does not move its elements.
    return std::make_unique<MemoryDataSet>(it->second);
  }
};

// First days of `count` successive months from January of `year`, leaving out `skip`.
std::vector<double> monthly_series(int year, int count, int skip = -1) {
  // The index counts months from January of the first year: 57 from 1990 gives 1990 + 4 and 57 %
  // 12 + 1 = 10, so skipping it leaves out October 1994. The default -1 skips nothing.
  std::vector<double> v;
  for (int i = 0; i < count; ++i)
    if (i != skip) v.push_back(day(year + i / 12, static_cast<unsigned>(i % 12 + 1), 1));
  return v;
}

// Monday to Friday of two weeks from the Monday `monday`.
std::vector<double> working_days(double monday) {
  // Gives ten values, at offsets 0 to 4 and 7 to 11 from the Monday.
  std::vector<double> v;
  for (int week = 0; week < 2; ++week)
    for (int d = 0; d < 5; ++d) v.push_back(monday + 7 * week + d);
  return v;
}

TEST(IntervalOfColumn, InfersFromArrays) {
  struct Case {
    const char* what;
    std::vector<double> values;
    int rc;
    const char* name;  // of the record
  };
  const double jan4 = day(1960, 1, 4), monday = day(1962, 10, 1);
  // Day 0 is 1 January 1960, a Friday, so 0, 31, 60, 91 are the first days of January to April in
  // a leap year, and 120 is 30 April, a second value in that month. In the Sunday to Thursday row,
  // 1015 and 1016 are the absent Friday and Saturday; the expected name has only Saturday off, so
  // Friday counts as a gap and the code is 1.
  const Case cases[] = {
      {"months", {0, 31, 60, 91}, 0, "MONTH"},
      {"months, May left out", {0, 31, 60, 91, 152}, 1, "MONTH"},
      {"working days", working_days(monday), 0, "WEEKDAY"},
      {"working days of January 1960", working_days(jan4), 0, "WEEKDAY"},
      {"Saturday to Wednesday", {1009, 1010, 1011, 1012, 1013, 1016, 1017}, 0, "WEEKDAY56W"},
      {"Sunday to Thursday", {1010, 1011, 1012, 1013, 1014, 1017, 1018}, 1, "WEEKDAY7W"},
      {"days with a gap", {1000, 1001, 1002, 1003, 1010}, 1, "DAY"},
      {"two values in one month", {0, 31, 60, 91, 120}, 2, "MONTH"},
      {"no interval fits", {0, 31, 60, 91, 105}, 2, ""},
      {"same date twice", {0, 31, 31, 60}, 21, ""},
      {"decreasing", {0, 31, 20, 60}, 20, ""},
      {"missing", {0, 31, kMissing, 60}, 10, ""},
      {"two values", {0, 31}, 30, ""},
  };
  for (const auto& c : cases) {
    qor::ZINTERVAL r;
    qor::ZSEASON sea;
    // With this fill, the check for a zero code after an error proves that the record was cleared
    // and not merely left alone.
    std::memset(&r, 0x5A, sizeof r);
    EXPECT_EQ(qor::zintdgv(c.values.data(), static_cast<int>(c.values.size()), &r, &sea), c.rc)
        << c.what;
    // Codes up to 2 can come with a usable interval, so the name is compared unless the row leaves
    // it empty. For "no interval fits" only the return code is checked.
    if (c.rc <= 2 && *c.name) {
      EXPECT_STREQ(r.name, c.name) << c.what;
    } else if (c.rc > 2) {
      EXPECT_EQ(r.code, 0) << c.what;
    }
  }
  qor::ZINTERVAL r;
  // Two values are too few to infer from, and that is decided before the null pointer could
  // matter. The season pointer may be null as well.
  EXPECT_EQ(qor::zintdgv(nullptr, 2, &r, nullptr), 30);  // the values are not looked at
}

TEST(IntervalOfColumn, WorkingDaysGetTheirSeason) {
  auto values = working_days(day(1960, 1, 4));
  qor::ZINTERVAL r;
  qor::ZSEASON sea;
  ASSERT_EQ(qor::zintdgv(values.data(), static_cast<int>(values.size()), &r, &sea), 0);
  EXPECT_STREQ(r.name, "WEEKDAY");
  EXPECT_EQ(r.kind, 'd');
  EXPECT_STREQ(sea.season.name, "WEEK");
  EXPECT_EQ(sea.nseasons, 5);
  // The text is built from its stored length, so the check does not depend on a terminator.
  EXPECT_EQ(std::string(sea.idname, sea.idnamelen), "DATE");
  EXPECT_EQ(sea.idwidth, 9);
}

TEST(IntervalOfColumn, ValidatesArrays) {
  struct Case {
    const char* interval;
    std::vector<double> values;
    int rc;
  };
  // Codes 1 and 2 separate skipped intervals from misplaced values: 0 to 60 passes over February
  // and gives 1, while 0 and 14 share January and give 2. For "WEEKDAY", 7 to 10 is Friday to
  // Monday, which is no gap. The "DTWEEKDAY" values are seconds: Monday five seconds after
  // midnight, then Tuesday. An empty array is valid.
  const Case cases[] = {
      {"MONTH", {0, 31, 60}, 0},
      {"MONTH", {0, 60}, 1},
      {"MONTH", {0, 14}, 2},            // 1 and 15 January
      {"WEEKDAY", {3, 4, 5, 6, 7, 10}, 0},
      {"WEEKDAY", {3, 8}, 2},           // Saturday 9 January
      {"WEEKDAY", {1}, 2},              // a lone Saturday
      {"WEEKDAY", {100000}, 2},         // a date this large is taken for a datetime
      {"DTWEEKDAY", {3 * 86400.0 + 5, 4 * 86400.0}, 0},
      {"MONTH", {0, 31, 31}, 21},
      {"MONTH", {31, 0}, 20},
      {"MONTH", {0, kMissing}, 10},
      {"MONTH", {0, 7000000}, 10},      // beyond the last date: no count
      {"MONTH", {}, 0},
  };
  for (const auto& c : cases) {
    auto r = interval(c.interval);
    EXPECT_EQ(qor::zintdcv(c.values.data(), static_cast<int>(c.values.size()), &r), c.rc)
        << c.interval << " " << c.values.size();
  }
}

const std::string kLongMember = "MARKET_DATA_OF_THE_EURO_AREA_032";  // 32 characters

class ColumnOfDataSet : public ::testing::Test {
 protected:
  void SetUp() override {
    auto months = monthly_series(1990, 120);
    auto gap = monthly_series(1990, 120, 57);
    // NAME holds the same numbers as DATE but is flagged as character, so its rejection with 105
    // can only come from the flag.
    library.members["WORK.SERIES"] = {{{"DATE", true, months}, {"NAME", false, months}}};
    library.members["WORK.GAPPED"] = {{{"DATE", true, gap}}};
    library.members[".SERIES"] = library.members["WORK.SERIES"];
    library.members["MARKET." + kLongMember] = library.members["WORK.SERIES"];
    MemoryData broken = library.members["WORK.SERIES"];
    // Positions are zero-based, so reading fails at the fourth observation, after three good ones.
    broken.unreadable = 3;
    library.members["WORK.BROKEN"] = broken;
  }

  int infer(const std::string& dsname, const std::string& column) {
    return qor::zintdgd(library, dsname.data(), static_cast<int>(dsname.size()), column.data(),
                        static_cast<int>(column.size()), &rec, &sea);
  }

  MemoryLibrary library;
  qor::ZINTERVAL rec;
  qor::ZSEASON sea;
};

TEST_F(ColumnOfDataSet, MonthlySeriesGivesMonth) {
  ASSERT_EQ(infer("WORK.SERIES", "DATE"), 0);
  EXPECT_STREQ(rec.name, "MONTH");
  EXPECT_STREQ(sea.season.name, "YEAR");
  EXPECT_EQ(sea.nseasons, 12);
  EXPECT_EQ(std::string(sea.idname, sea.idnamelen), "MONYY");
  EXPECT_EQ(library.last_libref, "WORK");
  EXPECT_EQ(library.last_member, "SERIES");
}

TEST_F(ColumnOfDataSet, GapIsReported) {
  ASSERT_EQ(infer("WORK.GAPPED", "DATE"), 1);
  EXPECT_STREQ(rec.name, "MONTH");

  auto month = interval("MONTH");
  double range[2] = {0, 0};
  std::string ds = "WORK.GAPPED", col = "DATE";
  // 11 and 4 are the lengths of "WORK.GAPPED" and "DATE".
  EXPECT_EQ(qor::zintdcd(library, ds.data(), 11, col.data(), 4, &month, range), 1);
  EXPECT_EQ(range[0], day(1990, 1, 1));
  EXPECT_EQ(range[1], day(1999, 12, 1));
  auto qtr = interval("QTR");
  // The second date, 1 February 1990, is still in the first quarter, so the scan ends there and
  // the upper end of the range is the offending value, not the last date of the column.
  EXPECT_EQ(qor::zintdcd(library, ds.data(), 11, col.data(), 4, &qtr, range), 2);
  EXPECT_EQ(range[1], day(1990, 2, 1));  // the value that fell in the first one's quarter
}

TEST_F(ColumnOfDataSet, NamesAndColumns) {
  struct Case {
    std::string dsname, column;
    int rc;
  };
  // The codes follow the order of the steps: 102 for a malformed name, 103 for a member that is
  // not found, 104 for an absent column, 105 for a character column and 106 for a failed read. The
  // limits show in the pairs: a library name of 8 characters is looked up (103) and one of 9 is
  // refused (102); a member name of 32 characters opens and one of 33 is refused.
  const Case cases[] = {
      {"WORK.SERIES", "DATE", 0},
      {"WORK.SERIES   ", "DATE", 0},    // blank padded
      {"SERIES", "DATE", 0},            // one-level name: the default library
      {"MARKET." + kLongMember, "DATE", 0},
      {"MARKET." + kLongMember + "X", "DATE", 102},
      {"WORK.NINECHARS", "DATE", 103},  // a long member name is looked for
      {"", "DATE", 102},
      {"   ", "DATE", 102},
      {"A.B.C", "DATE", 102},
      {".SERIES", "DATE", 102},
      {"WORK.", "DATE", 102},
      {"LIBRARY9.SERIES", "DATE", 103},
      {"LIBRARY10.SERIES", "DATE", 102},
      {"WORK.NOTTHERE", "DATE", 103},
      {"WORK.SERIES", "", 104},
      {"WORK.SERIES", "NODATE", 104},
      {"WORK.SERIES", "NAME", 105},
      {"WORK.BROKEN", "DATE", 106},
  };
  for (const auto& c : cases)
    EXPECT_EQ(infer(c.dsname, c.column), c.rc) << c.dsname << " " << c.column;
  // Repeated outside the table to see what reached the opener: the member name arrives whole, not
  // cut to eight characters.
  infer("WORK.NINECHARS", "DATE");
  EXPECT_EQ(library.last_member, "NINECHARS");
  infer("SERIES", "DATE");
  EXPECT_EQ(library.last_libref, "");
}

TEST_F(ColumnOfDataSet, ReadsTheCurrentByGroupAndRewindsIt) {
  MemoryData data;
  std::vector<double> values = monthly_series(1990, 24);
  // The middle of each quarter's first month: q = 5 gives 2001 and month 5 % 4 * 3 + 1 = 4, so 15
  // April 2001.
  for (int q = 0; q < 12; ++q)
    values.push_back(day(2000 + q / 4, static_cast<unsigned>(q % 4 * 3 + 1), 15));
  data.columns = {{"DATE", true, values}};
  // The second group starts right after the 24 monthly values. Read as one group, the two series
  // would not give a single clear interval.
  data.group_starts = {0, 24};
  MemoryDataSet ds(data);

  ASSERT_EQ(qor::zintdgp(ds, 1, &rec, &sea), 0);
  EXPECT_STREQ(rec.name, "MONTH");
  ASSERT_TRUE(ds.next_group());
  ASSERT_EQ(qor::zintdgp(ds, 1, &rec, &sea), 0);
  EXPECT_STREQ(rec.name, "QTR");
  EXPECT_EQ(sea.nseasons, 4);

  double range[2];
  // Validates the group against the quarter just inferred from it. This works without a rewind
  // here only because the inference has already put the group back at its start.
  EXPECT_EQ(qor::zintdcp(ds, 1, &rec, range), 0);
  EXPECT_EQ(range[0], day(2000, 1, 15));
  EXPECT_EQ(range[1], day(2002, 10, 15));
  // The group is left positioned before its first observation.
  double first = 0;
  ASSERT_EQ(ds.next(), 0);
  ASSERT_EQ(ds.get(1, &first), 0);
  EXPECT_EQ(first, day(2000, 1, 15));
}

}  // namespace

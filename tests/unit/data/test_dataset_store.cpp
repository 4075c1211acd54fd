// The data set store through the host routines: round trip of values and metadata, random
// access, update in place, atomic replacement (discard, killed writer), damaged files,
// views and member listing.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>

#include "data_test_util.h"
#include "host/missing.h"
#include "platform/data/views.h"

namespace qor::testing {
namespace {

// Returns one numeric column of a member as a list. A member that cannot be opened gives an empty
// list, which fails a comparison with expected values.
std::vector<double> read_column(const std::string& lib, const std::string& mem,
                                const std::string& name) {
  XODS* h = open_member(lib, mem, kXoModeInput);
  if (!h) return {};
  int number = 0;
  EXPECT_EQ(xvfind(h, name.c_str(), static_cast<int>(name.size()), &number, 0), 0);
  XVSEL* sel = nullptr;
  double v = 0;
  // The selection is built in a fixed order: xvgeti with the number of bindings, xvgetd for each,
  // xvgete to finish. From then on each xyvget copies the current row's value into v.
  EXPECT_EQ(xvgeti(h, 1, &sel), 0);
  EXPECT_EQ(xvgetd(sel, number, 0, &v, 8), 0);
  xvgete(sel);
  std::vector<double> out;
  while (xoget(h) == 0) {
    EXPECT_EQ(xyvget(sel, 0), 0);
    out.push_back(v);
  }
  xvgett(sel);
  (void)xoclose(h, 0);
  return out;
}

// Row i has x = i and the text "row" plus i, so a value read back tells which observation it came
// from: x = 3 goes with "row3" and observation 3.
std::vector<TestRow> numbered_rows(int n) {
  std::vector<TestRow> rows;
  for (int i = 1; i <= n; ++i) rows.push_back({{double(i)}, {"row" + std::to_string(i)}});
  return rows;
}

// Opens a member in a mode with one numeric variable bound to *x for writing.
XVPUT* bind_one_number(XODS* h, const char* name, double* x) {
  XVPUT* list = nullptr;
  XVDESC d;
  EXPECT_EQ(xvnamei(&d, name, static_cast<int>(std::strlen(name)), kXoNumeric, 8), 0);
  // The list keeps the address of *x, not its value. The caller sets *x before each xyvput and
  // must keep it alive as long as the list is used. A failed step gives nullptr.
  if (xvputi(h, 1, &list) != 0 || xvputd(list, &d, x) != 0 || xvpute(list) != 0) return nullptr;
  return list;
}

// A column without a length is numeric and takes 8 bytes; a length, as the 8 of name, makes it a
// character column.
const std::vector<TestColumn> kTwoColumns = {{"x"}, {"name", 8}};

TEST(DatasetStore, RoundTripKeepsBitsTextAndMetadata) {
  TempLibrary lib;
  // These values are easily changed by a careless copy: a negative zero, the smallest subnormal
  // number and the missing values. With the 26 letters added below there are 34 rows.
  std::vector<double> values = {0.0, -0.0, 1.5, -2.25e300, 4.9e-324,
                                1.0 / 3.0, missing_value(), missing_value('_')};
  for (char c = 'A'; c <= 'Z'; ++c) values.push_back(missing_value(c));
  std::vector<TestColumn> cols = {
      {"Amount", 0, "Amount in base currency", "COMMA", 16, 2},
      {"Name", 12, "Counterparty name", "$CHAR", 12, 0},
      {"TradeDate", 0, "", "DATE", 9, 0},
  };
  std::vector<TestRow> rows;
  for (std::size_t i = 0; i < values.size(); ++i)
    rows.push_back({{values[i], double(i)}, {i % 2 ? "abc" : "  lead blank"}});
  ASSERT_EQ(write_test_dataset("T", "trades", cols, rows, "Trades of the day"), 0);

  // Written as "trades" and opened as "TRADES": the case of a member name does not matter.
  XODS* h = open_member("T", "TRADES", kXoModeInput);
  ASSERT_NE(h, nullptr);
  std::int64_t nobs = 0;
  int nvars = 0;
  char label[kXoLabelMax + 1];
  ASSERT_EQ(xoinfo(h, kXoInfoObservations, &nobs), 0);
  ASSERT_EQ(xoinfo(h, kXoInfoNumVars, &nvars), 0);
  ASSERT_EQ(xoinfo(h, kXoInfoLabel, label), 0);
  EXPECT_EQ(nobs, static_cast<std::int64_t>(values.size()));
  EXPECT_EQ(nvars, 3);
  EXPECT_STREQ(label, "Trades of the day");

  struct Expect {
    int number;
    const char* name;
    int type, length;
    const char* label;
    const char* format;
    int fw, fd;
  };
  const Expect expect[] = {
      {1, "Amount", kXoNumeric, 8, "Amount in base currency", "COMMA", 16, 2},
      {2, "Name", kXoCharacter, 12, "Counterparty name", "$CHAR", 12, 0},
      {3, "TradeDate", kXoNumeric, 8, "", "DATE", 9, 0},
  };
  // Variables are numbered from 1 in the order in which the columns were defined. A numeric column
  // reports length 8 although its definition gave 0.
  for (const Expect& e : expect) {
    XVDESC d;
    ASSERT_EQ(xvname(h, e.number, &d), 0);
    EXPECT_STREQ(d.name, e.name);
    EXPECT_EQ(d.type, e.type);
    EXPECT_EQ(d.length, e.length);
    EXPECT_STREQ(d.label, e.label);
    EXPECT_STREQ(d.format, e.format);
    EXPECT_EQ(d.format_width, e.fw);
    EXPECT_EQ(d.format_decimals, e.fd);
  }

  double amount = 0;
  char name[15];
  XVSEL* sel = nullptr;
  ASSERT_EQ(xvgeti(h, 2, &sel), 0);
  ASSERT_EQ(xvgetd(sel, 1, 0, &amount, 8), 0);
  ASSERT_EQ(xvgetd(sel, 2, 0, name, 14), 0);  // wider than the column: blank padded
  ASSERT_EQ(xvgete(sel), 0);
  for (std::size_t i = 0; i < values.size(); ++i) {
    ASSERT_EQ(xoget(h), 0);
    ASSERT_EQ(xyvget(sel, 0), 0);
    // Bits are compared because == takes 0.0 and -0.0 as equal and could not tell the missing
    // values apart.
    EXPECT_EQ(double_bits(amount), double_bits(values[i])) << "row " << i;
    std::string expect_name = i % 2 ? "abc" : "  lead blank";
    // The column holds 12 bytes and the binding 14, so "abc" comes back followed by 11 blanks. No
    // terminator is counted on, hence the explicit length below. Even rows start with blanks,
    // which must survive.
    expect_name.resize(14, ' ');
    EXPECT_EQ(std::string(name, 14), expect_name);
  }
  EXPECT_EQ(xoget(h), kXoEndOfData);
  EXPECT_EQ(xvgett(sel), 0);
  EXPECT_EQ(xoclose(h, 0), 0);
}

TEST(DatasetStore, FindsVariablesCaseInsensitivelyWithDistinctNotFoundCode) {
  TempLibrary lib;
  ASSERT_EQ(write_test_dataset("T", "d", kTwoColumns, numbered_rows(1)), 0);
  XODS* h = open_member("T", "d", kXoModeInput);
  ASSERT_NE(h, nullptr);
  struct Case {
    const char* name;
    int rc, number;
  } cases[] = {{"x", 0, 1}, {"NAME", 0, 2}, {"name  ", 0, 2}, {"nope", kXoNoSuchVariable, 0}};
  // The length passed for "name  " is 6, trailing blanks included, and the variable is still
  // found.
  for (const Case& c : cases) {
    int number = 0;
    EXPECT_EQ(xvfind(h, c.name, static_cast<int>(std::strlen(c.name)), &number, 0), c.rc)
        << c.name;
    if (c.rc == 0) {
      EXPECT_EQ(number, c.number) << c.name;
    }
  }
  // The cast comes first so that the mask works on the bit pattern, whatever the sign of the
  // status.
  EXPECT_EQ(static_cast<unsigned>(kXoNoSuchVariable) & kXoStatusMask, 0x8001F82Du);
  (void)xoclose(h, 0);
}

TEST(DatasetStore, ReadsByObservationNumberAndRecordId) {
  TempLibrary lib;
  ASSERT_EQ(write_test_dataset("T", "d", kTwoColumns, numbered_rows(10)), 0);
  XODS* h = open_member("T", "d", kXoModeRandomInput);
  ASSERT_NE(h, nullptr);
  struct Case {
    std::int64_t n;
    int rc;
    double x;
  } cases[] = {{7, 0, 7}, {1, 0, 1}, {10, 0, 10}, {11, kXoEndOfData, 0}, {3, 0, 3}};
  for (const Case& c : cases) {
    std::int64_t n = c.n;
    // With 10 observations, pointing to 11 is accepted and the read then reports the end of data.
    // The case after it reads observation 3, so reaching the end does not spoil the handle.
    ASSERT_EQ(xopnt(h, kXoPointObs, &n), 0);
    ASSERT_EQ(xoget(h), c.rc) << c.n;
    double x = 0;
    if (c.rc == 0) {
      EXPECT_EQ(xvget1f(h, 1, &x), 0);
      EXPECT_EQ(x, c.x);
    }
  }
  // Two past the last observation is refused by the pointing call itself, before a read.
  std::int64_t bad = 12;
  EXPECT_EQ(xopnt(h, kXoPointObs, &bad), kXoBadObservation);

  // Note the id of observation 4, read on, then point back to it.
  std::int64_t four = 4;
  ASSERT_EQ(xopnt(h, kXoPointObs, &four), 0);
  EXPECT_EQ(xoget(h), 0);
  char rid[kXoRidSize];
  // The id noted is that of the observation just read, 4. The two reads that follow move on to 5
  // and 6, and pointing with the id makes the next read return 4 again.
  ASSERT_EQ(xopnt(h, kXoPointNote, rid), 0);
  EXPECT_EQ(xoget(h), 0);
  EXPECT_EQ(xoget(h), 0);
  ASSERT_EQ(xopnt(h, kXoPointRid, rid), 0);
  double x = 0;
  EXPECT_EQ(xoget(h), 0);
  EXPECT_EQ(xvget1f(h, 1, &x), 0);
  EXPECT_EQ(x, 4);
  // Step back: the next read returns the observation just read.
  ASSERT_EQ(xopnt(h, kXoPointBack, nullptr), 0);
  EXPECT_EQ(xoget(h), 0);
  EXPECT_EQ(xvget1f(h, 1, &x), 0);
  EXPECT_EQ(x, 4);
  ASSERT_EQ(xopnt(h, kXoPointRewind, nullptr), 0);
  EXPECT_EQ(xoget(h), 0);
  EXPECT_EQ(xvget1f(h, 1, &x), 0);
  EXPECT_EQ(x, 1);
  char text[6];
  // The column is 8 wide but only 6 bytes are asked for: "row1" and two blanks, without a
  // terminator.
  ASSERT_EQ(xvget1c(h, 2, text, 6), 0);
  EXPECT_EQ(std::string(text, 6), "row1  ");
  (void)xoclose(h, 0);
}

TEST(DatasetStore, UpdatesObservationsInPlace) {
  TempLibrary lib;
  ASSERT_EQ(write_test_dataset("T", "d", kTwoColumns, numbered_rows(5)), 0);
  XODS* h = open_member("T", "d", kXoModeUpdate);
  ASSERT_NE(h, nullptr);
  double x = 0;
  // "X" binds to the existing column x, since case is ignored. Only this column is in the list, so
  // name keeps its text in the rows that are updated.
  XVPUT* list = bind_one_number(h, "X", &x);
  ASSERT_NE(list, nullptr);
  std::int64_t three = 3;
  ASSERT_EQ(xopnt(h, kXoPointObs, &three), 0);
  ASSERT_EQ(xoget(h), 0);
  x = 300;
  // Flag 0 puts x into the current row without adding one, and xoupd then stores that row as
  // observation 3. The row has to be read first, or the other column would have no value to keep.
  ASSERT_EQ(xyvput(list, 0), 0);
  ASSERT_EQ(xoupd(h, 3), 0);
  // Appending in update mode adds an observation with the other columns missing or blank.
  std::int64_t end = 6;
  ASSERT_EQ(xopnt(h, kXoPointObs, &end), 0);
  EXPECT_EQ(xoget(h), kXoEndOfData);
  x = 6;
  ASSERT_EQ(xyvput(list, kXyvputAdd), 0);
  // The member now has six observations, so there is no 8 to update.
  EXPECT_EQ(xoupd(h, 8), kXoBadObservation);
  ASSERT_EQ(xoclose(h, 0), 0);

  EXPECT_EQ(read_column("T", "d", "x"), (std::vector<double>{1, 2, 300, 4, 5, 6}));
  XODS* r = open_member("T", "d", kXoModeInput);
  char name[8];
  for (int i = 0; i < 6; ++i) {
    ASSERT_EQ(xoget(r), 0);
    EXPECT_EQ(xvget1c(r, 2, name, 8), 0);
    // The appended row was written without a name, so its text is 8 blanks.
    std::string expect = i < 5 ? "row" + std::to_string(i + 1) : "";
    expect.resize(8, ' ');
    EXPECT_EQ(std::string(name, 8), expect);
  }
  (void)xoclose(r, 0);
}

// An output that is not stored leaves the member as it was, and nothing else in the library:
// one discarded by its close, and one that lost rows (the disk full) on the way, which takes no
// more rows once there is room again and whose close stores nothing, so that no member ever
// holds a hole of lost rows.
TEST(DatasetStore, OutputNotStoredLeavesPreviousMemberUntouched) {
  struct Case {
    const char* what;
    rlim_t limit;     // the file size limit while the rows are written (0: none)
    int close_flag;   // xoclose's flag
    int closed;       // what the close answers
  };
  const Case cases[] = {
      {"discarded", 0, 1, 0},
      {"lost rows", 256 * 1024, 0, kXoIoError},  // the limit lies below one buffer of rows
  };
  for (const Case& c : cases) {
    TempLibrary lib;
    ASSERT_EQ(write_test_dataset("T", "d", kTwoColumns, numbered_rows(3)), 0);
    XODS* h = open_member("T", "d", kXoModeOutput);
    ASSERT_NE(h, nullptr);
    double x = 99;
    XVPUT* list = bind_one_number(h, "other", &x);
    ASSERT_NE(list, nullptr);
    if (c.limit == 0) {
      for (int i = 0; i < 1000; ++i) ASSERT_EQ(xyvput(list, kXyvputAdd), 0);
    } else {
      int failed_at = -1;
      {
        // The limit lasts for this block only. The write after the block therefore has room again
        // and must still fail, because the handle remembers the lost rows.
        FileSizeLimit limit(c.limit);
        for (int i = 0; i < 1000000 && failed_at < 0; ++i)
          if (xyvput(list, kXyvputAdd) != 0) failed_at = i;
      }
      // Rows are buffered, so the first ones are accepted and the failure comes later. A value of
      // -1 would mean that the limit was never hit.
      ASSERT_GT(failed_at, 0) << c.what;
      EXPECT_EQ(xyvput(list, kXyvputAdd), kXoIoError) << c.what;
    }
    xvputt(list);
    EXPECT_EQ(xoclose(h, c.close_flag), c.closed) << c.what;
    EXPECT_EQ(read_column("T", "d", "x"), (std::vector<double>{1, 2, 3})) << c.what;
    int files = 0;
    for (auto& e : std::filesystem::directory_iterator(lib.dir())) {
      (void)e;
      ++files;
    }
    // The one file is the stored member d; a temporary file left behind would make it two.
    EXPECT_EQ(files, 1) << c.what;
  }
}

TEST(DatasetStore, ProcessKilledWhileWritingLeavesPreviousMemberUntouched) {
  TempLibrary lib;
  ASSERT_EQ(write_test_dataset("T", "d", kTwoColumns, numbered_rows(3)), 0);
  // The writer runs in a child process so that it can be killed without ending the test. It leaves
  // by _exit on failure, which keeps it from running the rest of the test program.
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Enough rows to flush several buffers to the temporary file, then die mid-write.
    XODS* h = open_member("T", "d", kXoModeOutput);
    double x = 7;
    XVPUT* list = bind_one_number(h, "x", &x);
    for (int i = 0; i < 500000; ++i)
      if (xyvput(list, kXyvputAdd) != 0) ::_exit(1);
    ::raise(SIGKILL);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // Holds only if the child died by a signal. A child whose write failed exits with 1 and fails
  // here, so the check below is not reached without a real kill.
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(read_column("T", "d", "x"), (std::vector<double>{1, 2, 3}));
}

TEST(DatasetStore, RefusesDamagedFilesAndBadRequests) {
  TempLibrary lib;
  ASSERT_EQ(write_test_dataset("T", "good", kTwoColumns, numbered_rows(4)), 0);
  // The copy keeps a whole header that promises four rows, but loses its last 5 bytes, so the
  // count no longer fits the file.
  std::filesystem::copy_file(lib.path("good"), lib.path("short"));
  std::filesystem::resize_file(lib.path("short"),
                               std::filesystem::file_size(lib.path("good")) - 5);
  std::ofstream(lib.path("junk")) << "this is not a data set at all, and it is long enough to "
                                     "hold a header of the data set format if it were one. "
                                  << std::string(400, 'x');
  // The member type takes part in the search: "good" exists as a data set, so asking for it as
  // DATAVIEW finds no member, while an unknown type is an error of its own. An empty type accepts
  // the data set.
  struct Case {
    const char* libref;
    const char* member;
    unsigned mode;
    const char* memtype;
    int rc;
  } cases[] = {
      {"T", "good", kXoModeInput, "", 0},
      {"T", "good", kXoModeInput, "DATASET", 0},
      {"T", "short", kXoModeInput, "", kXoDamaged},
      {"T", "junk", kXoModeInput, "", kXoDamaged},
      {"T", "missing", kXoModeInput, "", kXoNoSuchMember},
      {"NOLIB", "good", kXoModeInput, "", kXoNoLibrary},
      {"T", "1bad", kXoModeInput, "", kXoBadName},
      {"T", "good", 0x2000004u, "", kXoBadMode},
      {"T", "good", kXoModeInput, "PICTURE", kXoBadMemberType},
      {"T", "good", kXoModeInput, "DATAVIEW", kXoNoSuchMember},
  };
  for (const Case& c : cases) {
    XOOPENREQ r = open_request(c.libref, c.member, c.mode, c.memtype);
    XODS* h = nullptr;
    EXPECT_EQ(xoopen(&h, &r), c.rc) << c.libref << "." << c.member << " " << c.memtype;
    if (h) (void)xoclose(h, 0);
  }
}

TEST(DatasetStore, RefusesInvalidColumnDefinitions) {
  TempLibrary lib;
  XODS* h = open_member("T", "d", kXoModeOutput);
  ASSERT_NE(h, nullptr);
  XVPUT* list = nullptr;
  // Room for 10 variables is an upper bound; the list ends up with two, x and c.
  ASSERT_EQ(xvputi(h, 10, &list), 0);
  double x = 0;
  char text[4];
  XVDESC d;
  EXPECT_EQ(xvnamei(&d, "x", 1, kXoNumeric, 8), 0);
  ASSERT_EQ(xvputd(list, &d, &x), 0);
  EXPECT_EQ(xvputd(list, &d, &x), kXoDuplicateVariable);
  EXPECT_EQ(xvnamei(&d, "X", 1, kXoNumeric, 8), 0);
  EXPECT_EQ(xvputd(list, &d, &x), kXoDuplicateVariable);
  // xvnamei accepts a name with a blank and a character length of 0; xvputd is what refuses them.
  // A name over the limit, 35 characters here, is already refused by xvnamei.
  EXPECT_EQ(xvnamei(&d, "bad name", 8, kXoNumeric, 8), 0);
  EXPECT_EQ(xvputd(list, &d, &x), kXoBadName);
  EXPECT_EQ(xvnamei(&d, "c", 1, kXoCharacter, 0), 0);
  EXPECT_EQ(xvputd(list, &d, text), kXoBadAttribute);
  EXPECT_EQ(xvnamei(&d, "a_name_that_is_longer_than_32_chars", 35, kXoNumeric, 8), kXoBadName);
  EXPECT_EQ(xvnamei(&d, "c", 1, kXoCharacter, 4), 0);
  ASSERT_EQ(xvputd(list, &d, text), 0);
  std::memcpy(text, "abcd", 4);
  // The first row written fixes the layout, so the variable "late" is refused afterwards, although
  // its description is valid.
  ASSERT_EQ(xyvput(list, kXyvputAdd), 0);
  EXPECT_EQ(xvnamei(&d, "late", 4, kXoNumeric, 8), 0);
  EXPECT_EQ(xvputd(list, &d, &x), kXoLayoutFixed);
  EXPECT_EQ(xoget(h), kXoBadMode);
  ASSERT_EQ(xoclose(h, 0), 0);

  // Reading binds storage of the right size only.
  XODS* r = open_member("T", "d", kXoModeInput);
  XVSEL* sel = nullptr;
  EXPECT_EQ(xvgeti(r, 2, &sel), 0);
  // A number needs exactly 8 bytes of storage, so 4 are refused. Variable 3 does not exist because
  // the refused definitions above left no column behind.
  EXPECT_EQ(xvgetd(sel, 1, 0, &x, 4), kXoBadBinding);
  EXPECT_EQ(xvgetd(sel, 3, 0, &x, 8), kXoNoSuchVariable);
  EXPECT_EQ(xoput(r), kXoBadMode);
  (void)xoclose(r, 0);
}

// A view provider that yields the numbers 1..n of its definition text in one column.
class CountingRows : public platform::data::ViewRows {
 public:
  explicit CountingRows(int n) : n_(n) {}
  // Fills the row with the next number as 8 bytes at offset 0, which is the whole row of the
  // one-column layout. With n = 4 it yields 1 to 4 and then the end of data; with n = 0 it ends at
  // once.
  int next(unsigned char* row) override {
    if (i_ >= n_) return kXoEndOfData;
    double v = ++i_;
    std::memcpy(row, &v, 8);
    return 0;
  }

 private:
  int n_, i_ = 0;
};

TEST(DatasetStore, ViewsStreamRowsOfTheirProvider) {
  TempLibrary lib;
  // Registered in lower case and named "COUNTING" by the member, so the kind is matched without
  // regard to case. The provider must lay out the columns it adds and hand over a row source made
  // from the definition text.
  platform::data::register_view_provider(
      "counting", [](const std::string& def, std::vector<platform::data::Column>* cols,
                     std::unique_ptr<platform::data::ViewRows>* rows) {
        platform::data::Column c;
        c.name = "i";
        cols->push_back(c);
        platform::data::layout_columns(cols);
        *rows = std::make_unique<CountingRows>(std::stoi(def));
        return 0;
      });
  ASSERT_EQ(platform::data::write_view_member(lib.path("v", "qor7bvew"), "COUNTING", "4",
                                              "Four numbers"),
            0);
  // A view of an unknown kind can be written; the missing provider is reported when the view is
  // opened.
  ASSERT_EQ(platform::data::write_view_member(lib.path("w", "qor7bvew"), "NOSUCHKIND", "", ""),
            0);
  for (const char* memtype : {"", "DATAVIEW"}) {
    XOOPENREQ r = open_request("T", "v", kXoModeInput, memtype);
    XODS* h = nullptr;
    ASSERT_EQ(xoopen(&h, &r), 0);
    std::int64_t nobs = 0;
    EXPECT_EQ(xoinfo(h, kXoInfoObservations, &nobs), 0);
    // The rows come from a stream, so their number is not known beforehand and is given as -1.
    EXPECT_EQ(nobs, -1);
    std::vector<double> seen;
    double v;
    while (xoget(h) == 0) {
      EXPECT_EQ(xvget1f(h, 1, &v), 0);
      seen.push_back(v);
    }
    EXPECT_EQ(seen, (std::vector<double>{1, 2, 3, 4}));
    // CountingRows cannot go backwards, as i_ only grows. Reading 1 again after the rewind
    // therefore takes a new row source from the provider.
    ASSERT_EQ(xopnt(h, kXoPointRewind, nullptr), 0);
    ASSERT_EQ(xoget(h), 0);
    EXPECT_EQ(xvget1f(h, 1, &v), 0);
    EXPECT_EQ(v, 1);
    (void)xoclose(h, 0);
  }
  int rc = 0;
  EXPECT_EQ(open_member("T", "w", kXoModeInput, &rc), nullptr);
  EXPECT_EQ(rc, kXoNoViewProvider);
  EXPECT_EQ(open_member("T", "v", kXoModeUpdate, &rc), nullptr);
  EXPECT_EQ(rc, kXoNotSupported);
}

TEST(DatasetStore, ListsAndDeletesMembersByType) {
  TempLibrary lib;
  ASSERT_EQ(write_test_dataset("T", "b", kTwoColumns, numbered_rows(1)), 0);
  ASSERT_EQ(write_test_dataset("T", "a", kTwoColumns, numbered_rows(1)), 0);
  ASSERT_EQ(platform::data::write_view_member(lib.path("c", "qor7bvew"), "X", "", ""), 0);
  XDNAMES* names = nullptr;
  ASSERT_EQ(xdname2("T", "DATA", &names), 0);
  // Written as b and then a, listed as A and B: names come back in upper case and sorted. The view
  // c is left out because the type is DATA.
  ASSERT_EQ(names->count, 2);
  EXPECT_STREQ(names->names[0], "A");
  EXPECT_STREQ(names->names[1], "B");
  // Each list is released before the pointer is used for the next one.
  xdnamcl(names);
  ASSERT_EQ(xdname2("T", "", &names), 0);
  EXPECT_EQ(names->count, 3);
  xdnamcl(names);
  EXPECT_EQ(xddel2("T", "a", "DATA"), 0);
  EXPECT_EQ(xddel2("T", "a", "DATA"), kXoNoSuchMember);
  // Member c exists, but as a view, so deleting it as DATA finds nothing and leaves it for the
  // next call.
  EXPECT_EQ(xddel2("T", "c", "DATA"), kXoNoSuchMember);
  EXPECT_EQ(xddel2("T", "c", "DATAVIEW"), 0);
  ASSERT_EQ(xdname2("T", "", &names), 0);
  EXPECT_EQ(names->count, 1);
  xdnamcl(names);
  EXPECT_EQ(xdname2("NOLIB", "", &names), kXoNoLibrary);
}

TEST(DatasetStore, ReopensForUpdateAndCompletesOutputWithNote) {
  TempLibrary lib;
  ASSERT_EQ(write_test_dataset("T", "d", kTwoColumns, numbered_rows(2)), 0);
  XODS* h = open_member("T", "d", kXoModeInput);
  ASSERT_NE(h, nullptr);
  // The same handle changes from input to update, so h stays in use and is closed once at the end.
  ASSERT_EQ(xoreopn(h, kXoModeUpdate), 0);
  // Deletes observation 1, the row with x = 1, which leaves the row with x = 2 alone in the member
  // once the handle is closed.
  ASSERT_EQ(xodel(h, 1), 0);
  ASSERT_EQ(xomsg(h), 0);
  ASSERT_EQ(xoclose(h, 0), 0);
  EXPECT_EQ(read_column("T", "d", "x"), (std::vector<double>{2}));
}

}  // namespace
}  // namespace qor::testing

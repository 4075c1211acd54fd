// Concatenated libraries: members found in the first library of the list that has them, new
// members written to the first, listings showing each member once, and the LIBNAME statement
// that assigns them. Also makes the committed second fixture library tests/fixtures/library_b
// (run with QOR_UPDATE_GOLDEN=1 to rewrite it).
#include <filesystem>
#include <fstream>

#include "driver_test_util.h"
#include "host/library.h"
#include "platform/library/librefs.h"
#include "tests/unit/data/data_test_util.h"

namespace qor::testing {
namespace {
namespace fs = std::filesystem;

// Built from the source tree's path, so the test finds the committed fixture whatever directory it
// is run from.
const std::string kLibraryB = std::string(QOR_SOURCE_DIR) + "/tests/fixtures/library_b";

// The temporary stream closes at the end of the statement, so the file is on disk when this
// returns. Its single byte is no real dataset: the tests using it look members up by file name and
// never read rows.
void touch(const std::string& path) { std::ofstream(path, std::ios::binary) << "x"; }

TEST(LibraryB, CommittedFixtureMatchesItsGenerator) {
  TempLibrary fresh("FRESHB");
  // Length 0 goes with a numeric column and 3 with a character one. Each row below lists its
  // numbers first and its texts second, whatever the column order: ccy comes before price, yet the
  // row is 99.5, then USD.
  std::vector<TestColumn> prices = {{"ccy", 3, "Currency"}, {"price", 0, "Price"}};
  std::vector<TestColumn> rates = {{"tenor", 0, "Tenor in years"}, {"rate", 0, "Rate"}};
  ASSERT_EQ(write_test_dataset("FRESHB", "prices",  prices,
                               {{{99.5}, {"USD"}}, {{101.25}, {"GBP"}}},
                               "Prices of the second library"),
            0);
  ASSERT_EQ(write_test_dataset("FRESHB", "rates", rates, {{{1, 0.0325}, {}}, {{5, 0.041}, {}}},
                               "Rates"),
            0);
  for (const char* member : {"prices", "rates"}) {
    std::string committed = kLibraryB + "/" + member + ".qor7bdat";
    // The copy comes before the comparison, so an update run compares the new fixture with the
    // file it was just copied from.
    if (const char* u = std::getenv("QOR_UPDATE_GOLDEN"); u && std::string(u) == "1") {
      fs::create_directories(kLibraryB);
      fs::copy_file(fresh.path(member), committed, fs::copy_options::overwrite_existing);
    }
    std::ifstream a(fresh.path(member), std::ios::binary), b(committed, std::ios::binary);
    // A file that cannot be opened reads as an empty string, so a missing fixture shows up as a
    // size mismatch.
    std::string fa((std::istreambuf_iterator<char>(a)), {}), fb((std::istreambuf_iterator<char>(b)), {});
    // The header holds creation times: compare sizes and the rows at the end.
    ASSERT_EQ(fa.size(), fb.size()) << member;
    EXPECT_EQ(fa.substr(fa.size() - 32), fb.substr(fb.size() - 32)) << member;
  }
}

// The two libraries are members, so they exist before SetUp joins them as AB and are destroyed
// only after TearDown has cleared AB.
class Concatenation : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    touch(a_.path("only_a"));
    touch(a_.path("both"));
    touch(b_.path("only_b"));
    touch(b_.path("both"));
    // Only the second library gets this view, while the dataset of the same name is in both.
    // Lookup therefore has to go by name and type together.
    touch(b_.path("both", "qor7bvew"));
    ASSERT_EQ(platform::assign_libref_concatenation("AB", {"CA", "CB"}), 0);
  }
  void TearDown() override {
    platform::clear_libref("AB");
    DriverTest::TearDown();
  }
  TempLibrary a_{"CA"};
  TempLibrary b_{"CB"};
};

TEST_F(Concatenation, MembersComeFromTheFirstLibraryThatHasThem) {
  struct Case {
    const char* member;
    const char* extension;
    bool in_first;  // else in the second
  };
  const Case cases[] = {
      {"only_a", "qor7bdat", true},  {"ONLY_B", "qor7bdat", false},
      {"both", "qor7bdat", true},    {"both", "qor7bvew", false},  // the view is only in B
      {"new_one", "qor7bdat", true},  // not anywhere: written to the first
  };
  for (const Case& c : cases) {
    std::string path;
    ASSERT_EQ(platform::member_path("ab", c.member, c.extension, &path), 0) << c.member;
    const TempLibrary& lib = c.in_first ? a_ : b_;
    // File names are lower case whatever case the caller used: ONLY_B is expected at only_b in the
    // second library.
    std::string lower = c.member;
    for (auto& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_EQ(path, lib.path(lower, c.extension)) << c.member;
  }
  // Asked for a single directory, a concatenation answers with its first, the one that receives
  // new members.
  std::string dir;
  ASSERT_EQ(platform::libref_directory("AB", &dir), 0);
  EXPECT_EQ(fs::path(dir), fs::path(a_.dir()));
}

TEST_F(Concatenation, ListingsShowEachMemberOnce) {
  XDMEMBER* members = nullptr;
  int count = 0;
  // The libref is passed blank-padded to eight characters. Five files give four entries, because
  // the dataset BOTH is in both libraries and its view counts separately.
  ASSERT_EQ(xdname2("AB      ", "ALL", &members, &count), 0);
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i)
    names.push_back(std::string(members[i].name) + " " + std::string(members[i].memtype, 8));
  // The names were copied into strings above, so the list can be released before they are
  // compared.
  xdnamcl(members);
  EXPECT_EQ(names, (std::vector<std::string>{"BOTH DATA    ", "BOTH VIEW    ",
                                             "ONLY_A DATA    ", "ONLY_B DATA    "}));
}

TEST_F(Concatenation, ListsTakeTheDirectoriesOfConcatenationsAndWork) {
  // AB expands in place to CA and CB, so the list WORK, AB, CB yields four directories; the
  // repeated CB is dropped and three remain.
  ASSERT_EQ(platform::assign_libref_concatenation("NEST", {"WORK", "AB", "CB"}), 0);
  std::vector<std::string> dirs;
  ASSERT_EQ(platform::libref_directories("nest", &dirs), 0);
  ASSERT_EQ(dirs.size(), 3u);  // CB once
  EXPECT_EQ(dirs[0], platform::work_directory());
  EXPECT_EQ(fs::path(dirs[2]), fs::path(b_.dir()));
  platform::clear_libref("NEST");
}

TEST_F(Concatenation, LibnameStatementAssignsAndRefuses) {
  struct Case {
    const char* statement;
    int rc;
    const char* event;
  };
  const Case cases[] = {
      {"libname both (ca cb);", 0, "39/13 BOTH CA CB"},
      {"libname both ( ca, cb );", 0, "39/13 BOTH CA CB"},
      {"libname both (ca nosuch);", 1, "39/14 BOTH CA NOSUCH"},
      {"libname both (ca '/tmp');", 1, "39/6 LIBNAME 1"},
      {"libname both (9ca);", 1, "39/2 9ca"},
      {"libname both (ca cb) extra;", 1, "39/6 LIBNAME 1"},
      {"libname both ();", 1, "39/6 LIBNAME 1"},
      {"libname both (ca cb;", 1, "39/6 LIBNAME 1"},
      {"libname work (ca);", 1, "39/11"},
  };
  // Each statement must log exactly one event, success included, so the events of the previous
  // case are cleared first.
  for (const Case& c : cases) {
    platform::clear_message_events();
    EXPECT_EQ(platform::run_program_text(c.statement), c.rc) << c.statement;
    EXPECT_EQ(events(), std::vector<std::string>{c.event}) << c.statement;
  }
  // TearDown clears only AB, so the libref assigned by these statements is cleared here, while the
  // libraries it names still exist.
  platform::clear_libref("BOTH");
}

}  // namespace
}  // namespace qor::testing

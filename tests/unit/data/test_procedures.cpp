// PROC PRINT and PROC CONTENTS run as programs through the driver over the committed fixture
// tests/programs/data/prices.qor7bdat. The fixture is made by FixtureData below: run it with
// QOR_UPDATE_GOLDEN=1 to rewrite the fixture and the expected listings in expected/.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "data_test_util.h"
#include "host/missing.h"
#include "host/options.h"
#include "platform/kernel/log_sink.h"
#include "platform/program/driver.h"

namespace qor::testing {
namespace {

const std::string kSource = QOR_SOURCE_DIR;
const std::string kFixtureDir = kSource + "/tests/programs/data";
const std::string kExpectedDir = kSource + "/tests/unit/data/expected";

bool updating() {
  const char* u = std::getenv("QOR_UPDATE_GOLDEN");
  return u && std::string(u) == "1";
}

// The fixture: prices by currency and date, with a missing and a special missing value.
int write_fixture(const std::string& libref) {
  const double a = missing_value('A'), dot = missing_value();
  std::vector<TestColumn> cols = {
      {"ccy", 3, "Currency"},
      {"date", 0, "Trade date", "DATE", 9},
      {"price", 0, "Price", "COMMA", 12, 4},
      {"qty", 0},
      {"desk", 10, "Trading desk"},
  };
  std::vector<TestRow> rows = {
      {{23450, 1234.5, 100}, {"CHF", "Zurich"}},
      {{23451, 1235.25, dot}, {"CHF", "Zurich"}},
      {{23450, 0.9123, 2500}, {"EUR", "Frankfurt"}},
      {{23451, a, 2600}, {"EUR", "Frankfurt"}},
      {{23452, 0.9177, -300}, {"EUR", "Paris"}},
      {{23450, 151.12345, 1e7}, {"JPY", "Tokyo"}},
  };
  return write_test_dataset(libref, "prices", cols, rows, "Closing prices");
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Everything a reader sees of a member: descriptors and the bits of every value.
std::string member_dump(const std::string& libref, const std::string& member) {
  XODS* h = open_member(libref, member, kXoModeInput);
  if (!h) return "cannot open";
  std::ostringstream out;
  char label[kXoLabelMax + 1];
  EXPECT_EQ(xoinfo(h, kXoInfoLabel, label), 0);
  int n = 0;
  EXPECT_EQ(xvallvr(h, &n), 0);
  out << label << "\n";
  std::vector<XVDESC> d(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    EXPECT_EQ(xvname(h, i + 1, &d[i]), 0);
    out << d[i].name << " " << d[i].type << " " << d[i].length << " " << d[i].label << " "
        << d[i].format << d[i].format_width << "." << d[i].format_decimals << "\n";
  }
  while (xoget(h) == 0) {
    for (int i = 0; i < n; ++i) {
      if (d[i].type == kXoNumeric) {
        double v;
        EXPECT_EQ(xvget1f(h, i + 1, &v), 0);
        out << std::hex << double_bits(v) << std::dec << " ";
      } else {
        std::string s(static_cast<std::size_t>(d[i].length), ' ');
        EXPECT_EQ(xvget1c(h, i + 1, s.data(), d[i].length), 0);
        out << "[" << s << "] ";
      }
    }
    out << "\n";
  }
  (void)xoclose(h, 0);
  return out.str();
}

TEST(FixtureData, CommittedFixtureMatchesItsGenerator) {
  TempLibrary fresh("FRESH");
  ASSERT_EQ(write_fixture("FRESH"), 0);
  if (updating()) {
    std::filesystem::copy_file(fresh.path("prices"), kFixtureDir + "/prices.qor7bdat",
                               std::filesystem::copy_options::overwrite_existing);
  }
  ASSERT_EQ(platform::assign_libref("FIXT", kFixtureDir), 0);
  EXPECT_EQ(member_dump("FIXT", "prices"), member_dump("FRESH", "prices"));
}

// Runs a program with the fixture library assigned; returns the listing.
std::string run_listing(const std::string& program, int* rc) {
  EXPECT_EQ(platform::assign_libref("FIXT", kFixtureDir), 0);
  EXPECT_EQ(xoptbst("GENERIC", 1), 0);
  std::FILE* f = std::tmpfile();
  platform::set_listing_stream(f);
  platform::clear_message_events();
  *rc = platform::run_program_text(program);
  platform::set_listing_stream(stdout);
  std::fflush(f);
  std::rewind(f);
  std::string text;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  std::fclose(f);
  return text;
}

TEST(Procedures, ListingsMatchExpected) {
  struct Case {
    const char* name;
    const char* program;
  } cases[] = {
      {"print_all", "proc print data=fixt.prices; run;"},
      {"print_var_label_noobs", "proc print data = fixt.prices label noobs; var price date; run;"},
      {"print_by", "proc print data=fixt.prices; by ccy; var date price qty; run;"},
      {"print_by_two", "proc print data=fixt.prices; by ccy desk; run;"},
      {"contents", "proc contents data=fixt.prices; run;"},
  };
  for (const Case& c : cases) {
    int rc = -1;
    std::string listing = run_listing(c.program, &rc);
    EXPECT_EQ(rc, 0) << c.name;
    std::string path = kExpectedDir + "/" + c.name + ".lst";
    if (updating()) std::ofstream(path, std::ios::binary) << listing;
    EXPECT_EQ(listing, read_file(path)) << c.name;
  }
}

TEST(Procedures, ReportsErrorsWithNumberedMessages) {
  TempLibrary work("UNSORTED");
  ASSERT_EQ(write_test_dataset("UNSORTED", "d", {{"k"}}, {{{2}, {}}, {{1}, {}}}), 0);
  struct Case {
    const char* program;
    int rc;
    int message;  // a message of set 203 that must be among the events
  } cases[] = {
      {"proc print data=fixt.prices; var nosuch; run;", 1, 51},
      {"proc print data=fixt.nosuch; run;", 1, 50},
      {"proc print data=fixt.nosuch; run;", 1, 5},
      {"proc print data=unsorted.d; by k; run;", 1, 41},
      {"proc print data=fixt.prices double; run;", 1, 52},
      {"proc print data=fixt.prices; where x; run;", 1, 53},
      {"proc print; run;", 1, 56},
      {"proc print data=fixt.prices.x; run;", 1, 55},
      {"proc contents data=nolib.x; run;", 1, 4},
      {"proc contents; run;", 1, 56},
      {"proc print data=fixt.prices; run;", 0, 54},
  };
  for (const Case& c : cases) {
    int rc = -1;
    run_listing(c.program, &rc);
    EXPECT_EQ(rc, c.rc) << c.program;
    bool seen = false;
    for (const auto& e : platform::message_events())
      seen |= e.set == 203 && e.number == c.message;
    EXPECT_TRUE(seen) << c.program << " message " << c.message;
  }
}

// A DATA step view replaces a data set of its name, which would hide it. When that data set
// cannot be deleted (here a directory stands in its place), the step fails and stores no view.
TEST(Procedures, ViewIsNotStoredWhileADataSetOfItsNameStays) {
  TempLibrary lib("VWLIB");
  ASSERT_TRUE(std::filesystem::create_directory(lib.path("v")));
  int rc = -1;
  run_listing("data vwlib.v / view=v; x = 1; run;", &rc);
  EXPECT_EQ(rc, 1);
  EXPECT_FALSE(std::filesystem::exists(lib.path("v", "qor7bvew")));
  // Without the obstacle the same step stores the view.
  std::filesystem::remove(lib.path("v"));
  run_listing("data vwlib.v / view=v; x = 1; run;", &rc);
  EXPECT_EQ(rc, 0);
  EXPECT_TRUE(std::filesystem::exists(lib.path("v", "qor7bvew")));
}

}  // namespace
}  // namespace qor::testing

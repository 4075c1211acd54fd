// The archive of a run's outputs: the generated code for a member new to the archive and for
// one already there, names checked and texts quoted before anything reaches the code, and the
// opening of the archive directory with its library.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "host/library.h"
#include "results/output_archive.h"
#include "results/output_datasets.h"
#include "results/output_objects.h"
#include "tests/unit/envstore/store_fixture.h"

namespace qor {
namespace {

using namespace testing;
namespace fs = std::filesystem;

void set8(char* field, const std::string& text) {
  std::memset(field, ' ', 8);
  std::memcpy(field, text.data(), text.size());
}

struct Archive {
  StoreContext store;
  ArchiveState archive{};
  RSKOUT output{};
  Archive() {
    set8(archive.libref, "ARCH1");
    archive.active = 1;
    archive.run_time = 2.0e9;
    rskname(store.con, &archive.job, "JOB42", 5);
    set8(output.libref, "OUT1");
    rskname(store.con, &output.project, "Daily", 5);
    rskname(store.con, &output.run_name, "Close", 5);
  }
  std::string joined(const std::string& member, bool exists) {
    std::string all;
    for (const CodePiece& p : archive_code(archive, output, member, exists))
      all += (p.run ? "[run] " : "") + p.text + "\n";
    return all;
  }
};

TEST(OutputArchive, TheCodeAddsTheRunColumnsAndKeepsWhatTheArchiveHeld) {
  Archive a;
  std::vector<CodePiece> fresh = archive_code(a.archive, a.output, "INSTVALS", false);
  ASSERT_EQ(fresh.size(), 6u);
  EXPECT_TRUE(fresh.front().run);  // the reset runs by itself
  EXPECT_TRUE(fresh.back().run);   // the last piece runs the queue
  for (std::size_t i = 1; i + 1 < fresh.size(); ++i) EXPECT_FALSE(fresh[i].run);
  std::string code = a.joined("INSTVALS", false);
  EXPECT_NE(code.find("set OUT1.INSTVALS;"), std::string::npos) << code;
  EXPECT_NE(code.find("_JobID_ = 'JOB42'; _Project_ = 'Daily'; _RunName_ = 'Close';"),
            std::string::npos)
      << code;
  EXPECT_NE(code.find("data ARCH1.INSTVALS; set  _rskadd_;"), std::string::npos) << code;
  EXPECT_EQ(code.find("_rskold_"), std::string::npos) << code;

  std::string again = a.joined("INSTVALS", true);
  EXPECT_NE(again.find("data _rskold_; set ARCH1.INSTVALS; run;"), std::string::npos) << again;
  EXPECT_NE(again.find("data ARCH1.INSTVALS; set _rskold_ _rskadd_;"), std::string::npos)
      << again;
}

TEST(OutputArchive, NamesAreCheckedAndTextsQuoted) {
  Archive a;
  for (const char* bad : {"", "a b", "x;run", "1ST", "A.B", "ABCDEFGHIJABCDEFGHIJABCDEFGHIJABC"})
    EXPECT_TRUE(archive_code(a.archive, a.output, bad, false).empty()) << bad;
  set8(a.output.libref, "O;X");
  EXPECT_TRUE(archive_code(a.archive, a.output, "VALUES", false).empty());
  set8(a.output.libref, "OUT1");

  rskname(a.store.con, &a.output.project, "it's; %sysexec", 14);
  std::string code = a.joined("VALUES", false);
  EXPECT_NE(code.find("_Project_ = 'it''s; %sysexec';"), std::string::npos) << code;
  EXPECT_EQ(quoted_literal("a\nb'"), "'a b'''");
}

// The generated result views: a reset, the view over the output's library, the queue run at
// the end; a libref that is no name gives no code.
TEST(OutputResultViews, ViewsOverTheOutputLibrary) {
  StoreContext store;
  struct Case {
    int kind;
    const char* create;
    const char* from;
  } cases[] = {
      {kOutSimreps, "create view RES1.SIMREPS as", "from RES1.SIMVALUE"},
      {kOutOptreslt, "create view RES1.OPTRESLT as", "from RES1.OPTVALUE"},
  };
  for (const Case& c : cases) {
    std::vector<CodePiece> pieces = result_view_code(c.kind, "RES1");
    ASSERT_GE(pieces.size(), 4u);
    EXPECT_TRUE(pieces.front().run);
    EXPECT_TRUE(pieces.back().run);
    std::string all;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      if (i > 0 && i + 1 < pieces.size()) {
        EXPECT_FALSE(pieces[i].run);
      }
      // The service joins the pieces as they stand: each ends its line itself.
      EXPECT_EQ(pieces[i].text.back(), '\n');
      all += pieces[i].text;
    }
    EXPECT_NE(all.find(std::string(c.create) + "\n"), std::string::npos) << all;
    EXPECT_NE(all.find(c.from), std::string::npos) << all;
    EXPECT_NE(all.find("quit;"), std::string::npos) << all;
  }
  EXPECT_TRUE(result_view_code(kOutSimreps, "R;X").empty());
}

TEST(OutputArchive, OpeningMakesTheDirectoryAndAssignsALibrary) {
  StoreContext store;
  TempLibrary parent("ARCDIR");
  std::string path = parent.dir() + "/archive";
  ArchiveState archive{};
  RSKOUT output{};
  output.run_time = 1.5e9;
  ASSERT_EQ(open_archive(store.con, &archive, &output, path.data(),
                         static_cast<int>(path.size())),
            0);
  EXPECT_EQ(archive.active, 1);
  EXPECT_TRUE(fs::is_directory(path));
  EXPECT_EQ(archive.run_time, 1.5e9);
  std::string libref(archive.libref, 8);
  while (!libref.empty() && libref.back() == ' ') libref.pop_back();
  XHLINFO info{};
  ASSERT_EQ(xhlinf2(libref.c_str(), &info), 0);
  (void)close_archive(store.con, &archive);  // this fixture has no code submission to run it
  EXPECT_EQ(archive.active, 0);
  (void)xhldas2(libref.c_str());  // cleanup

  // A path under a file cannot be made: the archive stays inactive.
  std::string blocked = parent.dir() + "/file";
  { std::ofstream(blocked) << "x"; }
  blocked += "/archive";
  EXPECT_EQ(open_archive(store.con, &archive, &output, blocked.data(),
                         static_cast<int>(blocked.size())),
            1);
  EXPECT_EQ(archive.active, 0);
}

}  // namespace
}  // namespace qor

// The audit output: AUDIT_FILE with its option-variable references, the fallback "audit.log",
// the failure when no audit file can be assigned at all, and the records themselves.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "engine/audit.h"
#include "engine/rskcon.h"
#include "host/files.h"
#include "platform/kernel/options_store.h"
#include "platform/library/fault_hooks.h"
#include "tests/unit/engine/engine_files.h"

namespace qor {
namespace {

using testing::count_message;
using testing::EngineFilesTest;

// The working directory is process-wide, so it is saved in SetUp and put back in TearDown, before
// the base class does its own clean-up.
struct AuditTest : EngineFilesTest {
  std::filesystem::path was;
  void SetUp() override {
    EngineFilesTest::SetUp();
    // The fallback file lands in the current directory: the test's own.
    was = std::filesystem::current_path();
    std::filesystem::current_path(dir);
  }
  void TearDown() override {
    // A blank first character means that no file reference is held, and there is nothing to
    // release.
    if (con->audit_fileref[0] != ' ') (void)xxrdasg(con->audit_fileref);  // cleanup
    std::filesystem::current_path(was);
    EngineFilesTest::TearDown();
  }
  // The reference is a fixed field of 8 characters padded with blanks, so the length is given
  // explicitly; eight blanks stand for none.
  std::string fileref() const { return std::string(con->audit_fileref, 8); }
  std::string audit_path() const {
    return std::string(con->audit_path.text, con->audit_path.length);
  }
};

TEST_F(AuditTest, WithoutAuditFileThereIsNoAuditOutput) {
  // Set beforehand to show that the call itself switches auditing off. Having no AUDIT_FILE counts
  // as success and does not lead to the fallback file.
  con->audit = 1;
  EXPECT_EQ(get_audit_outfile(con), 0);
  EXPECT_EQ(con->audit, 0);
  EXPECT_EQ(fileref(), "        ");
  EXPECT_EQ(con->audit_path.length, 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "audit.log"));
}

TEST_F(AuditTest, RecordsGoOnePerLineToTheAuditFileAndNotToTheListing) {
  make_dir("trail");
  platform::set_option_variable("QORT_AUDIT_DIR", dir.string());
  struct Case {
    std::string variable;
    std::string file;
  };
  // The second row refers to the option variable in lower case although it was set in upper case,
  // and must still expand to its directory.
  const Case cases[] = {
      {path("trail/run.log"), path("trail/run.log")},
      {"!qort_audit_dir/trail/expanded.log", path("trail/expanded.log")},
  };
  for (const Case& c : cases) {
    platform::clear_message_events();
    platform::set_option_variable("AUDIT_FILE", c.variable);
    ASSERT_EQ(get_audit_outfile(con), 0);
    EXPECT_EQ(con->audit, 1);
    EXPECT_NE(fileref(), "        ");
    EXPECT_EQ(audit_path(), c.file);
    EXPECT_EQ(count_message(598, 1296), 1);  // the resolved path is logged
    EXPECT_EQ(count_message(598, 3923), 1);
    std::string listing = testing::capture_listing([&] {
      rskadtp(con, 598, 1293, "RISKBOOK", "/some/where");
      // The 4 before "abcd" does not show in the record; only the name and the 2 do.
      rskadtp(con, 598, 97, 4, "abcd", 2);
      rskadtp(con, 598, 99999);  // no such message: no record
    });
    // Audit records must not reach the listing as long as a file reference is held.
    EXPECT_EQ(listing, "");
    EXPECT_EQ(lines_of(c.file),
              (std::vector<std::string>{
                  "ERROR: Library RISKBOOK cannot be assigned to /some/where.",
                  "WARNING: The name \"abcd\" is longer than 2 characters and has been cut."}));
    (void)xxrdasg(con->audit_fileref);  // cleanup
  }
}

TEST_F(AuditTest, AnUnusableAuditFileFallsBackToAuditLog) {
  struct Case {
    std::string variable;
    int assign_faults;
    int message;
  };
  // The first path fails because its directory does not exist, the second because one assignment
  // is made to fail. The single fault is used up by then, so assigning the fallback succeeds.
  const Case cases[] = {
      {path("no/such/dir/run.log"), 0, 3922},
      {path("run.log"), 1, 3921},
  };
  for (const Case& c : cases) {
    platform::clear_message_events();
    platform::set_option_variable("AUDIT_FILE", c.variable);
    platform::library::fail_next(platform::library::Fault::Assign, c.assign_faults);
    ASSERT_EQ(get_audit_outfile(con), 0) << c.variable;
    EXPECT_EQ(count_message(598, c.message), 1) << c.variable;
    // The path is kept as a relative name; it is found under dir below only because SetUp changed
    // the working directory.
    EXPECT_EQ(audit_path(), "audit.log");
    rskadtp(con, 598, 1293, "A", "B");
    // Both rows write to the same audit.log, so only the last line is compared.
    EXPECT_EQ(lines_of((dir / "audit.log").string()).back(),
              "ERROR: Library A cannot be assigned to B.");
    (void)xxrdasg(con->audit_fileref);  // cleanup
  }
}

TEST_F(AuditTest, NoAssignableFileIsAFailureThatTheLogReports) {
  platform::set_option_variable("AUDIT_FILE", path("run.log"));
  // Two faults are needed: the first hits the assignment of AUDIT_FILE (message 3921), the second
  // that of the fallback (1297).
  platform::library::fail_next(platform::library::Fault::Assign, 2);
  EXPECT_EQ(get_audit_outfile(con), 1);
  EXPECT_EQ(count_message(598, 3921), 1);
  EXPECT_EQ(count_message(598, 1297), 1);
  EXPECT_EQ(count_message(598, 3923), 0);
  EXPECT_EQ(fileref(), "        ");
  // Auditing stays on although no file reference is held, unlike the case without AUDIT_FILE, and
  // this is the state in which rskadtp writes to the listing.
  EXPECT_EQ(con->audit, 1);
  // The records then go to the listing, as the log said.
  std::string listing = testing::capture_listing([&] { rskadtp(con, 598, 1293, "A", "B"); });
  EXPECT_EQ(listing, "ERROR: Library A cannot be assigned to B.\n");
  // Neither the requested file nor the fallback may be left behind, even after a record was
  // written.
  EXPECT_FALSE(std::filesystem::exists(dir / "audit.log"));
  EXPECT_FALSE(std::filesystem::exists(dir / "run.log"));
}

}  // namespace
}  // namespace qor

// Running web reports: bookmarks SIM_1, SIM_2 filed in QORUSER.RISKBOOK with their items, the
// publishing program submitted only for a report with addressees, quotes in its texts doubled,
// a text with a control character or too long for its piece stopping it (the bookmark is still
// filed). The mail goes to the SMTP server of QOR_TEST_SMTPPORT when the publish_mail script
// runs these tests with one; otherwise to a port where nothing listens, and the refusal is
// logged.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "records/code_submission.h"
#include "records/env_record.h"
#include "host/library.h"
#include "host/lists.h"
#include "host/options.h"
#include "host/status.h"
#include "platform/kernel/log_sink.h"
#include "platform/kernel/options_store.h"
#include "platform/library/fault_hooks.h"
#include "results/output_objects.h"
#include "results/reports.h"
#include "results/web_reports.h"
#include "tests/unit/engine/engine_context.h"

namespace qor {
namespace {

namespace fs = std::filesystem;

// A loopback port where nothing listens (bound once, then released).
int closed_port() {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
  ::close(s);
  return ntohs(a.sin_port);
}

NameHead head(std::string& text) {
  return NameHead{static_cast<std::uint16_t>(text.size()),
                  static_cast<std::uint16_t>(text.size()), text.data()};
}

int count_events(int set, int number) {
  int n = 0;
  for (const auto& e : platform::message_events()) n += e.set == set && e.number == number;
  return n;
}

class WebReport : public ::testing::Test {
 protected:
  testing::EngineContext ctx;
  RSKENV env{};
  RSKOUT output{};
  RSKWEB report{};
  std::string name = "Daily", host = "http://web.example.org", notes = "Morning run";
  std::vector<std::string> address_texts = {"risk@example.org", "o'neil@example.org"};
  std::vector<NameHead> addresses;
  fs::path dir;
  bool live = false;

  void SetUp() override {
    const char* work = std::getenv("QOR_TEST_WORK");
    dir = fs::path(work ? work : fs::temp_directory_path().string()) /
          ("qoruser_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    platform::set_option_variable("QORUSER", dir.string());
    (void)xhldas2("QORUSER");  // taken again from the option variable at its next use
    const char* port = std::getenv("QOR_TEST_SMTPPORT");
    live = port != nullptr;
    EXPECT_EQ(xoptcst("SMTPHOST", "127.0.0.1"), 0);
    EXPECT_EQ(xoptist("SMTPPORT", live ? std::atol(port) : closed_port()), 0);
    ctx.con->list_pool = slpool_new(0);
    ctx.con->submission = zsubini(ctx.con);
    static char key[] = "RISKENV.DEMO";
    env.key = key;
    env.key_length = static_cast<std::int16_t>(std::strlen(key));
    ctx.con->environment = &env;
    rskname(ctx.con, &output.name, "Result's 1", -1);
    output.run_time = 2000000000.0;
    report.name.capacity = 32;
    rskname(ctx.con, &report.name, name.c_str(), -1);
    report.host = head(host);
    report.description = head(notes);
    report.kind = kWebSim;
    report.bookmark = 1;
    for (auto& a : address_texts) addresses.push_back(head(a));
    report.addresses = addresses.data();
    report.address_count = static_cast<int>(addresses.size());
    platform::clear_message_events();
  }
  void TearDown() override {
    zsubend(ctx.con->submission);
    slpool_free(static_cast<SLPOOL*>(ctx.con->list_pool));
    fs::remove_all(dir);
  }

  // The items of bookmark entry as "NAME=value" texts, with its description.
  std::vector<std::string> bookmark(const char* entry, std::string* description) {
    SLIST* list = nullptr;
    slnewl(static_cast<SLPOOL*>(ctx.con->list_pool), 0, &list);
    char desc[257] = {};
    std::vector<std::string> items;
    if (slofile('R', "QORUSER.RISKBOOK", entry, "SLIST", slid(list), desc) == 0) {
      for (int i = 1; i <= slnitm(list); ++i) {
        char n[64] = {}, v[256] = {};
        slitmn(list, i, n, sizeof n);
        if (slityp(list, i) == 'N') {
          double d = 0;
          slitmd(list, i, &d);
          std::snprintf(v, sizeof v, "%g", d);
        } else {
          int len = 0;
          slitmc(list, i, v, sizeof v, &len);
        }
        items.push_back(std::string(n) + "=" + v);
      }
    }
    *description = desc;
    sldel(list, 0);
    return items;
  }
};

TEST_F(WebReport, TwoRunsFileTwoBookmarksAndPublishTwice) {
  // Without a mail server the bookmark is filed and the publishing step, which could not send
  // its mail, ends with a code: the report says it failed.
  const int sent = live ? 0 : -1;
  EXPECT_EQ(rskwebr(ctx.con, &report, &output), sent);
  EXPECT_EQ(rskwebr(ctx.con, &report, &output), sent);
  const std::vector<std::string> items = {"ENV=RISKENV.DEMO", "PROJ=Result's 1", "REP=SIM",
                                          "GROUPNO=0",        "LINK=",           "NOTES=Morning run",
                                          "TYPE=MARK"};
  for (const char* entry : {"SIM_1", "SIM_2"}) {
    std::string description;
    EXPECT_EQ(bookmark(entry, &description), items) << entry;
    EXPECT_EQ(description.size(), name.size() + 14) << description;
    EXPECT_EQ(description.rfind("Daily ", 0), 0u) << description;
  }
  EXPECT_EQ(count_events(425, live ? 23 : 22), 2);
  EXPECT_EQ(count_events(425, 30), 0);
}

TEST_F(WebReport, WithoutAddresseesOnlyTheBookmarkIsFiled) {
  report.addresses = nullptr;
  report.address_count = 0;
  EXPECT_EQ(rskwebr(ctx.con, &report, &output), 0);
  std::string description;
  EXPECT_EQ(bookmark("SIM_1", &description).size(), 7u);
  EXPECT_EQ(count_events(425, 22) + count_events(425, 23), 0);
  report.bookmark = 0;
  EXPECT_EQ(rskwebr(ctx.con, &report, &output), 0);
  EXPECT_TRUE(bookmark("SIM_2", &description).empty());
}

// A bookmark that cannot be written is named (425/30) and fails the report, with addressees or
// without: the run that asked for it does not end as if it were filed. (With a live mail
// server the mail checks count the mails of the other tests: none is sent here then.)
TEST_F(WebReport, ABookmarkThatCannotBeWrittenFailsTheReport) {
  for (bool with_addressees : {false, true}) {
    if (with_addressees && live) continue;
    if (!with_addressees) {
      report.addresses = nullptr;
      report.address_count = 0;
    } else {
      report.addresses = addresses.data();
      report.address_count = static_cast<int>(addresses.size());
    }
    platform::clear_message_events();
    platform::library::fail_next(platform::library::Fault::Write);
    int rc = rskwebr(ctx.con, &report, &output);
    platform::library::clear_faults();
    EXPECT_NE(rc, 0) << with_addressees;
    if (!with_addressees) {
      EXPECT_EQ(rc, kRcWrite);
    }
    EXPECT_EQ(count_events(425, 30), 1) << with_addressees;
  }
  std::string description;
  EXPECT_TRUE(bookmark("SIM_1", &description).empty());
}

TEST_F(WebReport, ATextThatCannotGoInStopsThePublishingProgram) {
  struct Case {
    std::string address, host;
    int message;
  };
  const std::vector<Case> cases = {
      {"x@example.org\nrcpt to: y@example.org", host, 31},  // a line break
      {"x@example.org", std::string(1100, 'h'), 32},         // a piece past its 1024 bytes
  };
  int filed = 0;
  for (Case c : cases) {
    platform::clear_message_events();
    address_texts[1] = c.address;
    addresses[1] = head(address_texts[1]);
    report.host = head(c.host);
    EXPECT_EQ(rskwebr(ctx.con, &report, &output), 1) << c.message;
    EXPECT_EQ(count_events(425, c.message), 1);
    EXPECT_EQ(count_events(425, 22) + count_events(425, 23), 0);
    std::string description;
    std::string entry = "SIM_" + std::to_string(++filed);
    EXPECT_EQ(bookmark(entry.c_str(), &description).size(), 7u) << entry;
  }
}

}  // namespace
}  // namespace qor

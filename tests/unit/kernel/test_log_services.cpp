// Log services: numbered messages recorded as events, notes dropped with NOTES off,
// internal errors shown for the first ten of a run, status texts, and message texts (one per
// set and number).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host/dataset.h"
#include "host/library.h"
#include "host/log.h"
#include "host/message_format.h"
#include "host/options.h"
#include "host/status.h"
#include "platform/kernel/log_sink.h"
#include "platform/kernel/message_table.h"

namespace {

// Captures the log in a temporary file for the duration of a test.
class LogCapture : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = std::tmpfile();
    qor::platform::set_log_stream(file_);
    qor::platform::clear_message_events();
    qor::platform::reset_internal_error_count();
  }
  void TearDown() override {
    qor::platform::set_log_stream(stderr);
    std::fclose(file_);
    EXPECT_EQ(qor::xoptbst("NOTES", 1), 0);
  }
  std::string log() {
    std::fflush(file_);
    std::rewind(file_);
    std::string s;
    char buf[512];
    while (std::fgets(buf, sizeof buf, file_)) s += buf;
    return s;
  }
  std::FILE* file_ = nullptr;
};

TEST_F(LogCapture, NumberedMessagesAreRecordedAsEvents) {
  qor::xpmlog(1, 1, "NOSUCH", 4);
  qor::xpmlog(1, 9999);  // no text yet: set and number
  auto ev = qor::platform::message_events();
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[0].set, 1);
  EXPECT_EQ(ev[0].number, 1);
  EXPECT_EQ(ev[0].args, (std::vector<std::string>{"NOSUCH", "4"}));
  EXPECT_EQ(ev[1].number, 9999);
  std::string text = log();
  EXPECT_NE(text.find("ERROR: Procedure NOSUCH"), std::string::npos);
  EXPECT_NE(text.find("Message 1/9999"), std::string::npos);
}

TEST_F(LogCapture, NotesAreDroppedWhileNotesIsOff) {
  EXPECT_EQ(qor::xoptbst("NOTES", 0), 0);
  qor::xpmlog(1, 8, "X", "1");
  qor::xpslog("%3zfree note");
  qor::xpslog("%1zstill shown");
  EXPECT_TRUE(qor::platform::message_events().empty());
  EXPECT_EQ(qor::xoptbst("NOTES", 1), 0);
  qor::xpmlog(1, 8, "X", "1");
  EXPECT_EQ(qor::platform::message_events().size(), 1u);
  EXPECT_EQ(log(), "ERROR: still shown\nNOTE: Option X = 1.\n");
}

TEST_F(LogCapture, PartialLinesShareTheirColumns) {
  qor::xpsnlog("abc");
  qor::xpsnlog("%6tX");
  qor::xpslog("%+2tY");
  EXPECT_EQ(log(), "abc  X  Y\n");
}

TEST_F(LogCapture, InternalErrorsShowTheFirstTenOfARun) {
  for (int i = 0; i < 14; ++i) qor::xebug("rsktest: bad code %i", i);
  auto ev = qor::platform::message_events();
  ASSERT_EQ(ev.size(), 11u);
  EXPECT_EQ(ev[0].args[0], "rsktest: bad code 0");
  EXPECT_EQ(ev[9].args[0], "rsktest: bad code 9");
  EXPECT_EQ(ev[10].number, 10);
  std::string text = log();
  EXPECT_EQ(text.find("bad code 10"), std::string::npos);
}

TEST_F(LogCapture, StatusCodesPrintTheirText) {
  qor::register_status_text(0x80FF0001u, "The widget is tired.");
  qor::xprrlog(static_cast<int>(0x803FC004u));
  qor::xprrlog(static_cast<int>(0x80FF0001u));
  qor::xprrlog(static_cast<int>(0x80FF0002u));
  EXPECT_EQ(log(),
            "ERROR: The operation is not supported. (host status 0x803FC004)\n"
            "ERROR: The widget is tired. (host status 0x80FF0001)\n"
            "ERROR: A host service failed with status 0x80FF0002, a status with no text of its "
            "own.\n");
}

// Notes said through a limit: the first `limit` in the order the log gets them are written,
// each with its event. A held note takes its place when its hold is released, a dropped one
// never; a hold keeps no more notes of a limit than the limit takes. Each step: n says note
// (the line number a), h starts hold a, s stops holding, r releases hold a, d drops it, k
// checks that hold a keeps b lines.
TEST_F(LogCapture, LimitedNotesAreTheFirstInLogOrder) {
  struct Step {
    char op;
    int a, b;
  };
  struct Case {
    const char* name;
    int limit;
    std::vector<Step> steps;
    std::vector<int> shown;
  } cases[] = {
      {"notes written as said stop at the limit", 3,
       {{'n', 1, 0}, {'n', 2, 0}, {'n', 3, 0}, {'n', 4, 0}}, {1, 2, 3}},
      {"a held note takes its place when released", 2,
       {{'h', 0, 0}, {'n', 1, 0}, {'n', 2, 0}, {'s', 0, 0}, {'n', 3, 0}, {'r', 0, 0}}, {3, 1}},
      {"holds released in another order than said", 3,
       {{'h', 0, 0}, {'n', 1, 0}, {'n', 2, 0}, {'s', 0, 0}, {'h', 1, 0}, {'n', 3, 0},
        {'n', 4, 0}, {'s', 0, 0}, {'r', 1, 0}, {'r', 0, 0}},
       {3, 4, 1}},
      {"a dropped hold takes no place", 2,
       {{'h', 0, 0}, {'n', 1, 0}, {'n', 2, 0}, {'s', 0, 0}, {'d', 0, 0}, {'n', 3, 0},
        {'n', 4, 0}, {'n', 5, 0}},
       {3, 4}},
      {"a hold keeps no more than the limit takes", 2,
       {{'h', 0, 0}, {'n', 1, 0}, {'n', 2, 0}, {'n', 3, 0}, {'s', 0, 0}, {'k', 0, 2},
        {'r', 0, 0}},
       {1, 2}},
      {"a spent limit keeps nothing", 1,
       {{'n', 1, 0}, {'h', 0, 0}, {'n', 2, 0}, {'s', 0, 0}, {'k', 0, 0}, {'r', 0, 0},
        {'n', 3, 0}},
       {1}},
      // A hold started after one was released or dropped starts empty: it neither writes the
      // lines of the one before again nor counts its notes against the limit.
      {"a hold after a released one keeps only its own lines", 3,
       {{'h', 0, 0}, {'n', 1, 0}, {'s', 0, 0}, {'r', 0, 0}, {'h', 1, 0}, {'n', 2, 0},
        {'s', 0, 0}, {'k', 1, 1}, {'r', 1, 0}},
       {1, 2}},
      {"a hold after a dropped one counts only its own notes", 2,
       {{'h', 0, 0}, {'n', 1, 0}, {'n', 2, 0}, {'s', 0, 0}, {'d', 0, 0}, {'h', 1, 0},
        {'n', 3, 0}, {'n', 4, 0}, {'s', 0, 0}, {'k', 1, 2}, {'r', 1, 0}},
       {3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::rewind(file_);
    (void)ftruncate(fileno(file_), 0);
    qor::platform::clear_message_events();
    auto limit = std::make_shared<qor::platform::NoteLimit>(c.limit);
    void* holds[2] = {nullptr, nullptr};
    for (const Step& st : c.steps) {
      switch (st.op) {
        case 'n': qor::platform::log_limited_note(limit, 2, 13, st.a, 0); break;
        case 'h': holds[st.a] = qor::xplhold(); break;
        case 's': qor::xplstop(); break;
        case 'r': qor::xplrels(holds[st.a]); break;
        case 'd': qor::xpldrop(holds[st.a]); break;
        case 'k': EXPECT_EQ(qor::xplsize(holds[st.a]), st.b); break;
      }
    }
    std::vector<int> lines, events;
    std::string text = log();
    for (std::size_t at = 0; (at = text.find("at line ", at)) != std::string::npos; at += 8)
      lines.push_back(std::atoi(text.c_str() + at + 8));
    for (const auto& ev : qor::platform::message_events()) events.push_back(std::stoi(ev.args[0]));
    EXPECT_EQ(lines, c.shown) << text;
    EXPECT_EQ(events, c.shown);
    EXPECT_EQ(limit->written(), static_cast<int>(c.shown.size()));
  }
}

// "Not found" from the library and file services and the data set store's own codes are
// different codes with different texts: a missing directory never reads as a damaged file.
TEST_F(LogCapture, LibraryAndDataSetCodesHaveTheirOwnTexts) {
  struct Case {
    int status;
    const char* text;
  } cases[] = {
      {qor::kHostNotFound, "The file or directory was not found."},
      {qor::kHostExists, "The file or member already exists."},
      {qor::kHostBadName, "The name is empty or not valid."},
      {qor::kHostOpenRefused, "The file or catalog cannot be opened"},
      {qor::kHostLocked, "The member is in use by another process or window"},
      {qor::kXoDamaged, "The data set file is damaged or is not a data set of this version."},
      {qor::kXoIoError, "The data set file could not be read or written."},
      {qor::kXoLayoutFixed, "Variables cannot be added once observations have been written."},
  };
  for (const Case& c : cases) {
    for (const Case& other : cases) {
      if (&other != &c) {
        EXPECT_NE(c.status, other.status) << c.text;
      }
    }
    qor::xprrlog(c.status);
  }
  std::string text = log();
  for (const Case& c : cases) EXPECT_NE(text.find(c.text), std::string::npos) << c.text;
  EXPECT_EQ(text.find("damaged"), text.rfind("damaged")) << text;
}

// The listing in pages: PAGESIZE lines each, a header with the date (option DATE) and the page
// number, a form feed before every page after the first.
TEST(ListingPages, HeaderDateAndPageBreaks) {
  struct Case {
    bool date;
    const char* first_header;
  } cases[] = {{true, "<date>   Page 1\n\nline 1\n"}, {false, "  Page 1\n\nline 1\n"}};
  for (const Case& c : cases) {
    std::FILE* f = std::tmpfile();
    EXPECT_EQ(qor::xoptbst("GENERIC", 1), 0);
    EXPECT_EQ(qor::xoptbst("DATE", c.date ? 1 : 0), 0);
    EXPECT_EQ(qor::xoptist("PAGESIZE", 15), 0);
    qor::platform::set_listing_stream(f);
    qor::platform::set_listing_pages(true);
    for (int i = 1; i <= 20; ++i) qor::xpsout("line %i", i);
    qor::platform::set_listing_pages(false);
    qor::platform::set_listing_stream(stdout);
    EXPECT_EQ(qor::xoptist("PAGESIZE", 60), 0);
    EXPECT_EQ(qor::xoptbst("DATE", 1), 0);
    EXPECT_EQ(qor::xoptbst("GENERIC", 0), 0);
    std::rewind(f);
    std::string text;
    char buf[512];
    while (std::fgets(buf, sizeof buf, f)) text += buf;
    std::fclose(f);
    EXPECT_EQ(text.rfind("The QOR System", 0), 0u) << text;
    EXPECT_NE(text.find(c.first_header), std::string::npos) << text;
    EXPECT_EQ(text.find("<date>") != std::string::npos, c.date) << text;
    // 13 lines fit under the header of a 15-line page; line 14 opens page 2.
    EXPECT_NE(text.find("line 13\n\fThe QOR System"), std::string::npos) << text;
    EXPECT_NE(text.find("Page 2\n\nline 14\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("Page 3"), std::string::npos) << text;
  }
}

TEST(MessageTexts, ReadIntoBoundedBuffers) {
  char buf[16];
  int n = qor::wkread(1, 6, buf, sizeof buf);
  EXPECT_GT(n, 15);
  EXPECT_EQ(std::string(buf), std::string("%1zOption %s is").substr(0, 15));
  EXPECT_EQ(qor::wkread(1, 9999, buf, sizeof buf), -1);
  EXPECT_EQ(buf[0], 0);
  // The engine's note on an emptied output directory.
  char note[128];
  ASSERT_GT(qor::wkread(598, 1420, note, sizeof note), 0);
  EXPECT_EQ(std::string(note).rfind("%3z", 0), 0u) << note;
  EXPECT_NE(std::string(note).find("%s"), std::string::npos) << note;
}

// A number given twice in messages/ would show one of its texts for both: every set and
// number of the catalogue is there once.
TEST(MessageTexts, EveryNumberOfASetHasOneText) {
  std::set<std::pair<int, int>> seen;
  for (const qor::platform::MessageText* m = qor::platform::kMessageTexts; m->text; ++m)
    EXPECT_TRUE(seen.insert({m->set, m->number}).second) << m->set << "/" << m->number;
  EXPECT_GT(seen.size(), 1000u);
}

// A message formatted into a buffer: with the level prefix its text asks for (xpmstr), or
// without it (xpmtext); a message without a level is the same either way, a missing one -1.
TEST(MessageTexts, FormatWithOrWithoutTheirLevel) {
  struct Case {
    int set, number;
    const char* with_level;
    const char* without_level;
  } cases[] = {
      {598, 7019, "ERROR: The graph operation could not be completed.",
       "The graph operation could not be completed."},
      {598, 7062, "WARNING: A BY group of the simulation statistics cannot be positioned on; its "
                  "choices are left out.",
       "A BY group of the simulation statistics cannot be positioned on; its choices are left "
       "out."},
      {598, 7360, "(trillionths of USD)", "(trillionths of USD)"},
  };
  for (const Case& c : cases) {
    char with[256], without[256];
    EXPECT_EQ(qor::xpmstr(with, sizeof with, c.set, c.number, "USD"),
              static_cast<int>(std::strlen(c.with_level)));
    EXPECT_STREQ(with, c.with_level);
    EXPECT_EQ(qor::xpmtext(without, sizeof without, c.set, c.number, "USD"),
              static_cast<int>(std::strlen(c.without_level)));
    EXPECT_STREQ(without, c.without_level);
  }
  char buf[8] = "x";
  EXPECT_EQ(qor::xpmtext(buf, sizeof buf, 598, 99999), -1);
  EXPECT_EQ(buf[0], 0);
}

}  // namespace

// The XML parser service: element starts with their attributes, character data and element
// ends reach the handlers in document order; a text that is not well-formed gives a nonzero
// status with its position; one parser reads several documents in turn.
#include <gtest/gtest.h>

#include <string>

#include "host/xml.h"

namespace qor {
namespace {

// Every event as one line: "<name a=v>", "text", "</name>".
struct Events {
  std::string log;
  static void start(void* user, const char* name, int length, int count, const QXXMLATTR* a) {
    auto* e = static_cast<Events*>(user);
    e->log += "<" + std::string(name, length);
    for (int i = 0; i < count; ++i)
      e->log += " " + std::string(a[i].name, a[i].name_length) + "=" +
                std::string(a[i].value, a[i].value_length);
    e->log += ">";
  }
  static void end(void* user, const char* name, int length) {
    static_cast<Events*>(user)->log += "</" + std::string(name, length) + ">";
  }
  static void text(void* user, const char* text, int length) {
    static_cast<Events*>(user)->log += std::string(text, length);
  }
};

const QXXMLHANDLERS kHandlers{&Events::start, &Events::end, &Events::text};

TEST(XmlParser, HandsTheDocumentToTheHandlersInOrderOrReportsWhereItBreaks) {
  struct Case {
    std::string document;
    bool ok;
    std::string events;  // well-formed: every event; broken: the status names its position
  } cases[] = {
      {"<a x=\"1\" y=\"two\"><b>t</b><c/></a>", true, "<a x=1 y=two><b>t</b><c></c></a>"},
      {"<a><![CDATA[<&>]]>&lt;&amp;</a>", true, "<a><&><&</a>"},
      {"<a>caf\xc3\xa9</a>", true, "<a>caf\xc3\xa9</a>"},
      {"<a><b></a>", false, "line 1, column 9: mismatched tag"},
      {"<a>\n<b x=1/></a>", false, "line 2, column"},
      {"", false, "line 1"},
      {"<a/><b/>", false, "line 1"},
  };
  for (const Case& c : cases) {
    Events events;
    QXXMLPARSER* parser = qxxmlnew(&kHandlers, &events);
    ASSERT_NE(parser, nullptr);
    int rc = qxxmlparse(parser, c.document.data(), static_cast<int>(c.document.size()));
    char status[257];
    int length = qxxmlstat(parser, status, sizeof status);
    if (c.ok) {
      EXPECT_EQ(rc, 0) << c.document << ": " << status;
      EXPECT_EQ(length, 0);
      EXPECT_EQ(events.log, c.events);
    } else {
      EXPECT_NE(rc, 0) << c.document;
      EXPECT_NE(std::string(status).find(c.events), std::string::npos) << status;
    }
    qxxmlfree(parser);
  }
}

TEST(XmlParser, OneParserReadsDocumentsInTurnAndCutsItsStatusToTheRoomGiven) {
  Events events;
  QXXMLPARSER* parser = qxxmlnew(&kHandlers, &events);
  ASSERT_NE(parser, nullptr);
  const std::string broken = "<a>", good = "<b>x</b>";
  EXPECT_NE(qxxmlparse(parser, broken.data(), static_cast<int>(broken.size())), 0);
  char small[8];
  EXPECT_EQ(qxxmlstat(parser, small, sizeof small), 7);
  EXPECT_EQ(std::string(small), "line 1,");
  events.log.clear();
  EXPECT_EQ(qxxmlparse(parser, good.data(), static_cast<int>(good.size())), 0);
  EXPECT_EQ(events.log, "<b>x</b>");
  EXPECT_EQ(qxxmlstat(parser, small, sizeof small), 0);
  qxxmlfree(parser);
}

}  // namespace
}  // namespace qor

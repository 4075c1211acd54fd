// slist documents: byte-exact answers for every item form, write-read-write identity for hard
// names and values, and the reader's refusals (malformed text, document types, deep nesting).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "host/lists.h"
#include "host/log.h"
#include "host/missing.h"
#include "host/slist_documents.h"
#include "platform/server/requests.h"

namespace qor {
namespace {

// The xmlns:xsi declaration matters to the reader: with it the root's children become the items of
// the list being filled, and without it the root itself becomes one nested list, as a case below
// shows.
const std::string kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
    "<L xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
    "xsi:noNamespaceSchemaLocation=\"slist.xsd\">\n";

// The items of a list as type:name=value, sublists in parentheses (numbers as %g, or exact with
// exact).
std::string shape(const SLIST* list, bool exact = false) {
  std::string out;
  for (int i = 1; i <= slnitm(list); ++i) {
    SLITEM it{};
    slitem(list, i, &it);
    out += std::string(1, it.type) + ":" + std::string(it.name, it.name_len) + "=";
    if (it.type == kSlList) {
      out += "(" + shape(slistp(nullptr, it.sublist), exact) + ")";
    } else if (it.type == kSlChar) {
      out += std::string(it.text, it.text_len);
    } else if (is_missing(it.number)) {
      // The code of a special missing value is its character, so .A prints as "." followed by "A",
      // and the plain missing value as a single dot.
      int code = missing_code(it.number);
      out += code == kMissingDot ? "." : std::string(".") + static_cast<char>(code);
    } else {
      char b[40];
      // %g keeps six digits and is easy to read in an expected string; %a gives the value exactly,
      // so two numbers that differ in their last bit also differ in the text.
      std::snprintf(b, sizeof b, exact ? "%a" : "%g", it.number);
      out += b;
    }
    out += ";";
  }
  return out;
}

// Each test gets its own fixture object and so its own pool. The lists made by a test belong to
// that pool and go with it in TearDown, which is why the tests do not free them one by one.
struct DocFixture : ::testing::Test {
  SLPOOL* pool = slpool_new(16);
  void TearDown() override { slpool_free(pool); }
  // slnewl answers with the id of the new list, 0 on failure, and gives its address through the
  // last argument. Documents and parent lists refer to a list by id, while the insert calls take
  // the address, so a caller that needs both passes id.
  SLIST* make(int* id = nullptr) {
    SLIST* l = nullptr;
    int n = slnewl(pool, 0, &l);
    EXPECT_NE(n, 0);
    if (id) *id = n;
    return l;
  }
  // Writes the list as an answer's result, reads it back and writes it again.
  void round_trip(int id, std::string* first, std::string* second, SLIST** read_back) {
    SLXMLDOC a, b;
    ASSERT_EQ(createXML(a, 0, nullptr, 0, id), 0) << slxml_error_text(a.error);
    SLIST* answer = make();
    SLXMLERROR err;
    ASSERT_EQ(xml2sl(pool, answer, a.text.data(), static_cast<int>(a.text.size()), &err), 0)
        << slxml_error_text(err);
    // An answer always reads back as three items here: status, message and the result list, which
    // is why the list is taken from position 3.
    ASSERT_EQ(slnitm(answer), 3);
    int sub = 0;
    ASSERT_EQ(slitml(answer, 3, &sub), 0);
    // The second document is written from the list that was read, not from the original, so a loss
    // on either the way out or the way back shows as a difference between the two texts.
    ASSERT_EQ(createXML(b, 0, nullptr, 0, sub), 0);
    *first = a.text;
    *second = b.text;
    *read_back = slistp(pool, sub);
  }
};

TEST_F(DocFixture, AnswersAreByteExact) {
  struct Case {
    const char* what;
    int status;
    const char* message;
    void (*fill)(SLPOOL*, SLIST*);  // null: no result list
    std::string body;               // between the head and "</L>"
  };
  // An empty list is not the same as no list: it is written as an <L> with xsi:nil, while a null
  // fill leaves the id at 0 and no <L> appears.
  auto none = [](SLPOOL*, SLIST*) {};
  const Case cases[] = {
      {"no result list", 0, nullptr, nullptr,
       "  <N n=\"status\">0</N>\n  <S n=\"message\" xsi:nil=\"true\"/>\n"},
      {"failure with a message", 1, "ERROR: it failed.", nullptr,
       "  <N n=\"status\">1</N>\n  <S n=\"message\"><![CDATA[ERROR: it failed.]]></S>\n"},
      {"empty result list", 0, nullptr, none,
       "  <N n=\"status\">0</N>\n  <S n=\"message\" xsi:nil=\"true\"/>\n"
       "  <L xsi:nil=\"true\" />\n"},
      {"every item form", 0, "note",
       [](SLPOOL* pool, SLIST* l) {
         EXPECT_EQ(slinsc(l, "abc", 3, "NAME", 4, kSlAppend), 0);
         // An item without a name is written without the n attribute, not with an empty one.
         EXPECT_EQ(slinsc(l, "x", 1, nullptr, 0, kSlAppend), 0);
         EXPECT_EQ(slinsc(l, "", 0, "EMPTY", 5, kSlAppend), 0);
         // Numbers are right-aligned in twelve characters: 0.1 gets nine blanks in front and 7
         // gets eleven.
         EXPECT_EQ(slinsd(l, 0.1, "N", 1, kSlAppend), 0);
         // Both the plain missing value and .A on the next line are written as the same nil form,
         // so which special missing value it was does not survive the answer.
         EXPECT_EQ(slinsd(l, missing_value(), "MISS", 4, kSlAppend), 0);
         EXPECT_EQ(slinsd(l, missing_value('A'), "MISSA", 5, kSlAppend), 0);
         EXPECT_EQ(slinsi(l, -42, "I", 1, kSlAppend), 0);
         EXPECT_EQ(slinss(l, 7, "SH", 2, kSlAppend), 0);
         SLIST* sub = nullptr;
         int sid = slnewl(pool, 0, &sub);
         EXPECT_EQ(slinsd(sub, 2, nullptr, 0, kSlAppend), 0);
         SLIST* inner = nullptr;
         int iid = slnewl(pool, 0, &inner);
         EXPECT_EQ(slinsl(sub, iid, "INNER", 5, kSlAppend), 0);
         EXPECT_EQ(slinsl(l, sid, "SUB", 3, kSlAppend), 0);
         // The list is freed after its id was inserted. The item then refers to a list that is no
         // longer there, and the writer gives it the same nil form as an empty list.
         int gone = slnewl(pool, 0);
         EXPECT_EQ(slinsl(l, gone, "NOLIST", 6, kSlAppend), 0);
         slfree(pool, gone, 0);
         // The name is eight characters long, counting the quote and the three markup characters.
         // In the attribute each of those four becomes a reference, while the value goes into a
         // CDATA section.
         EXPECT_EQ(slinsc(l, "v", 1, "a\"b<c&d>", 8, kSlAppend), 0);
       },
       "  <N n=\"status\">0</N>\n  <S n=\"message\"><![CDATA[note]]></S>\n"
       "  <L>\n"
       "    <S n=\"NAME\"><![CDATA[abc]]></S>\n"
       "    <S><![CDATA[x]]></S>\n"
       "    <S n=\"EMPTY\" xsi:nil=\"true\" />\n"
       "    <N n=\"N\">         0.1</N>\n"
       "    <N n=\"MISS\" xsi:nil=\"true\" />\n"
       "    <N n=\"MISSA\" xsi:nil=\"true\" />\n"
       "    <N n=\"I\">         -42</N>\n"
       "    <N n=\"SH\">           7</N>\n"
       "    <L n=\"SUB\">\n"
       "      <N>           2</N>\n"
       "      <L n=\"INNER\" xsi:nil=\"true\" />\n"
       "    </L>\n"
       "    <L n=\"NOLIST\" xsi:nil=\"true\" />\n"
       "    <S n=\"a&quot;b&lt;c&amp;d&gt;\"><![CDATA[v]]></S>\n"
       "  </L>\n"},
  };
  for (const Case& c : cases) {
    int id = 0;
    if (c.fill) c.fill(pool, make(&id));
    SLXMLDOC doc;
    int len = c.message ? static_cast<int>(std::strlen(c.message)) : 0;
    ASSERT_EQ(createXML(doc, c.status, c.message, len, id), 0) << c.what;
    // The comparison covers indentation, blanks and the missing line end after the last </L>, so a
    // change in the writer's layout needs new expected texts here.
    EXPECT_EQ(doc.text, kHead + c.body + "</L>") << c.what;
  }
}

// Sends hard names and values through the writer, the reader and the writer again. Equal documents
// alone could hide a loss that happens the same way twice, so the item that was read is also
// compared with the original.
TEST_F(DocFixture, WriteReadWriteIsIdentical) {
  struct Case {
    const char* what;
    std::string name;
    std::string text;  // a character item when not empty
    double number;     // else a number
  };
  const double kMissing = missing_value();
  const Case cases[] = {
      {"name with quote, less-than, ampersand", "a\"b<c&d", "x", 0},
      {"name with tab and line end", "a\tb\nc\r", "x", 0},
      {"value holding the CDATA end", "V", "a]]>b", 0},
      {"value holding two CDATA ends", "V", "]]>]]>x]]", 0},
      {"value with line ends", "V", "one\ntwo\r\nthree\rfour\n", 0},
      {"value of 8 MB", "V", std::string(8 << 20, 'q') + "]]>" + std::string(100, 'z'), 0},
      {"value in UTF-8", "V", "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC", 0},
      {"0.1", "N", "", 0.1},
      {"1e300", "N", "", 1e300},
      {"smallest subnormal", "N", "", 5e-324},
      {"negative zero", "N", "", -0.0},
      {"2^53", "N", "", 9007199254740992.0},
      {"missing", "N", "", kMissing},
  };
  for (const Case& c : cases) {
    int id = 0;
    SLIST* l = make(&id);
    // An empty text marks the row as a number, so the empty string cannot be tested through this
    // table.
    if (!c.text.empty())
      EXPECT_EQ(slinsc(l, c.text.data(), static_cast<int>(c.text.size()), c.name.data(),
                       static_cast<int>(c.name.size()), kSlAppend),
                0);
    else
      EXPECT_EQ(slinsd(l, c.number, c.name.data(), static_cast<int>(c.name.size()), kSlAppend), 0);
    std::string first, second;
    SLIST* back = nullptr;
    round_trip(id, &first, &second, &back);
    EXPECT_EQ(first, second) << c.what;
    ASSERT_EQ(slnitm(back), 1) << c.what;
    SLITEM item{};
    slitem(back, 1, &item);
    EXPECT_EQ(std::string(item.name, item.name_len), c.name) << c.what;
    if (!c.text.empty()) {
      ASSERT_EQ(item.type, kSlChar) << c.what;
      // EXPECT_TRUE on the comparison keeps a failure from printing both strings, one of which is
      // over 8 MB long.
      EXPECT_TRUE(std::string(item.text, item.text_len) == c.text) << c.what;
    } else {
      // Compares bits, because == calls -0.0 and 0.0 equal and would miss a lost sign.
      EXPECT_EQ(double_bits(item.number), double_bits(c.number)) << c.what;
    }
  }
}

TEST_F(DocFixture, ReaderShapesAndRefusals) {
  struct Case {
    const char* what;
    std::string text;
    int error;          // message number, 0 when read
    std::string shape;  // items as type:name=value, sublists in parentheses
  };
  // deep nests <L> exactly to the limit and must be read; one more pair around it makes 1001
  // levels, which must be refused with error 2. The two cases hold both sides of the limit.
  std::string deep, too_deep;
  for (int i = 0; i < kSlxmlMaxDepth; ++i) deep += "<L>";
  for (int i = 0; i < kSlxmlMaxDepth; ++i) deep += "</L>";
  too_deep = "<L>" + deep + "</L>";
  const Case cases[] = {
      {"request root",
       kHead + "<S n=\"DESC\">d</S><N n=\"X\">1.5</N><L n=\"INHERIT\"><S>e</S></L></L>", 0,
       "C:DESC=d;N:X=1.5;L:INHERIT=(C:=e;);"},
      {"root without xmlns:xsi is one nested list", "<L><S n=\"A\">a</S></L>", 0, "L:=(C:A=a;);"},
      {"empty N is missing, empty S is empty",
       kHead + "<N n=\"a\"/><N n=\"b\"></N><S n=\"c\"/></L>", 0, "N:a=.;N:b=.;C:c=;"},
      {"special missing", kHead + "<N>.A</N><N> . </N></L>", 0, "N:=.A;N:=.;"},
      {"text split by references is whole",
       kHead + "<S><![CDATA[a]]>&#13;<![CDATA[b]]>&amp;c</S></L>", 0, "C:=a\rb&c;"},
      {"other elements are skipped", kHead + "<X><S n=\"in\">i</S></X><S>t</S></L>", 0,
       "C:in=i;C:=t;"},
      {"nesting of 1000 is read", deep, 0, ""},
      {"not well formed", kHead + "<S>a</N></L>", 1, ""},
      {"document type refused",
       "<?xml version=\"1.0\"?><!DOCTYPE L [<!ENTITY a \"aaaa\">]><L>&a;</L>", 3, ""},
      {"nesting past 1000 refused", too_deep, 2, ""},
      {"bad number", kHead + "<N>12x</N></L>", 6, ""},
  };
  for (const Case& c : cases) {
    SLIST* l = make();
    SLXMLERROR err;
    int rc = xml2sl(pool, l, c.text.data(), static_cast<int>(c.text.size()), &err);
    // The return code is 1 for any failure, so the error number is what tells the refusals apart:
    // 1 for malformed text, 2 for depth, 3 for a document type, 6 for a bad number.
    EXPECT_EQ(rc, c.error ? 1 : 0) << c.what;
    EXPECT_EQ(err.number, c.error) << c.what << ": " << slxml_error_text(err);
    // The deep document leaves its shape empty in the table, which skips the comparison; for that
    // row it is enough that it is read without error.
    if (c.error == 0 && !c.shape.empty()) {
      EXPECT_EQ(shape(l), c.shape) << c.what;
    }
  }
}

TEST_F(DocFixture, BytesXmlCannotCarryFailTheDocument) {
  struct Case {
    const char* what;
    std::string name, text;
  };
  // The strings with control or zero bytes are given with their length, because building one from
  // a bare literal would stop at the zero byte. The pair C0 AF is "/" (2F) spread over two bytes,
  // a longer form than needed, which UTF-8 forbids.
  const Case cases[] = {
      {"control byte in a value", "V", std::string("a\x01z", 3)},
      {"zero byte in a value", "V", std::string("a\0z", 3)},
      {"broken UTF-8 in a value", "V", "a\xFFz"},
      {"overlong UTF-8", "V", "\xC0\xAF"},
      {"control byte in a name", std::string("N\x02", 2), "v"},
  };
  for (const Case& c : cases) {
    int id = 0;
    SLIST* l = make(&id);
    // The list itself takes these bytes; the refusal comes when the document is written, with
    // error 4.
    EXPECT_EQ(slinsc(l, c.text.data(), static_cast<int>(c.text.size()), c.name.data(),
                     static_cast<int>(c.name.size()), kSlAppend),
              0);
    SLXMLDOC doc;
    EXPECT_EQ(createXML(doc, 0, nullptr, 0, id), 1) << c.what;
    EXPECT_EQ(doc.error.number, 4) << c.what;
  }
  // An indent below zero is refused as well.
  SLXMLDOC doc;
  EXPECT_EQ(pushIndent(doc, -1), 1);
}

// Values of an information list (a BY group's values under an INFO list, as the risk-graph
// answer carries them): every text XML carries reads back exactly through the answer and the
// request form, whatever its "]" runs, line ends or format characters, and at any length; a
// value XML cannot carry fails the document and leaves no part of it behind (a cut-off
// document ends inside an open CDATA section).
TEST_F(DocFixture, InformationListValuesReadBackOrFailTheWholeDocument) {
  // Each round adds 509 + 3 = 512 bytes, so the text is 40 * 512 = 20480 bytes long, with a
  // section end closing every 512-byte stretch.
  std::string long_text;
  for (int i = 0; i < 40; ++i) long_text += std::string(509, 'x') + "]]>";
  struct Case {
    const char* what;
    std::string value;
    bool carried;
  };
  const Case cases[] = {
      {"plain", "Cafe", true},
      {"UTF-8 beyond ASCII", "Caf\xC3\xA9", true},
      {"end of a section inside", "a]]>b", true},
      {"three brackets before >", "a]]]>b", true},
      {"two sections' ends in a row", "]]>]]>", true},
      {"ends in one bracket", "x]", true},
      {"ends in two brackets", "x]]", true},
      {"carriage return and line feed", "a\r\nb", true},
      {"format characters", "%s %n %% %*d", true},
      {"long, with section ends throughout", long_text, true},
      {"Latin-1 byte", "Caf\xE9", false},
      {"Latin-1 byte at the end of a long value", std::string(4000, 'y') + "\xE9", false},
      {"zero byte", std::string("a\0b", 3), false},
  };
  for (const Case& c : cases) {
    // Four lists are chained by id: the answer holds INFO, INFO holds BYGRPINFO, that holds one
    // unnamed group, and the group holds the value under test as DESK. The value therefore sits
    // several levels down in the document.
    int id = 0, info_id = 0, groups_id = 0, group_id = 0;
    SLIST* answer = make(&id);
    SLIST* info = make(&info_id);
    SLIST* groups = make(&groups_id);
    SLIST* group = make(&group_id);
    // The value is passed with its real length because one of them holds a zero byte; the names
    // are plain literals, and -1 lets the call take their length.
    EXPECT_EQ(
        slinsc(group, c.value.data(), static_cast<int>(c.value.size()), "DESK", -1, kSlAppend), 0);
    EXPECT_EQ(slinsd(group, 1, "TIER", -1, kSlAppend), 0);
    EXPECT_EQ(slinsl(groups, group_id, "", 0, kSlAppend), 0);
    EXPECT_EQ(slinsc(info, "RESULTS", 7, "LIBNAME", -1, kSlAppend), 0);
    EXPECT_EQ(slinsl(info, groups_id, "BYGRPINFO", -1, kSlAppend), 0);
    EXPECT_EQ(slinsd(answer, 0, "RETURN", -1, kSlAppend), 0);
    EXPECT_EQ(slinsl(answer, info_id, "INFO", -1, kSlAppend), 0);
    // This is the shape of the INFO list alone, without RETURN, so the same text serves for the
    // answer and for the request.
    const std::string expected = "C:LIBNAME=RESULTS;L:BYGRPINFO=(L:=(C:DESK=" + c.value +
                                 ";N:TIER=1;););";
    SLXMLDOC doc, request;
    // The status is 7 while the list's own RETURN is 0, so the check on "status" below cannot be
    // met by mistaking one for the other.
    int rc = createXML(doc, 7, nullptr, 0, id);
    int request_rc = createXMLrequest(request, id);
    if (!c.carried) {
      EXPECT_EQ(rc, 1) << c.what;
      EXPECT_EQ(doc.error.number, 4) << c.what;
      // A value that cannot be carried must leave the text empty in both forms, so a caller that
      // overlooks the return code has no half document to send.
      EXPECT_TRUE(doc.text.empty()) << c.what;
      EXPECT_EQ(request_rc, 1) << c.what;
      EXPECT_TRUE(request.text.empty()) << c.what;
      continue;
    }
    ASSERT_EQ(rc, 0) << c.what << ": " << slxml_error_text(doc.error);
    ASSERT_EQ(request_rc, 0) << c.what;
    SLIST* read = make();
    SLXMLERROR err;
    ASSERT_EQ(xml2sl(pool, read, doc.text.data(), static_cast<int>(doc.text.size()), &err), 0)
        << c.what << ": " << slxml_error_text(err);
    double status = 0;
    EXPECT_EQ(slgnd(read, "status", -1, &status, 0), 0);
    EXPECT_EQ(status, 7) << c.what;
    int sub = 0;
    ASSERT_EQ(slitml(read, 3, &sub), 0) << c.what;  // the result list, after status and message
    // sub first holds the id of the result list and is then overwritten with the id of INFO. The
    // address for the search is worked out before the call writes to it, so one variable is
    // enough.
    ASSERT_EQ(slgnl(slistp(nullptr, sub), "INFO", -1, &sub), 0) << c.what;
    EXPECT_EQ(shape(slistp(nullptr, sub)), expected) << c.what;
    SLIST* from_request = make();
    ASSERT_EQ(xml2sl(pool, from_request, request.text.data(),
                     static_cast<int>(request.text.size()), &err),
              0)
        << c.what << ": " << slxml_error_text(err);
    // The request form has no status or message around it, so INFO is found directly in the list
    // that was read.
    ASSERT_EQ(slgnl(from_request, "INFO", -1, &sub), 0) << c.what;
    EXPECT_EQ(shape(slistp(nullptr, sub)), expected) << c.what;
  }
}

TEST(DoubleArrayTrie, LooksUpKeys) {
  // Keys "ab" -> 7 (through cells) and "b..." with the tail "cd" -> 9; the root is cell 0.
  DATRIECELL cells[260];
  // The members are the parent cell, the base for the next step and the value. A parent of -1
  // matches no cell, so a step into an unused cell ends the lookup.
  for (auto& cell : cells) cell = {-1, 0, 0};
  const char tail[] = "\0cd";
  cells[0] = {-1, 0, 0};
  // A step goes to base + character + 1. For "ab", 'a' leads from the root to cell 98, whose base
  // is 100; 'b' then leads to cell 100 + 98 + 1 = 199, whose parent is 98, and its value is 7. "a"
  // stops at cell 98 and gets that cell's 0.
  cells['a' + 1] = {0, 100, 0};
  cells[100 + 'b' + 1] = {'a' + 1, 1000, 7};
  // A negative base points into the tail instead of to more cells: -1 means the text from tail[1],
  // "cd". The rest of the key must equal it in full, so "bcd" gives 9, while "bc" and "bcde" give
  // 0.
  cells['b' + 1] = {0, -1, 9};
  struct Case {
    const char* key;
    // "abc" would step from base 1000 to cell 1100, past the 260 cells given, and must answer 0
    // without reading there. "zz" lands on an unused cell.
    int value;
  } cases[] = {{"ab", 7}, {"bcd", 9}, {"bc", 0}, {"bcde", 0}, {"a", 0}, {"zz", 0}, {"abc", 0}};
  for (const Case& c : cases)
    EXPECT_EQ(dalookup(cells, 260, tail, c.key, static_cast<int>(std::strlen(c.key))), c.value)
        << c.key;
  void* module = &cells;
  void* entry = &cells;
  // The loader reports 1 and clears the module pointer, even though it held an address on entry.
  EXPECT_EQ(pxmlload(&module, &entry), 1);
  EXPECT_EQ(module, nullptr);
}

// A numeric item's value is written as the "%12.99f" print directive writes it; the writer's own
// formatting must give the same bytes for every value, read back by the reader as the value.
// Reading up to an item: what lies in front of the first item of that name inside a sublist is
// read, the rest (even text that is not well-formed) is not; elsewhere the name does not stop it.
TEST_F(DocFixture, ReadingStopsAtTheNamedItemOfASublist) {
  // The root holds two items, status and the nested list, and the nested list holds four. Stopping
  // at RESULT leaves two of those, INSTANCE and RC, and the root's count stays 2.
  const std::string answer = kHead +
                             "<N n=\"status\">0</N><L><S n=\"INSTANCE\">1.2</S><N n=\"RC\">3</N>"
                             "<S n=\"RESULT\">r</S><L n=\"ARGS\"><S>a</S></L></L></L>";
  const struct {
    const char* what;
    std::string text;
    const char* stop;
    int rc;
    int top_items;     // items of the list read
    int result_items;  // items of its sublist (-1: none)
  } cases[] = {
      {"stops in front of RESULT", answer, "RESULT", 0, 2, 2},
      {"without a stop all is read", answer, nullptr, 0, 2, 4},
      {"the rest is not read", kHead + "<L><N n=\"RC\">0</N><S n=\"RESULT\">r</S><S>x</N>",
       "RESULT", 0, 1, 1},
      {"a damaged rest fails a whole read",
       kHead + "<L><N n=\"RC\">0</N><S n=\"RESULT\">r</S><S>x</N>", nullptr, 1, 1, -1},
      {"the name at the top does not stop", kHead + "<S n=\"RESULT\">t</S><N n=\"x\">1</N></L>",
       "RESULT", 0, 2, -1},
  };
  for (const auto& c : cases) {
    SLIST* l = make();
    SLXMLERROR err;
    int rc = xml2sl_until(pool, l, c.text.data(), static_cast<int>(c.text.size()), c.stop, &err);
    EXPECT_EQ(rc, c.rc) << c.what << ": " << slxml_error_text(err);
    // After a failed read the counts are not compared, so the numbers in the damaged row serve
    // only to fill its columns.
    if (rc != 0) continue;
    EXPECT_EQ(slnitm(l), c.top_items) << c.what;
    int sub = 0;
    // Takes the id of a sublist if the list has one. With none, sub stays 0 and the count is given
    // as -1, which keeps "no sublist" apart from an empty one.
    for (int i = 1; i <= slnitm(l); ++i)
      if (slityp(l, i) == kSlList) slitml(l, i, &sub);
    EXPECT_EQ(sub ? slnitm(slistp(nullptr, sub)) : -1, c.result_items) << c.what;
  }
  // The server's reading of an answer: status, INSTANCE and RC, no result or arguments.
  SLXMLDOC doc;
  SLIST* result = nullptr;
  int id = slnewl(pool, 0, &result);
  EXPECT_EQ(slinsc(result, "7.1", -1, "INSTANCE", -1, kSlAppend), 0);
  EXPECT_EQ(slinsd(result, 4, "RC", -1, kSlAppend), 0);
  EXPECT_EQ(slinsc(result, "big", -1, "RESULT", -1, kSlAppend), 0);
  ASSERT_EQ(createXML(doc, 0, nullptr, 0, id), 0);
  // The head reading stops in front of RESULT, so the result stays empty although the document
  // holds "big"; the full reading of the same text returns it.
  platform::AnswerView head = platform::read_answer_head(doc.text);
  platform::AnswerView whole = platform::read_answer(doc.text);
  EXPECT_EQ(head.status, 0);
  EXPECT_EQ(head.instance, "7.1");
  EXPECT_EQ(head.rc, 4);
  EXPECT_EQ(head.result, "");
  EXPECT_EQ(whole.result, "big");
}

// The server routes a large request and reads a large answer from their first block: what it
// reads there is what the whole document gives, and a first part too short for it says so.
TEST(ServerReading, FirstPartOfALargeDocumentReadsAsTheWhole) {
  // Builds a request with one argument of 200000 characters, so a cut 5000 characters behind the
  // start of ARGS still falls inside the argument.
  auto request = [](const std::string& instance, const std::string& method, int slot) {
    CLSCALL call;
    call.instance = instance;
    call.method = method;
    call.slot = slot;
    CLSARG big;
    big.kind = kClsText;
    big.text.assign(200000, 'z');
    call.args.push_back(big);
    return platform::write_request(call, "id9", false, false);
  };
  const std::string routed = request("3.1", "Echo", -1);
  const std::size_t args_at = routed.find("ARGS");
  // A request that names its call behind its arguments: only the whole document routes it.
  std::string behind = routed;
  // Takes the METHOD item out of the text, from its start tag to the end of its </S>, four
  // characters long, and puts it in front of the last </L>. That keeps the document well-formed
  // but places the method behind ARGS, where a first part does not reach it.
  std::string method_item = behind.substr(behind.find("<S n=\"METHOD\""));
  method_item = method_item.substr(0, method_item.find("</S>") + 4);
  behind.erase(behind.find(method_item), method_item.size());
  behind.insert(behind.rfind("</L>"), method_item + "\n");
  // want has three answers: 1 for a request that can be routed from the part, 0 for one refused on
  // what the part already shows, and -1 when the part ends too early to tell. The limit lies at
  // the end of the ARGS start tag: cut just behind it the answer is 1, cut inside it -1.
  const struct {
    const char* what;
    std::string text;
    std::size_t cut;
    int want;
  } cases[] = {
      {"cut in the arguments", routed, args_at + 5000, 1},
      {"cut behind the start of the arguments", routed, routed.find('>', args_at) + 1, 1},
      {"cut inside the start of the arguments", routed, args_at + 4, -1},
      {"cut in front of the method", routed, routed.find("METHOD") - 3, -1},
      {"method behind the arguments", behind, args_at + 5000, -1},
      {"slot out of range", request("3.1", "", 200000), args_at + 5000, 0},
  };
  for (const auto& c : cases) {
    ASSERT_LT(c.cut, c.text.size()) << c.what;
    platform::Request part, whole;
    int got = platform::read_request_head_in(std::string_view(c.text).substr(0, c.cut), &part);
    EXPECT_EQ(got, c.want) << c.what;
    bool whole_read = platform::read_request_head(c.text, &whole);
    // After -1 the server has to read the whole document, so that reading must succeed and find
    // the method.
    if (got < 0) {
      EXPECT_TRUE(whole_read) << c.what;
      EXPECT_EQ(whole.call.method, "Echo") << c.what;
      continue;
    }
    // For 0 and 1 the part and the whole must agree on the outcome and on each field compared
    // below, including the message, so that a refusal reads the same either way.
    EXPECT_EQ(whole_read, got == 1) << c.what;
    EXPECT_EQ(part.call.instance, whole.call.instance) << c.what;
    EXPECT_EQ(part.call.method, whole.call.method) << c.what;
    EXPECT_EQ(part.call.slot, whole.call.slot) << c.what;
    EXPECT_EQ(part.id, whole.id) << c.what;
    EXPECT_EQ(part.call.message, whole.call.message) << c.what;
    EXPECT_TRUE(part.call.args.empty()) << c.what;
  }

  // An answer: its head is read from a first part that holds it; a first part cut in front of
  // the result reads as no answer (the server then reads the whole).
  CLSCALL echoed;
  echoed.instance = "3.1";
  echoed.status = 0;
  echoed.result.assign(200000, 'r');
  platform::Request asked;
  asked.call = echoed;
  asked.id = "id9";
  const std::string answer = platform::write_answer(0, asked, {});
  const std::size_t result_at = answer.find("RESULT");
  ASSERT_NE(result_at, std::string::npos);
  platform::AnswerView whole = platform::read_answer_head(answer);
  // The cut falls 5000 characters past the name RESULT, inside its 200000 characters of text. The
  // part is therefore not well-formed as a whole, yet the head in front of RESULT is read as
  // usual.
  platform::AnswerView part =
      platform::read_answer_head(std::string_view(answer).substr(0, result_at + 5000));
  EXPECT_EQ(whole.status, 0);
  EXPECT_EQ(part.status, whole.status);
  EXPECT_EQ(part.instance, whole.instance);
  EXPECT_EQ(part.id, "id9");
  EXPECT_EQ(part.rc, whole.rc);
  // Sixty characters end before the status, and a status of -1 marks that no answer was read.
  EXPECT_EQ(platform::read_answer_head(std::string_view(answer).substr(0, 60)).status, -1);
}

// A large argument the call leaves as it came is answered as SAME, whether the request was
// read straight from its text or through its list; one the call changed, one of a request
// that asks with ECHO 1 and a small one come back whole.
TEST(ServerAnswers, LargeArgumentsLeftAsTheyCameAreAnsweredAsSame) {
  // The two sizes stand on either side of the limit: a text of exactly kEchoBelow characters
  // counts as large, and one character less counts as small and always comes back in full.
  const std::string big(platform::kEchoBelow, 'a');
  const std::string small(platform::kEchoBelow - 1, 's');
  const struct {
    const char* what;
    char kind;  // of the large argument: a text, or a list (its request is read through lists)
    bool echo;
    bool change;
    bool want_same;
  } cases[] = {
      {"a text left as it came", kClsText, false, false, true},
      {"a list left as it came", kClsList, false, false, true},
      {"a text the call wrote", kClsText, false, true, false},
      {"a list the call wrote", kClsList, false, true, false},
      {"asked for with ECHO 1", kClsText, true, false, false},
  };
  for (const auto& c : cases) {
    CLSCALL call;
    call.instance = "3.1";
    call.method = "Echo";
    CLSARG large, little, number;
    large.kind = kClsText;
    // write_request is given a short marker for the list case; the marker's item is then replaced
    // in the finished text by an <L> holding the large value.
    large.text = c.kind == kClsList ? "PLACE" : big;
    little.kind = kClsText;
    little.text = small;
    number.kind = kClsNumber;
    number.number = 2;
    call.args = {large, little, number};
    std::string text = platform::write_request(call, "", false, false, c.echo);
    if (c.kind == kClsList) {  // the large argument as a list item of ARGS
      const std::string place = "<S><![CDATA[PLACE]]></S>";
      // The search depends on the exact form the writer gives an unnamed text item, so a change in
      // that form stops the test here instead of leaving the marker in place.
      std::size_t at = text.find(place);
      ASSERT_NE(at, std::string::npos) << c.what;
      text.replace(at, place.size(), "<L><S n=\"A\"><![CDATA[" + big + "]]></S></L>");
    }
    platform::Request r;
    ASSERT_TRUE(platform::read_request(text, &r)) << c.what;
    ASSERT_EQ(r.call.args.size(), 3u) << c.what;
    EXPECT_EQ(r.want_echo, c.echo) << c.what;
    // The order counts: the state of the arguments is taken before the call may change them,
    // mark() then compares and notes the unchanged ones in the request, and write_answer uses
    // those notes.
    platform::UnchangedArguments sent(r, text);
    // Changes one character and keeps the length, so a comparison of lengths alone would not
    // notice it.
    if (c.change) r.call.args[0].text.back() = '!';
    sent.mark(&r);
    const std::string answer = platform::write_answer(0, r, {});
    platform::AnswerView v = platform::read_answer(answer);
    ASSERT_EQ(v.args.size(), 3u) << c.what;
    // same holds positions counted from 0. Just the large first argument can appear in it: the
    // second is below the limit and the third is a number.
    EXPECT_EQ(v.same, c.want_same ? std::vector<std::size_t>{0} : std::vector<std::size_t>{})
        << c.what;
    EXPECT_EQ(v.args[0].text.empty(), c.want_same) << c.what;
    if (!c.want_same) {
      EXPECT_EQ(v.args[0].text, r.call.args[0].text) << c.what;
    }
    EXPECT_EQ(v.args[1].text, small) << c.what;
    EXPECT_EQ(v.args[2].number, 2) << c.what;
    // The size shows that the text was really left out. With SAME only the small argument travels,
    // so the answer stays under twice its length; otherwise big and small together take about
    // twice that length, and the markup must fit within the third.
    EXPECT_LT(answer.size(), c.want_same ? 2 * small.size() : 3 * small.size()) << c.what;
  }
}

// Holds the writer's own number formatting against the print directive as the reference. The table
// covers edges by name, and the loops below add values in bulk around the places where a formatter
// may change its method.
TEST(NumberText, MatchesThePrintDirectiveByteForByte) {
  auto check = [](double v, const char* what) {
    char fast[64], directive[64];
    int n = slxml_number_text(v, fast);
    int m = xpsstr(directive, sizeof directive, "%12.99f", v);
    // ASSERT inside the lambda leaves only the lambda, so the loops go on and a faulty range can
    // report many values. std::hexfloat prints the failing double exactly, so it can be copied
    // into the table.
    ASSERT_EQ(std::string(fast, static_cast<std::size_t>(n)),
              std::string(directive, static_cast<std::size_t>(m)))
        << what << " " << std::hexfloat << v;
  };
  // Up to 2^53 each whole number has a double of its own; above it neighbours are 2 apart, so the
  // next value to try is two53 + 2.
  const double two53 = 9007199254740992.0;
  const struct {
    double value;
    const char* what;
  } table[] = {
      {0.1, "0.1"},
      {1e300, "1e300"},
      {5e-324, "smallest subnormal"},
      {-0.0, "negative zero"},
      {0.0, "zero"},
      {two53, "2^53"},
      {two53 + 2, "2^53 + 2"},
      {-two53, "-2^53"},
      {missing_value(), "missing"},
      {missing_value('A'), "missing .A"},
      {missing_value('_'), "missing ._"},
      {std::numeric_limits<double>::max(), "largest"},
      {-std::numeric_limits<double>::max(), "most negative"},
      {std::numeric_limits<double>::min(), "smallest normal"},
      {std::numeric_limits<double>::infinity(), "infinity"},
      {-std::numeric_limits<double>::infinity(), "minus infinity"},
      {1.0 / 3, "one third"},
      {2.0 / 3, "two thirds"},
      {0.3, "0.3"},
      {1e21, "1e21"},
      {1e22, "1e22"},
      {1e23, "1e23"},
      {123456789012.0, "twelve digits"},
      {1234567890123.0, "thirteen digits"},
      {12345.0, "short integer"},
      {-1.5, "negative"},
      {1e-5, "1e-5"},
      {0.0001, "1e-4"},
      {5e-5, "5e-5"},
      {123.456, "123.456"},
      {9.999999999999999e22, "just below 1e23"},
      {std::ldexp(1.0, -1074) * 3, "three subnormal steps"},
      {std::ldexp(1.0, 1023), "2^1023"},
  };
  for (const auto& c : table) check(c.value, c.what);
  // Many values of every magnitude: random bit patterns, short decimals, and integers.
  std::mt19937_64 random(20261215);
  // The generator starts from a fixed seed, so these bit patterns are the same in each run and a
  // failure can be repeated. Patterns that are NaN are skipped; the missing values are covered by
  // name in the table above.
  for (int i = 0; i < 40000; ++i) {
    std::uint64_t bits = random();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    if (std::isnan(v)) continue;
    check(v, "random bits");
  }
  for (int i = 0; i < 20000; ++i) {
    // The numerator runs from -1000000 to 1000000 and the divisor from 1 to 10^11, so 1234 over
    // 10^3 gives 1.234, a number with few digits.
    double v = static_cast<double>(static_cast<std::int64_t>(random() % 2000001) - 1000000) /
               std::pow(10.0, static_cast<double>(random() % 12));
    check(v, "short decimal");
    // The next double above a short decimal usually needs many more digits, so the pair checks
    // that the formatter neither cuts digits off nor rounds to the short neighbour.
    check(std::nextafter(v, 1e308), "next above a short decimal");
    // Shifting right by 0 to 63 bits gives whole numbers of widely different lengths. The count
    // must stay below 64, since a shift by the full width is undefined.
    check(static_cast<double>(random() >> (random() % 64)), "integer");
  }
  // Whole numbers take a shorter way: every small one, each digit times each power of ten, and
  // those next to 2^53.
  for (int i = -20000; i <= 20000; ++i) check(i, "small integer");
  // The scale runs from 1 to 1e16, so the products pass 2^53, about 9.007e15, and whole numbers on
  // both sides of it are tried.
  for (int digit = 1; digit <= 9; ++digit)
    for (double scale = 1; scale < 1e17; scale *= 10) {
      check(digit * scale, "digit times a power of ten");
      check(-(digit * scale + 1), "one more, negative");
      // At scale 1 an odd digit gives a half, such as 1.5; from scale 10 on the product is whole
      // again, such as 15.
      check(digit * scale * 1.5, "one and a half times");
    }
  // Checks the last 64 whole numbers below 2^53, where adding 1 is still exact. The loop must not
  // run on past that point: at 2^53 the sum rounds back to 2^53 and v would stop growing.
  for (double v = two53 - 64; v < two53; ++v) check(v, "just below 2^53");
}

// Documents in the form the writer makes are read in one pass of their own; any other form goes
// to the XML parser. A comment after the root's end (which only the parser reads) makes the
// parser read the same document: both readings must give the same items, or the same failure.
TEST_F(DocFixture, DirectReadingMatchesTheParser) {
  SLXMLDOC written;
  {
    // Builds a list with nested, empty, missing and escaped items, and writes it under a status
    // and a message that holds markup characters. The text is used three times in the table and
    // once more at the end.
    int id = 0;
    SLIST* l = make(&id);
    SLIST* sub = nullptr;
    int sub_id = slnewl(pool, 0, &sub);
    SLIST* empty = nullptr;
    int empty_id = slnewl(pool, 0, &empty);
    EXPECT_EQ(slinsc(sub, "in\r\nside ]]> x", -1, "T", -1, kSlAppend), 0);
    EXPECT_EQ(slinsd(sub, 0.1, nullptr, 0, kSlAppend), 0);
    EXPECT_EQ(slinsd(sub, missing_value('B'), "M", -1, kSlAppend), 0);
    EXPECT_EQ(slinsl(sub, empty_id, "E", -1, kSlAppend), 0);
    EXPECT_EQ(slinsl(l, sub_id, "SUB", -1, kSlAppend), 0);
    EXPECT_EQ(slinsc(l, "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC", -1, "caf\xC3\xA9", -1, kSlAppend), 0);
    EXPECT_EQ(slinsc(l, "", 0, "blank", -1, kSlAppend), 0);
    EXPECT_EQ(slinsd(l, -1e300, "big", -1, kSlAppend), 0);
    EXPECT_EQ(slinsd(l, 42, "whole", -1, kSlAppend), 0);
    EXPECT_EQ(slinsc(l, "v", -1, "a\"b<c&d", -1, kSlAppend), 0);
    EXPECT_EQ(slinsc(l, "v", -1, "tab\tname", -1, kSlAppend), 0);
    const std::string message = "ERROR: a <message> & more";
    ASSERT_EQ(createXML(written, 3, message.data(), static_cast<int>(message.size()), id), 0);
  }
  const std::string kAnswer =
      kHead + "  <N n=\"status\">0</N>\n  <S n=\"message\" xsi:nil=\"true\"/>\n  <L>\n";
  const struct {
    const char* what;
    std::string text;
    const char* stop;
  } cases[] = {
      {"an answer of every item form", written.text, nullptr},
      {"the same answer read up to an item", written.text, "SUB"},
      {"the stop item missing", written.text, "NONE"},
      {"plain text, references and sections",
       kHead + "<S n=\"a\">x &amp; y &lt;&gt;&quot;&apos; ]z&#9;&#10;</S>"
               "<S><![CDATA[]]>q<![CDATA[<&]]></S><S n=\"\"></S><N> 12 </N><N>.Z</N><N/></L>",
       nullptr},
      {"nil forms with and without a blank",
       kHead +
           "<L n=\"l\" xsi:nil=\"true\" /><S xsi:nil=\"true\"/><N n=\"n\" xsi:nil=\"true\">5</N>"
           "</L>\n\n",
       nullptr},
      {"an answer's head read up to RESULT",
       kAnswer + "    <N n=\"RC\">0</N>\n    <S n=\"RESULT\"><![CDATA[r]]></S>\n  </L>\n</L>",
       "RESULT"},
      {"a number that does not read", kHead + "<N n=\"x\">12x</N></L>", nullptr},
      {"the CDATA end in text", kHead + "<S>a]]>b</S></L>", nullptr},
      {"a control byte", kHead + "<S>a\x01</S></L>", nullptr},
      {"broken UTF-8 in a name", kHead + "<S n=\"\xC3(\">a</S></L>", nullptr},
      {"a carriage return in a section", kHead + "<S><![CDATA[a\r\nb]]></S></L>", nullptr},
      {"an unknown reference", kHead + "<S>&#65;&foo;</S></L>", nullptr},
      {"a section in a number", kHead + "<N><![CDATA[1]]></N></L>", nullptr},
      {"mismatched end", kHead + "<S>a</N></L>", nullptr},
      {"unclosed root", kHead + "<S>a</S>", nullptr},
      {"text after the root", kHead + "</L>x", nullptr},
      {"other attributes", kHead + "<S n=\"a\" m=\"b\">v</S><S n=\"a\"n=\"b\">v</S></L>", nullptr},
      {"a repeated name attribute", kHead + "<S n=\"a\" n=\"b\">v</S></L>", nullptr},
      {"an element of another name", kHead + "<Sx n=\"a\">v</Sx><X/></L>", nullptr},
  };
  for (const auto& c : cases) {
    // The two texts differ by the empty comment alone, so any difference in the results comes from
    // the way they were read.
    const std::string other = c.text + "<!---->";
    SLIST* direct = make();
    SLIST* parsed = make();
    SLXMLERROR e1, e2;
    int rc1 =
        xml2sl_until(pool, direct, c.text.data(), static_cast<int>(c.text.size()), c.stop, &e1);
    int rc2 = xml2sl_until(pool, parsed, other.data(), static_cast<int>(other.size()), c.stop, &e2);
    // Failing is a valid outcome for a row, as long as both ways fail alike. The table therefore
    // states no expected result, and a new row needs just a text and a stop item.
    EXPECT_EQ(rc1, rc2) << c.what << ": " << slxml_error_text(e1) << " / " << slxml_error_text(e2);
    EXPECT_EQ(e1.number, e2.number) << c.what;
    // The shapes are compared after a failure too, so both ways must have put the same items into
    // the list before they gave up. The exact form catches a number that differs in its last bit.
    EXPECT_EQ(shape(direct, true), shape(parsed, true)) << c.what;
  }
  // The first case is read whole: the answer's own items and the result list (a special
  // missing value is written in the empty form).
  SLIST* back = make();
  // Passing null for the error is allowed when the caller does not want the details.
  ASSERT_EQ(xml2sl(pool, back, written.text.data(), static_cast<int>(written.text.size()), nullptr),
            0);
  // The rows above show only that the two readings agree; this fixed text shows that they are
  // right. The value .B under M comes back as a plain dot, and the empty list E as "()".
  EXPECT_EQ(shape(back),
            "N:status=3;C:message=ERROR: a <message> & more;L:=(L:SUB=(C:T=in\r\nside ]]> x;N:=0.1;"
            "N:M=.;L:E=();)"
            ";C:caf\xC3\xA9=\xC3\xA9t\xC3\xA9 \xE2\x82\xAC;C:blank=;N:big=-1e+300;N:whole=42;"
            "C:a\"b<c&d=v;C:tab\tname=v;);");
}

}  // namespace
}  // namespace qor

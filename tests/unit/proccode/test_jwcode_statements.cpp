// Procedure JWCODE's statements as its grammar reads them and the option collection after
// them (alternative keywords, later values replacing earlier ones, flags, empty values), the
// quoting of stored texts in the written program, numbers, and vzsnbl.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/procparse.h"
#include "platform/kernel/log_sink.h"
#include "proccode/jwcode.h"
#include "proccode/writer.h"

namespace {

using qor::platform::clear_message_events;
using qor::platform::message_events;

std::string text(const qor::JwText& t) { return t.text ? std::string(t.text, t.length) : "<none>"; }

// Result of one parse and collection. The slot texts are copied into strings while the statements
// still exist; after that the tests read just dump, include and empty_slot from request.
struct Collected {
  int rc = 0;
  qor::JwRequest request;
  std::vector<int> messages;  // numbers of set 670
  std::vector<std::string> slots;
};

Collected collect(const std::string& program) {
  qor::PSCB cb{};
  Collected c;
  c.rc = qor::xsparse(qor::jwcodeg(), program.c_str(), &cb);
  // Cleared between parsing and collecting, so that messages holds what jwcollect reports and
  // nothing from the parser.
  clear_message_events();
  c.request = qor::jwcollect(cb.statements);
  for (const auto& e : message_events())
    if (e.set == 670) c.messages.push_back(e.number);
  // Slots are numbered from 1, so slot n of the request lands at index n-1 of the vector. This has
  // to run before xsfree releases the statements.
  for (int n = 1; n <= qor::kJwSlots; ++n) c.slots.push_back(text(c.request.slot[n]));
  qor::xsfree(&cb);
  return c;
}

// Expected slots in order: 1 the opened environment, 2 the output file, 3 the new environment,
// then 5 to 9 for ARRAYS, the category, REFS, TYPES and VARS; slot 4 stays unset in these
// programs. Alternative keywords share a slot, so in the last program CATEGORY=c is replaced by
// RFCATEGORIES=d and slot 6 holds "d".
TEST(JwcodeStatements, SlotsFlagsAndAlternativeKeywords) {
  const std::string none = "<none>";
  struct Case {
    const char* program;
    std::vector<std::string> slots;
    bool dump, include;
  };
  const Case cases[] = {
      {"PROC JWCODE;", {none, none, none, none, none, none, none, none, none}, false, false},
      {"PROC JWCODE; ENVIRONMENT OPEN=lib.env; LIST OUT='a.qor' NEWENV=lib.n;",
       {"lib.env", "a.qor", "lib.n", none, none, none, none, none, none}, false, false},
      {"PROC JWCODE; ENVIRONMENT CATALOG='e'; LIST QORFILE=f NEWCATALOG=n ARRAYS=w.a "
       "RFCATEGORY=w.c REFS=w.r TYPES=w.t VARS=w.v INCLUDE;",
       {"e", "f", "n", none, "w.a", "w.c", "w.r", "w.t", "w.v"}, false, true},
      // The later OUT= is taken; DUMP of either statement applies.
      {"PROC JWCODE; ENVIRONMENT CAT=e; LIST OUT='first' DUMP; LIST FILE='second' "
       "NEWENVIRONMENT=x CATEGORIES=c;",
       {"e", "second", "x", none, none, "c", none, none, none}, true, false},
      {"PROC JWCODE; LIST OUT=o NEWCAT=n VARIABLES=v CATEGORY=c RFCATEGORIES=d;",
       {none, "o", "n", none, none, "d", none, none, "v"}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    Collected got = collect(c.program);
    EXPECT_EQ(got.rc, 0);
    // Comparing whole vectors also checks the length, so a change of kJwSlots from nine makes each
    // case fail.
    EXPECT_EQ(got.slots, c.slots);
    EXPECT_EQ(got.request.dump, c.dump);
    EXPECT_EQ(got.request.include, c.include);
    EXPECT_EQ(got.request.empty_slot, 0);
    EXPECT_TRUE(got.messages.empty());
  }
}

// The message number is 3000 plus the slot. An empty value ends the reading of its own statement
// but not of the later ones: in the last program the first LIST gives 3008 and the second 3007,
// and empty_slot ends as 7, the last one found.
TEST(JwcodeStatements, EmptyValuesAreReportedBySlot) {
  struct Case {
    const char* program;
    int slot;
    std::vector<int> messages;
  };
  const Case cases[] = {
      {"PROC JWCODE; ENVIRONMENT OPEN=''; LIST OUT=o;", 1, {3001}},
      {"PROC JWCODE; ENVIRONMENT OPEN=e; LIST OUT='';", 2, {3002}},
      {"PROC JWCODE; LIST OUT=o NEWENV='';", 3, {3003}},
      {"PROC JWCODE; LIST OUT=o ARRAYS='';", 5, {3005}},
      {"PROC JWCODE; LIST OUT=o VARIABLES='';", 9, {3009}},
      // The rest of a statement is not looked at after its first empty value.
      {"PROC JWCODE; LIST OUT='' TYPES='';", 2, {3002}},
      {"PROC JWCODE; LIST OUT=o TYPES=''; LIST OUT=p REFS='';", 7, {3008, 3007}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    Collected got = collect(c.program);
    // An empty quoted value is still valid grammar, so the parse succeeds and the report comes
    // from jwcollect alone.
    EXPECT_EQ(got.rc, 0);
    EXPECT_EQ(got.request.empty_slot, c.slot);
    EXPECT_EQ(got.messages, c.messages);
  }
}

// These fail in the parser, before any collection. An unquoted two-level name is refused for OUT=,
// although ENVIRONMENT OPEN=lib.env takes one and OUT= takes a single name or a quoted text.
TEST(JwcodeStatements, RefusedStatements) {
  for (const char* program : {"PROC JWCODE; LIST NEWENV=n OUT=o;",  // OUT= comes first
                              "PROC JWCODE; ENVIRONMENT NEW=e;", "PROC JWCODE; PRINT ALL;",
                              "PROC JWCODE; LIST OUT=lib.member;"}) {
    SCOPED_TRACE(program);
    qor::PSCB cb{};
    // Just a nonzero result is required, not a particular code; the control block is released
    // after a failed parse too.
    EXPECT_NE(qor::xsparse(qor::jwcodeg(), program, &cb), 0);
    qor::xsfree(&cb);
  }
}

// Every stored text is written so that the language reads back exactly that text: double
// quotes doubled; '&' or '%' (resolved inside double quotes) in single quotes.
TEST(JwcodeText, QuotedTexts) {
  struct Case {
    const char* stored;
    const char* written;
  };
  // Only '&' and '%' switch to single quotes; a semicolon or an apostrophe does not. Within single
  // quotes the apostrophe is doubled and double quotes stay as they are, as the last case shows.
  const Case cases[] = {
      {"Profit and loss", "\"Profit and loss\""},
      {"", "\"\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"it's", "\"it's\""},
      {"a;b", "\"a;b\""},
      {"R&D", "'R&D'"},
      {"50% off", "'50% off'"},
      {"Say \"hi\" &x; it's", "'Say \"hi\" &x; it''s'"},
  };
  for (const Case& c : cases) EXPECT_EQ(qor::quoted(c.stored), c.written) << c.stored;
}

// The text must be long enough to give the same double again, yet no longer: 0.1 + 0.2 needs 17
// digits, since "0.3" would read back as a different double, while 0.01 stays "0.01".
TEST(JwcodeText, NumbersReadBackExactly) {
  struct Case {
    double value;
    const char* written;
  };
  const Case cases[] = {{3, "3"}, {0.01, "0.01"}, {13, "13"}, {-2.5, "-2.5"},
                        {0.1 + 0.2, "0.30000000000000004"}, {123456789, "123456789"}};
  for (const Case& c : cases) EXPECT_EQ(qor::number_text(c.value), c.written);
}

// The result is the zero-based index of the last byte that differs from value, or -1 when there is
// none: "  x " gives 2. Length 0 gives -1 whatever the buffer holds. The final case needs bytes
// compared as unsigned, because a signed '\xff' is -1 and would not equal 255.
TEST(JwcodeText, Vzsnbl) {
  struct Case {
    const char* buf;
    int length, value, expected;
  };
  const Case cases[] = {{"    ", 4, ' ', -1}, {"", 0, ' ', -1},      {"abc", 0, ' ', -1},
                        {"  x ", 4, ' ', 2},  {"x   ", 4, ' ', 0},     {"***/", 4, '*', 3},
                        {"   \xff", 4, ' ', 3}, {"\xff\xff", 2, 0xff, -1}};
  for (const Case& c : cases)
    EXPECT_EQ(qor::vzsnbl(c.buf, c.length, c.value), c.expected) << '"' << c.buf << '"';
}

}  // namespace

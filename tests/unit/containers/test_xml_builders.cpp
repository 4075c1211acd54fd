// XML text builders: exact strings and sizes, escaping of values, and who frees what.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/xml_builders.h"
#include "tests/unit/containers/counting_pool.h"

namespace qor {
namespace {

// Each test gets a fresh counting pool, and the teardown requires it to be empty. A string made in
// a test must therefore end in take or be handed to a builder that frees it.
class XmlBuild : public ::testing::Test {
 protected:
  void TearDown() override {
    EXPECT_TRUE(cp.live.empty()) << cp.live.size() << " blocks left";
    EXPECT_EQ(cp.bad_frees, 0);
  }
  // A pool string of the text, as an earlier builder would have made it.
  char* str(const char* s) { return stringmerge_nofree(cp.pool(), s, nullptr); }
  // The result as a string; checks its block is exactly strlen + 1 bytes, then frees it.
  std::string take(char* s) {
    EXPECT_NE(s, nullptr);
    // Returning a marker lets the caller's comparison fail with a readable text instead of reading
    // through null.
    if (!s) return "<null>";
    // Copied before the free below, which also needs the length to pass the block's full size.
    std::string out(s);
    EXPECT_EQ(cp.size_of(s), out.size() + 1) << out;
    cp.pool()->free(cp.pool(), s, out.size() + 1, 0);
    return out;
  }
  QORPOOL* pool() { return cp.pool(); }
  testing::CountingPool cp;
};

TEST_F(XmlBuild, BuildsTheExactStrings) {
  // Holds copies, so each pool block is already checked and freed by take while the table is being
  // built.
  struct Case {
    std::string got, want;
  };
  const Case cases[] = {
      {take(buildbegintag(pool(), "a")), "<a>"},
      {take(buildendtag(pool(), "a")), "</a>"},
      {take(buildelement_nofree(pool(), "a", "b")), "<a>b</a>"},
      {take(buildelement_nofree(pool(), "a", nullptr)), "<a></a>"},
      {take(stringmerge_nofree(pool(), "ab", "cd")), "abcd"},
      {take(stringmerge_nofree(pool(), nullptr, "cd")), "cd"},
      {take(buildattribute_nofree(pool(), "id", "7")), "id=\"7\""},
      {take(buildattribute_nofree(pool(), "id", "")), "id=\"\""},
      {take(buildcdata(pool(), "")), "<![CDATA[]]>"},
      {take(buildcdata(pool(), "x<&y")), "<![CDATA[x<&y]]>"},
      {take(buildtext_nofree(pool(), "plain")), "plain"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

// Values cannot end an attribute, open markup or close a CDATA section early.
TEST_F(XmlBuild, EscapesValues) {
  struct Case {
    std::string got, want;
  };
  // Tab, newline and carriage return become character references, because an XML parser would
  // otherwise turn them into blanks in an attribute. Input is taken as plain text, so "&amp;" is
  // escaped again. In CDATA each "]]>" is split after its brackets: "a]]>b" ends one section with
  // "a]]" and starts the next with ">b".
  const Case cases[] = {
      {take(buildattribute_nofree(pool(), "v", "a<b & c>d")), "v=\"a&lt;b &amp; c&gt;d\""},
      {take(buildattribute_nofree(pool(), "v", "say \"hi\" it's")),
       "v=\"say &quot;hi&quot; it's\""},
      {take(buildattribute_nofree(pool(), "v", "a\tb\nc\rd")), "v=\"a&#9;b&#10;c&#13;d\""},
      {take(buildattribute_nofree(pool(), "v", "&amp;")), "v=\"&amp;amp;\""},
      {take(buildtext_nofree(pool(), "1 < 2 && 3 > 2 \"q\"")),
       "1 &lt; 2 &amp;&amp; 3 &gt; 2 \"q\""},
      {take(buildcdata(pool(), "a]]>b")), "<![CDATA[a]]]]><![CDATA[>b]]>"},
      {take(buildcdata(pool(), "]]>]]>")), "<![CDATA[]]]]><![CDATA[>]]]]><![CDATA[>]]>"},
      {take(buildcdata(pool(), "]]]>")), "<![CDATA[]]]]]><![CDATA[>]]>"},
      {take(buildcdata(pool(), "]] >]")), "<![CDATA[]] >]]]>"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST_F(XmlBuild, ElementTakesOverItsContent) {
  char* content = str("b");
  EXPECT_EQ(take(buildelement(pool(), "a", &content)), "<a>b</a>");
  // The builder freed the content and cleared the caller's pointer, so it cannot be freed a second
  // time through it.
  EXPECT_EQ(content, nullptr);
  char* none = nullptr;
  EXPECT_EQ(take(buildelement(pool(), "a", &none)), "<a></a>");
}

TEST_F(XmlBuild, ElementWithAttributesTakesOverBoth) {
  char* attr = buildattribute_nofree(pool(), "id", "7");
  // The builder puts the attributes directly after the tag name, so the separating blank has to be
  // part of the attribute text.
  char* blank = str(" ");
  char* attributes = stringmerge(pool(), &blank, &attr);
  char* content = str("x");
  EXPECT_EQ(blank, nullptr);
  EXPECT_EQ(attr, nullptr);
  EXPECT_EQ(take(buildelement_with_attributes(pool(), "cpty", &content, &attributes)),
            "<cpty id=\"7\">x</cpty>");
  EXPECT_EQ(content, nullptr);
  EXPECT_EQ(attributes, nullptr);
}

TEST_F(XmlBuild, MergeFreesBothInputsAndReturnsNullForTwoNulls) {
  char* a = nullptr;
  char* b = nullptr;
  EXPECT_EQ(stringmerge(pool(), &a, &b), nullptr);
  b = str("b");
  // With one input null the result is just the other's text, and that input is still taken over.
  EXPECT_EQ(take(stringmerge(pool(), &a, &b)), "b");
  EXPECT_EQ(b, nullptr);
  a = str("a");
  b = str("b");
  EXPECT_EQ(take(stringmerge(pool(), &a, &b)), "ab");
  EXPECT_EQ(a, nullptr);
  EXPECT_EQ(b, nullptr);
}

// When the result cannot be allocated the inputs stay with the caller, untouched.
TEST_F(XmlBuild, AFailedBuildLeavesTheInputsWithTheCaller) {
  char* a = str("a");
  char* b = str("b");
  char* content = str("c");
  char* attributes = str(" k=\"v\"");
  // From here each allocation fails. The calls below can share the same inputs because a failed
  // build neither frees nor clears them.
  cp.fail_after = cp.allocations;
  EXPECT_EQ(stringmerge(pool(), &a, &b), nullptr);
  EXPECT_EQ(buildelement(pool(), "t", &content), nullptr);
  EXPECT_EQ(buildelement_with_attributes(pool(), "t", &content, &attributes), nullptr);
  EXPECT_EQ(buildcdata(pool(), "x"), nullptr);
  cp.fail_after = -1;
  // take also checks the block size and frees it, which shows the inputs are still intact and
  // owned here.
  EXPECT_EQ(take(a), "a");
  EXPECT_EQ(take(b), "b");
  EXPECT_EQ(take(content), "c");
  EXPECT_EQ(take(attributes), " k=\"v\"");
}

TEST_F(XmlBuild, BuildsADocumentFromTheLeavesUp) {
  char* id = buildattribute_nofree(pool(), "id", "A&B");
  char* sp = str(" ");
  char* attrs = stringmerge(pool(), &sp, &id);
  char* name_text = buildtext_nofree(pool(), "Smith <Ltd>");
  char* name = buildelement(pool(), "name", &name_text);
  char* note = buildcdata(pool(), "x]]>y");
  // Merging sets the order of siblings: the name element first, then the CDATA section.
  char* children = stringmerge(pool(), &name, &note);
  // The element builder inserts children and attributes as they are. They were escaped when the
  // leaves were built, and a second pass would turn "&lt;" into "&amp;lt;".
  EXPECT_EQ(take(buildelement_with_attributes(pool(), "cpty", &children, &attrs)),
            "<cpty id=\"A&amp;B\"><name>Smith &lt;Ltd&gt;</name>"
            "<![CDATA[x]]]]><![CDATA[>y]]></cpty>");
}

}  // namespace
}  // namespace qor

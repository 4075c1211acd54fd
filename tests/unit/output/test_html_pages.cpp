// The page layout of the HTML destination and the graph pages: UTF-8 repair of every text that
// enters a page or an SVG file, the table of contents, the selector and the empty-group notice.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/output/html_pages.h"
#include "platform/output/svg_writer.h"

namespace qor::platform::output {
namespace {

const std::string kFffd = "\xEF\xBF\xBD";

TEST(HtmlPages, BytesThatAreNotUtf8BecomeReplacementCharacters) {
  struct Case {
    std::string in, out;
  };
  const std::vector<Case> cases = {
      {"plain", "plain"},
      {"Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"Caf\xE9", "Caf" + kFffd},                           // a Latin-1 byte
      {"\xE9t\xE9", kFffd + "t" + kFffd},                   // two of them
      {"\xC0\xAF", kFffd + kFffd},                          // an overlong form
      {"\xED\xA0\x80", kFffd + kFffd + kFffd},              // a surrogate
      {"\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd},  // above U+10FFFF
      {"\xE2\x82", kFffd},                                  // cut short at the end: one part
      {"\xE2\x82x", kFffd + "x"},                           // cut short before a character
      {"\xF0\x9F\x98", kFffd},                              // a four-byte form cut short
      {"\xEF\xBF\xBE\xEF\xBF\xBF", kFffd + kFffd},          // noncharacters XML refuses
      {"\x80\xBF", kFffd + kFffd},                          // lone continuation bytes
  };
  for (const Case& c : cases) EXPECT_EQ(valid_utf8(c.in), c.out) << c.in;
  // Escaping repairs too, so no page or SVG file ever holds such bytes.
  EXPECT_EQ(escape_markup("<Caf\xE9>"), "&lt;Caf" + kFffd + "&gt;");
}

TEST(HtmlPages, APageHasItsContentsSelectorGroupsAndScript) {
  std::vector<PageGroup> groups = {
      {"g1", "desk=\"A\" tier=1", "<p>one</p>\n", 1, false},
      {"g2", "desk=\"Caf\xE9\"", "<p>two</p>\n", 2, false},
      {"g3", "Totals", "<p>never shown</p>\n", 3, true},
  };
  std::string page = group_page("Curves <&>", groups);
  EXPECT_NE(page.find("<title>Curves &lt;&amp;&gt;</title>"), std::string::npos);
  for (const char* id : {"g1", "g2", "g3"}) {
    EXPECT_NE(page.find(std::string("<a href=\"#") + id + "\">"), std::string::npos) << id;
    EXPECT_NE(page.find(std::string("<option value=\"") + id + "\">"), std::string::npos) << id;
    EXPECT_NE(page.find(std::string("<section class=\"group\" id=\"") + id + "\""),
              std::string::npos)
        << id;
  }
  EXPECT_NE(page.find("<option value=\"\">All 3 groups</option>"), std::string::npos);
  EXPECT_NE(page.find("desk=&quot;Caf" + kFffd + "&quot;"), std::string::npos);
  EXPECT_NE(page.find("<p>one</p>"), std::string::npos);
  // The empty group shows its notice instead of its body, and is marked in the contents.
  EXPECT_EQ(page.find("never shown"), std::string::npos);
  EXPECT_NE(page.find(std::string("<p class=\"empty-group\">") + kEmptyGroupNotice + "</p>"),
            std::string::npos);
  EXPECT_NE(page.find("Totals</a> <span class=\"empty-mark\">(no data)</span>"), std::string::npos);
  // The script is inside CDATA, so that the page also reads as XML.
  EXPECT_NE(page.find(std::string("<script>//<![CDATA[\n") + page_script() + "//]]>\n</script>"),
            std::string::npos);
  EXPECT_EQ(std::string(page_script()).find("]]>"), std::string::npos);
  EXPECT_EQ(page.find("http"), std::string::npos);  // nothing from the network
  // A page without groups has no contents.
  EXPECT_EQ(group_page("None", {}).find("<nav"), std::string::npos);
}

TEST(HtmlPages, TheGrandTotalIsListedAsTotals) {
  struct Case {
    PageGroup group;
    std::string listed;
  };
  const std::vector<Case> cases = {
      {{"g1", "ResultName=\"pc\"", "", 1, false, true}, "Totals: ResultName=&quot;pc&quot;"},
      {{"g2", "", "", 2, false, true}, "Totals"},
      {{"g3", "Totals", "", 3, false, true}, "Totals"},
      {{"g4", "desk=\"A\"", "", 4, false, false}, "desk=&quot;A&quot;"},
      {{"g5", "", "", 5, false, false}, "g5"},  // no heading: the anchor stands for it
  };
  for (const Case& c : cases) {
    std::string page = group_page("T", {c.group});
    const std::string& id = c.group.id;
    EXPECT_NE(page.find("<a href=\"#" + id + "\">" + c.listed + "</a>"), std::string::npos) << id;
    EXPECT_NE(page.find("<option value=\"" + id + "\">" + c.listed + "</option>"),
              std::string::npos)
        << id;
    // The section's heading says the same, where the group has one.
    bool headed = !c.group.heading.empty() || c.group.total;
    EXPECT_EQ(page.find("<h2 class=\"byline\">" + c.listed + "</h2>") != std::string::npos,
              headed)
        << id;
  }
}

}  // namespace
}  // namespace qor::platform::output

// The page layout of the HTML destination and the graph pages: UTF-8 repair of every text that
// enters a page or an SVG file, the table of contents, the selector and the empty-group notice.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "host/log.h"
#include "platform/kernel/log_sink.h"
#include "platform/output/html_pages.h"
#include "platform/output/output_manager.h"
#include "platform/output/output_state.h"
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
      {"g4", "desk=\"B\"", "<p>its own notice</p>\n", 4, true, false, true},
  };
  std::string page = group_page("Curves <&>", groups);
  EXPECT_NE(page.find("<title>Curves &lt;&amp;&gt;</title>"), std::string::npos);
  for (const char* id : {"g1", "g2", "g3", "g4"}) {
    EXPECT_NE(page.find(std::string("<a href=\"#") + id + "\">"), std::string::npos) << id;
    EXPECT_NE(page.find(std::string("<option value=\"") + id + "\">"), std::string::npos) << id;
    EXPECT_NE(page.find(std::string("<section class=\"group\" id=\"") + id + "\""),
              std::string::npos)
        << id;
  }
  EXPECT_NE(page.find("<option value=\"\">All 4 groups</option>"), std::string::npos);
  EXPECT_NE(page.find("desk=&quot;Caf" + kFffd + "&quot;"), std::string::npos);
  EXPECT_NE(page.find("<p>one</p>"), std::string::npos);
  // The empty group shows its notice instead of its body, and is marked in the contents.
  EXPECT_EQ(page.find("never shown"), std::string::npos);
  EXPECT_NE(page.find(std::string("<p class=\"empty-group\">") + kEmptyGroupNotice + "</p>"),
            std::string::npos);
  EXPECT_NE(page.find("Totals</a> <span class=\"empty-mark\">(no data)</span>"), std::string::npos);
  // An empty group whose body shows its own notices keeps its body, and is marked too.
  EXPECT_NE(page.find("<p>its own notice</p>"), std::string::npos);
  EXPECT_NE(page.find("desk=&quot;B&quot;</a> <span class=\"empty-mark\">(no data)</span>"),
            std::string::npos);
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

// The HTML destination over a few steps: a step that writes only its title leaves no section,
// each step's tables start a section of their own, and a step's listing text stands where the
// step wrote it, between its tables.
TEST(HtmlPages, StepsKeepTheirOrderAndAStepWithoutOutputHasNoSection) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("html_steps_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::FILE* lst = std::tmpfile();
  set_listing_stream(lst);
  ListingTable table{"PRINT", "WORK.A", "", {"x"}, {true}, {{"1"}}, {{1.0}}};
  ASSERT_EQ(open_html((dir / "page.html").string(), ""), 0);
  auto title_only = [](const char* step, const char* title) {
    begin_step(step);
    {
      ManagerState& m = manager_state();
      std::lock_guard lk(m.mu);
      write_title(m, title, 1);
    }
    end_step();
  };
  title_only("RADA", "The RADA Procedure");
  begin_step("PRINT");
  xpsout("text before the table");
  page_listing_table(table);
  xpsout("text after the table");
  end_step();
  begin_step("PRINT");
  page_listing_table(table);
  end_step();
  title_only("COMPILE", "COMPILE Procedure");
  ASSERT_EQ(close_html(), 0);
  set_listing_stream(stdout);
  std::fclose(lst);
  std::ifstream in(dir / "page.html");
  std::stringstream text;
  text << in.rdbuf();
  std::string page = text.str();
  fs::remove_all(dir);

  std::vector<std::string> sections;
  std::regex section("<section class=\"group\" id=\"(s\\d+)\" data-group=\"(\\d+)\">\n"
                     "<h2 class=\"byline\">([^<]*)</h2>");
  for (std::sregex_iterator it(page.begin(), page.end(), section), end; it != end; ++it)
    sections.push_back((*it)[1].str() + " " + (*it)[2].str() + " " + (*it)[3].str());
  EXPECT_EQ(sections, (std::vector<std::string>{"s1 1 The PRINT Procedure",
                                                "s2 2 The PRINT Procedure"}));
  std::size_t before = page.find("text before the table"), table_at = page.find("<table"),
              after = page.find("text after the table"), second = page.find("id=\"s2\"");
  EXPECT_TRUE(before < table_at && table_at < after && after < second) << page;
  EXPECT_EQ(page.find("RADA"), std::string::npos);
  EXPECT_NE(page.find("<div class=\"table-scroll\">\n<table"), std::string::npos);
}

}  // namespace
}  // namespace qor::platform::output

// Pages of groups: the HTML page layout that the HTML destination and the graph pages share. A
// page has its title, a table of contents of its groups (BY groups, procedure sections) with
// links, a selector that shows one group or all of them, the groups in order, and a few lines of
// script (no network, no server) that drive the selector and sort the columns of its tables.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace qor::platform::output {

// Text as valid UTF-8: every byte sequence that is not UTF-8 (and the noncharacters U+FFFE and
// U+FFFF, which XML refuses) becomes one U+FFFD replacement character per maximal bad part.
std::string valid_utf8(std::string_view text);

struct PageGroup {
  std::string id;       // the anchor: letters and digits only
  std::string heading;  // the group's heading (a BY line, a procedure title), not yet escaped
  std::string body;     // the markup of the group
  int number = 0;       // the group's number (data-group) when above 0
  bool empty = false;   // the group has no data: a notice is shown instead of its body
  bool total = false;   // the grand total: listed as "Totals" (before its heading, if any)
  bool keep_body = false;  // an empty group whose body shows its own notices shows its body
};

// The text a group is listed and headed with: its heading, "Totals" for the grand total.
std::string group_title(const PageGroup& group);

// The notice an empty group shows.
extern const char kEmptyGroupNotice[];

// The whole page: title, table of contents and selector, the groups, the script.
std::string group_page(const std::string& title, const std::vector<PageGroup>& groups);

// The page's style sheet (inside <style>) and script (inside <script>).
const char* page_style();
const char* page_script();

}  // namespace qor::platform::output

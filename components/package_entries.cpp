// The entries of a function package filed by group, for the Risk component and the list
// methods.
#include "components/package_entries.h"

#include <algorithm>
#include <cctype>

#include "components/variable_lists.h"
#include "host/lists.h"
#include "host/log.h"

namespace qor {

namespace {

constexpr int kGroupRoom = 32;  // a shown group is at most this long

}  // namespace

std::string shown_group(const std::string& group) {
  if (group.empty()) return "_UNSPECIFIED_";
  std::string g = group;
  for (char& c : g) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  int message = g == "PRICING" || g == "PRICE" ? 6877
                : g == "INPUT"                 ? 6876
                : g == "TRANS"                 ? 6878
                                               : 0;
  if (!message) return group;
  char text[kGroupRoom + 1];
  int n = wkread(598, message, text, sizeof text);
  if (n <= 0) return group;
  std::string shown(text, static_cast<std::size_t>(std::min(n, kGroupRoom)));
  shown.erase(shown.find_last_not_of(' ') + 1);
  return shown;
}

void add_entry_by_type(SLIST* result, SLIST* types, const std::function<int(SLIST**)>& make_list,
                       const std::string& name, const std::string& group, std::string label) {
  std::string shown = shown_group(group);
  int n = static_cast<int>(shown.size());
  int id = 0;
  SLIST* sub = nullptr;
  if (slgnl(result, shown.data(), n, &id) == 0) {
    sub = slistp(nullptr, id);
  } else {
    id = make_list(&sub);
    if (id <= 0 || !sub || slinsl(result, id, shown.data(), n, kSlAppend) != 0) {
      xpmlog(598, 113, 17, "add_entry_by_type");
      return;
    }
  }
  if (!label.empty() && label[0] == '"') {
    label.erase(0, 1);
    if (!label.empty() && label.back() == '"') label.pop_back();
  }
  std::string value = label_column_text(name, label);
  // An insertion into a list it holds cannot fail.
  (void)slinsc(sub, value.data(), static_cast<int>(value.size()), name.data(),
               static_cast<int>(name.size()), kSlAppend);
  int position = 1;
  for (int count = slnitm(types); position <= count; ++position) {
    char text[kGroupRoom + 8];
    int length = 0;
    slitmc(types, position, text, sizeof text, &length);
    std::string there(text, static_cast<std::size_t>(std::clamp<int>(length, 0, sizeof text - 1)));
    if (there == shown) return;
    if (there > shown) break;
  }
  // An insertion into a list it holds cannot fail.
  (void)slinsc(types, shown.data(), n, shown.data(), n, position);
}

}  // namespace qor

// The entries of a function package as the list methods answer them: each entry filed under
// its shown group, the groups kept sorted in TYPES, with their labels in the text column of
// label_column_text.
#pragma once
#include <functional>
#include <string>

namespace qor {

struct SLIST;

// The group as shown: PRICING or PRICE, INPUT and TRANS (any case) by the texts of messages
// 598/6877, 6876 and 6878; an empty group as "_UNSPECIFIED_"; any other as it is.
std::string shown_group(const std::string& group);
// Files one entry into result: under the sublist named by its shown group (made by make_list
// and appended when missing; 598/113 is logged and the entry lost when it cannot be made), an
// item named by the entry whose value is label_column_text of the name and the label (a label in
// double quotes loses them); the group goes into types once, in ascending order.
void add_entry_by_type(SLIST* result, SLIST* types, const std::function<int(SLIST**)>& make_list,
                       const std::string& name, const std::string& group, std::string label);

}  // namespace qor

// The kinds of actions as the lists of the front ends name them: the kind letter that a type
// text names, and which method types a list of types shows for a kind character. Both rules
// are tables, so that the Risk component and the list methods read the same data.
#pragma once
#include <string>

namespace qor {

// The kind letter of a type text, without regard to case: the first letter decides, and for
// P a later letter (PRICE P, PROJECT J, POSTVAR V, POSTPRICE R); N for a text that names no
// kind (an empty text included).
char method_kind_of_text(const std::string& text);

// Whether the list of method types for the kind character (upper or lower case) shows the type
// of that code: with I the types that no input may be (TRANS, PROJECT) are left out.
bool method_type_listed(char kind, int code);

}  // namespace qor

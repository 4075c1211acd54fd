// Helpers that read a statement node's option record: given marks, the first text of a list,
// walking text lists, and a name argument made from a text.
#pragma once
#include <string>
#include <vector>

#include "engine/names.h"
#include "host/procparse.h"

namespace qor::stmt {

// The slot when the option was written, else null.
inline const RSKSLOT* given(const RSKSTMT* s, int n) {
  const RSKSLOT* slot = rskslot(s, n);
  return slot && slot->given ? slot : nullptr;
}

// The first text of a slot's text list, or its single text; empty when none.
std::string first_text(const RSKSTMT* s, int n);
// A slot's text list (empty texts included, so that the lists of a group's items stay
// aligned), number list or count list, in order; empty when the slot holds no such list.
std::vector<std::string> texts_of(const RSKSTMT* s, int n);
std::vector<double> numbers_of(const RSKSTMT* s, int n);
std::vector<int> counts_of(const RSKSTMT* s, int n);
// A slot's single number: the constant that a choice stored, else the value read; the missing
// value when the option was not written.
double number_value(const RSKSTMT* s, int n);
// Calls f(text, length) for every nonempty text of a slot's text list.
template <class F>
void each_text(const RSKSTMT* s, int n, F f) {
  const RSKSLOT* slot = given(s, n);
  if (!slot || slot->list_kind != kPsListTexts) return;
  for (const char* t = rsknext(&slot->list, nullptr); t; t = rsknext(&slot->list, t)) {
    int length = 0;
    while (t[length]) ++length;
    if (length > 0) f(t, length);
  }
}

// A name argument over a text (not copied: the text must outlive it).
inline NameHead name_of(const char* text, int length) {
  return NameHead{static_cast<std::uint16_t>(length), static_cast<std::uint16_t>(length),
                  const_cast<char*>(text)};
}
inline NameHead name_of(const std::string& text) {
  return name_of(text.data(), static_cast<int>(text.size()));
}

// Text with trailing blanks removed.
std::string rtrim(std::string text);

}  // namespace qor::stmt

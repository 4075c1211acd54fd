// The kind letter rule and the method-type filter as tables.
#include "components/method_kinds.h"

#include <cctype>

#include "engine/methods.h"

namespace qor {

namespace {

// One rule: a text whose first letter is `first` and, when `at` is not 0, whose letter at
// position `at` (1-based) is `letter`, names the kind. The rules of one first letter are tried
// in order; the last of them has no position and catches the rest.
struct KindRule {
  char first;
  int at;
  char letter;
  char kind;
};
constexpr KindRule kKindRules[] = {
    {'N', 0, 0, kMethodUndefined},  {'I', 0, 0, kMethodInput},   {'T', 0, 0, kMethodTrans},
    {'P', 3, 'I', kMethodPrice},    {'P', 3, 'O', kMethodProject}, {'P', 5, 'V', kMethodPostVar},
    {'P', 0, 0, kMethodPostPrice},
};

// The method-type codes that a kind character leaves out of the list of types.
struct TypeFilter {
  char kind;
  int code;
};
constexpr int kTransCode = 5, kProjectCode = 8;
constexpr TypeFilter kLeftOut[] = {{'I', kTransCode}, {'I', kProjectCode}};

char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

}  // namespace

char method_kind_of_text(const std::string& text) {
  if (text.empty()) return kMethodUndefined;
  for (const KindRule& r : kKindRules) {
    if (upper(text[0]) != r.first) continue;
    if (r.at == 0) return r.kind;
    if (text.size() >= static_cast<std::size_t>(r.at) && upper(text[r.at - 1]) == r.letter)
      return r.kind;
  }
  return kMethodUndefined;
}

bool method_type_listed(char kind, int code) {
  for (const TypeFilter& f : kLeftOut)
    if (upper(kind) == f.kind && code == f.code) return false;
  return true;
}

}  // namespace qor

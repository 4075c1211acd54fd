// The internal functions behind the WHERE operators CONTAINS and LIKE (the parser lowers
// "a CONTAINS b" and "a LIKE p [ESCAPE e]" to calls of them; their names cannot be written in a
// program). Both compare characters exactly and ignore trailing blanks of either operand.
#include <string_view>
#include <vector>

#include "platform/language/functions.h"
#include "platform/language/parser.h"

namespace qor::platform::language {
namespace {

std::string_view trimmed(const FnArg& a) {
  std::size_t n = a.str ? static_cast<std::size_t>(a.len) : 0;
  while (n > 0 && a.str[n - 1] == ' ') --n;
  return std::string_view(a.str ? a.str : "", n);
}

// 1 when the value holds the text; an empty text is held by every value.
void f_contains(FnCall& c) {
  std::string_view value = trimmed(c.args[0]), part = trimmed(c.args[1]);
  c.num = value.find(part) != std::string_view::npos ? 1 : 0;
}

// One element of a LIKE pattern: a character, any one character (_) or any run (%).
struct PatternItem {
  enum Kind : unsigned char { Char, One, Run } kind;
  char ch;
};

std::vector<PatternItem> compile_pattern(std::string_view p, int escape) {
  std::vector<PatternItem> items;
  for (std::size_t i = 0; i < p.size(); ++i) {
    char ch = p[i];
    if (escape >= 0 && ch == static_cast<char>(escape) && i + 1 < p.size()) {
      items.push_back({PatternItem::Char, p[++i]});
    } else if (ch == '%') {
      if (items.empty() || items.back().kind != PatternItem::Run)
        items.push_back({PatternItem::Run, 0});
    } else if (ch == '_') {
      items.push_back({PatternItem::One, 0});
    } else {
      items.push_back({PatternItem::Char, ch});
    }
  }
  return items;
}

// Matches with one backtracking point (the last %): time linear in the value for each
// stretch between two %, never exponential.
bool like(std::string_view v, const std::vector<PatternItem>& p) {
  std::size_t vi = 0, pi = 0;
  std::size_t star_p = std::string_view::npos, star_v = 0;
  while (vi < v.size()) {
    if (pi < p.size() && p[pi].kind == PatternItem::Run) {
      star_p = pi++;
      star_v = vi;
    } else if (pi < p.size() && (p[pi].kind == PatternItem::One || p[pi].ch == v[vi])) {
      ++pi;
      ++vi;
    } else if (star_p != std::string_view::npos) {
      pi = star_p + 1;
      vi = ++star_v;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi].kind == PatternItem::Run) ++pi;
  return pi == p.size();
}

// 1 when the value matches the pattern; the optional third argument is the escape character
// (its first character), which makes the next % or _ stand for itself.
void f_like(FnCall& c) {
  int escape = -1;
  if (c.n > 2) {
    std::string_view e = trimmed(c.args[2]);
    if (e.size() != 1) {
      fn_invalid(c);
      return;
    }
    escape = static_cast<unsigned char>(e[0]);
  }
  c.num = like(trimmed(c.args[0]), compile_pattern(trimmed(c.args[1]), escape)) ? 1 : 0;
}

}  // namespace

void add_where_functions() {
  register_function({kWhereContains, 2, 2, "cc", 'n', 0, f_contains});
  register_function({kWhereLike, 2, 3, "ccc", 'n', 0, f_like});
}

}  // namespace qor::platform::language

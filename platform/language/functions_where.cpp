// The internal functions behind the WHERE operators CONTAINS and LIKE (the parser lowers
// "a CONTAINS b" and "a LIKE p [ESCAPE e]" to calls of them; their names cannot be written in a
// program). Both compare characters exactly and ignore trailing blanks of either operand.
#include <string_view>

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

// Matches a value against a LIKE pattern: % any run of characters, _ any one character, the
// escape character (escape >= 0) makes the next character stand for itself. One backtracking
// point (the last %) keeps the time linear in the value for each stretch between two %.
bool like(std::string_view v, std::string_view p, int escape) {
  std::size_t vi = 0, pi = 0;
  std::size_t star_p = std::string_view::npos, star_v = 0;
  auto is_escape = [&](std::size_t i) {
    return escape >= 0 && p[i] == static_cast<char>(escape) && i + 1 < p.size();
  };
  while (vi < v.size()) {
    if (pi < p.size() && p[pi] == '%' && !is_escape(pi)) {
      star_p = ++pi;
      star_v = vi;
      continue;
    }
    if (pi < p.size()) {
      std::size_t width = is_escape(pi) ? 2 : 1;
      char ch = p[pi + width - 1];
      if ((width == 1 && ch == '_') || ch == v[vi]) {
        pi += width;
        ++vi;
        continue;
      }
    }
    if (star_p == std::string_view::npos) return false;
    pi = star_p;
    vi = ++star_v;
  }
  while (pi < p.size() && p[pi] == '%' && !is_escape(pi)) ++pi;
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
  c.num = like(trimmed(c.args[0]), trimmed(c.args[1]), escape) ? 1 : 0;
}

}  // namespace

void add_where_functions() {
  register_function({kWhereContains, 2, 2, "cc", 'n', 0, f_contains});
  register_function({kWhereLike, 2, 3, "ccc", 'n', 0, f_like});
}

}  // namespace qor::platform::language

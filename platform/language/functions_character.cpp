// Character functions. Arguments arrive with their full (blank-padded) length; results are
// exact texts that assignment pads or truncates to the target's length.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "host/missing.h"
#include "platform/language/functions.h"
#include "platform/language/put_formats.h"

namespace qor::platform::language {
namespace {

// Character arguments keep their trailing blanks, so functions that should ignore padding must
// trim the result themselves.
std::string text(const FnArg& a) {
  if (a.is_char) return std::string(a.str, a.len);
  return best_text(a.num, 32);  // numbers in character arguments (CAT family)
}
std::string rtrim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}
std::string ltrim(const std::string& s) {
  std::size_t b = s.find_first_not_of(' ');
  return b == std::string::npos ? std::string() : s.substr(b);
}
// An argument that was not passed counts as not missing, so callers can test optional ones without
// checking c.n. It sets no result: a character function that returns on true leaves the string
// cleared before the call.
bool num_missing(FnCall& c, int i) {
  if (i < c.n && std::isnan(c.arg(i))) {
    c.ctx->missing_generated = true;
    return true;
  }
  return false;
}

// A blank text has length 1 here but 0 in f_lengthn; f_lengthc counts the trailing blanks too.
void f_length(FnCall& c) {
  std::string s = rtrim(text(c.args[0]));
  c.num = s.empty() ? 1 : static_cast<double>(s.size());
}
void f_lengthn(FnCall& c) { c.num = static_cast<double>(rtrim(text(c.args[0])).size()); }
void f_lengthc(FnCall& c) { c.num = static_cast<double>(text(c.args[0]).size()); }

// A range that leaves the text is flagged invalid but still yields the part that fits. For "ABCDE"
// with position 4 and length 5, the length is cut to 2 and the result is "DE".
void f_substr(FnCall& c) {
  std::string s = text(c.args[0]);
  if (num_missing(c, 1) || num_missing(c, 2)) return;
  long len = static_cast<long>(s.size());
  long p = static_cast<long>(std::trunc(c.arg(1)));
  long n = c.n > 2 ? static_cast<long>(std::trunc(c.arg(2))) : len - p + 1;
  if (p < 1 || p > len || n < 0 || p + n - 1 > len) {
    c.ctx->invalid = true;
    // The position may end up one past the text, where substr still accepts it and gives an empty
    // string; anything further would make substr throw. The position is clamped first because the
    // length limit depends on it.
    p = std::max(1L, std::min(p, len + 1));
    n = std::max(0L, std::min(n, len - p + 1));
  }
  *c.str = s.substr(p - 1, n);
}

// SUBSTR(var, pos, len) = value on the left of an assignment.
void f_substr_set(FnCall& c) {
  // Builds the whole new value of the variable, not just the replaced part. On a missing position
  // or a range outside the text, the old value is returned unchanged and flagged invalid.
  std::string s = text(c.args[0]);
  std::string v = text(c.args[3]);
  long len = static_cast<long>(s.size());
  double pd = c.arg(1);
  if (std::isnan(pd)) {
    *c.str = s;
    c.ctx->invalid = true;
    return;
  }
  long p = static_cast<long>(std::trunc(pd));
  // A missing length means the rest of the text from the position on.
  long n = std::isnan(c.arg(2)) ? len - p + 1 : static_cast<long>(std::trunc(c.arg(2)));
  if (p < 1 || p > len || n < 0 || p + n - 1 > len) {
    *c.str = s;
    c.ctx->invalid = true;
    return;
  }
  // The value is padded or cut to exactly n characters so that the text keeps its length: putting
  // "X" at position 2, length 3 of "ABCDE" gives "AX  E".
  v.resize(n, ' ');
  s.replace(p - 1, n, v);
  *c.str = s;
}

// A blank argument gives one blank, where f_trimn gives an empty string.
void f_trim(FnCall& c) {
  std::string s = rtrim(text(c.args[0]));
  *c.str = s.empty() ? " " : s;
}
void f_trimn(FnCall& c) { *c.str = rtrim(text(c.args[0])); }
void f_strip(FnCall& c) { *c.str = ltrim(rtrim(text(c.args[0]))); }
// The blanks taken from the front are added at the end, so the length does not change.
void f_left(FnCall& c) {
  std::string s = text(c.args[0]);
  std::string l = ltrim(s);
  l.resize(s.size(), ' ');
  *c.str = l;
}
// The trailing blanks move to the front; the length stays the same.
void f_right(FnCall& c) {
  std::string s = text(c.args[0]);
  std::string r = rtrim(s);
  *c.str = std::string(s.size() - r.size(), ' ') + r;
}
void f_upcase(FnCall& c) {
  std::string s = text(c.args[0]);
  for (auto& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  *c.str = s;
}
void f_lowcase(FnCall& c) {
  std::string s = text(c.args[0]);
  for (auto& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  *c.str = s;
}
// A letter is raised at the start and after one of the listed separators; the rest is lowered. An
// apostrophe is not a separator, so "O'NEIL-SMITH" becomes "O'neil-Smith".
void f_propcase(FnCall& c) {
  std::string s = text(c.args[0]);
  bool start = true;
  for (auto& ch : s) {
    unsigned char u = static_cast<unsigned char>(ch);
    ch = static_cast<char>(start ? std::toupper(u) : std::tolower(u));
    start = ch == ' ' || ch == '/' || ch == '-' || ch == '(' || ch == '.' || ch == '\t';
  }
  *c.str = s;
}

void f_index(FnCall& c) {
  std::string s = text(c.args[0]), t = text(c.args[1]);
  // An empty search text would be found at the start and give 1, so it is answered with 0 first.
  // Trailing blanks of the search text are part of what must match.
  if (t.empty()) {
    c.num = 0;
    return;
  }
  std::size_t p = s.find(t);
  c.num = p == std::string::npos ? 0 : static_cast<double>(p + 1);
}

void f_indexc(FnCall& c) {
  std::string s = text(c.args[0]);
  std::string set;
  // The arguments after the first are merged into one set of characters, including any padding
  // blanks they carry.
  for (int i = 1; i < c.n; ++i) set += text(c.args[i]);
  std::size_t p = set.empty() ? std::string::npos : s.find_first_of(set);
  c.num = p == std::string::npos ? 0 : static_cast<double>(p + 1);
}

void f_find(FnCall& c) {
  std::string s = text(c.args[0]), t = text(c.args[1]);
  std::string mods;
  long start = 1;
  // The modifiers and the start position are told apart by type, so they may come in either order.
  // A missing start leaves the default of 1.
  for (int i = 2; i < c.n; ++i) {
    if (c.args[i].is_char) mods = text(c.args[i]);
    else if (!std::isnan(c.arg(i))) start = static_cast<long>(c.arg(i));
  }
  bool ignore_case = false, trim = false;
  for (char m : mods) {
    if (m == 'i' || m == 'I') ignore_case = true;
    if (m == 't' || m == 'T') trim = true;
  }
  // Trimming comes before the start check below, so the start is measured against the trimmed
  // text.
  if (trim) s = rtrim(s), t = rtrim(t);
  if (ignore_case) {
    for (auto& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    for (auto& ch : t) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  }
  if (t.empty() || start == 0 || std::labs(start) > static_cast<long>(s.size())) {
    c.num = 0;
    return;
  }
  std::size_t p;
  if (start > 0) {
    p = s.find(t, start - 1);
  } else {
    // A negative start searches leftwards for a match that begins at or before that position. In
    // "abcabc", looking for "abc" from -4 gives 4, and from -3 gives 1.
    long from = -start - 1;
    p = s.rfind(t, from);
  }
  c.num = p == std::string::npos ? 0 : static_cast<double>(p + 1);
}

void f_scan(FnCall& c) {
  std::string s = text(c.args[0]);
  if (num_missing(c, 1)) return;
  long n = static_cast<long>(std::trunc(c.arg(1)));
  std::string delims = c.n > 2 ? text(c.args[2]) : std::string(" !$%&()*+,-./;<^|");
  // Words are collected without empty ones, so leading, trailing and repeated delimiters do not
  // count as words.
  std::vector<std::string> words;
  std::string cur;
  for (char ch : s) {
    if (delims.find(ch) != std::string::npos) {
      if (!cur.empty()) words.push_back(cur), cur.clear();
    } else {
      cur.push_back(ch);
    }
  }
  if (!cur.empty()) words.push_back(cur);
  long k = static_cast<long>(words.size());
  // Positive numbers count from the first word and negative ones from the last: with three words,
  // -1 takes index 2. Zero or a number beyond the words gives an empty result.
  if (n > 0 && n <= k) *c.str = words[n - 1];
  else if (n < 0 && -n <= k) *c.str = words[k + n];
  else c.str->clear();
}

void f_compress(FnCall& c) {
  std::string s = text(c.args[0]);
  std::string chars = c.n > 1 ? text(c.args[1]) : std::string();
  std::string mods = c.n > 2 ? text(c.args[2]) : std::string();
  // Blanks are the default characters just when the text is the sole argument; with more
  // arguments, the second one is used as given.
  if (c.n == 1) chars = " ";
  bool keep = false, ignore_case = false;
  // Tests a character against the classes the modifiers name. The letters k and i fall to the
  // default here, as they steer the function and name no class.
  auto in_class = [&](unsigned char ch) {
    for (char m : mods) {
      switch (std::tolower(static_cast<unsigned char>(m))) {
        case 'a': if (std::isalpha(ch)) return true; break;
        case 'd': if (std::isdigit(ch)) return true; break;
        case 's': if (std::isspace(ch)) return true; break;
        case 'p': if (std::ispunct(ch)) return true; break;
        case 'l': if (std::islower(ch)) return true; break;
        case 'u': if (std::isupper(ch)) return true; break;
        default: break;
      }
    }
    return false;
  };
  for (char m : mods) {
    if (m == 'k' || m == 'K') keep = true;
    if (m == 'i' || m == 'I') ignore_case = true;
  }
  std::string out;
  for (char ch : s) {
    bool listed = chars.find(ch) != std::string::npos;
    if (!listed && ignore_case) {
      listed = chars.find(static_cast<char>(std::toupper(static_cast<unsigned char>(ch)))) != std::string::npos ||
               chars.find(static_cast<char>(std::tolower(static_cast<unsigned char>(ch)))) != std::string::npos;
    }
    bool hit = listed || in_class(static_cast<unsigned char>(ch));
    // Without k, the characters that hit are dropped; with k, they are the ones retained.
    // COMPRESS("A1-B2", "-", "kd") keeps digits and the listed dash, giving "1-2".
    if (hit == keep) out.push_back(ch);
  }
  *c.str = out;
}

// Pieces are joined with their blanks intact; f_cats strips both ends of each piece and f_catt
// just the trailing blanks.
void f_cat(FnCall& c) {
  std::string out;
  for (int i = 0; i < c.n; ++i) out += text(c.args[i]);
  *c.str = out;
}
void f_cats(FnCall& c) {
  std::string out;
  for (int i = 0; i < c.n; ++i) out += ltrim(rtrim(text(c.args[i])));
  *c.str = out;
}
void f_catt(FnCall& c) {
  std::string out;
  for (int i = 0; i < c.n; ++i) out += rtrim(text(c.args[i]));
  *c.str = out;
}
void f_catx(FnCall& c) {
  std::string sep = rtrim(text(c.args[0]));
  std::string out;
  bool first = true;
  for (int i = 1; i < c.n; ++i) {
    // A number with the plain missing code is left out along with its separator; other missing
    // codes go on to be converted to text.
    if (!c.args[i].is_char && std::isnan(c.args[i].num) && missing_code(c.args[i].num) == '.') continue;
    std::string v = ltrim(rtrim(text(c.args[i])));
    // Blank items are skipped before a separator is written, and `first` changes after the first
    // item kept, so no separator leads, trails or doubles.
    if (v.empty()) continue;
    if (!first) out += sep;
    out += v;
    first = false;
  }
  *c.str = out;
}

// The number counts the copies added to the first one: REPEAT("ab", 2) gives "ababab".
void f_repeat(FnCall& c) {
  std::string s = text(c.args[0]);
  if (num_missing(c, 1)) return;
  double n = c.arg(1);
  // The size is worked out in floating point before anything is built, so a huge count is refused
  // without integer overflow or a large allocation. The result then stays empty.
  if (n < 0 || (n + 1) * static_cast<double>(s.size()) > 32767) {
    c.ctx->invalid = true;
    return;
  }
  std::string out;
  for (long i = 0; i <= static_cast<long>(n); ++i) out += s;
  *c.str = out;
}

void f_reverse(FnCall& c) {
  std::string s = text(c.args[0]);
  std::reverse(s.begin(), s.end());
  *c.str = s;
}

void f_tranwrd(FnCall& c) {
  std::string s = text(c.args[0]), from = text(c.args[1]), to = text(c.args[2]);
  if (from.empty()) {
    *c.str = s;
    return;
  }
  // The search resumes after each match in the source, so replaced text is not scanned again and a
  // replacement containing the search text cannot loop. Replacing "aa" by "b" in "aaa" gives "ba".
  std::string out;
  std::size_t pos = 0;
  for (;;) {
    std::size_t p = s.find(from, pos);
    if (p == std::string::npos) break;
    out += s.substr(pos, p - pos) + to;
    pos = p + from.size();
    // Stops replacing once the output exceeds 32767 characters; the rest is still appended below
    // and the whole is then cut to that limit.
    if (out.size() > 32767) break;
  }
  out += s.substr(std::min(pos, s.size()));
  if (out.size() > 32767) out.resize(32767);
  *c.str = out;
}

void f_translate(FnCall& c) {
  std::string s = text(c.args[0]);
  // Arguments come in pairs, the new characters before the old ones, and a last one without a
  // partner is ignored. Pairs are applied in turn, so a later pair sees what an earlier one
  // changed.
  for (int i = 1; i + 1 < c.n; i += 2) {
    std::string to = text(c.args[i]), from = text(c.args[i + 1]);
    for (auto& ch : s) {
      std::size_t p = from.find(ch);
      // An old character with no counterpart becomes a blank: TRANSLATE("abc", "XY", "abc") gives
      // "XY ". If a character is listed twice, its first place counts.
      if (p != std::string::npos) ch = p < to.size() ? to[p] : ' ';
    }
  }
  *c.str = s;
}

// Gives the position of the first character outside the set, or 0 if there is none. Padding
// counts: "12 " checked against the ten digits gives 3 unless the set includes a blank.
void f_verify(FnCall& c) {
  std::string s = text(c.args[0]);
  std::string set;
  for (int i = 1; i < c.n; ++i) set += text(c.args[i]);
  std::size_t p = s.find_first_not_of(set);
  c.num = p == std::string::npos ? 0 : static_cast<double>(p + 1);
}

// A blank is dropped when the output already ends in one, so each run shrinks to a single blank,
// including runs at the ends.
void f_compbl(FnCall& c) {
  std::string s = text(c.args[0]), out;
  for (char ch : s)
    if (!(ch == ' ' && !out.empty() && out.back() == ' ')) out.push_back(ch);
  *c.str = out;
}

// PUT(value, format.) and INPUT(text, informat.): the format arrives as its text.
void f_put(FnCall& c) {
  // The type of the value, not the format's name, decides between text and number formatting. A
  // format that cannot be parsed is flagged invalid and leaves the character result empty.
  FormatSpec f;
  if (!parse_format_text(text(c.args[1]), f)) return fn_invalid(c);
  if (c.args[0].is_char) *c.str = format_text(f, c.args[0].str, c.args[0].len);
  else *c.str = format_number(f, c.args[0].num);
}

void f_input(FnCall& c) {
  FormatSpec f;
  if (!parse_format_text(text(c.args[1]), f)) return fn_invalid(c);
  std::string s = text(c.args[0]);
  // An informat whose name starts with $ puts its result in *c.str and leaves c.num alone; the
  // others set c.num.
  if (!f.name.empty() && f.name[0] == '$') {
    *c.str = format_text(f, s.data(), static_cast<int>(s.size()));
    return;
  }
  double v;
  // Text that cannot be read as a number gives a missing value and raises the invalid flag,
  // without ending the step here.
  if (!read_number(f, s.data(), static_cast<int>(s.size()), v)) {
    c.ctx->invalid = true;
    v = missing_value();
  }
  c.num = v;
}

// Trimming serves just for the test: the first nonblank argument is returned with its own blanks.
// If all are blank, the result is empty.
void f_coalescec(FnCall& c) {
  c.str->clear();
  for (int i = 0; i < c.n; ++i) {
    std::string v = text(c.args[i]);
    if (!rtrim(v).empty()) {
      *c.str = v;
      return;
    }
  }
}

}  // namespace

// Must be called while table() is building, or register_function ignores the rows. The last type
// letter covers the remaining arguments, so a single "c" fits any count. "SUBSTR=" is the
// assignment form under its own name. The rows give no effects, so those bits stay 0; a function
// added here that keeps state or reaches the host must set them.
void add_character_functions() {
  static const LibraryFunction kRows[] = {
      {"LENGTH", 1, 1, "c", 'n', 0, f_length},
      {"LENGTHN", 1, 1, "c", 'n', 0, f_lengthn},
      {"LENGTHC", 1, 1, "c", 'n', 0, f_lengthc},
      {"SUBSTR", 2, 3, "cnn", 'c', kLengthOfFirstArg, f_substr},
      {"SUBSTR=", 4, 4, "cnnc", 'c', kLengthOfFirstArg, f_substr_set},
      {"TRIM", 1, 1, "c", 'c', kLengthOfFirstArg, f_trim},
      {"TRIMN", 1, 1, "c", 'c', kLengthOfFirstArg, f_trimn},
      {"STRIP", 1, 1, "c", 'c', kLengthOfFirstArg, f_strip},
      {"LEFT", 1, 1, "c", 'c', kLengthOfFirstArg, f_left},
      {"RIGHT", 1, 1, "c", 'c', kLengthOfFirstArg, f_right},
      {"UPCASE", 1, 1, "c", 'c', kLengthOfFirstArg, f_upcase},
      {"LOWCASE", 1, 1, "c", 'c', kLengthOfFirstArg, f_lowcase},
      {"PROPCASE", 1, 1, "c", 'c', kLengthOfFirstArg, f_propcase},
      {"INDEX", 2, 2, "c", 'n', 0, f_index},
      {"INDEXC", 2, -1, "c", 'n', 0, f_indexc},
      {"FIND", 2, 4, "cca", 'n', 0, f_find},
      {"SCAN", 2, 3, "cnc", 'c', 200, f_scan},
      {"COMPRESS", 1, 3, "c", 'c', kLengthOfFirstArg, f_compress},
      {"CAT", 1, -1, "a", 'c', 200, f_cat},
      {"CATS", 1, -1, "a", 'c', 200, f_cats},
      {"CATT", 1, -1, "a", 'c', 200, f_catt},
      {"CATX", 2, -1, "ca", 'c', 200, f_catx},
      {"REPEAT", 2, 2, "cn", 'c', 200, f_repeat},
      {"REVERSE", 1, 1, "c", 'c', kLengthOfFirstArg, f_reverse},
      {"TRANWRD", 3, 3, "c", 'c', 200, f_tranwrd},
      {"TRANSLATE", 3, -1, "c", 'c', kLengthOfFirstArg, f_translate},
      {"VERIFY", 2, -1, "c", 'n', 0, f_verify},
      {"COMPBL", 1, 1, "c", 'c', kLengthOfFirstArg, f_compbl},
      {"PUT", 2, 2, "ac", 'c', kLengthOfFormat, f_put},
      {"INPUT", 2, 2, "cc", 'n', 0, f_input},
      {"COALESCEC", 1, -1, "c", 'c', 200, f_coalescec},
  };
  for (const auto& r : kRows) register_function(r);
}

}  // namespace qor::platform::language

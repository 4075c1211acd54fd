// The dialect translator: a tokenizer for the host's SQL and a clause-aware rewriter that
// emits SQLite text piece by piece (pieces make it easy to take back an operand, e.g. for
// IS MISSING). Nothing from a data value reaches this text; names are validated as names.
#include "platform/sql/sql_translate.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <set>

#include "platform/library/librefs.h"

namespace qor::platform::sql {
namespace {

// Dialect words and names match without regard to case, so callers fold them here before
// comparing. The cast matters: toupper() on a negative char is undefined.
std::string upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool is_name_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool is_name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

enum class Kind { kIdent, kNumber, kString, kMissing, kOp, kFormat };

// A keyword is a kIdent like any other name; whether a word is special is decided later, by its
// text and position.
struct Token {
  Kind kind;
  std::string text;  // identifiers as written; strings without quotes; ops in upper case
  std::size_t at = 0;  // offset of the token's first character in the query text
};

// Declared ahead of its body because tokenize() needs it to tell the qualifier in "lib .mem" from
// a missing value after a keyword.
const std::set<std::string>& keywords();

// A character length written as a number token: 1 to 32767, else 0 (".5", "1e9" and the
// like are no lengths).
int length_value(const std::string& text) {
  char* end = nullptr;
  double v = std::strtod(text.c_str(), &end);
  // The whole token must be consumed by strtod(). The negated range test also rejects NaN, and it
  // runs before the cast, so the conversion to int cannot overflow.
  if (end == text.c_str() || *end != 0 || !(v >= 1 && v <= 32767) || v != static_cast<int>(v))
    return 0;
  return static_cast<int>(v);
}

// Splits text into tokens; false with *error on an unterminated string or a stray character.
bool tokenize(const std::string& s, std::vector<Token>* out, std::string* error,
              std::size_t* error_at = nullptr) {
  // Sets the message and, when the caller passed error_at, the offset, then yields false so that
  // callers can return it directly. parse_column_defs() and the find functions pass no offset.
  auto fault = [&](std::size_t at, std::string text) {
    *error = std::move(text);
    if (error_at) *error_at = at;
    return false;
  };
  std::size_t i = 0;
  auto previous_is = [&](Kind k, const char* text) {
    return !out->empty() && out->back().kind == k && out->back().text == text;
  };
  while (i < s.size()) {
    char c = s[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
      continue;
    }
    // A format after FORMAT= or INFORMAT= is one token: COMMA16.2, $CHAR10., DATE9.
    if (previous_is(Kind::kOp, "=") && out->size() >= 2 &&
        (*out)[out->size() - 2].kind == Kind::kIdent &&
        (upper((*out)[out->size() - 2].text) == "FORMAT" ||
         upper((*out)[out->size() - 2].text) == "INFORMAT")) {
      // Without this branch COMMA16.2 would split into the name COMMA16 and the number .2, and a $
      // would be a stray character. Blanks after the = were skipped on earlier passes, so they may
      // stand before the format.
      std::size_t j = i;
      while (j < s.size() && (is_name_char(s[j]) || s[j] == '$' || s[j] == '.')) ++j;
      if (j == i) {
        return fault(i, "a format is expected after FORMAT=");
      }
      out->push_back({Kind::kFormat, s.substr(i, j - i), i});
      i = j;
      continue;
    }
    if (c == '\'' || c == '"') {
      std::string text;
      std::size_t j = i + 1;
      for (;;) {
        if (j >= s.size()) {
          return fault(i, "a quoted string is not terminated");
        }
        // A doubled quote character stands for one inside the string: 'it''s' gives it's. The
        // other kind of quote needs no doubling. An unterminated string is reported at its opening
        // quote.
        if (s[j] == c) {
          if (j + 1 < s.size() && s[j + 1] == c) {
            text.push_back(c);
            j += 2;
            continue;
          }
          ++j;
          break;
        }
        text.push_back(s[j++]);
      }
      out->push_back({Kind::kString, text, i});
      i = j;
      continue;
    }
    if (is_name_start(c)) {
      std::size_t j = i;
      while (j < s.size() && is_name_char(s[j])) ++j;
      out->push_back({Kind::kIdent, s.substr(i, j - i), i});
      i = j;
      continue;
    }
    // A point directly followed by a digit starts a number, so .5 is taken here before the missing
    // value branch can see its point.
    bool digit_next = i + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1]));
    if (std::isdigit(static_cast<unsigned char>(c)) || (c == '.' && digit_next)) {
      std::size_t j = i;
      while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) ++j;
      if (j < s.size() && s[j] == '.') {
        ++j;
        while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) ++j;
      }
      if (j < s.size() && (s[j] == 'e' || s[j] == 'E')) {
        // The exponent is looked at through k and accepted only if a digit follows, so 1e+5 is one
        // number while in "2e" the number ends at 2 and e becomes a name.
        std::size_t k = j + 1;
        if (k < s.size() && (s[k] == '+' || s[k] == '-')) ++k;
        if (k < s.size() && std::isdigit(static_cast<unsigned char>(s[k]))) {
          while (k < s.size() && std::isdigit(static_cast<unsigned char>(s[k]))) ++k;
          j = k;
        }
      }
      out->push_back({Kind::kNumber, s.substr(i, j - i), i});
      i = j;
      continue;
    }
    if (c == '.') {
      // A qualifier dot follows a name, a closing parenthesis or * without a blank;
      // otherwise the point is a missing value (., ._, .A ... .Z).
      // "lib .mem" with blanks before the point is a qualifier too when a name that is not
      // a keyword comes before it and a name after it.
      bool qualifier = i > 0 && (is_name_char(s[i - 1]) || s[i - 1] == ')');
      // In "mylib .sales" the point becomes a qualifier, because mylib is no keyword and a name
      // follows. In "WHERE .A" it stays a missing value, because WHERE is a keyword.
      if (!qualifier && !out->empty() && out->back().kind == Kind::kIdent &&
          keywords().count(upper(out->back().text)) == 0 && i + 1 < s.size() &&
          is_name_start(s[i + 1]))
        qualifier = true;
      if (qualifier) {
        out->push_back({Kind::kOp, ".", i});
        ++i;
        continue;
      }
      std::size_t j = i + 1;
      // A letter belongs to the missing value only when it stands alone: .A is one token, but in
      // .AB the point is taken by itself and AB becomes a name.
      if (j < s.size() && is_name_start(s[j]) && (j + 1 >= s.size() || !is_name_char(s[j + 1])))
        ++j;
      out->push_back({Kind::kMissing, s.substr(i, j - i), i});
      i = j;
      continue;
    }
    // The first match wins, so the two-character operators must stay ahead of the one-character
    // ones; otherwise <= would be read as < and then =.
    static const char* const kOps[] = {"<>", "<=", ">=", "^=", "~=", "!=", "||", "**", "(", ")",
                                       ",", "*", "+", "-", "/", "=", "<", ">", ";"};
    bool matched = false;
    for (const char* op : kOps) {
      std::size_t n = std::char_traits<char>::length(op);
      if (s.compare(i, n, op) == 0) {
        out->push_back({Kind::kOp, op, i});
        i += n;
        matched = true;
        break;
      }
    }
    if (!matched) {
      return fault(i, std::string("the character '") + c + "' is not understood");
    }
  }
  return true;
}

// Words listed here go to SQLite unquoted and in upper case, and are not taken for functions.
// join(), take_operand(), the tokenizer and the ORDER BY lookup depend on the list too, so adding
// a word changes how all of them treat it.
const std::set<std::string>& keywords() {
  static const std::set<std::string> k = {
      "SELECT", "DISTINCT", "FROM",    "WHERE",  "GROUP",     "BY",     "HAVING",  "ORDER",
      "ASC",    "DESC",     "AS",      "AND",    "OR",        "NOT",    "CASE",    "WHEN",
      "THEN",   "ELSE",     "END",     "ON",     "JOIN",      "INNER",  "LEFT",    "RIGHT",
      "FULL",   "OUTER",    "CROSS",   "NATURAL", "UNION",    "ALL",    "EXCEPT",  "INTERSECT",
      "IN",     "IS",       "NULL",    "BETWEEN", "LIKE",     "EXISTS", "VALUES",  "ESCAPE",
      "CORR",   "MISSING",  "CALCULATED", "EQ",  "NE",        "LT",     "LE",      "GT",
      "GE",     "FORMAT",   "LABEL",   "LENGTH", "INFORMAT"};
  return k;
}

// Keywords after which a name in a FROM clause is not an alias.
const std::set<std::string>& clause_words() {
  // alias() stops at these words. OUTER is among them so that in "FROM a OUTER UNION CORR" it is
  // not taken as the alias of a.
  static const std::set<std::string> k = {"WHERE", "GROUP", "HAVING", "ORDER", "ON", "JOIN",
                                          "INNER", "LEFT", "RIGHT", "FULL", "CROSS", "NATURAL",
                                          "UNION", "EXCEPT", "INTERSECT", "OUTER"};
  return k;
}

// Gives the SQLite spelling of a comparison, or null when op is none; words must come in upper
// case. Equality becomes IS because missing values are NULL: in SQLite NULL = NULL is not true,
// while NULL IS NULL is.
const char* comparison(const std::string& op) {
  static const std::map<std::string, const char*> m = {
      {"=", "IS"},     {"EQ", "IS"},  {"<>", "IS NOT"}, {"^=", "IS NOT"}, {"~=", "IS NOT"},
      {"!=", "IS NOT"}, {"NE", "IS NOT"}, {"<", "<"},     {"LT", "<"},      {"<=", "<="},
      {"LE", "<="},    {">", ">"},    {"GT", ">"},      {">=", ">="},     {"GE", ">="}};
  auto it = m.find(op);
  return it == m.end() ? nullptr : it->second;
}

// text between quote characters, a quote character inside doubled.
std::string quoted(const std::string& text, char quote) {
  std::string s(1, quote);
  for (char c : text) {
    if (c == quote) s += quote;
    s += c;
  }
  return s + quote;
}

std::string sql_string(const std::string& text) { return quoted(text, '\''); }

// The clause that level() is in decides what a comma means and whether a name is a table. Each
// level of parentheses tracks its own.
enum class Clause { kNone, kSelect, kFrom, kWhere, kGroup, kHaving, kOrder, kOn, kValues };

// One column of a select list. start and expr_end are positions in the output pieces, which lets
// CALCULATED copy the expression again; first_token and token_count refer to the input and serve
// to name a plain column.
struct Item {
  ItemAttr attr;
  std::size_t start = 0;     // first output piece
  std::size_t expr_end = 0;  // pieces before AS
  bool has_alias = false;
  std::size_t first_token = 0, token_count = 0;
};

// Makes one pass over the tokens. run() calls level() for each part of an OUTER UNION CORR;
// level() follows the clauses and hands tables to table_ref() and other tokens to
// expression_token(), which goes back into level() through parenthesised(). All share the cursor
// i_, and each step must move it on or level() would not end. An object serves one run, since its
// state is not reset.
class Translator {
 public:
  Translator(std::vector<Token> tokens, std::string default_libref)
      : t_(std::move(tokens)), default_libref_(std::move(default_libref)) {}

  // Offset in the query text of the first failure; of use only after run() has returned false.
  std::size_t error_at() const { return error_at_; }

  // Parentheses and subqueries are translated by recursion, one level per parenthesis.
  static constexpr int kMaxNesting = 200;

  // Each pass adds one finished SELECT text to q->parts. The attributes in q->items come from the
  // first part alone, while the table list covers all parts. After a failure q may already hold
  // the parts finished before it.
  bool run(Query* q, std::string* error) {
    std::vector<std::string> out;
    std::vector<Item> items;
    bool first = true;
    for (;;) {
      if (!level(&out, &items, true)) break;
      q->parts.push_back(join(out));
      if (first) {
        for (const Item& it : items) q->items.push_back(it.attr);
        first = false;
      }
      out.clear();
      items.clear();
      if (at_end()) break;
      // level() stopped at OUTER UNION CORR
      i_ += 3;
    }
    if (!error_.empty()) {
      *error = error_;
      return false;
    }
    q->tables = tables_;
    return true;
  }

 private:
  bool at_end() const { return i_ >= t_.size(); }
  // Gives null past the end. is_word() and is_op() accept null, so lookahead needs no bounds test
  // of its own.
  const Token* peek(std::size_t k = 0) const {
    return i_ + k < t_.size() ? &t_[i_ + k] : nullptr;
  }
  bool is_word(const Token* t, const char* w) const {
    return t && t->kind == Kind::kIdent && upper(t->text) == w;
  }
  bool is_op(const Token* t, const char* op) const {
    return t && t->kind == Kind::kOp && t->text == op;
  }
  // Keeps the first message only, so a later failure cannot hide the cause. The place is the
  // current token, or the last token when the input has run out.
  bool fail(const std::string& e) {
    if (error_.empty()) {
      error_ = e;
      error_at_ = i_ < t_.size() ? t_[i_].at : i_ > 0 ? t_[i_ - 1].at : 0;
    }
    return false;
  }

  // Puts a blank between pieces except around points, inside parentheses, before commas and
  // between a function and its parenthesis: count, (, *, ) give count(*). After a keyword such as
  // IN the blank stays. It looks at the last character of pieces, so no piece may be empty.
  static std::string join(const std::vector<std::string>& p) {
    std::string s;
    for (std::size_t k = 0; k < p.size(); ++k) {
      if (k > 0 && p[k] != ")" && p[k] != "," && p[k] != "." && p[k - 1] != "(" &&
          p[k - 1] != "." && !(p[k] == "(" && p[k - 1].back() != ' ' &&
                               is_name_char(p[k - 1].back()) && keywords().count(upper(p[k - 1])) == 0))
        s += ' ';
      s += p[k];
    }
    return s;
  }

  // Translates tokens until the end, an unmatched ')' (not consumed), or, at the top,
  // OUTER UNION CORR. Returns false on error.
  bool level(std::vector<std::string>* out, std::vector<Item>* items, bool top) {
    // These belong to this level alone: a subquery runs level() with its own set, so its clauses
    // do not disturb the enclosing query.
    Clause clause = Clause::kNone;
    bool expect_table = false;
    bool item_open = false;
    // True only for the token right after GROUP BY, ORDER BY or a comma in their lists, where a
    // number can be a column position and a name can mean a select item.
    bool at_by_item_start = false;
    // Ends the current select item, if one is open; further calls do nothing. Without an alias,
    // age and a.age are both named AGE, from one and three tokens; a longer expression is left
    // without a name.
    auto close_item = [&] {
      if (!item_open) return;
      Item& it = items->back();
      if (!it.has_alias) it.expr_end = out->size();
      // A plain column reference names its column.
      if (it.attr.name.empty() && !it.attr.star) {
        const Token& a = t_[it.first_token];
        if (it.token_count == 1 && a.kind == Kind::kIdent) it.attr.name = upper(a.text);
        if (it.token_count == 3 && a.kind == Kind::kIdent && t_[it.first_token + 2].kind == Kind::kIdent &&
            t_[it.first_token + 1].text == ".")
          it.attr.name = upper(t_[it.first_token + 2].text);
      }
      item_open = false;
    };
    while (!at_end()) {
      const Token& tk = t_[i_];
      std::string u = tk.kind == Kind::kIdent ? upper(tk.text) : tk.text;
      if (top && is_word(&tk, "OUTER") && is_word(peek(1), "UNION")) {
        if (!is_word(peek(2), "CORR")) return fail("OUTER UNION needs CORR");
        close_item();
        return true;
      }
      // The parenthesis is left in place: parenthesised() checks for it, emits it and steps over
      // it.
      if (tk.kind == Kind::kOp && tk.text == ")") {
        if (top) return fail("a closing parenthesis has no opening one");
        close_item();
        return true;
      }
      if (tk.kind == Kind::kOp && tk.text == ";") return fail("a statement may not hold ';'");
      bool by_item_start = at_by_item_start;
      at_by_item_start = false;
      // Clause keywords.
      if (tk.kind == Kind::kIdent) {
        if (u == "SELECT") {
          close_item();
          clause = Clause::kSelect;
          out->push_back("SELECT");
          ++i_;
          if (is_word(peek(), "DISTINCT")) {
            out->push_back("DISTINCT");
            ++i_;
          }
          // Positions and CALCULATED refer to the nearest select list, so each SELECT on this
          // level starts a new one. The output pieces are kept.
          items->clear();
          open_item(out, items, &item_open);
          continue;
        }
        // GROUP and ORDER open a clause only together with BY, which is consumed here as well.
        if (u == "FROM" || u == "WHERE" || u == "HAVING" || u == "ON" ||
            ((u == "GROUP" || u == "ORDER") && is_word(peek(1), "BY"))) {
          close_item();
          out->push_back(u);
          ++i_;
          if (u == "GROUP" || u == "ORDER") {
            out->push_back("BY");
            ++i_;
            at_by_item_start = true;
          }
          clause = u == "FROM"     ? Clause::kFrom
                   : u == "WHERE"  ? Clause::kWhere
                   : u == "HAVING" ? Clause::kHaving
                   : u == "ON"     ? Clause::kOn
                   : u == "GROUP"  ? Clause::kGroup
                                   : Clause::kOrder;
          expect_table = clause == Clause::kFrom;
          continue;
        }
        // The words before it, such as LEFT or INNER, went out as plain keywords. Going back to
        // the FROM clause makes the next token a table, even after an ON condition.
        if (u == "JOIN") {
          out->push_back("JOIN");
          ++i_;
          clause = Clause::kFrom;
          expect_table = true;
          continue;
        }
        // SQLite wants one VALUES with commas between the rows, so VALUES (1) VALUES (2) becomes
        // VALUES (1.0), (2.0).
        if (u == "VALUES") {
          // VALUES (...) VALUES (...) is a list of rows.
          out->push_back(clause == Clause::kValues ? "," : "VALUES");
          clause = Clause::kValues;
          ++i_;
          continue;
        }
        if ((u == "UNION" || u == "EXCEPT" || u == "INTERSECT") && is_word(peek(1), "CORR"))
          return fail(u + " CORR is not supported; use OUTER UNION CORR");
      }
      // Only the first token after FROM, JOIN or a comma is read as a table; table_ref() also
      // takes its alias. What remains of the clause goes through expression_token().
      if (clause == Clause::kFrom && expect_table) {
        expect_table = false;
        if (!table_ref(out)) return false;
        continue;
      }
      // Commas between function arguments do not split the select list: they are met in the inner
      // level that parenthesised() starts, where no clause is set.
      if (tk.kind == Kind::kOp && tk.text == ",") {
        out->push_back(",");
        ++i_;
        if (clause == Clause::kSelect) {
          close_item();
          open_item(out, items, &item_open);
        } else if (clause == Clause::kFrom) {
          expect_table = true;
        } else if (clause == Clause::kGroup || clause == Clause::kOrder) {
          at_by_item_start = true;
        }
        continue;
      }
      if (clause == Clause::kSelect && item_open) {
        Item& it = items->back();
        // Attributes are taken out of the SQL text and kept in the item. They skip the token count
        // below, so in "x format=8.2" the item still counts one token and is named X. INFORMAT= is
        // accepted and dropped.
        if (tk.kind == Kind::kIdent && is_op(peek(1), "=") &&
            (u == "FORMAT" || u == "LABEL" || u == "LENGTH" || u == "INFORMAT")) {
          const Token* v = peek(2);
          if (!v) return fail(u + "= needs a value");
          if (u == "FORMAT" && v->kind == Kind::kFormat) it.attr.format = v->text;
          else if (u == "INFORMAT" && v->kind == Kind::kFormat) {
          } else if (u == "LABEL" && v->kind == Kind::kString) it.attr.label = v->text;
          else if (u == "LENGTH" && v->kind == Kind::kNumber && length_value(v->text) > 0)
            it.attr.length = length_value(v->text);
          else return fail("the value of " + u + "= is not valid");
          i_ += 3;
          continue;
        }
        if (u == "AS" && tk.kind == Kind::kIdent) {
          const Token* a = peek(1);
          if (!a || a->kind != Kind::kIdent) return fail("AS needs a name");
          // Marked before AS goes out, so that a later CALCULATED copies the expression without
          // its alias.
          it.expr_end = out->size();
          it.has_alias = true;
          it.attr.name = upper(a->text);
          out->push_back("AS");
          out->push_back(quote_identifier(a->text));
          i_ += 2;
          continue;
        }
        // A * that opens the item selects all columns, and so does one after a qualifier as in
        // a.*; in a * b neither test holds and it multiplies.
        if (out->size() == it.start && tk.kind == Kind::kOp && tk.text == "*") it.attr.star = true;
        if (tk.kind == Kind::kOp && tk.text == "*" && i_ > 0 && t_[i_ - 1].text == ".")
          it.attr.star = true;
        // A parenthesised group counts once, because parenthesised() consumes it whole.
        ++it.token_count;
      }
      // ORDER BY a name of the select list means that column, even when the name would be
      // ambiguous among the joined tables: it becomes the column's position.
      if (clause == Clause::kOrder && by_item_start && tk.kind == Kind::kIdent &&
          keywords().count(u) == 0) {
        // The name must be the whole sort item; in ORDER BY age + 1 it is an ordinary operand.
        const Token* next = peek(1);
        if (!next || is_op(next, ",") || is_op(next, ")") || is_word(next, "ASC") ||
            is_word(next, "DESC")) {
          auto it = std::find_if(items->begin(), items->end(),
                                 [&](const Item& x) { return !x.attr.star && x.attr.name == u; });
          // With a * in the list the final column positions are not known here, so the name is
          // kept. Otherwise "SELECT name, age FROM t ORDER BY age DESC" ends in ORDER BY 2 DESC,
          // as positions count from 1.
          if (it != items->end() && std::none_of(items->begin(), items->end(),
                                                 [](const Item& x) { return x.attr.star; })) {
            out->push_back(std::to_string(it - items->begin() + 1));
            ++i_;
            continue;
          }
        }
      }
      if (!expression_token(out, items, clause, by_item_start)) return false;
    }
    close_item();
    return true;
  }

  // Call it after SELECT, DISTINCT or the comma has been emitted and stepped over, since it
  // records the present ends of output and input as the start of the item.
  void open_item(std::vector<std::string>* out, std::vector<Item>* items, bool* item_open) {
    Item it;
    it.start = out->size();
    it.first_token = i_;
    items->push_back(it);
    *item_open = true;
  }

  // ( ... ): a subquery or a group, with its own select items.
  bool parenthesised(std::vector<std::string>* out) {
    // The limit bounds the recursion and with it the use of the stack: 200 nested levels pass, the
    // next one fails.
    if (depth_ >= kMaxNesting)
      return fail("parentheses and subqueries nest more than " + std::to_string(kMaxNesting) +
                  " deep");
    out->push_back("(");
    ++i_;
    // A list of its own keeps a SELECT inside the parentheses from clearing the items of the
    // enclosing query. The output vector is shared, so positions recorded in either list refer to
    // the same pieces.
    std::vector<Item> inner;
    ++depth_;
    bool ok = level(out, &inner, false);
    --depth_;
    if (!ok) return false;
    // level() also returns true when the tokens run out, and this test catches that case.
    if (!is_op(peek(), ")")) return fail("a parenthesis is not closed");
    out->push_back(")");
    ++i_;
    return true;
  }

  // name [. name] [[AS] alias], or ( subquery ) [[AS] alias].
  bool table_ref(std::vector<std::string>* out) {
    const Token* tk = peek();
    // A subquery has no name to fall back on, so it gets an alias only if the query gives one.
    if (is_op(tk, "(")) {
      if (!parenthesised(out)) return false;
      alias(out, "");
      return true;
    }
    if (!tk || tk->kind != Kind::kIdent) return fail("a table name is expected after FROM or JOIN");
    TableRef ref;
    std::string lib = default_libref_, mem = tk->text;
    if (is_op(peek(1), ".")) {
      const Token* m = peek(2);
      if (!m || m->kind != Kind::kIdent) return fail("a member name is expected after " + mem + ".");
      lib = mem;
      mem = m->text;
      i_ += 3;
    } else {
      ++i_;
    }
    ref.libref = upper(lib);
    ref.member = upper(mem);
    if (!is_valid_name(ref.libref, 8) || !is_valid_name(ref.member, 32))
      return fail("the table name " + lib + "." + mem + " is not valid");
    // A table used several times is listed once, in order of first use; run() hands the list to
    // the caller.
    if (std::find(tables_.begin(), tables_.end(), ref) == tables_.end()) tables_.push_back(ref);
    out->push_back(quote_identifier(virtual_table_name(ref)));
    // The table goes out as one quoted name such as "WORK.SALES", so without an alias a reference
    // like sales.amount would not resolve. The member name therefore serves as alias when the
    // query gives none.
    alias(out, ref.member);
    return true;
  }

  void alias(std::vector<std::string>* out, const std::string& fallback) {
    const Token* tk = peek();
    std::string name = fallback;
    if (is_word(tk, "AS") && peek(1) && peek(1)->kind == Kind::kIdent) {
      name = peek(1)->text;
      i_ += 2;
    } else if (tk && tk->kind == Kind::kIdent && clause_words().count(upper(tk->text)) == 0) {
      name = tk->text;
      ++i_;
    }
    if (!name.empty()) {
      out->push_back("AS");
      out->push_back(quote_identifier(name));
    }
  }

  // Removes the operand just emitted (a name, a qualified name or a parenthesised group
  // with its function name) and returns its text.
  std::string take_operand(std::vector<std::string>* out) {
    std::size_t k = out->size();
    if (k == 0) return "";
    // Walks back to the matching parenthesis. For sum(x) the name sum is taken along, as it ends
    // in a name character and is no keyword; in WHERE (x) the word WHERE stays.
    if ((*out)[k - 1] == ")") {
      int depth = 0;
      while (k > 0) {
        --k;
        if ((*out)[k] == ")") ++depth;
        else if ((*out)[k] == "(" && --depth == 0) break;
      }
      if (k > 0 && !(*out)[k - 1].empty() &&
          (is_name_char((*out)[k - 1].back()) && keywords().count(upper((*out)[k - 1])) == 0))
        --k;
    } else {
      // Steps back over each qualifier, so the pieces a, . and b are taken together.
      --k;
      while (k >= 2 && (*out)[k - 1] == ".") k -= 2;
    }
    std::vector<std::string> operand(out->begin() + static_cast<long>(k), out->end());
    out->resize(k);
    return join(operand);
  }

  bool expression_token(std::vector<std::string>* out, std::vector<Item>* items, Clause clause,
                        bool by_item_start) {
    const Token& tk = t_[i_];
    std::string u = tk.kind == Kind::kIdent ? upper(tk.text) : tk.text;
    switch (tk.kind) {
      case Kind::kNumber: {
        bool integer = tk.text.find_first_of(".eE") == std::string::npos;
        // A column position in ORDER BY or GROUP BY stays an integer; other numbers are
        // real so that division is never integer division.
        const Token* next = peek(1);
        // In ORDER BY 2 DESC the 2 stays as it is, being the whole item. Elsewhere 7/2 becomes 7.0
        // / 2.0 and gives 3.5, where SQLite's integer division would give 3.
        bool position = by_item_start && (!next || is_op(next, ",") || is_op(next, ")") ||
                                          is_word(next, "ASC") || is_word(next, "DESC"));
        out->push_back(integer && !position ? tk.text + ".0" : tk.text);
        ++i_;
        return true;
      }
      // The plain point and the lettered missing values all become NULL, so x = .A tests for any
      // missing value.
      case Kind::kMissing:
        out->push_back("NULL");
        ++i_;
        return true;
      case Kind::kString: {
        std::string text = tk.text;
        // Character values compare without trailing blanks, as stored values are read.
        const Token* next = peek(1);
        // The literal may stand on either side of the comparison, so both the last piece emitted
        // and the next token are checked.
        bool compared = (!out->empty() && (out->back() == "IS" || out->back() == "IS NOT" ||
                                            out->back() == "<" || out->back() == "<=" ||
                                            out->back() == ">" || out->back() == ">=")) ||
                        (next && ((next->kind == Kind::kOp || next->kind == Kind::kIdent) &&
                                  comparison(next->kind == Kind::kIdent ? upper(next->text)
                                                                        : next->text)));
        // For a string of blanks the search gives npos, and adding 1 makes it 0, so the whole text
        // is erased and '' remains.
        if (compared) text.erase(text.find_last_not_of(' ') + 1);
        out->push_back(sql_string(text));
        ++i_;
        return true;
      }
      case Kind::kFormat:
        return fail("a format is not expected here");
      case Kind::kOp: {
        if (tk.text == "(") return parenthesised(out);
        if (tk.text == "**") return fail("the operator ** is not supported");
        // Operators that are no comparison, such as || or the qualifier point, go out as written.
        if (const char* c = comparison(tk.text)) {
          out->push_back(c);
        } else {
          out->push_back(tk.text);
        }
        ++i_;
        return true;
      }
      case Kind::kIdent:
        break;
    }
    // Identifiers.
    if (u == "IS") {
      // The operand is already in the output when IS is met, so it is taken back and wrapped: x IS
      // NOT MISSING becomes NOT qor_missing("x"). k counts the optional NOT so that the right
      // number of tokens is skipped. The connection that runs the text must know the function
      // qor_missing.
      std::size_t k = 1;
      bool negated = is_word(peek(k), "NOT");
      if (negated) ++k;
      if (is_word(peek(k), "MISSING") || is_word(peek(k), "NULL")) {
        std::string operand = take_operand(out);
        if (operand.empty()) return fail("IS MISSING needs an operand");
        if (negated) out->push_back("NOT");
        out->push_back("qor_missing(" + operand + ")");
        i_ += k + 1;
        return true;
      }
      return fail("IS must be followed by MISSING or NULL");
    }
    if (u == "CALCULATED") {
      const Token* n = peek(1);
      if (!n || n->kind != Kind::kIdent) return fail("CALCULATED needs a column name");
      std::string name = upper(n->text);
      // Copies the pieces of an aliased item, in parentheses to hold them together: after a+b AS
      // s, CALCULATED s * 2 becomes ("a" + "b") * 2.0. The first of several equal aliases wins.
      // The items outlast the select list, so this works in WHERE too.
      for (const Item& it : *items) {
        if (it.has_alias && it.attr.name == name && it.expr_end <= out->size()) {
          std::vector<std::string> expr(out->begin() + static_cast<long>(it.start),
                                        out->begin() + static_cast<long>(it.expr_end));
          out->push_back("(" + join(expr) + ")");
          i_ += 2;
          return true;
        }
      }
      return fail("CALCULATED " + n->text + " names no earlier column of the select list");
    }
    // Must come before the keyword branch, which would send EQ or GE to SQLite unchanged; age GE
    // 18 becomes "age" >= 18.0.
    if (const char* c = comparison(u); c && u.size() == 2) {
      out->push_back(c);
      ++i_;
      return true;
    }
    // Only the name is emitted here; the parenthesis is the next token and goes to
    // parenthesised(). The name stays a bare piece, by which join() and take_operand() recognise a
    // function.
    if (is_op(peek(1), "(") && keywords().count(u) == 0) {
      // A function: its name goes in unquoted; the host's MEAN is SQLite's avg.
      std::string f = u == "MEAN" ? "avg" : u == "N" ? "count" : tk.text;
      for (auto& ch : f) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      out->push_back(f);
      ++i_;
      return true;
    }
    if (keywords().count(u)) {
      out->push_back(u);
      ++i_;
      return true;
    }
    // What is left is a column or table name. Quoting lets a word that SQLite reserves but this
    // dialect does not, such as index, serve as a name.
    out->push_back(quote_identifier(tk.text));
    ++i_;
    (void)clause;
    return true;
  }

  std::vector<Token> t_;
  // Next token to translate, shared by all nested levels.
  std::size_t i_ = 0;
  std::string default_libref_;
  std::vector<TableRef> tables_;
  std::string error_;
  std::size_t error_at_ = 0;
  int depth_ = 0;  // of parenthesised()
};

}  // namespace

std::string quote_identifier(const std::string& name) { return quoted(name, '"'); }

// The point is part of a single name, so callers must quote the whole: "WORK.SALES" is one table
// to SQLite, not a table in a schema.
std::string virtual_table_name(const TableRef& t) { return t.libref + "." + t.member; }

bool translate_query(const std::string& text, const std::string& default_libref, Query* out,
                     std::string* error, std::size_t* error_at) {
  std::vector<Token> tokens;
  std::size_t at = 0;
  // The caller may pass no place; a local stands in so that the code below can write without
  // testing.
  if (!error_at) error_at = &at;
  *error_at = 0;
  if (!tokenize(text, &tokens, error, error_at)) return false;
  // This failure is reported at offset 0, the start of the text. Up to here *out is untouched; it
  // is reset only once translation begins.
  if (tokens.empty() || tokens[0].kind != Kind::kIdent ||
      (upper(tokens[0].text) != "SELECT" && upper(tokens[0].text) != "VALUES")) {
    *error = "a query begins with SELECT";
    return false;
  }
  Translator t(std::move(tokens), upper(default_libref));
  *out = Query{};
  if (t.run(out, error)) return true;
  *error_at = t.error_at();
  return false;
}

bool find_name(const std::string& text, const std::string& name, std::size_t* at) {
  std::vector<Token> t;
  std::string error;
  tokenize(text, &t, &error);  // the tokens before a fault are enough to search
  std::string want = upper(name);
  // A point in name asks for a qualified match: "a.x" is found in "a . x" too, since tokens are
  // compared and not characters. *at is set only on success.
  std::size_t dot = want.find('.');
  auto is_dot = [&](std::size_t k) {
    return k < t.size() && t[k].kind == Kind::kOp && t[k].text == ".";
  };
  for (std::size_t k = 0; k < t.size(); ++k) {
    if (t[k].kind != Kind::kIdent) continue;
    bool call = k + 1 < t.size() && t[k + 1].kind == Kind::kOp && t[k + 1].text == "(";
    if (dot == std::string::npos) {
      // A name alone: not a function, a qualifier or a qualified name.
      if (upper(t[k].text) != want || call || is_dot(k + 1) || (k > 0 && is_dot(k - 1))) continue;
    } else if (!(k + 2 < t.size() && upper(t[k].text) == want.substr(0, dot) &&
                 t[k + 1].text == "." && upper(t[k + 2].text) == want.substr(dot + 1))) {
      continue;
    }
    *at = t[k].at;
    return true;
  }
  return false;
}

// skip is the number of matches to pass over: 0 finds the first, 1 the second. It is counted down
// only on a match, because && tests it last. Quoted strings do not count; operators can be
// searched for as well.
bool find_word(const std::string& text, const std::string& word, std::size_t skip,
               std::size_t* at) {
  std::vector<Token> t;
  std::string error;
  tokenize(text, &t, &error);
  std::string want = upper(word);
  for (const Token& tk : t)
    if (tk.kind != Kind::kString &&
        (tk.kind == Kind::kIdent ? upper(tk.text) : tk.text) == want && skip-- == 0) {
      *at = tk.at;
      return true;
    }
  return false;
}

bool find_call(const std::string& text, const std::string& function, std::size_t* at) {
  std::vector<Token> t;
  std::string error;
  tokenize(text, &t, &error);
  std::string want = upper(function);
  // Written as k + 1 < size because size - 1 would wrap around for an empty list.
  for (std::size_t k = 0; k + 1 < t.size(); ++k)
    if (t[k].kind == Kind::kIdent && upper(t[k].text) == want && t[k + 1].kind == Kind::kOp &&
        t[k + 1].text == "(") {
      *at = t[k].at;
      return true;
    }
  return false;
}

bool parse_member_name(const std::string& text, const std::string& default_libref, TableRef* out,
                       std::size_t* used) {
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  // Reads name characters from *p and moves *p past them; the result is empty when none stand
  // there.
  auto name_at = [&](std::size_t* p) {
    std::size_t j = *p;
    while (j < text.size() && is_name_char(text[j])) ++j;
    std::string n = text.substr(*p, j - *p);
    *p = j;
    return n;
  };
  std::string a = name_at(&i), b;
  // Blanks are passed with a second index, so that without a point *used stays at the end of the
  // name: "sales (x)" gives 5.
  std::size_t after = i;
  while (after < text.size() && std::isspace(static_cast<unsigned char>(text[after]))) ++after;
  if (after < text.size() && text[after] == '.') {
    i = after + 1;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    b = name_at(&i);
  }
  TableRef r;
  r.libref = upper(b.empty() ? default_libref : a);
  r.member = upper(b.empty() ? a : b);
  // On failure neither *out nor *used is changed.
  if (!is_valid_name(r.libref, 8) || !is_valid_name(r.member, 32)) return false;
  *out = r;
  *used = i;
  return true;
}

bool parse_column_defs(const std::string& text, std::vector<ColumnDef>* out, std::string* error) {
  std::vector<Token> t;
  if (!tokenize(text, &t, error)) return false;
  std::size_t i = 0;
  auto word = [&](std::size_t k) { return k < t.size() && t[k].kind == Kind::kIdent; };
  auto op = [&](std::size_t k, const char* o) {
    return k < t.size() && t[k].kind == Kind::kOp && t[k].text == o;
  };
  // Columns are added as they are read, so after a later error the list may hold the ones before
  // it.
  out->clear();
  while (i < t.size()) {
    ColumnDef d;
    if (!word(i) || !word(i + 1)) {
      *error = "a column definition is a name and a type";
      return false;
    }
    d.name = t[i].text;
    std::string type = upper(t[i + 1].text);
    i += 2;
    if (!is_valid_name(d.name, 32)) {
      *error = "the column name " + d.name + " is not valid";
      return false;
    }
    if (type == "CHAR" || type == "CHARACTER" || type == "VARCHAR") {
      // Character types differ from the rest by this flag alone; the numeric type names are
      // checked and then treated alike.
      d.character = true;
    } else if (type != "NUM" && type != "NUMERIC" && type != "FLOAT" && type != "REAL" &&
               type != "DOUBLE" && type != "INT" && type != "INTEGER" && type != "SMALLINT" &&
               type != "DECIMAL" && type != "DATE") {
      *error = "the column type " + t[i - 1].text + " is not known";
      return false;
    }
    if (op(i, "(")) {
      if (i + 2 >= t.size() || t[i + 1].kind != Kind::kNumber) {
        *error = "a column length is a number in parentheses";
        return false;
      }
      std::size_t k = i + 2;
      while (k < t.size() && !op(k, ")")) ++k;  // NUM(8,2) and the like: width ignored
      if (k >= t.size()) {
        *error = "a parenthesis is not closed";
        return false;
      }
      // A bad length such as CHAR(0) becomes 0 here and is refused by the range check below. For
      // numeric types the value is not used.
      if (d.character) d.length = length_value(t[i + 1].text);
      i = k + 1;
    }
    if (d.character && (d.length < 1 || d.length > 32767)) {
      *error = "the length of " + d.name + " is not between 1 and 32767";
      return false;
    }
    // Each attribute is three tokens: word, = and value. Anything incomplete ends the loop and
    // then fails the comma check.
    while (word(i) && op(i + 1, "=") && i + 2 < t.size()) {
      std::string key = upper(t[i].text);
      const Token& v = t[i + 2];
      if (key == "FORMAT" && v.kind == Kind::kFormat) d.format = v.text;
      else if (key == "INFORMAT" && v.kind == Kind::kFormat) d.informat = v.text;
      else if (key == "LABEL" && v.kind == Kind::kString) d.label = v.text;
      else {
        *error = "the column attribute " + t[i].text + "= is not valid";
        return false;
      }
      i += 3;
    }
    out->push_back(d);
    if (i < t.size()) {
      if (!op(i, ",")) {
        *error = "column definitions are separated by commas";
        return false;
      }
      ++i;
    }
  }
  if (out->empty()) {
    *error = "a table needs at least one column";
    return false;
  }
  return true;
}

// Lines up the parts by column name, ignoring case. Columns a, b and B, c give a, b, c: the first
// part selects "a", "b", NULL AS "c" and the second NULL AS "a", "B", "c". part_columns needs one
// entry for each part, in the same order.
std::string outer_union_corr(const std::vector<std::string>& parts,
                             const std::vector<std::vector<std::string>>& part_columns,
                             std::vector<std::string>* columns) {
  columns->clear();
  // Runs parallel to *columns: keys holds the upper case form for matching, *columns the spelling
  // met first.
  std::vector<std::string> keys;
  for (const auto& cols : part_columns)
    for (const std::string& c : cols)
      if (std::find(keys.begin(), keys.end(), upper(c)) == keys.end()) {
        keys.push_back(upper(c));
        columns->push_back(c);
      }
  std::string sql;
  for (std::size_t p = 0; p < parts.size(); ++p) {
    // UNION ALL matches columns by position and keeps duplicate rows, so each part must list all
    // keys in the same order.
    if (p > 0) sql += " UNION ALL ";
    sql += "SELECT ";
    for (std::size_t k = 0; k < keys.size(); ++k) {
      if (k > 0) sql += ", ";
      const auto& cols = part_columns[p];
      auto it = std::find_if(cols.begin(), cols.end(),
                             [&](const std::string& c) { return upper(c) == keys[k]; });
      if (it == cols.end()) sql += "NULL AS " + quote_identifier((*columns)[k]);
      else sql += quote_identifier(*it);
    }
    sql += " FROM (" + parts[p] + ")";
  }
  return sql;
}

}  // namespace qor::platform::sql

// Parsing of the DATA step's input and output statements (see data_statements.h): data set
// lists with their options, SET/MERGE, BY, OUTPUT, WHERE, RENAME, INFILE, FILE and INPUT.
// Syntax errors unwind to parse_data_statement and become diagnostics.
#include <cctype>
#include <cstdlib>

#include "host/files.h"
#include "platform/datastep/data_statements.h"
#include "platform/language/token_cursor.h"

namespace qor::platform::language {
namespace {

// Turns the source text after a statement's keyword into a Stmt carrying a DataStmt, or a data set
// list into DataSetRef entries. A DataParser keeps one current token, tok_, with its lexer
// standing just behind it; each method starts at the first unread token and leaves the next one
// current. WHERE conditions are kept as raw text with their position, to be parsed later against
// real columns. An error adds a diagnostic and throws DataSyntaxError, which the two entry
// functions near the end turn into null or false.
struct DataSyntaxError {};

class DataParser : TokenCursor<DataSyntaxError> {
 public:
  // The first advance loads the token at offset, so parsing methods can look at tok_ at once. The
  // caller's lexer is not moved.
  DataParser(const Lexer& lex, std::size_t offset, Diagnostics& d) : TokenCursor(lex, d) {
    lex_.reset_to(offset);
    advance();
  }

  StmtPtr statement(const Token& at);
  void data_set_list(std::vector<DataSetRef>* out, bool stop_at_option);
  std::size_t offset() const { return tok_.offset; }

 private:
  // Lexes from a copy, so neither tok_ nor lex_ moves and the same token is read again by the next
  // advance.
  Token peek() const {
    Lexer probe = lex_;
    return probe.next();
  }
  // NAME= at the current token: the option's name, with the '=' consumed.
  bool option(std::string* opt) {
    if (tok_.kind != Tok::Name) return false;
    // Nothing is consumed before the '=' has been seen. On false the name is still current, and
    // file_options can go on to read it as a flag such as DSD.
    Token nx = peek();
    if (!(nx.kind == Tok::Op && nx.op == OpCode::Eq)) return false;
    *opt = tok_.text;
    advance();
    advance();
    return true;
  }
  // MAX yields -1, the value that means no limit for OBS=; callers for which -1 makes no sense
  // raise it to 1.
  std::int64_t whole_number() {
    if (tok_.kind == Tok::Name && tok_.text == "MAX") {
      advance();
      return -1;
    }
    // The range is tested before the cast because converting a double outside the 64-bit range is
    // undefined; 9e18 lies just below that limit, and a NaN fails the comparison too. A fraction
    // is caught by the round trip: 10.5 becomes 10 and differs.
    if (tok_.kind != Tok::Number || !(tok_.num >= 0 && tok_.num < 9e18) ||
        tok_.num != static_cast<double>(static_cast<std::int64_t>(tok_.num)))
      expected("a whole number");
    auto v = static_cast<std::int64_t>(tok_.num);
    advance();
    return v;
  }
  std::string quoted(const char* what) {
    if (tok_.kind != Tok::String) expected(what);
    std::string t = tok_.text;
    advance();
    return t;
  }
  // The raw text of a parenthesised group, the parentheses consumed; *line and *column
  // receive where the text starts.
  std::string group_text(int* line = nullptr, int* column = nullptr) {
    if (!is_op(OpCode::LParen)) expected("(");
    std::size_t from = tok_.end;
    if (line && column) lex_.position(from, *line, *column);
    // Set before the first advance, since the token after the parenthesis is lexed there.
    lex_.allow_question(true);  // the WHERE operator ?
    // Starts at 0 because the opening parenthesis is still current and the loop counts it. For
    // ((A=1)) the depth goes 1, 2, 1, 0. Counting tokens rather than characters keeps a
    // parenthesis inside a quoted string out of the count.
    int depth = 0;
    for (;;) {
      if (at_end()) expected(")");
      if (is_op(OpCode::LParen)) ++depth;
      if (is_op(OpCode::RParen) && --depth == 0) break;
      advance();
    }
    // Switched off before the closing parenthesis is passed, so the token after the group is lexed
    // by the ordinary rules.
    lex_.allow_question(false);
    // Cut from the source instead of rebuilt from tokens, which keeps quotes and spacing exact and
    // lets later diagnostics point at the right column.
    std::string text = lex_.text().substr(from, tok_.offset - from);
    advance();
    return text;
  }
  void names_until_option(std::vector<std::string>* out);
  void numbered_range(const Token& at, const std::string& first,
                      const std::string& first_spelling,
                      std::vector<std::pair<std::string, std::string>>* out);
  void data_set_options(DataSetRef* ref);
  StmtPtr input_statement(StmtPtr s);
  void input_spec(InputItem* item);
  void file_options(DataStmt* d, bool infile);
};

// Names (and numbered ranges X1-X3) up to an option NAME=, a ')' or the end.
void DataParser::names_until_option(std::vector<std::string>* out) {
  while (tok_.kind == Tok::Name) {
    Token nx = peek();
    // In KEEP=A B DROP=C the name DROP is followed by '=', so it starts the next option and is
    // left unread for the caller.
    if (nx.kind == Tok::Op && nx.op == OpCode::Eq) return;
    Token at = tok_;
    std::string first = expect_name("a variable name");
    std::vector<std::pair<std::string, std::string>> names;
    numbered_range(at, first, first, &names);
    for (auto& n : names) out->push_back(n.first);
  }
}

// X1-X3 (when a '-' and a name follow) into X1, X2, X3 with their spellings; else the name.
void DataParser::numbered_range(const Token& at, const std::string& first,
                                const std::string& first_spelling,
                                std::vector<std::pair<std::string, std::string>>* out) {
  // Both the minus and a following name are required, so a '-' before anything else is left for
  // the caller.
  if (!(is_op(OpCode::Minus) && peek().kind == Tok::Name)) {
    out->push_back({first, first_spelling});
    return;
  }
  advance();
  std::string last = expect_name("a variable name");
  // Both indexes walk back over the trailing digits: for X1 and X3 each stops at 1, leaving the
  // stem X and the numbers 1 and 3.
  std::size_t i = first.size(), j = last.size();
  while (i > 0 && std::isdigit(static_cast<unsigned char>(first[i - 1]))) --i;
  while (j > 0 && std::isdigit(static_cast<unsigned char>(last[j - 1]))) --j;
  long a = i < first.size() ? std::atol(first.c_str() + i) : -1;
  long b = j < last.size() ? std::atol(last.c_str() + j) : -1;
  // Refuses a name without a number, a descending range such as X5-X2, and differing stems such as
  // A1-B3. The cap on the span keeps a mistyped bound from filling memory.
  if (i == 0 || a < 0 || b < a || first.substr(0, i) != last.substr(0, j) || b - a > 100000) {
    diags_.add(1034, at.line, at.column, first + "-" + last);
    throw DataSyntaxError{};
  }
  // The generated names keep the case of the first one: Qty1-qty3 yields QTY1, QTY2, QTY3 spelled
  // Qty1, Qty2, Qty3.
  std::string stem = first_spelling.substr(0, i);
  for (long k = a; k <= b; ++k)
    out->push_back({first.substr(0, i) + std::to_string(k), stem + std::to_string(k)});
}

void DataParser::data_set_options(DataSetRef* ref) {
  advance();  // (
  while (!accept_op(OpCode::RParen)) {
    std::string opt;
    // Every turn must begin with NAME=. The list options stop at the next such name or at the
    // parenthesis, so options may follow one another without separators.
    if (!option(&opt)) expected("a data set option");
    if (opt == "KEEP" || opt == "DROP") {
      names_until_option(opt == "KEEP" ? &ref->keep : &ref->drop);
    } else if (opt == "RENAME") {
      expect_op(OpCode::LParen, "(");
      while (!accept_op(OpCode::RParen)) {
        std::string old_name = expect_name("a variable name"), spelling;
        expect_op(OpCode::Eq, "=");
        std::string new_name = expect_name("a variable name", &spelling);
        // rename and rename_spelling grow together: entry i of one belongs to entry i of the
        // other.
        ref->rename.push_back({old_name, new_name});
        ref->rename_spelling.push_back(spelling);
      }
    } else if (opt == "WHERE") {
      ref->where = group_text(&ref->where_line, &ref->where_column);
    } else if (opt == "OBS") {
      ref->obs = whole_number();
    } else if (opt == "FIRSTOBS") {
      ref->firstobs = whole_number();
      // Both FIRSTOBS=0 and FIRSTOBS=MAX (-1) become 1, so a reader can subtract 1 without getting
      // a negative index.
      if (ref->firstobs < 1) ref->firstobs = 1;
    } else if (opt == "IN") {
      ref->in_var = expect_name("a variable name", &ref->in_spelling);
    } else if (opt == "LABEL") {
      ref->label = quoted("a quoted label");
      ref->has_label = true;
    } else {
      diags_.add(1001, tok_.line, tok_.column, "KEEP=, DROP=, RENAME=, WHERE=, OBS=, FIRSTOBS=, IN= or LABEL=",
                 opt + "=");
      throw DataSyntaxError{};
    }
  }
}

// lib.member(options) ... up to the end, a '/', or (stop_at_option) a NAME= option.
void DataParser::data_set_list(std::vector<DataSetRef>* out, bool stop_at_option) {
  while (tok_.kind == Tok::Name) {
    if (stop_at_option) {
      // In SET A B END=LAST this look-ahead keeps END from being taken as a third data set.
      Token nx = peek();
      if (nx.kind == Tok::Op && nx.op == OpCode::Eq) return;
    }
    DataSetRef ref;
    ref.line = tok_.line;
    ref.column = tok_.column;
    std::string first = expect_name("a data set name");
    // A one-part name is a member and leaves libref empty, which stands for WORK. Only after a dot
    // does the first name turn out to be the library, so its length is checked there.
    if (accept_op(OpCode::Dot)) {
      ref.libref = first;
      ref.member = expect_name("a member name");
      if (ref.libref.size() > 8) {
        diags_.add(1001, ref.line, ref.column, "a library reference of up to 8 characters", first);
        throw DataSyntaxError{};
      }
    } else {
      ref.member = first;
    }
    if (is_op(OpCode::LParen)) data_set_options(&ref);
    out->push_back(std::move(ref));
  }
}

void DataParser::file_options(DataStmt* d, bool infile) {
  while (!at_end()) {
    std::string opt;
    if (option(&opt)) {
      if (opt == "DLM" || opt == "DELIMITER") {
        // An empty quoted delimiter is stored as one blank, so that it still counts as a delimiter
        // given by the user.
        d->dlm = quoted("a quoted delimiter");
        if (d->dlm.empty()) d->dlm = " ";
      } else if (opt == "FIRSTOBS" && infile) {
        d->file_firstobs = std::max<std::int64_t>(1, whole_number());
      } else if (opt == "OBS" && infile) {
        d->file_obs = whole_number();
      } else if (opt == "LRECL") {
        // Kept because whole_number moves past the value, while the message should point at it.
        Token at = tok_;
        std::int64_t n = whole_number();  // MAX (-1): as without LRECL=
        if (n == 0 || n > kLongestLine) {
          diags_.add(1001, at.line, at.column, "a record length from 1 to 268435456",
                     std::to_string(n));
          throw DataSyntaxError{};
        }
        d->lrecl = static_cast<int>(n);
      } else if (opt == "END" && infile) {
        d->end_var = expect_name("a variable name");
      } else {
        diags_.add(1001, tok_.line, tok_.column, infile ? "an INFILE option" : "a FILE option",
                   opt + "=");
        throw DataSyntaxError{};
      }
      // The option has consumed its value already; the advance at the foot of the loop is only for
      // one-word flags and would swallow the next option here.
      continue;
    }
    if (tok_.kind != Tok::Name) expected(infile ? "an INFILE option" : "a FILE option");
    const std::string w = tok_.text;
    if (w == "DSD") {
      d->dsd = true;
      // DSD brings a comma only when no delimiter is set yet, and a later DLM= overwrites it, so
      // the two may come in either order.
      if (d->dlm.empty()) d->dlm = ",";
    } else if (w == "MISSOVER" && infile) {
      d->missover = true;
    } else if (w == "TRUNCOVER" && infile) {
      d->truncover = true;
    } else if (w == "FLOWOVER" || w == "PAD" || w == "NOTITLES" || w == "NOPRINT" ||
               w == "MOD" || w == "OLD") {
      // accepted: the behaviour they ask for is this host's own
    } else {
      expected(infile ? "an INFILE option" : "a FILE option");
    }
    advance();
  }
}

// What follows an INPUT variable: $, column range, informat, : informat.
void DataParser::input_spec(InputItem* item) {
  if (accept_op(OpCode::Colon) || accept_op(OpCode::And)) {
    item->colon = true;
    std::string n;
    int w = 0, d = -1;
    std::size_t after = 0;
    // An informat can span several tokens, so it is scanned from the source text at the current
    // token. The lexer is then set behind it and advanced to get back in step.
    if (!lex_.scan_format(tok_.offset, n, w, d, after)) expected("an informat");
    item->informat = FormatSpec{n, w, d, true};
    item->is_char = !n.empty() && n[0] == '$';
    lex_.reset_to(after);
    advance();
    return;
  }
  std::string n;
  int w = 0, d = -1;
  std::size_t after = 0;
  // Tried before the $ and column forms: the $ of an informat such as $CHAR10. would otherwise be
  // consumed alone and the rest read as another item.
  if (!at_end() && tok_.kind != Tok::String && lex_.scan_format(tok_.offset, n, w, d, after) &&
      !(tok_.kind == Tok::Name && n.empty())) {
    item->informat = FormatSpec{n, w, d, true};
    item->is_char = !n.empty() && n[0] == '$';
    lex_.reset_to(after);
    advance();
    return;
  }
  if (accept_op(OpCode::Dollar)) {
    item->is_char = true;
    if (!at_end() && lex_.scan_format(tok_.offset, n, w, d, after) && tok_.kind == Tok::Number) {
      // "$ 10." reads as $10.
      item->informat = FormatSpec{"$", w, d, true};
      lex_.reset_to(after);
      advance();
      return;
    }
  }
  // Only a number written without a point or exponent can be a column.
  if (tok_.kind == Tok::Number && tok_.text.find_first_of(".eE") == std::string::npos) {
    // A single number means a field one column wide: 5 gives columns 5 to 5, while 1-10 gives 1 to
    // 10.
    int from = static_cast<int>(tok_.num), to = from;
    advance();
    if (is_op(OpCode::Minus)) {
      advance();
      if (tok_.kind != Tok::Number) expected("a column number");
      to = static_cast<int>(tok_.num);
      advance();
    }
    if (from < 1 || to < from || to > 32767) expected("a column range");
    item->col_from = from;
    item->col_to = to;
    // After a column range a number starting with a point gives implied decimals: 1-8 .2 sets
    // decimals to 2. Otherwise decimals stays -1.
    if (tok_.kind == Tok::Number && !tok_.text.empty() && tok_.text[0] == '.') {
      item->decimals = std::atoi(tok_.text.c_str() + 1);
      advance();
    }
  }
}

StmtPtr DataParser::input_statement(StmtPtr s) {
  DataStmt& d = *s->data;
  while (!at_end()) {
    InputItem item;
    item.line = tok_.line;
    item.column = tok_.column;
    // @n, @variable, +n, +variable
    auto pointer = [&](InputItem::Kind kind) {
      // Exactly one of number and name is filled; an empty name tells that the pointer is a
      // constant.
      item.kind = kind;
      if (tok_.kind == Tok::Number) {
        item.number = static_cast<int>(tok_.num);
        advance();
      } else {
        item.name = expect_name("a number or variable", &item.spelling);
      }
    };
    if (accept_op(OpCode::At)) {
      // What follows tells the uses of @ apart: nothing means the record is held, a second @ that
      // ends the statement holds it across iterations, and anything else must be a number or
      // variable to point at.
      if (at_end()) {
        item.kind = InputItem::HoldLine;
      } else if (is_op(OpCode::At) && peek().kind == Tok::End) {
        advance();
        item.kind = InputItem::HoldAcross;
      } else {
        pointer(InputItem::AtColumn);
      }
    } else if (accept_op(OpCode::Plus)) {
      pointer(InputItem::Plus);
    } else if (accept_op(OpCode::Slash_)) {
      item.kind = InputItem::NextLine;
    } else if (tok_.kind == Tok::Name) {
      std::vector<std::pair<std::string, std::string>> vars;
      std::string spelling;
      Token at = tok_;
      std::string first = expect_name("a variable name", &spelling);
      numbered_range(at, first, spelling, &vars);
      // The specification is read once, after the whole range, and copied to each variable: X1-X3
      // 5. makes three items that share the informat 5.
      input_spec(&item);
      for (auto& [n, sp] : vars) {
        InputItem one = item;
        one.name = n;
        one.spelling = sp;
        d.items.push_back(one);
      }
      // Skips the push below, since item is only the nameless pattern for the copies just added.
      continue;
    } else {
      expected("an INPUT item");
    }
    d.items.push_back(std::move(item));
  }
  return s;
}

StmtPtr DataParser::statement(const Token& at) {
  auto s = std::make_unique<Stmt>();
  s->kind = StmtKind::DataStep;
  s->line = at.line;
  s->column = at.column;
  s->data = std::make_shared<DataStmt>();
  DataStmt& d = *s->data;
  d.line = at.line;
  d.column = at.column;
  // The keyword itself was consumed by the caller; tok_ is already the first token after it.
  const std::string& w = at.text;
  if (w == "SET" || w == "MERGE") {
    d.kind = w == "SET" ? DataKind::Set : DataKind::Merge;
    std::vector<DataSetRef> refs;
    data_set_list(&refs, true);
    if (refs.empty()) expected("a data set name");
    // The column list stays empty and the symbol -1 until the compiler fills them in.
    for (auto& r : refs) d.inputs.push_back(DataInput{std::move(r), {}, -1});
    while (!at_end()) {
      std::string opt;
      if (!option(&opt)) expected("END=, NOBS= or POINT=");
      if (opt == "END") d.end_var = expect_name("a variable name");
      else if (opt == "NOBS" && d.kind == DataKind::Set) d.nobs_var = expect_name("a variable name");
      else if (opt == "POINT" && d.kind == DataKind::Set) d.point_var = expect_name("a variable name");
      else {
        diags_.add(1001, at.line, at.column, "END=, NOBS= or POINT=", opt + "=");
        throw DataSyntaxError{};
      }
    }
    return s;
  }
  if (w == "BY") {
    d.kind = DataKind::By;
    bool descending = false;
    while (!at_end()) {
      if (is_name("DESCENDING")) {
        advance();
        // Holds for the next name only: BY DESCENDING A B stores the flags 1 and 0. NOTSORTED, in
        // contrast, applies to the whole statement wherever it stands.
        descending = true;
        continue;
      }
      if (is_name("NOTSORTED")) {
        advance();
        d.notsorted = true;
        continue;
      }
      d.by.push_back(expect_name("a BY variable"));
      d.by_descending.push_back(descending);
      descending = false;
    }
    // Also refuses a DESCENDING with no variable after it.
    if (d.by.empty() || descending) expected("a BY variable");
    return s;
  }
  if (w == "OUTPUT") {
    d.kind = DataKind::Output;
    // No options are recognised here: a name before an '=' is taken as a data set, and the '='
    // then fails the check for the end.
    data_set_list(&d.targets, false);
    if (!at_end()) expected("a data set name");
    return s;
  }
  if (w == "WHERE") {
    d.kind = DataKind::Where;
    if (at_end()) expected("an expression");
    // Takes everything from the first token to the end of the lexer's text, unparsed; only its
    // presence is checked here.
    d.where = lex_.text().substr(tok_.offset);
    d.where_line = tok_.line;
    d.where_column = tok_.column;
    return s;
  }
  if (w == "RENAME") {
    d.kind = DataKind::Rename;
    while (!at_end()) {
      std::string old_name = expect_name("a variable name"), spelling;
      expect_op(OpCode::Eq, "=");
      std::string new_name = expect_name("a variable name", &spelling);
      d.renames.push_back({old_name, new_name});
      d.rename_spelling.push_back(spelling);
    }
    if (d.renames.empty()) expected("old=new");
    return s;
  }
  if (w == "INFILE" || w == "FILE") {
    bool infile = w == "INFILE";
    d.kind = infile ? DataKind::Infile : DataKind::File;
    if (tok_.kind == Tok::String) {
      d.file = tok_.text;
      d.file_is_path = true;
      advance();
    } else {
      d.file = expect_name(infile ? "a fileref, a quoted path or DATALINES" : "a fileref, a quoted path, LOG or PRINT");
      // DATALINES and DATALINES4 name the step's data lines, not a fileref.
      bool data_lines = infile && (d.file == "DATALINES" || d.file == "DATALINES4");
      // DATALINES has 9 characters and DATALINES4 has 10, so both need the exemption from the
      // fileref limit.
      if (d.file.size() > 8 && !data_lines) expected("a fileref of up to 8 characters");
    }
    file_options(&d, infile);
    if (!infile && (d.file == "LOG" || d.file == "PRINT") && d.dlm.empty()) {
      // the log and the listing, as the language has always written them
      s->kind = StmtKind::File;
      // The name is copied before the reset, which destroys the DataStmt that d refers to; nothing
      // may use d after it.
      s->name = d.file;
      s->data.reset();
    }
    return s;
  }
  if (w == "INPUT") {
    d.kind = DataKind::Input;
    return input_statement(std::move(s));
  }
  // DATALINES; CARDS; and their 4 forms mark where the data lines start.
  d.kind = DataKind::Datalines;
  // Reached by every keyword not handled above, with no check of which one it was.
  if (!at_end()) expected("the end of the statement");
  return s;
}

}  // namespace

bool is_data_statement(const std::string& w) {
  // A word added here also needs a branch in DataParser::statement, or it will be parsed as the
  // start of data lines.
  static const char* const kWords[] = {"SET",    "MERGE",  "BY",         "OUTPUT", "INPUT",
                                       "INFILE", "FILE",   "WHERE",      "RENAME", "DATALINES",
                                       "CARDS",  "LINES",  "DATALINES4", "CARDS4", "LINES4"};
  for (const char* k : kWords)
    if (w == k) return true;
  return false;
}

// Parsing starts at the end of the keyword token. A half-built statement is freed as the exception
// unwinds.
StmtPtr parse_data_statement(const Lexer& lex, const Token& at, Diagnostics& diags) {
  try {
    DataParser p(lex, at.end, diags);
    return p.statement(at);
  } catch (const DataSyntaxError&) {
    return nullptr;
  }
}

bool parse_data_set_list(const Lexer& lex, std::size_t offset, std::vector<DataSetRef>* out,
                         std::size_t* end, Diagnostics& diags) {
  try {
    DataParser p(lex, offset, diags);
    // References are appended one at a time, so after a failure out may hold those read before the
    // error, and *end is left unset. Success says only that the list stopped, perhaps with no
    // names at all; the caller must look at *end to judge what follows.
    p.data_set_list(out, false);
    *end = p.offset();
    return true;
  } catch (const DataSyntaxError&) {
    return false;
  }
}

bool first_last_as_name(Expr& e) {
  if (e.kind != ExprKind::Field || e.kids.size() != 1) return false;
  const Expr& base = *e.kids[0];
  if (base.kind != ExprKind::Name || (base.text != "FIRST" && base.text != "LAST")) return false;
  // Computed while e.text still holds just the field name. As base lives inside e.kids, the
  // children are cleared only after its text and position have been copied.
  std::string spelling = (base.spelling.empty() ? base.text : base.spelling) + "." + e.text;
  e.kind = ExprKind::Name;
  e.text = base.text + "." + e.text;
  e.spelling = spelling;
  e.line = base.line;
  e.column = base.column;
  e.kids.clear();
  return true;
}

}  // namespace qor::platform::language

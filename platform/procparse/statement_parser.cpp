// The procedure statement parser: reads a step's statements with a procedure's statement tables
// and builds one node per statement. A statement that does not follow the tables is reported
// (set 166), left out, and the parse error code is set; parsing goes on with the next statement.
#include <strings.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "host/log.h"
#include "host/options.h"
#include "host/procparse.h"
#include "host/step.h"
#include "platform/procparse/option_records.h"
#include "platform/procparse/tokens.h"

namespace qor::platform::procparse {
namespace {

constexpr int kSet = 166;
constexpr int kMaxListExpansion = 1000000;  // values one TO/BY list or name range may add
constexpr int kDefaultNameLength = 32;

std::string upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Whether text is one of the blank-separated words (without regard to case).
bool matches(const char* words, const std::string& text) {
  if (!words || text.empty()) return false;
  const char* p = words;
  while (*p) {
    while (*p == ' ') ++p;
    const char* b = p;
    while (*p && *p != ' ') ++p;
    if (static_cast<std::size_t>(p - b) == text.size() &&
        strncasecmp(b, text.data(), text.size()) == 0)
      return true;
  }
  return false;
}

const char* first_word(const char* words, std::string& buf) {
  buf = words ? words : "";
  buf = buf.substr(0, buf.find(' '));
  return buf.c_str();
}

std::string expected_text(std::uint16_t accepts) {
  static const struct {
    std::uint16_t bit;
    const char* text;
  } kNames[] = {{kPsTokName, "a name"},
                {kPsTokQuoted, "a quoted text"},
                {kPsTokInteger, "an integer"},
                {kPsTokNumber, "a number"},
                {kPsTokTwoLevel, "a two-level name"},
                {kPsTokFormat, "a format"},
                {kPsTokDate, "a date"},
                {kPsTokTime, "a time"},
                {kPsTokDateTime, "a datetime"},
                {kPsTokMissing, "a missing value"},
                {kPsTokCatalog, "a catalog name"},
                {kPsTokDataSet, "a data set name"}};
  std::string out;
  for (auto& n : kNames)
    if (accepts & n.bit) out += (out.empty() ? "" : " or ") + std::string(n.text);
  return out.empty() ? "a value" : out;
}

std::uint16_t accepted(const PSOPTION& o) {
  if (o.accepts) return o.accepts;
  switch (o.kind) {
    case kPsNumber: return kPsTokNumeric;
    case kPsText: return kPsTokText;
    default: return kPsTokName;
  }
}

int default_maxlen(const PSOPTION& o) {
  if (o.kind == kPsName8) return o.maxlen > 0 && o.maxlen < 8 ? o.maxlen : 8;
  if (o.maxlen > 0) return o.maxlen;
  return o.kind == kPsName ? kDefaultNameLength : 0;
}

// A name as the tables compare it with their words: also a plain name read in data set mode.
bool plain_name(const Token& t) {
  return t.cls == Tok::Name ||
         (t.cls == Tok::DataSet && t.text.find_first_of(".(") == std::string::npos);
}

std::string number_text(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.15g", v);
  return buf;
}

class Parser {
 public:
  Parser(const PSGRAMMAR* g, const char* text, PSCB* cb, long year_cutoff)
      : g_(g), cb_(cb), lex_(text, cb->first_line, year_cutoff), rec_(cb->pool) {}

  void run() {
    RSKSTMT** tail = &cb_->statements;
    bool first = true;
    while (lex_.peek().cls != Tok::Eof) {
      RSKSTMT* node = nullptr;
      bool keep = false;
      if (lex_.peek().cls == Tok::End) {  // an empty statement
        take();
        continue;
      }
      if (statement(first, &node, &keep)) {
        if (cb_->semantic_trace && node) xpslog("SEMANTIC: %s", dump_statement(node).c_str());
        if (keep) {
          *tail = node;
          tail = &node->next;
        }
      } else {
        skip_statement();
      }
      first = false;
    }
  }

 private:
  // ----- tokens and errors -----

  Token take(int mode = 0) {
    Token t = lex_.take(mode);
    if (cb_->syntax_trace && t.cls != Tok::Eof)
      xpslog("SYNTAX: line %i column %i: %s", t.line, t.column, describe(t).c_str());
    return t;
  }

  void fail(std::int16_t code) {
    if (!cb_->error) cb_->error = code;
  }

  // Reports a token that cannot continue the statement.
  bool unexpected(const Token& t, const std::string& expected) {
    switch (t.bad) {
      case Bad::Unclosed:
        if (t.source[0] == '\'' || t.source[0] == '"')
          xpmlog(kSet, 6, t.line, t.column);
        else
          xpmlog(kSet, 17, t.line, t.column);
        break;
      case Bad::Character: xpmlog(kSet, 7, t.source.c_str(), t.line, t.column); break;
      case Bad::Literal: xpmlog(kSet, 8, t.source.c_str(), t.line, t.column); break;
      case Bad::LongName: xpmlog(kSet, 14, t.source.c_str(), t.line, t.column); break;
      case Bad::None:
        if (t.cls == Tok::Eof) {
          xpmlog(kSet, 9, statement_word_.c_str(), statement_line_);
        } else {
          xpmlog(kSet, 1, t.line, t.column, expected.c_str(), describe(t).c_str());
        }
        break;
    }
    fail(kPsSyntaxError);
    return false;
  }

  bool value_error() {
    fail(kPsValueError);
    return false;
  }

  bool memory_error() {
    xpmlog(kSet, 11, statement_word_.c_str());
    return value_error();
  }

  bool expect(char punct) {
    if (lex_.peek().is(punct)) {
      take();
      return true;
    }
    return unexpected(lex_.peek(), std::string("'") + punct + "'");
  }

  bool accept(char punct) {
    if (!lex_.peek().is(punct)) return false;
    take();
    return true;
  }

  void skip_statement() {
    for (;;) {
      Tok c = lex_.peek().cls;
      if (c == Tok::Eof) return;
      take();
      if (c == Tok::End) return;
    }
  }

  // ----- statements -----

  const PSSTATEMENT* find_statement(const std::string& word) {
    for (const PSSTATEMENT* s = g_->statements; s && s->words; ++s)
      if (matches(s->words, word)) return s;
    return nullptr;
  }

  bool statement(bool first, RSKSTMT** out, bool* keep) {
    Token kw = take();
    if (kw.cls != Tok::Name) return unexpected(kw, "a statement");
    statement_word_ = kw.text;
    statement_line_ = kw.line;
    bool proc_word = first && upper(kw.text) == "PROC";
    if (proc_word) {
      kw = take();
      if (kw.cls != Tok::Name) return unexpected(kw, "a procedure name");
      statement_word_ = kw.text;
    }
    // A value read before any keyword option (the statement's positional values) is reported
    // under the statement's own keyword, not under an option of an earlier statement.
    option_word_ = statement_word_;
    const PSSTATEMENT* s = find_statement(kw.text);
    if (!s || (proc_word && s->kind != kPsProcedure)) {
      xpmlog(kSet, 2, kw.text.c_str(), kw.line, g_->procedure ? g_->procedure : "");
      fail(kPsSyntaxError);
      return false;
    }
    if (s->kind == kPsProcedure && !first) {
      xpmlog(kSet, 16, kw.text.c_str());
      fail(kPsSyntaxError);
      return false;
    }
    node_ = rec_.new_statement(kw.text, s->slots);
    if (!node_) return memory_error();
    cb_->current = node_;
    if ((s->bits & kPsOneOrMore) && lex_.peek().cls == Tok::End)
      return unexpected(lex_.peek(), "an option");
    if (!options(s->options ? s->options : kNone, kStatement)) return false;
    if (lex_.peek().cls != Tok::End) return unexpected(lex_.peek(), "';'");
    take();
    *out = node_;
    *keep = s->kind != kPsNoNode;
    return true;
  }

  // ----- options -----

  // Where a table of options is read: a statement (up to ';'), a parenthesised group's item
  // (up to ',' or ')'), or a sequence (a loose or bare item, or the positional values after a
  // value: up to the first token that nothing of the table takes).
  enum Context { kStatement, kItem, kSequence };

  static constexpr PSOPTION kNone[] = {{}};

  static bool is_action(const PSOPTION& o) {
    return !o.words && (o.form == kPsFlag || o.form == kPsConstant || o.form == kPsAppendConst ||
                        o.form == kPsCount);
  }

  const PSOPTION* keyword_of(const PSOPTION* table, const Token& t) {
    if (!table || !plain_name(t)) return nullptr;
    for (const PSOPTION* o = table; o->form != kPsEnd; ++o)
      if (o->words && matches(o->words, t.text)) return o;
    return nullptr;
  }

  // The parenthesised group option of the table whose items take the word: a word written
  // beside the group instead of inside it.
  const PSOPTION* group_holding(const PSOPTION* table, const Token& t) {
    for (const PSOPTION* o = table; o->form != kPsEnd; ++o)
      if (o->words && o->form == kPsGroup && keyword_of(o->items, t)) return o;
    return nullptr;
  }

  static bool has_lead(const PSOPTION* table) {
    for (const PSOPTION* o = table; o->form != kPsEnd; ++o)
      if (o->words && (o->bits & kPsLead)) return true;
    return false;
  }

  static std::string lead_words(const PSOPTION* table) {
    std::string out, w;
    for (const PSOPTION* o = table; o->form != kPsEnd; ++o)
      if (o->words && (o->bits & kPsLead))
        out += (out.empty() ? "" : ", ") + std::string(first_word(o->words, w));
    return out;
  }

  // Positional values in table order, keyword options in any order; positional values not
  // yet read may also follow keyword options (a name, then DESC=, then a list of points).
  bool options(const PSOPTION* table, Context ctx) {
    const PSOPTION* outer = table_;
    table_ = table;
    bool ok = read_options(table, ctx);
    table_ = outer;
    return ok;
  }

  bool read_options(const PSOPTION* table, Context ctx) {
    std::vector<const PSOPTION*> pos;
    for (const PSOPTION* o = table; o->form != kPsEnd; ++o)
      if (!o->words) pos.push_back(o);
    Positional p{pos, 0, 0, false};
    bool lead = has_lead(table);
    for (;;) {
      if (!positionals(table, ctx, &p)) return false;
      const Token& t = lex_.peek();
      bool ends = t.cls == Tok::End || t.cls == Tok::Eof ||
                  (ctx == kItem && (t.is(',') || t.is(')')));
      const PSOPTION* o = ends ? nullptr : keyword_of(table, t);
      if (ends || (!o && ctx == kSequence)) {
        if (ctx == kItem && !(t.is(',') || t.is(')'))) return unexpected(t, "',' or ')'");
        if (lead) return unexpected(t, lead_words(table));
        return finish_positionals(p, t);
      }
      if (!o) {
        if (p.cur < pos.size() && !satisfied(p)) return unexpected(t, expected_of(*pos[p.cur]));
        if (lead) return unexpected(t, lead_words(table));
        if (t.cls != Tok::Name || t.bad != Bad::None)
          return unexpected(t, ctx == kItem ? "an option, ',' or ')'" : "an option or ';'");
        if (const PSOPTION* g = group_holding(table, t)) {
          std::string w;
          xpmlog(kSet, 40, t.text.c_str(), t.line, t.column, statement_word_.c_str(),
                 first_word(g->words, w));
        } else {
          xpmlog(kSet, 3, t.text.c_str(), t.line, t.column, statement_word_.c_str());
        }
        fail(kPsSyntaxError);
        return false;
      }
      if (lead && !(o->bits & kPsLead)) return unexpected(t, lead_words(table));
      Token kw = take();
      option_word_ = kw.text;
      p.started = true;
      if (!keyword_option(*o, kw.text)) return false;
      if (lead) return options(o->items ? o->items : kNone, ctx);
    }
  }

  struct Positional {
    const std::vector<const PSOPTION*>& list;
    std::size_t cur;
    int count;     // values read for list[cur]
    bool started;  // a token of the table has been read
  };

  static bool satisfied(const Positional& p) {
    return p.count > 0 || (p.list[p.cur]->bits & kPsOptional) || is_action(*p.list[p.cur]);
  }

  // Reads positional values as long as the next token fits the one due; stops at a required
  // value that the token does not fit (it may come after keyword options).
  bool positionals(const PSOPTION* table, Context ctx, Positional* p) {
    while (p->cur < p->list.size()) {
      const PSOPTION& o = *p->list[p->cur];
      if (is_action(o)) {
        if (!action(o) || !sequence(o.then)) return false;
        ++p->cur;
        continue;
      }
      const Token& t = lex_.peek(mode(o));
      // A keyword ends positional values, but the statement's or item's first value may be
      // spelled like one (an object named FILTER).
      bool keyword = (p->cur > 0 || p->started) && keyword_of(table, t) && !choice_of(o, t);
      if (keyword || !acceptable(o, t)) {
        if (!satisfied(*p)) return true;
        ++p->cur;
        p->count = 0;
        continue;
      }
      p->started = true;
      if (!mark(o) || !element(o)) return false;
      ++p->count;
      if (!(o.bits & kPsRepeat)) {
        ++p->cur;
        p->count = 0;
      } else if (ctx == kStatement) {
        accept(',');
      }
    }
    return true;
  }

  // At the end of a table: the remaining actions apply, a required value is missing.
  bool finish_positionals(Positional& p, const Token& t) {
    for (; p.cur < p.list.size(); ++p.cur, p.count = 0) {
      const PSOPTION& o = *p.list[p.cur];
      if (is_action(o)) {
        if (!action(o)) return false;
      } else if (!satisfied(p)) {
        return unexpected(t, expected_of(o));
      }
    }
    return true;
  }

  // The value of an option (after "=" for a keyword option), then its positional `then`.
  bool element(const PSOPTION& o) {
    bool ok = false;
    switch (o.form) {
      case kPsValue: ok = value(o, false); break;
      case kPsAppend: ok = value(o, true); break;
      case kPsList: ok = list(o); break;
      case kPsNumbers: ok = numbers(o); break;
      case kPsNames: ok = names(o); break;
      case kPsCustom: ok = custom(o); break;
      case kPsMap: ok = map(o); break;
      case kPsGroup: ok = group(o); break;
      case kPsChoice: ok = choices(o); break;
      case kPsAlt: ok = alternative(o); break;
      default: xebug("procedure parser: option form %i is not known", o.form); return false;
    }
    return ok && sequence(o.then);
  }

  bool sequence(const PSOPTION* then) {
    if (!then) return true;
    std::string word = option_word_;
    bool ok = options(then, kSequence);
    option_word_ = word;
    return ok;
  }

  int mode(const PSOPTION& o) { return (accepted(o) & kPsTokDataSet) ? kModeDataSet : 0; }

  const PSCHOICE* choice_of(const PSOPTION& o, const Token& t) {
    if (!o.choices || !(plain_name(t) || t.cls == Tok::Punct)) return nullptr;
    for (const PSCHOICE* c = o.choices; c->words; ++c)
      if (matches(c->words, t.text)) return c;
    return nullptr;
  }

  // Whether the next token can begin the option's value.
  bool acceptable(const PSOPTION& o, const Token& t) {
    if (is_action(o) || choice_of(o, t)) return true;
    switch (o.form) {
      case kPsChoice: return (o.bits & kPsParens) && t.is('(');
      case kPsAlt:
        for (const PSOPTION* a = o.items; a && a->form != kPsEnd; ++a)
          if (acceptable(*a, t)) return true;
        return false;
      case kPsGroup:
        if (o.bits & kPsBare) return item_fits(o.items, t);
        return t.is('(') || ((o.bits & kPsParens) && item_fits(o.items, t));
      case kPsList:
      case kPsNumbers:
      case kPsNames:
      case kPsCustom:
      case kPsMap:
        if (t.is('(')) return true;
        break;
      default: break;
    }
    std::uint16_t a = accepted(o);
    if (t.is('-') && (a & (kPsTokInteger | kPsTokNumber))) return true;
    return (token_bit(t.cls) & a) != 0;
  }

  // Whether a token can begin an item: it fits the first positional value that is required.
  bool item_fits(const PSOPTION* items, const Token& t) {
    for (const PSOPTION* o = items; o && o->form != kPsEnd; ++o) {
      if (o->words || is_action(*o)) continue;
      if (acceptable(*o, t)) return true;
      if (!(o->bits & kPsOptional)) return false;
    }
    return false;
  }

  std::string expected_of(const PSOPTION& o) {
    std::string out;
    switch (o.form) {
      case kPsChoice: break;
      case kPsAlt:
        for (const PSOPTION* a = o.items; a && a->form != kPsEnd; ++a)
          if (!is_action(*a)) out += (out.empty() ? "" : " or ") + expected_of(*a);
        return out;
      case kPsGroup:
        if (o.bits & kPsBare) {
          for (const PSOPTION* i = o.items; i && i->form != kPsEnd; ++i)
            if (!i->words && !is_action(*i)) return expected_of(*i);
        }
        return "'('";
      default: out = expected_text(accepted(o)); break;
    }
    std::string w;
    for (const PSCHOICE* c = o.choices; c && c->words; ++c)
      out += (out.empty() ? "" : o.form == kPsChoice ? ", " : " or ") +
             std::string(first_word(c->words, w));
    return out;
  }

  RSKSLOT* slot(int n) {
    RSKSLOT* s = rskslot(node_, n);
    if (!s)
      xebug("procedure parser: slot %i of the %s statement does not exist", n,
            statement_word_.c_str());
    return s;
  }

  bool set_flag(int k) {
    if (k < 0 || k >= 8 * kRskFlagBytes) {
      xebug("procedure parser: flag %i does not exist", k);
      return false;
    }
    node_->flags[k / 8] |= static_cast<unsigned char>(0x80 >> (k % 8));
    if (cb_->semantic_trace) xpslog("SEMANTIC: %s flag %i", statement_word_.c_str(), k);
    return true;
  }

  bool mark(const PSOPTION& o) {
    if (!o.mark) return true;
    RSKSLOT* s = slot(o.mark);
    return s && (rec_.append_number(s, o.constant) || memory_error());
  }

  // The options that read nothing: a flag, a constant, an appended constant, a count.
  bool action(const PSOPTION& o) {
    if (o.form == kPsFlag) return set_flag(o.slot);
    RSKSLOT* s = slot(o.slot);
    if (!s) return false;
    switch (o.form) {
      case kPsConstant:
        rec_.set_constant(s, o.constant);
        trace(o.slot, ":=", number_text(o.constant));
        return true;
      case kPsAppendConst:
        trace(o.slot, "+=", number_text(o.constant));
        return rec_.append_number(s, o.constant) || memory_error();
      case kPsCount: {
        RSKSLOT* counted = slot(o.slot2);
        if (!counted) return false;
        int n = Records::entries(counted);
        trace(o.slot, "+=count", std::to_string(n));
        return rec_.append_count(s, n) || memory_error();
      }
      default: return false;
    }
  }

  bool keyword_option(const PSOPTION& o, const std::string& word) {
    if (!mark(o)) return false;
    if (o.keyslot) {
      RSKSLOT* k = slot(o.keyslot);
      if (!k) return false;
      trace(o.keyslot, "+=", "'" + upper(word) + "'");
      if (!rec_.append_text(k, upper(word))) return memory_error();
    }
    if (o.form == kPsFlag || o.form == kPsConstant || o.form == kPsAppendConst ||
        o.form == kPsCount)
      return action(o) && sequence(o.then);
    if (o.bits & kPsNoEquals)
      accept('=');
    else if (!expect('='))
      return false;
    return element(o);
  }

  void trace(int n, const char* action, const std::string& v) {
    if (cb_->semantic_trace)
      xpslog("SEMANTIC: %s s%i %s %s", statement_word_.c_str(), n, action, v.c_str());
  }

  // A choice word that leads values of its own (VALLIB=name inside PORTFOLIO=) names them in
  // the messages about those values.
  bool apply_choice(const PSOPTION& o, const PSCHOICE& c) {
    if (!record_choice(o, c)) return false;
    std::string w;
    const char* word = first_word(c.words, w);
    if (!c.then || !std::isalpha(static_cast<unsigned char>(*word))) return sequence(c.then);
    std::string outer = option_word_;
    option_word_ = upper(word);
    bool ok = sequence(c.then);
    option_word_ = outer;
    return ok;
  }

  bool record_choice(const PSOPTION& o, const PSCHOICE& c) {
    if (c.action == kPsFlag) return set_flag(c.target);
    if (c.action == kPsEnd) return true;
    int n = c.target ? c.target : o.slot;
    RSKSLOT* s = slot(n);
    if (!s) return false;
    std::string w;
    switch (c.action) {
      case kPsConstant:
        rec_.set_constant(s, c.constant);
        trace(n, ":=", number_text(c.constant));
        return true;
      case kPsValue:
      case kPsAppend: return text_value(o, s, upper(first_word(c.words, w)), c.action == kPsAppend);
      default:
        trace(n, "+=", number_text(c.constant));
        return rec_.append_number(s, c.constant) || memory_error();
    }
  }
  // Reads a number, with an optional minus sign before it.
  bool read_number(const PSOPTION& o, double* v, std::string* text) {
    bool negative = accept('-');
    Token t = take(mode(o));
    std::uint16_t a = accepted(o);
    if (!(token_bit(t.cls) & a & (kPsTokNumeric | kPsTokMissing)) ||
        (negative && t.cls != Tok::Integer && t.cls != Tok::Number))
      return unexpected(t, expected_text(a & (kPsTokNumeric | kPsTokMissing)));
    *v = negative ? -t.number : t.number;
    *text = (negative ? "-" : "") + t.source;
    return true;
  }

  bool in_range(const PSOPTION& o, double v, const std::string& text) {
    if (!(o.bits & kPsRange) || std::isnan(v)) return true;
    if (v >= o.low && v <= o.high) return true;
    if (std::isinf(o.high))
      xpmlog(kSet, 18, text.c_str(), option_word_.c_str(), o.low);
    else
      xpmlog(kSet, 4, text.c_str(), option_word_.c_str(), o.low, o.high);
    return value_error();
  }

  // Stores or appends one value (or the action of a choice word) into the option's slot.
  bool value(const PSOPTION& o, bool append) {
    if (const PSCHOICE* c = choice_of(o, lex_.peek(mode(o)))) {
      take(mode(o));
      return apply_choice(o, *c);
    }
    if (o.form == kPsChoice) return unexpected(lex_.peek(), expected_of(o));
    RSKSLOT* s = slot(o.slot);
    if (!s) return false;
    append = append || o.form == kPsList || o.form == kPsAppend;
    if (o.kind == kPsNumber) {
      double v = 0;
      std::string text;
      if (!read_number(o, &v, &text) || !in_range(o, v, text)) return false;
      trace(o.slot, append ? "+=" : "=", text);
      if (append) return rec_.append_number(s, v) || memory_error();
      return rec_.store_number(s, v);
    }
    Token t = take(mode(o));
    if (!(token_bit(t.cls) & accepted(o))) return unexpected(t, expected_text(accepted(o)));
    return text_value(o, s, t.text, append);
  }

  bool text_value(const PSOPTION& o, RSKSLOT* s, const std::string& v, bool append) {
    int limit = default_maxlen(o);
    if (limit > 0 && static_cast<int>(v.size()) > limit) {
      xpmlog(kSet, 5, v.c_str(), option_word_.c_str(), limit);
      return value_error();
    }
    trace(o.slot, append ? "+=" : "=", "'" + v + "'");
    bool ok = append               ? rec_.append_text(s, v)
              : o.kind == kPsName8 ? rec_.store_name8(s, v)
              : o.kind == kPsName  ? rec_.store_name(s, v)
                                   : rec_.store_text(s, v);
    return ok || memory_error();
  }

  // WORD = value | ( [value {[,] value}] ); with kPsRepeat more values or lists may follow
  // without parentheses, up to a token that the option does not take.
  bool list(const PSOPTION& o) {
    RSKSLOT* s = slot(o.slot);
    auto one = [&] { return one_or_list(o, s, kOneOrList, [&] { return value(o, true); }); };
    if (!s || !one()) return false;
    while ((o.bits & kPsRepeat) && acceptable(o, lex_.peek(mode(o))) &&
           !keyword_of(table_, lex_.peek()))
      if (!one()) return false;
    return true;
  }

  // Reads one element, or (as `shape` allows) a parenthesised list of elements with optional
  // commas. A written list marks the slot as given even when it stays empty.
  enum Shape { kOneOrList, kListOnly };
  template <class Element>
  bool one_or_list(const PSOPTION& o, RSKSLOT* s, Shape shape, Element element) {
    if (shape == kOneOrList && !lex_.peek().is('(')) return element();
    if (!expect('(')) return false;
    if (s) s->given = 1;
    int count = 0;
    while (!accept(')')) {
      if (!element()) return false;
      ++count;
      accept(',');
    }
    return count > 0 || (o.bits & kPsEmptyOk) || empty_error();
  }

  bool empty_error() {
    xpmlog(kSet, 15, option_word_.c_str());
    return value_error();
  }

  bool too_many() {
    xpmlog(kSet, 13, option_word_.c_str(), kMaxListExpansion);
    return value_error();
  }

  // WORD = n | ( n [,] a TO b [BY s] ... )
  bool numbers(const PSOPTION& o) {
    RSKSLOT* s = slot(o.slot);
    int count = 0;
    return s && one_or_list(o, s, kOneOrList, [&] { return number_run(o, s, &count); });
  }

  // One number, or the run a TO b [BY s]; count holds the numbers the option has so far.
  bool number_run(const PSOPTION& o, RSKSLOT* s, int* count) {
    double from = 0;
    std::string text;
    if (!read_number(o, &from, &text)) return false;
    double to = from, by = 1;
    bool stepped = false;
    if (lex_.peek().cls == Tok::Name && upper(lex_.peek().text) == "TO") {
      take();
      stepped = true;
      if (!read_number(o, &to, &text)) return false;
      if (lex_.peek().cls == Tok::Name && upper(lex_.peek().text) == "BY") {
        take();
        if (!read_number(o, &by, &text)) return false;
      }
    }
    double steps = stepped ? (to - from) / by : 0;
    if (stepped && (by == 0 || !(steps >= -1e-9) || std::isnan(steps))) {
      xpmlog(kSet, 12, from, to, by, option_word_.c_str());
      return value_error();
    }
    double n = std::floor(steps + 1e-9) + 1;
    if (n + *count > kMaxListExpansion) return too_many();
    for (long i = 0; i < static_cast<long>(n); ++i) {
      double v = from + static_cast<double>(i) * by;
      if (!in_range(o, v, number_text(v))) return false;
      trace(o.slot, "+=", number_text(v));
      if (!rec_.append_number(s, v)) return memory_error();
    }
    *count += static_cast<int>(n);
    return true;
  }

  // WORD = name | ( name [- name] {[,] name [- name]} ): ranges a1-a3 are expanded.
  bool names(const PSOPTION& o) {
    RSKSLOT* s = slot(o.slot);
    return s && one_or_list(o, s, kOneOrList, [&] { return name_or_range(o, s); });
  }

  bool name_or_range(const PSOPTION& o, RSKSLOT* s) {
    Token start = take(mode(o));
    if (!(token_bit(start.cls) & accepted(o))) return unexpected(start, expected_text(accepted(o)));
    if (!text_value(o, s, start.text, true)) return false;
    if (!accept('-')) return true;
    Token end = take(mode(o));
    if (end.cls != Tok::Name) return unexpected(end, "a name");
    return name_range(o, s, start.text, end.text);
  }

  // Splits a name into its root and numeric suffix; reports a name that has no usable suffix.
  bool split_name(const std::string& name, std::string* root, long* number, int* digits) {
    std::size_t i = name.size();
    while (i > 0 && std::isdigit(static_cast<unsigned char>(name[i - 1]))) --i;
    *digits = static_cast<int>(name.size() - i);
    if (*digits == 0) {
      xpmlog(kSet, 36, name.c_str());
      return false;
    }
    if (*digits >= 10) {
      xpmlog(kSet, 35, name.c_str(), 2147483647);
      return false;
    }
    *root = name.substr(0, i);
    *number = std::stol(name.substr(i));
    return true;
  }

  // Appends the names after start up to end: the root as written in start, the number padded
  // with zeros to the width of start's suffix.
  bool name_range(const PSOPTION& o, RSKSLOT* s, const std::string& start, const std::string& end) {
    std::string root, end_root;
    long first = 0, last = 0;
    int width = 0, end_width = 0;
    if (!split_name(start, &root, &first, &width) || !split_name(end, &end_root, &last, &end_width))
      return value_error();
    if (upper(root) != upper(end_root)) {
      xpmlog(kSet, 33, start.c_str());
      return value_error();
    }
    if (last < first) {
      xpmlog(kSet, 34, start.c_str(), end.c_str());
      return value_error();
    }
    if (last - first >= kMaxListExpansion) {
      xpmlog(kSet, 37, start.c_str(), kMaxListExpansion);
      return value_error();
    }
    for (long k = first + 1; k <= last; ++k) {
      std::string digits = std::to_string(k);
      if (static_cast<int>(digits.size()) < width)
        digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
      if (!text_value(o, s, root + digits, true)) return false;
    }
    return true;
  }

  // WORD = name | ( name [- name] {[,] name [- name]} ): the custom action records the names
  // and expands the ranges; without a custom action the parser does it itself.
  bool custom(const PSOPTION& o) {
    if (!cb_->custom) return names(o);
    RSKSLOT* s = slot(o.slot);
    if (!s || !call_custom(o, 0, nullptr)) return false;
    return one_or_list(o, s, kOneOrList, [&] {
      Token start = take(mode(o));
      if (!(token_bit(start.cls) & accepted(o)))
        return unexpected(start, expected_text(accepted(o)));
      trace(o.slot, "+=", "'" + start.text + "'");
      if (!call_custom(o, 1, &start)) return false;
      if (!accept('-')) return call_custom(o, 3, &start);
      Token end = take(mode(o));
      if (end.cls != Tok::Name) return unexpected(end, "a name");
      trace(o.slot, "+=range", "'" + end.text + "'");
      return call_custom(o, 2, &end);
    });
  }

  bool call_custom(const PSOPTION& o, int sub, const Token* t) {
    PSACTION a{static_cast<std::int16_t>(o.constant ? o.constant : kPsCustomNames),
               static_cast<std::int16_t>(sub), static_cast<std::int16_t>(sub == 0 ? o.slot : 0)};
    PSTOKEN token{t ? t->text.c_str() : "", t ? static_cast<std::int32_t>(t->text.size()) : 0,
                  t ? t->line : 0, t ? t->column : 0};
    if (cb_->custom(cb_, &token, &a) == 0) return true;
    return value_error();
  }

  // WORD = ( a [= b] {[,] a [= b]} ): see kPsMap.
  bool map(const PSOPTION& o) {
    RSKSLOT* names = slot(o.slot);
    RSKSLOT* targets = slot(o.slot2);
    RSKSLOT* counts = o.slot3 ? slot(o.slot3) : nullptr;
    if (!names || !targets || (o.slot3 && !counts)) return false;
    targets->given = 1;
    if (counts) counts->given = 1;
    return one_or_list(o, names, kListOnly, [&] {
      if (const PSCHOICE* c = choice_of(o, lex_.peek(mode(o)))) {
        take(mode(o));
        return apply_choice(o, *c);
      }
      if (!value(o, true)) return false;
      if (!accept('=')) {  // no mapping
        if (counts) return rec_.append_count(counts, -1) || memory_error();
        return rec_.append_text(targets, "") || memory_error();
      }
      Token t = take(mode(o));
      if (!(token_bit(t.cls) & accepted(o))) return unexpected(t, expected_text(accepted(o)));
      if (!text_value(o, targets, t.text, true)) return false;
      return !counts || rec_.append_count(counts, Records::entries(targets)) || memory_error();
    });
  }

  // A group of items read with `items` (see kPsGroup); after each item the count of slot2's
  // list goes to slot's counts.
  bool group(const PSOPTION& o) {
    RSKSLOT* counts = o.slot ? slot(o.slot) : nullptr;
    RSKSLOT* counted = o.slot2 ? slot(o.slot2) : nullptr;
    if ((o.slot && !counts) || (o.slot2 && !counted)) return false;
    if (!o.items) {
      xebug("procedure parser: the group %s has no items", option_word_.c_str());
      return false;
    }
    if (counts) counts->given = 1;
    // A grammar whose group items hold the group again nests as deep as the text does.
    if (group_depth_ >= kMaxGroupDepth) {
      xpmlog(kSet, 39, option_word_.c_str(), kMaxGroupDepth);
      fail(kPsSyntaxError);
      return false;
    }
    struct Nesting {
      int& depth;
      explicit Nesting(int& d) : depth(d) { ++depth; }
      ~Nesting() { --depth; }
    } nesting(group_depth_);
    bool parens = !(o.bits & kPsBare) && (!(o.bits & kPsParens) || lex_.peek().is('('));
    Context ctx = parens && !(o.bits & kPsLoose) ? kItem : kSequence;
    std::string word = option_word_;
    auto item = [&] {
      std::size_t at = lex_.peek().start;
      if (!options(o.items, ctx)) return false;
      option_word_ = word;
      if (lex_.peek().start == at) return unexpected(lex_.peek(), expected_of(o));
      if (!counts) return true;
      int n = Records::entries(counted);
      trace(o.slot, "+=count", std::to_string(n));
      return rec_.append_count(counts, n) || memory_error();
    };
    if (!parens) {
      if (!(o.bits & kPsBare)) return item();
      for (;;) {
        if (!item()) return false;
        if (accept(',')) continue;
        if (!(o.bits & kPsLoose) || !item_fits(o.items, lex_.peek())) return true;
      }
    }
    if (!expect('(')) return false;
    if (accept(')')) return (o.bits & kPsEmptyOk) || empty_error();
    for (;;) {
      if (!item()) return false;
      if (accept(')')) return true;
      if (o.bits & kPsLoose)
        accept(',');
      else if (!expect(','))
        return false;
    }
  }

  // One of the alternatives of `items`: the first that the next token fits.
  bool alternative(const PSOPTION& o) {
    for (const PSOPTION* a = o.items; a && a->form != kPsEnd; ++a) {
      if (!acceptable(*a, lex_.peek(mode(*a)))) continue;
      if (is_action(*a)) return action(*a) && sequence(a->then);
      return mark(*a) && element(*a);
    }
    return unexpected(lex_.peek(), expected_of(o));
  }

  // WORD = CHOICE, or ( CHOICE ... ) when the option allows a list.
  bool choices(const PSOPTION& o) {
    if (!(o.bits & kPsParens)) return choice_word(o);
    RSKSLOT* s = o.slot ? slot(o.slot) : nullptr;
    return one_or_list(o, s, kOneOrList, [&] { return choice_word(o); });
  }

  bool choice_word(const PSOPTION& o) {
    const Token& t = lex_.peek();
    if (const PSCHOICE* c = choice_of(o, t)) {
      take();
      return apply_choice(o, *c);
    }
    if (t.cls != Tok::Name) return unexpected(t, expected_of(o));
    xpmlog(kSet, 10, t.text.c_str(), option_word_.c_str(), expected_of(o).c_str());
    take();
    return value_error();
  }

  const PSGRAMMAR* g_;
  const PSOPTION* table_ = nullptr;  // the table being read (its keywords end a list)
  PSCB* cb_;
  Lexer lex_;
  Records rec_;
  RSKSTMT* node_ = nullptr;
  std::string statement_word_, option_word_;
  int statement_line_ = 0;
  static constexpr int kMaxGroupDepth = 100;
  int group_depth_ = 0;  // groups open inside groups
};

// The statements of the running procedure step, each ended by ';' and placed at its line and
// column of the program so that messages give program positions (a statement that comes from
// an earlier line, such as one from an included file, just follows). False when no step runs.
bool step_text(std::string* text) {
  int count = 0;
  if (xstpinf(nullptr, &count, nullptr) != 0) return false;
  int line = 1, column = 1;
  for (int i = 0; i < count; ++i) {
    XSTEPLN st{};
    if (xstpstm(i, &st) != 0) return false;
    if (st.line > line) {
      text->append(static_cast<std::size_t>(st.line - line), '\n');
      line = st.line;
      column = 1;
    }
    if (st.line == line && st.column > column) {
      text->append(static_cast<std::size_t>(st.column - column), ' ');
      column = st.column;
    }
    for (int k = 0; k < st.length; ++k) {
      text->push_back(st.text[k]);
      if (st.text[k] == '\n')
        ++line, column = 1;
      else
        ++column;
    }
    text->push_back(';');
    ++column;
  }
  return true;
}

}  // namespace
}  // namespace qor::platform::procparse

namespace qor {

int xsparse(const PSGRAMMAR* grammar, const char* text, PSCB* control) {
  if (!control) return kPsSyntaxError;
  control->statements = nullptr;
  control->error = 0;
  if (!grammar) {
    xebug("xsparse: no grammar");
    control->error = kPsSyntaxError;
    return control->error;
  }
  if (!control->pool) control->pool = xmpoolc(8192, 8192, 0);
  if (!control->pool) {
    xpmlog(166, 11, grammar->procedure ? grammar->procedure : "");
    control->error = kPsValueError;
    return control->error;
  }
  std::string step;
  if (!text) {  // the statements of the procedure step that is running
    if (!platform::procparse::step_text(&step)) {
      xpmlog(166, 19, grammar->procedure ? grammar->procedure : "");
      control->error = kPsSyntaxError;
      return control->error;
    }
    text = step.c_str();
    control->first_line = 1;
  }
  long cutoff = 1940;
  (void)xoptigt("YEARCUTOFF", &cutoff);  // built in: always known
  platform::procparse::Parser(grammar, text, control, cutoff).run();
  return control->error;
}

void xsfree(PSCB* control) {
  if (!control) return;
  xmpoold(control->pool);
  control->pool = nullptr;
  control->statements = nullptr;
  control->error = 0;
}

}  // namespace qor

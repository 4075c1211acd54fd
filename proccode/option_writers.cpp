// The option writers of the JWCODE writer: writeOptions (the options of one option table that
// differ from a reference record, as SETOPTIONS lines), writeOneOption (one item of a named
// list by value kind and layout flags) and writeOneCharOption (one character item on a line).
#include <cmath>
#include <cstring>
#include <strings.h>

#include "engine/code_tables.h"
#include "engine/options.h"
#include "host/formats.h"
#include "host/log.h"
#include "host/missing.h"
#include "proccode/writer.h"

namespace qor {
namespace {

// This is a soft limit, tested after an option has been added, so an option is never split. A text
// of 50 characters that gains 12 is flushed at 62.
constexpr std::size_t kOptionLineLimit = 55;

struct ChoiceName {
  const char* option;
  long value;
  const char* word;
};
// The options that procedure RADA takes by name: the engine keeps the code of the word.
constexpr ChoiceName kChoiceNames[] = {
    {"KERNEL", 1, "NORMAL"},       {"KERNEL", 2, "TRIANGULAR"},  {"KERNEL", 3, "QUADRATIC"},
    {"VARDEF", 1, "N"},            {"VARDEF", 2, "DF"},           {"HCUBSTYLE", 1, "NORMAL"},
    {"HCUBSTYLE", 2, "SIMPLE"},    {"PSDMETHOD", 1, "OLDSPECTRAL"},
    {"PSDMETHOD", 2, "DOWNWEIGHT"}, {"PSDMETHOD", 3, "SPECTRAL"}, {"CUBE", 0, "NONE"},
    {"CUBE", 1, "PREREPORT"},      {"CUBE", 2, "POSTREPORT"}};

// The word of a choice option's value; null when the option is not one or the value has none.
const char* choice_word(std::string_view option, long value, bool* is_choice) {
  *is_choice = false;
  // is_choice becomes true as soon as the name matches, even if no word fits the value, so the
  // caller can tell an ordinary integer from an unknown code. KERNEL with 2 gives TRIANGULAR;
  // KERNEL with 9 gives null with is_choice true. Lengths are compared first so that a longer or
  // shorter name does not match.
  for (const ChoiceName& c : kChoiceNames) {
    if (option.size() != std::strlen(c.option) ||
        strncasecmp(option.data(), c.option, option.size()) != 0)
      continue;
    *is_choice = true;
    if (c.value == value) return c.word;
  }
  return nullptr;
}

// Only one member counts for a given option: same() and writeOptions choose it by the option's
// type, with integer serving both whole numbers and flags.
struct OptionValue {
  long integer = 0;
  double number = 0;
  std::string text;
};

bool get_value(RSKCON* con, int code, const OptionRecord* rec, OptionValue* out) {
  NameHead text{};
  // A nonzero code from rskoptg makes the option unreadable for this record, and writeOptions then
  // leaves it out. The text is copied with its explicit length, so it need not end in a null
  // character.
  if (rskoptg(con, code, rec, &out->integer, &out->number, &text) != 0) return false;
  if (text.text) out->text.assign(text.text, text.length);
  return true;
}

bool same(int type, const OptionValue& a, const OptionValue& b) {
  switch (type) {
    // The bits are compared as well as the values. Two NaNs with identical bits count as equal,
    // which == alone would deny, while == still makes 0.0 and -0.0 equal.
    case kOptReal: {
      std::uint64_t x, y;
      std::memcpy(&x, &a.number, 8);
      std::memcpy(&y, &b.number, 8);
      return x == y || a.number == b.number;
    }
    case kOptText: return a.text == b.text;
    default: return a.integer == b.integer;
  }
}

// Flushes the option text as one line: eight blanks and the text, or, with a prefix, the
// prefix on a line of its own and the text in parentheses from the eighth column.
int flush(SRCCTX* ctx, std::string* text, const char* prefix) {
  int rc = 0;
  std::string out(8, ' ');
  if (prefix) {
    rc = std::max(rc, put_line(ctx, prefix));
    out = std::string(7, ' ') + "(";
    out += *text + ")";
  } else {
    out += *text;
  }
  rc = std::max(rc, put_line(ctx, out));
  // Clearing the text lets the next option start a fresh line and keeps the final flush in
  // writeOptions from writing the same options again.
  text->clear();
  return rc;
}

// An item of a list by name: its position, 0 when absent.
int find_item(const SLIST* list, const char* name) {
  int n = static_cast<int>(std::strlen(name));
  for (int i = 1; i <= slnitm(list); ++i) {
    char item_name[64];
    int length = slitmn(list, i, item_name, sizeof item_name);
    // Equal length is required, so NAME does not match an item called NAMES. Positions count from
    // 1, which leaves 0 free to mean absent.
    if (length == n && strncasecmp(item_name, name, n) == 0) return i;
  }
  return 0;
}

// The text of a list element as the list layout writes it.
std::string element_text(const SLIST* list, int position, int kind) {
  // An element that cannot be read yields an empty text, not an error. Under kKindNumbers it is
  // read as a number; otherwise character items are trimmed and other types are converted by
  // slstrng.
  SLITEM item{};
  if (slitem(list, position, &item) != 0) return {};
  if (kind == kKindNumbers) {
    double v = 0;
    if (slgetnv(list, position, &v) != 0) return {};
    return number_text(v);
  }
  if (item.type == kSlChar)
    return std::string(trimmed(std::string_view(item.text, item.text_len)));
  char buf[64];
  int n = slstrng(list, position, buf, sizeof buf);
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

// A missing item: 670/2010 and 298, or -298 without a message under flag 0x100.
int missing(const char* item, int flags) {
  if (flags & kOptNoReport) return -kMissingItem;
  xpmlog(670, 2010, static_cast<int>(std::strlen(item)), item);
  return kMissingItem;
}

}  // namespace

std::string date_constant(double value) {
  // The DATE format is looked up by name and applied with width 9. The view is given that length
  // explicitly, and the trimmed text is put between quotes and followed by d to make a date
  // constant.
  XFRINFO info{};
  int code = xfrname("DATE", 4, kXfNumericFormat, 0, &info);
  char field[16] = {};
  xpfs(value, code, 9, field);
  return "'" + std::string(trimmed(std::string_view(field, 9))) + "'d";
}

int writeOptions(RSKCON* con, SRCCTX* ctx, const OptionRecord* options,
                 const OptionRecord* reference, const OptionEntry* table, int count,
                 const char* prefix, const char* keyword, bool first) {
  int rc = 0;
  std::string text;
  // The loop starts at 1, so entry 0 of the table is not considered, and it stops before count.
  for (int i = 1; i < count; ++i) {
    const OptionEntry& e = table[i];
    OptionValue mine, ref;
    if (!get_value(con, e.code, options, &mine) || !get_value(con, e.code, reference, &ref))
      continue;
    if (same(e.type, mine, ref)) continue;
    // The keyword is put in front only once, before the first option that differs, so a run
    // without differences writes nothing. The keyword must not be null when first is true.
    if (first) {
      text = "   " + std::string(keyword) + "    ";
      first = false;
    }
    std::string name(e.keyword, e.keyword_length);
    bool is_choice = false;
    const char* word = choice_word(name, mine.integer, &is_choice);
    switch (e.type) {
      case kOptReal: text += name + "=" + number_text(mine.number) + " "; break;
      case kOptInteger:
        // A choice option is written by its word, so KERNEL 2 becomes KERNEL=TRIANGULAR. A choice
        // value without a word is left out, and other integers are written as numbers.
        if (is_choice && word) text += name + "=" + word + " ";
        else if (!is_choice) text += name + "=" + std::to_string(mine.integer) + " ";
        break;
      // A flag carries its value in its name: nonzero writes the name itself and 0 writes it with
      // NO in front.
      case kOptFlag: text += (mine.integer ? "" : "NO") + name + " "; break;
      case kOptText:
        // The texts of options whose names begin with FMT go out bare, while other texts are
        // quoted.
        if (name.size() >= 3 && strncasecmp(name.c_str(), "FMT", 3) == 0)
          text += name + "=" + mine.text + " ";
        else
          text += name + "=" + quoted(mine.text) + " ";
        break;
      default: break;
    }
    if (text.size() > kOptionLineLimit) rc = std::max(rc, flush(ctx, &text, prefix));
  }
  if (!text.empty()) rc = std::max(rc, flush(ctx, &text, prefix));
  return rc;
}

int writeOneOption(RSKCON* con, SRCCTX* ctx, const SLIST* list, const char* item,
                   const char* keyword, int flags, int kind) {
  const bool keep = flags & kOptKeep;
  // Without kOptKeep the column is always 13 and kOptColumn13 has no effect; with it the column is
  // 2 unless that flag asks for 13.
  const int column = keep ? ((flags & kOptColumn13) ? 13 : 2) : 13;
  const std::string sep = (flags & kOptEquals) ? "=" : "";
  const bool quote = flags & kOptQuote;
  std::string& line = ctx->line;
  if (!keep) line.clear();
  // With kOptKeep the text stays in ctx->line for the caller and nothing is written yet. Only the
  // flag kind appends to a kept line; number, date and text values replace it.
  auto finish = [&]() { return keep ? 0 : put_current(ctx); };

  switch (kind) {
    case kKindNumber:
    case kKindDate:
    case kKindFlag: {
      int at = find_item(list, item);
      if (at == 0) return missing(item, flags);
      double v = 0;
      if (slgetnv(list, at, &v) != 0) return missing(item, flags);
      if (is_missing(v)) return 0;
      if (kind == kKindFlag) {
        if (v == 0) return 0;
        std::size_t klen = std::strlen(keyword);
        int col = column;
        // A keyword that would run past 80 goes to column 12 instead. With 70 characters kept, a
        // keyword of 10 and column 2, the sum is 82 and the column changes.
        if (keep && klen + line.size() + static_cast<std::size_t>(column) > 80) col = 12;
        line += to_column(line.size(), col) + keyword;
        return finish();
      }
      line = to_column(0, column) + keyword + " " + sep + " ";
      if (kind == kKindNumber) {
        line += number_text(v);
      } else {
        line += date_constant(v);
      }
      return finish();
    }
    case kKindText: {
      std::string value;
      // An absent text item returns the negative code without a message whatever the flags say,
      // unlike the numeric kinds, which go through missing().
      if (!char_item(list, item, &value)) return -kMissingItem;
      if (value.empty() || value == "*undefined*") return 0;
      if (quote) {
        line = to_column(0, column) + keyword + " " + sep + "  " + quoted(value);
      } else {
        std::size_t cut = value.find((flags & kOptCutHyphen) ? " -" : " ");
        // An unquoted value ends at its first blank, or with kOptCutHyphen at the first blank or
        // hyphen: "ABC-1 X" gives "ABC-1" or "ABC". If neither occurs the whole value is used.
        if (flags & kOptCutHyphen) cut = value.find_first_of(" -");
        line = to_column(0, column) + keyword + " " + sep + " " + value.substr(0, cut);
      }
      return finish();
    }
    case kKindNumbers:
    case kKindTexts: {
      SLIST* sub = sublist(list, item);
      if (!sub || slnitm(sub) == 0) return 0;
      std::string text = std::string(12, ' ') + keyword + " " + sep + " " +
                         ((flags & kOptNoParens) ? "" : "(") + " ";
      const std::size_t next_column = std::strlen(keyword) + static_cast<std::size_t>(column);
      int rc = 0;
      for (int i = 1; i <= slnitm(sub); ++i) {
        std::string e = element_text(sub, i, kind);
        if (quote && kind == kKindTexts) e = quoted(e);
        std::string piece = "  " + e + " ";
        // The first element always stays on the keyword line, however long it is. After that a
        // line is written before it would pass 70: 65 characters plus a piece of 8 make 73, so the
        // piece starts the next line. kOptEachLine breaks before each later element.
        if (i > 1 && ((flags & kOptEachLine) || text.size() + piece.size() > 70)) {
          rc = std::max(rc, put_line(ctx, text));
          text = to_column(0, static_cast<int>(next_column)) + e + " ";
        } else {
          text += piece;
        }
      }
      text += (flags & kOptNoParens) ? "" : " )";
      rc = std::max(rc, put_line(ctx, text));
      // The list went out through put_line directly, so text kept in ctx->line is dropped here,
      // even under kOptKeep.
      line.clear();
      return rc;
    }
    case kKindDesc: {
      // This kind ignores the item argument and reads DESC from the PROPERTIES sublist. No
      // PROPERTIES counts as nothing to write, but PROPERTIES without DESC is a missing item.
      SLIST* properties = sublist(list, "PROPERTIES");
      if (!properties) return 0;
      std::string value;
      if (!char_item(properties, "DESC", &value)) return missing("DESC", flags);
      if (value.empty() || value == "*undefined*") return 0;
      std::string text = std::string(12, ' ') + keyword + " " + sep + " " +
                         (quote ? quoted(value) : value);
      return put_line(ctx, text);
    }
    default: return 0;
  }
}

int writeOneCharOption(SRCCTX* ctx, const SLIST* list, const char* item, bool quote) {
  std::string value;
  // The item name serves as the keyword too. Absent and empty items are both skipped as success,
  // with no missing-item message.
  if (!char_item(list, item, &value) || value.empty()) return 0;
  return put_line(ctx, std::string(12, ' ') + item + " = " + (quote ? quoted(value) : value));
}

}  // namespace qor

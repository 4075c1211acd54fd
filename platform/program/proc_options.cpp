// PROC statement options and data set options for the data set procedures.
#include "platform/program/proc_options.h"

#include <cctype>
#include <cstring>

#include "host/log.h"
#include "platform/data/dataset_handle.h"
#include "platform/datastep/data_set_options.h"
#include "platform/language/lexer.h"
#include "platform/library/librefs.h"
#include "platform/program/driver.h"
#include "platform/program/proc_data_input.h"

namespace qor::platform {
namespace {

std::string upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Holds a reference to the text, which must outlive it. Each call moves i forward, so the order of
// calls decides what is read.
struct Lexer {
  const std::string& s;
  std::size_t i = 0;
  void skip() {
    while (i < s.size() && space(s[i])) ++i;
  }
  // A word, a quoted string, or one other character.
  std::string item() {
    skip();
    // An empty result means the end of the text and nothing else: a quoted item keeps its quotes,
    // so even '' comes back as two characters. The loop in proc_options relies on this to stop.
    if (i >= s.size()) return "";
    std::size_t j = i;
    if (s[j] == '\'' || s[j] == '"') {
      char q = s[j++];
      while (j < s.size() && s[j] != q) ++j;
      if (j < s.size()) ++j;
    } else if (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '_' || s[j] == '.' ||
               s[j] == '$' || s[j] == '-') {
      while (j < s.size() && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '_' ||
                              s[j] == '.' || s[j] == '$' || s[j] == '-'))
        ++j;
    } else {
      ++j;
    }
    std::string w = s.substr(i, j - i);
    i = j;
    return w;
  }
  // Only looks past spaces and does not consume the character; the caller must still take it with
  // item() or group().
  bool next_is(char c) {
    skip();
    return i < s.size() && s[i] == c;
  }
  // A balanced parenthesised group starting at '(' (returned without its parentheses).
  std::string group() {
    skip();
    int depth = 0;
    std::size_t start = i;
    for (; i < s.size(); ++i) {
      if (s[i] == '(') ++depth;
      else if (s[i] == ')' && --depth == 0) {
        ++i;
        // Here i is already past the closing parenthesis. For "(AB)" start is 0 and i is 4, so
        // substr(1, 2) gives AB. Nested groups only change depth and stay in the text.
        return s.substr(start + 1, i - start - 2);
      }
    }
    // The group was never closed: the rest of the text is returned and i is at its end. The caller
    // must have seen '(' first, or start + 1 would drop a character that matters.
    return s.substr(start + 1);
  }
};

}  // namespace

std::vector<ProcOption> proc_options(const std::string& text, int skip) {
  Lexer lx{text};
  for (int k = 0; k < skip; ++k) lx.item();
  std::vector<ProcOption> out;
  for (;;) {
    std::string w = lx.item();
    if (w.empty()) break;
    ProcOption o;
    o.name = upper(w);
    if (lx.next_is('(')) {
      o.name += "(" + lx.group() + ")";  // a member with its options: name(MEMTYPE=VIEW)
    } else if (lx.next_is('=')) {
      // Consumes the '=' that next_is only looked at. Space before a following group is lost:
      // "DATA=a (OBS=5)" gives the value "a(OBS=5)".
      lx.item();
      o.has_value = true;
      o.value = lx.item();
      if (lx.next_is('(')) o.value += "(" + lx.group() + ")";
    }
    out.push_back(std::move(o));
  }
  return out;
}

std::vector<std::string> statement_names(const std::string& text, int skip) {
  std::vector<std::string> out;
  for (const StatementWord& w : statement_words(text, skip)) out.push_back(w.name);
  return out;
}

int parse_by_statement(const std::string& proc, const std::string& text,
             std::vector<std::pair<std::string, bool>>* out, bool* notsorted) {
  bool descending = false;
  // DESCENDING applies only to the next name: "BY DESCENDING a b" gives a descending and b
  // ascending. One left over at the end has no name to apply to and is an error.
  for (const std::string& w : statement_names(text, 1)) {
    if (w == "DESCENDING") {
      descending = true;
      continue;
    }
    if (w == "NOTSORTED" && notsorted) {
      *notsorted = true;
      continue;
    }
    out->emplace_back(w, descending);
    descending = false;
  }
  if (descending) {
    xpmlog(73, 32, proc.c_str());
    return 1;
  }
  if (out->empty()) {
    xpmlog(73, 63, proc.c_str());
    return 1;
  }
  return 0;
}

namespace {

// The line and column where text stands in the running step's PROC statement (its start when
// the text is not found there).
void place_in_statement(const std::string& text, int* line, int* column) {
  // Without a running step the caller's line and column are left as they were.
  const Step* step = current_step();
  if (!step || step->statements.empty()) return;
  const Statement& st = step->statements[0];
  *line = st.line;
  *column = st.column;
  std::size_t at = st.text.find(text);
  if (at != std::string::npos)
    language::Lexer(st.text, st.line, st.column).position(at, *line, *column);
}

}  // namespace

int parse_data_set_spec(const std::string& value, DataSetSpec* out, bool output) {
  // The options are read by the DATA step's parser, at their place in the PROC statement.
  int line = 1, column = 1;
  place_in_statement(value, &line, &column);
  language::Lexer lex(value, line, column);
  language::Diagnostics diags;
  std::vector<language::DataSetRef> refs;
  std::size_t end = 0;
  if (!language::parse_data_set_list(lex, 0, &refs, &end, diags)) {
    diags.log();
    return 1;
  }
  while (end < value.size() && space(value[end])) ++end;
  // The value must be one data set and nothing more; the count is tested first, so refs[0] exists
  // when its name is checked.
  if (refs.size() != 1 || end < value.size() || !is_valid_name(refs[0].member, kXoNameMax)) {
    xpmlog(203, 55, value.c_str());
    return 1;
  }
  DataSetSpec& ref = refs[0];
  if (ref.libref.empty()) ref.libref = "WORK";
  // IN= belongs to the DATA step; an output takes no options that select observations.
  const char* refused = nullptr;
  // Only the first refused option is reported. A negative obs means OBS= was not given, and
  // FIRSTOBS=1 passes for an output because it is the same as the default.
  if (!ref.in_var.empty()) refused = "IN=";
  else if (output && !ref.where.empty()) refused = "WHERE=";
  else if (output && ref.obs >= 0) refused = "OBS=";
  else if (output && ref.firstobs != 1) refused = "FIRSTOBS=";
  if (refused) {
    xpmlog(73, 35, refused);
    return 1;
  }
  *out = std::move(ref);
  return 0;
}

int read_spec_rows(const std::string& proc, const DataSetSpec& ds_spec, MemberRows* out,
                   std::vector<std::int64_t>* numbers) {
  XOOPENREQ req = language::data_set_request(ds_spec, kXoModeInput);
  XODS* h = nullptr;
  if (int rc = xoopen(&h, &req)) {
    data::report_status(rc);
    xpmlog(203, 50, proc.c_str(), ds_spec.libref.c_str(), ds_spec.member.c_str());
    return 1;
  }
  const data::Header& hd = h->header();
  language::InputFilter filter;
  // The filter is prepared with the columns as stored, before KEEP=, DROP= or RENAME= is applied,
  // so WHERE= uses the old names and may test a variable that is then dropped.
  if (!filter.prepare(ds_spec, {}, hd.columns, ds_spec.libref + "." + ds_spec.member)) {
    (void)xoclose(h, 0);  // only read: nothing to keep
    return 1;
  }
  out->label = hd.label;
  out->columns = hd.columns;
  out->row_length = hd.row_length;
  out->count = 0;
  out->rows.clear();
  if (numbers) numbers->clear();
  int status = 0;
  // A negative stop index means there is no upper limit, and the loop then ends when fetch_row
  // returns no row or the filter says stop.
  for (std::int64_t i = filter.first_index(); filter.stop_index() < 0 || i < filter.stop_index();
       ++i) {
    const unsigned char* r = data::fetch_row(h, i, &status);
    if (!r) break;
    language::InputFilter::Verdict verdict = filter.test(r);
    if (verdict == language::InputFilter::Verdict::kStop) break;
    if (verdict == language::InputFilter::Verdict::kSkip) continue;
    out->rows.insert(out->rows.end(), r, r + hd.row_length);
    ++out->count;
    // The index counts from 0 and observation numbers from 1. Skipped rows still count, so if only
    // the third row is selected its number is 3.
    if (numbers) numbers->push_back(i + 1);
  }
  (void)xoclose(h, 0);  // only read: nothing to keep
  // fetch_row returns null both at the end of the data and on an error, and only status tells them
  // apart. After an error out holds just part of the rows and must not be used.
  if (status != 0 && status != kXoEndOfData) {
    data::report_status(status);
    return 1;
  }
  return apply_column_options(ds_spec, out);
}

int apply_column_options(const DataSetSpec& ds_spec, MemberRows* data) {
  std::vector<std::string> unknown;
  // Columns are chosen before any renaming, so KEEP= and DROP= take the old names. An unknown name
  // only causes a warning.
  select_columns(data, ds_spec.keep, ds_spec.drop, &unknown);
  for (const std::string& n : unknown)
    xpmlog(73, 39, n.c_str(), ds_spec.libref.c_str(), ds_spec.member.c_str());
  for (std::size_t r = 0; r < ds_spec.rename.size(); ++r) {
    const auto& [old_name, new_name] = ds_spec.rename[r];
    int from = column_index(*data, old_name), to = column_index(*data, new_name);
    if (from < 0) {
      // An output written from rows that were read with the same options has them renamed.
      if (to < 0) xpmlog(73, 52, old_name.c_str(), ds_spec.libref.c_str(), ds_spec.member.c_str());
      continue;
    }
    // Renames are done one after another, so a name freed by an earlier rename can be taken by a
    // later one: b=c a=b works. A target that is the same column passes, which lets a rename
    // change only the spelling.
    if (to >= 0 && to != from) {
      xpmlog(73, 53, old_name.c_str(), new_name.c_str());
      return 1;
    }
    data->columns[static_cast<std::size_t>(from)].name = ds_spec.rename_spelling[r];
  }
  return 0;
}

// Changes the caller's rows in memory before writing them, so data afterwards has the selected and
// renamed columns. Its label is replaced only when LABEL= was given.
int write_spec_rows(const DataSetSpec& ds_spec, MemberRows* data) {
  if (apply_column_options(ds_spec, data)) return 1;
  if (ds_spec.has_label) data->label = ds_spec.label;
  return write_member_rows(ds_spec.libref, ds_spec.member, *data, true);
}

}  // namespace qor::platform

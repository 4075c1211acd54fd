// The form engine: a dialog's fields, their values and the focus, moved by keys; the box it
// shows as lines of text; the answer written back into the dialog's list.
#include "platform/screen/form.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <cwctype>
#include <map>

namespace qor::platform::screen {
namespace {

// Runs a dialog from a FormLayout. The constructor gives each field a state, filled from the
// argument list, and collects the fields that are not read-only in order_. One focus number then
// runs through those fields and on through the buttons. key() hands a key to handle(), which moves
// the focus, passes the key to the focused field, or ends the form through finish(), which can
// refuse when a number is malformed. render() and answer() only read that state, so a caller can
// draw between any two keys and takes the answer once key() returns true.
constexpr int kMinBoxWidth = 40;
// Filters single characters as they are typed, so unfinished text such as "-" or "1e" can stand in
// a field; finish() checks the whole value with is_number().
const std::wstring kNumberChars = L"0123456789+-.eE";

std::string trim(const std::string& s) {
  std::size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// The text of an item of the list (a number as %.15g); empty when the list lacks it.
std::string item_value(const SLIST* list, const std::string& name) {
  if (!list || name.empty()) return {};
  int at = slsrchn(list, name.c_str(), static_cast<int>(name.size()));
  if (at <= 0) return {};
  char type = slityp(list, at);
  // With 15 significant digits a stored 0.1 shows as "0.1" and a stored 3 as "3", without the
  // binary rounding tail that 17 digits would show. This is also the text that choices and rows
  // are matched against.
  if (type == kSlNumber || type == kSlInteger || type == kSlShort) {
    double v = 0;
    slgetnv(list, at, &v);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.15g", v);
    return buf;
  }
  if (type != kSlChar) return {};
  char buf[1024];
  slstrng(list, at, buf, sizeof buf);
  std::string s = buf;
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The conversion must use up the whole text: "1e5" passes, while "12x", "1e" and a trailing blank
// leave characters over and fail. An empty text is refused first, since strtod would stop at its
// end and make it look valid.
bool is_number(const std::string& s) {
  if (s.empty()) return false;
  char* end = nullptr;
  std::strtod(s.c_str(), &end);
  return *end == 0;
}

bool same_text(const std::string& a, const std::string& b) { return upper(a) == upper(b); }

// A text cut or padded to exactly n columns.
std::wstring fit(const std::wstring& s, int n, wchar_t pad = L' ') {
  if (n <= 0) return {};
  // Cutting comes first, so the text is at most n long and the subtraction below cannot wrap
  // around. Columns are counted as wide characters.
  std::wstring out = s.substr(0, static_cast<std::size_t>(n));
  out.append(static_cast<std::size_t>(n) - out.size(), pad);
  return out;
}

}  // namespace

// Decodes with mbrtowc, so the result depends on the LC_CTYPE locale the process has set. One
// conversion state is carried through the whole text.
std::wstring to_wide(const std::string& s) {
  std::mbstate_t st{};
  std::wstring out;
  const char* p = s.data();
  const char* end = p + s.size();
  while (p < end) {
    wchar_t w = 0;
    std::size_t n = std::mbrtowc(&w, p, static_cast<std::size_t>(end - p), &st);
    // The two values mean an invalid sequence and one cut off by the end of the text. Only one
    // byte is consumed, so decoding can pick up again at the next one, and the state is reset
    // because it is unusable after an error.
    if (n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2)) {
      out.push_back(static_cast<unsigned char>(*p));  // a byte that is not UTF-8: kept as is
      st = {};
      ++p;
      continue;
    }
    // mbrtowc returns 0 for a null character; without counting it as one byte the loop would stay
    // on it forever.
    if (n == 0) n = 1;
    out.push_back(w);
    p += n;
  }
  return out;
}

std::string to_utf8(const std::wstring& w) {
  std::string out;
  std::mbstate_t st{};
  char buf[MB_LEN_MAX];
  for (wchar_t c : w) {
    std::size_t n = std::wcrtomb(buf, c, &st);
    if (n == static_cast<std::size_t>(-1)) {
      // Reached when the locale cannot encode the character: codes below 256 go out as one byte,
      // the others as a question mark.
      out.push_back(c < 256 ? static_cast<char>(c) : '?');
      st = {};
    } else {
      out.append(buf, n);
    }
  }
  return out;
}

std::string screen_text(int number) {
  char buf[512];
  format_message(buf, sizeof buf, kScreenMessageSet, number);
  return buf;
}

// The last line is added even when empty, so "a%nb" gives "a" and "b", "a\n" gives "a" and "", and
// an empty text gives one empty line. Carriage returns are dropped, which makes CR LF a single
// break.
std::vector<std::string> message_lines(const std::string& text) {
  std::vector<std::string> out;
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' || (text[i] == '%' && i + 1 < text.size() && text[i + 1] == 'n')) {
      if (text[i] == '%') ++i;
      out.push_back(line);
      line.clear();
    } else if (text[i] != '\r') {
      line.push_back(text[i]);
    }
  }
  out.push_back(line);
  return out;
}

// Empty labels keep their place: "Yes,,No" gives "Yes", "" and "No". An empty text gives one empty
// label, and what follows the fourth comma is dropped.
std::vector<std::string> button_labels(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (out.size() < 4) {
    std::size_t comma = text.find(',', start);
    out.push_back(trim(text.substr(start, comma == std::string::npos ? comma : comma - start)));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

// ---- The form ----

Form::Form(FormLayout layout, const SLIST* args) : layout_(std::move(layout)) {
  // At least one button must exist: the focus arithmetic in handle() divides by the button count,
  // and the clamps of first_button need a valid upper bound.
  if (layout_.buttons.empty()) layout_.buttons.push_back(screen_text(160));
  if (layout_.buttons.size() > 4) layout_.buttons.resize(4);
  // states_ runs parallel to layout_.fields: the same index names a field and its state.
  states_.resize(layout_.fields.size());
  for (std::size_t i = 0; i < layout_.fields.size(); ++i) {
    const Field& f = layout_.fields[i];
    State& s = states_[i];
    std::string v = item_value(args, f.item);
    // A value that matches no choice, or a missing item, selects the first choice. The state then
    // takes the choice's own value, so the answer holds one of the listed values, not the spelling
    // found in the list.
    if (f.kind == FieldKind::Choice) {
      s.cursor = 0;
      for (std::size_t c = 0; c < f.choices.size(); ++c)
        if (same_text(f.choices[c].value, v)) s.cursor = static_cast<int>(c);
      if (!f.choices.empty()) v = f.choices[s.cursor].value;
    } else if (f.kind == FieldKind::Table) {
      for (std::size_t r = 0; r < f.rows.size(); ++r)
        if (!v.empty() && same_text(f.rows[r].value, v)) s.cursor = static_cast<int>(r);
      // Scrolls just far enough to show the matching row last: with height 6 and a match at row 9,
      // top is 4 and rows 4 to 9 are shown.
      s.top = std::max(0, s.cursor - f.height + 1);
    }
    s.text = to_wide(v);
    if (f.kind == FieldKind::Text || f.kind == FieldKind::Number) {
      // The cursor starts behind the last character and needs a column of its own: 10 characters
      // in a width of 8 give top 3, showing characters 3 to 9 and then the cursor.
      s.cursor = static_cast<int>(s.text.size());
      // A field that only shows its value shows it from the start (no cursor to keep in view).
      s.top = f.read_only ? 0 : std::max(0, s.cursor - f.width + 1);
    }
    // Leaving a read-only field out of order_ is what keeps it from getting the focus, from the
    // number check in finish() and from the answer.
    if (!f.read_only) order_.push_back(static_cast<int>(i));
  }
  focus_ = 0;
  if (layout_.start_on_buttons || order_.empty())
    focus_ = static_cast<int>(order_.size()) +
             std::clamp(layout_.first_button, 0, static_cast<int>(layout_.buttons.size()) - 1);
}

int Form::focusables() const { return static_cast<int>(order_.size() + layout_.buttons.size()); }

// Tables are skipped so that a pick list and the field it fills can share an item name. The first
// match wins, read-only fields included.
int Form::field_of_item(const std::string& item) const {
  for (std::size_t i = 0; i < layout_.fields.size(); ++i)
    if (layout_.fields[i].kind != FieldKind::Table && same_text(layout_.fields[i].item, item))
      return static_cast<int>(i);
  return -1;
}

// A field takes precedence over a table of the same item, because it may have been edited after
// the row was picked.
std::string Form::value(const std::string& item) const {
  int i = field_of_item(item);
  if (i >= 0) return to_utf8(states_[i].text);
  for (std::size_t t = 0; t < layout_.fields.size(); ++t)
    if (layout_.fields[t].kind == FieldKind::Table && same_text(layout_.fields[t].item, item))
      return to_utf8(states_[t].text);
  return {};
}

// Picking a table row puts its value into the field of the same item (or the table's own).
void Form::pick(const Field& f, State& s, int row) {
  int n = static_cast<int>(f.rows.size());
  if (n == 0) return;
  // Callers pass rows beyond either end, such as the cursor minus a page; clamping turns these
  // into the first or last row.
  s.cursor = std::clamp(row, 0, n - 1);
  if (s.cursor < s.top) s.top = s.cursor;
  if (s.cursor >= s.top + f.height) s.top = s.cursor - f.height + 1;
  const std::string& v = f.rows[s.cursor].value;
  // A row without a value only moves the cursor; the text picked before stays, both here and in
  // the bound field.
  if (v.empty() || f.item.empty()) return;
  s.text = to_wide(v);
  int target = field_of_item(f.item);
  // The row replaces whatever was typed in the field, and the cursor goes to its end as it does at
  // the start.
  if (target >= 0 && !layout_.fields[target].read_only) {
    State& t = states_[target];
    t.text = s.text;
    t.cursor = static_cast<int>(t.text.size());
    t.top = std::max(0, t.cursor - layout_.fields[target].width + 1);
  }
}

void Form::edit_key(const Field& f, State& s, const KeyEvent& k) {
  if (f.kind == FieldKind::Table && f.item.empty()) {  // a page: the keys scroll it
    // The largest top that still fills the page: 20 rows at height 14 give 6. A page with fewer
    // rows than its height gives 0 and does not scroll.
    int last = std::max(0, static_cast<int>(f.rows.size()) - f.height);
    int top = s.top;
    switch (k.key) {
      case Key::Up:
        --top;
        break;
      case Key::Down:
        ++top;
        break;
      case Key::PageUp:
        top -= f.height;
        break;
      case Key::PageDown:
        top += f.height;
        break;
      case Key::Home:
        top = 0;
        break;
      case Key::End:
        top = last;
        break;
      default:
        return;
    }
    s.top = std::clamp(top, 0, last);
    return;
  }
  if (f.kind == FieldKind::Table) {
    switch (k.key) {
      case Key::Up:
        return pick(f, s, s.cursor - 1);
      case Key::Down:
        return pick(f, s, s.cursor + 1);
      case Key::PageUp:
        return pick(f, s, s.cursor - f.height);
      case Key::PageDown:
        return pick(f, s, s.cursor + f.height);
      case Key::Home:
        return pick(f, s, 0);
      case Key::End:
        return pick(f, s, static_cast<int>(f.rows.size()) - 1);
      default:
        return;
    }
  }
  // Adding n - 1 steps back without a negative remainder: from choice 0 of 3, Left gives (0 + 2) %
  // 3 = 2.
  if (f.kind == FieldKind::Choice) {
    int n = static_cast<int>(f.choices.size());
    if (n == 0) return;
    if (k.key == Key::Right || (k.key == Key::Char && k.ch == L' '))
      s.cursor = (s.cursor + 1) % n;
    else if (k.key == Key::Left)
      s.cursor = (s.cursor + n - 1) % n;
    // answer() and value() read the text, not the cursor, so it must follow each step.
    s.text = to_wide(f.choices[s.cursor].value);
    return;
  }
  int len = static_cast<int>(s.text.size());
  switch (k.key) {
    case Key::Char:
      if (k.ch < L' ') return;
      // Only typing is filtered here; a first value from the argument list is not.
      if (f.kind == FieldKind::Number && kNumberChars.find(k.ch) == std::wstring::npos) return;
      s.text.insert(s.text.begin() + s.cursor, k.ch);
      ++s.cursor;
      break;
    case Key::Backspace:
      // The cursor steps back first, so the character erased is the one before its old position.
      if (s.cursor > 0) s.text.erase(--s.cursor, 1);
      break;
    case Key::Delete:
      if (s.cursor < len) s.text.erase(s.cursor, 1);
      break;
    case Key::Left:
      if (s.cursor > 0) --s.cursor;
      break;
    case Key::Right:
      if (s.cursor < len) ++s.cursor;
      break;
    case Key::Home:
      s.cursor = 0;
      break;
    case Key::End:
      s.cursor = len;
      break;
    default:
      return;
  }
  // Scrolls by the smallest amount that keeps the cursor visible. The width counts as at least 1,
  // or the window would have no column for the cursor.
  int w = std::max(1, f.width);
  if (s.cursor < s.top) s.top = s.cursor;
  if (s.cursor >= s.top + w) s.top = s.cursor - w + 1;
}

// A button without an entry in button_rc answers its number counted from 1. When a number is
// malformed the form stays open: done_ remains false, the message is kept for render() and the
// focus goes to the field at fault.
void Form::finish(int button) {
  int rc = button + 1;
  if (button < static_cast<int>(layout_.button_rc.size())) rc = layout_.button_rc[button];
  problem_.clear();
  // A negative code such as Cancel skips the check, so a dialog can be left with an unfinished
  // number in it.
  if (rc >= 0 && layout_.write_back) {
    for (std::size_t o = 0; o < order_.size(); ++o) {
      const Field& f = layout_.fields[order_[o]];
      std::string v = to_utf8(states_[order_[o]].text);
      if (f.kind == FieldKind::Number && !is_number(v)) {
        char m[512];
        format_message(m, sizeof m, kScreenMessageSet, 153, v.c_str(), f.label.c_str());
        problem_ = m;
        focus_ = static_cast<int>(o);
        return;
      }
    }
  }
  rc_ = rc;
  done_ = true;
}

// A list that gets the focus takes its rows anew (from the values the other fields hold now).
void Form::focus_moved() {
  if (is_button(focus_)) return;
  Field& f = layout_.fields[order_[focus_]];
  if (f.kind != FieldKind::Table || !f.refresh) return;
  // The callback reads this form through value() and sees the old rows until it returns.
  f.rows = f.refresh(*this);
  State& s = states_[order_[focus_]];
  // The cursor keeps its position, not its value: from row 9 it goes to row 2 when only three rows
  // come back. Top is then held at or above it, so the cursor does not fall before the window.
  s.cursor = std::clamp(s.cursor, 0, std::max(0, static_cast<int>(f.rows.size()) - 1));
  s.top = std::clamp(s.top, 0, s.cursor);
}

bool Form::key(const KeyEvent& k) {
  if (done_) return true;
  int before = focus_;
  bool finished = handle(k);
  // Comparing the focus limits the refresh to keys that move it, so rows are not rebuilt on each
  // key inside a list. A list focused from the start keeps the rows of its layout.
  if (!finished && focus_ != before) focus_moved();
  return finished;
}

bool Form::handle(const KeyEvent& k) {
  int n = focusables();
  int buttons = static_cast<int>(layout_.buttons.size());
  int fields = static_cast<int>(order_.size());
  const Field* f = is_button(focus_) ? nullptr : &layout_.fields[order_[focus_]];
  bool table = f && f->kind == FieldKind::Table;
  switch (k.key) {
    case Key::Escape:
      rc_ = -1;
      done_ = true;
      return true;
    case Key::Enter:
      // On a field, a list included, Enter acts as first_button. The result is done_ because
      // finish() may have refused.
      finish(is_button(focus_) ? focus_ - fields : std::clamp(layout_.first_button, 0, buttons - 1));
      return done_;
    case Key::Tab:
      focus_ = (focus_ + 1) % n;
      return false;
    case Key::BackTab:
      focus_ = (focus_ + n - 1) % n;
      return false;
    case Key::Down:
      if (!table) {
        // From the last field this leads to the first button; on a button, Down does nothing.
        if (!is_button(focus_)) focus_ = (focus_ + 1) % n;
        return false;
      }
      break;
    case Key::Up:
      if (!table) {
        // From any button Up goes to the last field. Without focusable fields the maximum gives 0,
        // which is then the first button.
        if (focus_ > 0) focus_ = is_button(focus_) ? std::max(0, fields - 1) : focus_ - 1;
        return false;
      }
      break;
    case Key::Left:
    case Key::Right:
      if (is_button(focus_)) {
        // Left adds buttons - 1 and wraps: with three buttons, button 0 goes to 0 + 2 = 2. The
        // fields are not entered this way.
        int b = focus_ - fields + (k.key == Key::Right ? 1 : buttons - 1);
        focus_ = fields + b % buttons;
        return false;
      }
      break;
    default:
      break;
  }
  if (f) edit_key(*f, states_[order_[focus_]], k);
  return false;
}

Answer Form::answer() const {
  Answer a;
  a.rc = done_ ? rc_ : -1;
  if (!done_ || a.rc < 0 || !layout_.write_back) return a;
  std::vector<std::string> seen;
  for (int i : order_) {
    const Field& f = layout_.fields[i];
    if (f.item.empty()) continue;
    // A list that shares its item with a field is left out, since picking already copied the value
    // there. A list on its own is answered only once it holds a value.
    if (f.kind == FieldKind::Table && (field_of_item(f.item) >= 0 || states_[i].text.empty()))
      continue;
    std::string name = upper(f.item);
    // Names are compared in upper case, and the first field in focus order supplies an item that
    // several share.
    if (std::find(seen.begin(), seen.end(), name) != seen.end()) continue;
    seen.push_back(name);
    a.items.emplace_back(name, to_utf8(states_[i].text));
  }
  return a;
}

FormView Form::render(int max_width) const {
  // The 6 covers the corner, dash and blank before the title, the blank after it, one closing dash
  // and the corner.
  int label_w = 0, value_w = 0, want = static_cast<int>(to_wide(layout_.title).size()) + 6;
  for (const std::string& l : layout_.lines)
    want = std::max(want, static_cast<int>(to_wide(l).size()) + 4);
  for (const Field& f : layout_.fields) {
    if (f.kind == FieldKind::Table) {
      int w = static_cast<int>(to_wide(f.label).size());
      for (const TableRow& r : f.rows) w = std::max(w, static_cast<int>(to_wide(r.shown).size()));
      // Two columns for the row marker and four for the borders with their blanks.
      want = std::max(want, w + 6);
      continue;
    }
    label_w = std::max(label_w, static_cast<int>(to_wide(f.label).size()));
    value_w = std::max(value_w, f.width);
  }
  if (value_w > 0) want = std::max(want, label_w + 3 + value_w + 4);
  int buttons_w = 0;
  for (const std::string& b : layout_.buttons)
    buttons_w += static_cast<int>(to_wide(b).size()) + 2 + 2;
  want = std::max({want, buttons_w + 4, kMinBoxWidth});
  if (!problem_.empty()) want = std::max(want, static_cast<int>(to_wide(problem_).size()) + 4);
  // max_width caps even the minimum box width, but not below 10 columns. Text that no longer fits
  // is cut by fit().
  int width = std::max(10, std::min(want, max_width));
  int inner = width - 4;

  FormView v;
  // Returns the index of the line added, which highlights and the cursor use as their row. Fitting
  // each text to the same inner width keeps the right border straight.
  auto row = [&](const std::wstring& text) {
    v.lines.push_back(L"| " + fit(text, inner) + L" |");
    return static_cast<int>(v.lines.size()) - 1;
  };
  std::wstring top = L"+- " + to_wide(layout_.title) + L" ";
  if (layout_.title.empty()) top = L"+";
  v.lines.push_back(fit(top, width - 1, L'-') + L"+");
  for (const std::string& l : layout_.lines) row(to_wide(l));
  if (!layout_.lines.empty() && !layout_.fields.empty()) row(L"");
  int fields = static_cast<int>(order_.size());
  for (std::size_t i = 0; i < layout_.fields.size(); ++i) {
    const Field& f = layout_.fields[i];
    const State& s = states_[i];
    bool focused = !is_button(focus_) && order_[focus_] == static_cast<int>(i);
    if (f.kind == FieldKind::Table) {
      if (!f.label.empty()) row(to_wide(f.label));
      for (int r = 0; r < f.height; ++r) {
        int at = s.top + r;
        // Blank rows fill a short list up to its height, so the box does not change size when a
        // refresh brings fewer rows.
        if (at >= static_cast<int>(f.rows.size())) {
          row(L"");
          continue;
        }
        bool picked = at == s.cursor && !f.item.empty();
        int y = row((picked ? L"> " : L"  ") + to_wide(f.rows[at].shown));
        if (focused && f.item.empty() && r == 0) v.cursor_row = y, v.cursor_column = 2;
        if (picked && focused) {
          v.highlight.push_back({y, 2, inner});
          v.cursor_row = y, v.cursor_column = 2;
        }
      }
      continue;
    }
    // A narrow box shrinks the value: with inner 36 and labels of 12, a width of 32 becomes 21.
    // Scrolling in edit_key() still uses the full width, which is why the cursor column is limited
    // to w - 1 below.
    int w = std::min(f.width, std::max(1, inner - label_w - 3));
    std::wstring shown;
    if (f.kind == FieldKind::Choice)
      shown = fit(s.cursor < static_cast<int>(f.choices.size()) ? to_wide(f.choices[s.cursor].shown)
                                                                : s.text,
                  w);
    else
      shown = fit(s.text.substr(std::min<std::size_t>(s.top, s.text.size())), w,
                  f.read_only ? L' ' : L'_');
    int y = row(fit(to_wide(f.label), label_w) + L" : " + shown);
    int x = 2 + label_w + 3;
    if (focused) {
      v.highlight.push_back({y, x, w});
      v.cursor_row = y;
      v.cursor_column = x + (f.kind == FieldKind::Choice ? 0 : std::min(s.cursor - s.top, w - 1));
    }
  }
  row(L"");
  if (!problem_.empty()) {
    row(to_wide(problem_));
    row(L"");
  }
  std::wstring line;
  // Start and length of each button within the unpadded line, brackets included; the padding and
  // the two border columns are added once the line is centred.
  std::vector<std::pair<int, int>> spans;
  for (std::size_t b = 0; b < layout_.buttons.size(); ++b) {
    if (b > 0) line += L" ";
    bool focused = is_button(focus_) && focus_ - fields == static_cast<int>(b);
    std::wstring label = to_wide(layout_.buttons[b]);
    spans.push_back({static_cast<int>(line.size()), static_cast<int>(label.size()) + 2});
    // Blanks take the place of the brackets on the other buttons, so the labels do not shift as
    // the focus moves.
    line += (focused ? L"[" : L" ") + label + (focused ? L"]" : L" ");
  }
  int pad = std::max(0, (inner - static_cast<int>(line.size())) / 2);
  int y = row(std::wstring(pad, L' ') + line);
  if (is_button(focus_)) {
    auto [x, len] = spans[focus_ - fields];
    v.highlight.push_back({y, 2 + pad + x, len});
    v.cursor_row = y, v.cursor_column = 2 + pad + x + 1;
  }
  v.lines.push_back(L"+" + std::wstring(width - 2, L'-') + L"+");
  return v;
}

Answer run_form_keys(Form& form, const std::vector<KeyEvent>& keys) {
  for (const KeyEvent& k : keys)
    if (form.key(k)) break;
  return form.answer();
}

// Names must match exactly in lower case. An unknown name or a "<" without ">" is typed as it
// stands: "<x>" gives three character keys.
std::vector<KeyEvent> keys_of(const std::string& text) {
  static const std::map<std::string, Key> kNames = {
      {"enter", Key::Enter}, {"esc", Key::Escape},   {"tab", Key::Tab},      {"btab", Key::BackTab},
      {"up", Key::Up},       {"down", Key::Down},    {"left", Key::Left},    {"right", Key::Right},
      {"home", Key::Home},   {"end", Key::End},      {"bs", Key::Backspace}, {"del", Key::Delete},
      {"pgup", Key::PageUp}, {"pgdn", Key::PageDown}};
  std::vector<KeyEvent> out;
  std::wstring w = to_wide(text);
  for (std::size_t i = 0; i < w.size(); ++i) {
    if (w[i] == L'<') {
      std::size_t close = w.find(L'>', i);
      if (close != std::wstring::npos) {
        auto it = kNames.find(to_utf8(w.substr(i + 1, close - i - 1)));
        if (it != kNames.end()) {
          out.push_back({it->second, 0});
          // Stops on the ">" because the loop's own increment steps past it.
          i = close;
          continue;
        }
      }
    }
    out.push_back({Key::Char, w[i]});
  }
  return out;
}

}  // namespace qor::platform::screen

// The terminal backend of the screen services (ncursesw): one window in front with its title
// line, the command line ("Command ===>"), the text area with line numbers and a cursor, and
// the message line at the bottom. Keys edit the text directly; F1, F3, F5 and F12 give their
// host commands, Enter on the command line hands the word and its operands to fmio.
#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>

#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <exception>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "host/log.h"
#include "platform/kernel/log_sink.h"
#include "platform/screen/form.h"
#include "platform/screen/screen.h"

namespace qor::platform::screen {
namespace {

constexpr int kMinRows = 24, kMinColumns = 80;
constexpr int kNumberWidth = 7;  // "000001 " before each text line
constexpr int kCmdHelp = 9920, kCmdEndKey = 3001, kCmdCheckKey = 6020, kCmdCancelKey = 3030;
const char* const kPrompt = "Command ===> ";

SCREEN* g_term = nullptr;  // the terminal while it is set up (restored at exit)

// The log and the listing go to the terminal unless they were given files: while the window is
// up they are held in a file of their own, and written out to the terminal after it is restored,
// so that no line is drawn over the window.
struct Held {
  std::FILE* file = nullptr;  // the lines held
  std::FILE* to = nullptr;    // where they go afterwards
};
Held g_log, g_listing;

void hold(Held& h, std::FILE* current, void (*set)(std::FILE*)) {
  if (!current || !isatty(fileno(current))) return;
  h.file = std::tmpfile();
  if (!h.file) return;
  h.to = current;
  set(h.file);
}

void release(Held& h, void (*set)(std::FILE*)) {
  if (!h.file) return;
  set(h.to);
  std::fflush(h.file);
  std::rewind(h.file);
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, h.file)) > 0;)
    std::fwrite(buf, 1, n, h.to);
  std::fflush(h.to);
  std::fclose(h.file);
  h = Held{};
}

void restore_terminal() {
  if (g_term) {
    endwin();
    delscreen(g_term);
    g_term = nullptr;
  }
  release(g_log, &set_log_stream);
  release(g_listing, &set_listing_stream);
}

std::terminate_handler g_previous_terminate = nullptr;
void terminate_restoring() {
  restore_terminal();
  if (g_previous_terminate) g_previous_terminate();
  std::abort();
}

// A fatal signal (an internal error) or a hang-up or termination restores the terminal first,
// then ends as it would have.
void fatal_signal(int sig) {
  // A window ended by a hang-up or a termination loses what was not saved: the log says so.
  if (g_term && (sig == SIGHUP || sig == SIGTERM))
    xpmlog(kScreenMessageSet, 157, sig == SIGHUP ? "hung up" : "terminated", sig);
  restore_terminal();
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

std::wstring wide(const std::string& s) { return to_wide(s); }
std::string narrow(const std::wstring& w) { return to_utf8(w); }

// The form engine's key for a key read from the terminal; false for a key forms do not use.
bool form_key(int got, wint_t key, KeyEvent* out) {
  struct Named {
    wint_t curses;
    Key key;
  };
  static const Named kFunctionKeys[] = {
      {KEY_ENTER, Key::Enter},  {KEY_BTAB, Key::BackTab}, {KEY_UP, Key::Up},
      {KEY_DOWN, Key::Down},    {KEY_LEFT, Key::Left},    {KEY_RIGHT, Key::Right},
      {KEY_HOME, Key::Home},    {KEY_END, Key::End},      {KEY_BACKSPACE, Key::Backspace},
      {KEY_DC, Key::Delete},    {KEY_PPAGE, Key::PageUp}, {KEY_NPAGE, Key::PageDown},
      {KEY_F(12), Key::Escape},  // F12 cancels a dialog as Esc does
  };
  static const Named kControlKeys[] = {{L'\r', Key::Enter},   {L'\n', Key::Enter},
                                       {27, Key::Escape},     {L'\t', Key::Tab},
                                       {127, Key::Backspace}, {8, Key::Backspace}};
  *out = KeyEvent{};
  for (const Named& n : got == KEY_CODE_YES ? std::span<const Named>(kFunctionKeys)
                                            : std::span<const Named>(kControlKeys)) {
    if (n.curses == key) {
      out->key = n.key;
      return true;
    }
  }
  if (got == KEY_CODE_YES || key < L' ') return false;
  out->ch = static_cast<wchar_t>(key);
  return true;
}

class TerminalScreen : public Screen {
 public:
  ~TerminalScreen() override { restore_terminal(); }
  const char* kind() const override { return "terminal"; }
  int rows() const override { return LINES; }
  int columns() const override { return COLS; }
  bool next_command(Command* out) override;
  int run_dialog(const std::string& entry, SLIST* args) override;
  void show(const std::string& entry, const std::vector<std::string>& lines) override;
  void show_text(const TextView& view) override {
    if (view.lines != view_.lines) row_ = col_ = top_ = 0;
    view_ = view;
    // A command moved the view (TOP, BOT, F, INCLUDE): the line it names is the top line, as
    // far as the text fills the window below it, and the text cursor is on it.
    if (view_.lines && view_.view_request && *view_.view_request >= 0) {
      int n = static_cast<int>(view_.lines->size());
      row_ = static_cast<int>(std::min<long>(*view_.view_request, n));
      col_ = 0;
      top_ = std::max(0, std::min(row_, n + 1 - text_rows()));
      *view_.view_request = -1;
    }
  }
  void forget_text(const std::vector<std::string>* lines) override {
    if (view_.lines == lines) view_ = TextView{};
  }
  void set_message(const std::string& m) override { message_ = m; }
  void start_task(int id, const std::string& entry, SLIST* args) override;
  void front_task(int id) override;
  void refresh_task(int id, const std::string& entry,
                    const std::vector<std::string>& lines) override;
  void end_task(int id) override;

 private:
  // The rows of the text: the screen less the title, the command line and the message's rows.
  int text_rows() const {
    int rows = LINES - 2 - static_cast<int>(message_rows().size());
    // A window sized to fewer rows than the screen's (the action editor's) shows that many.
    if (view_.rows > 2) rows = std::min(rows, view_.rows - 2);
    return std::max(1, rows);
  }
  // The message line cut at blanks into rows of the screen's width, so that a message longer
  // than the screen is shown whole (at most half the screen; a longer one keeps its start).
  std::vector<std::wstring> message_rows() const;
  // Draws the window (and shows it at once unless something is drawn over it).
  void draw(bool show = true);
  void draw_form(const Form& form);
  void draw_view(const FormView& v, int top, int left);
  // Runs a modal form until it is finished; its answer.
  Answer run_form(Form& form);
  // The rows of a page that fit the screen.
  int page_rows() const { return std::max(3, std::min(14, LINES - 8)); }
  // The next key. While the terminal is smaller than a window needs, only a notice (231/151)
  // is shown and keys are dropped; a resize is passed on, so the caller draws anew.
  int read_key(wint_t* key);
  // The window's menu over the window: the chosen item's code, 0 when closed without one.
  int run_menu(std::vector<MenuItem> items);
  void text_key(wint_t key, bool function_key);
  void refuse_browse();
  void insert_char(wchar_t c);
  void split_line();
  void join_back();
  void delete_here();
  std::wstring line_at(int row) const {
    return row < static_cast<int>(view_.lines->size()) ? wide((*view_.lines)[row]) : L"";
  }
  // Stores a changed line, refusing it when it no longer fits the capacity.
  bool put_line(int row, const std::wstring& text);
  void changed() {
    if (view_.modified) *view_.modified = true;
  }

  // A frame task's window: its form (a viewer shows the list's items), in front or behind.
  struct TaskWindow {
    int id = 0;
    std::string entry;
    SLIST* args = nullptr;
    std::unique_ptr<Form> form;
  };
  // A key for the task window in front; F6 moves to the next window.
  void task_key(int got, wint_t key);
  void close_task(std::size_t at);

  TextView view_;
  std::vector<TaskWindow> tasks_;
  int front_ = -1;  // the task window in front (index), -1: the main window
  std::string message_;
  std::wstring command_;
  bool on_command_ = true;  // the cursor is on the command line (else in the text)
  int row_ = 0, col_ = 0, top_ = 0;
};

std::vector<std::wstring> TerminalScreen::message_rows() const {
  std::vector<std::wstring> rows;
  std::wstring w = wide(message_);
  while (!w.empty() && w.back() == L' ') w.pop_back();
  const int width = std::max(1, COLS), most = std::max(1, LINES / 2);
  std::size_t at = 0;
  while (at < w.size() && static_cast<int>(rows.size()) < most) {
    // As many characters as fill a row (a wide character takes two cells) ...
    std::size_t end = at;
    for (int cells = 0; end < w.size(); ++end) {
      int cw = ::wcwidth(w[end]);
      cells += cw < 0 ? 1 : cw;
      if (cells > width) break;
    }
    // ... ended at the last blank in them, unless the rest fits or a word fills the row.
    std::size_t cut = end;
    if (end < w.size()) {
      std::size_t blank = w.rfind(L' ', end);
      if (blank != std::wstring::npos && blank > at) cut = blank;
    }
    rows.push_back(w.substr(at, cut - at));
    at = cut;
    while (at < w.size() && w[at] == L' ') ++at;
  }
  if (rows.empty()) rows.emplace_back();
  return rows;
}

void TerminalScreen::draw(bool show) {
  erase();
  std::string title = view_.title;
  if (view_.browse) title += "  Browse";
  std::string running;  // the task windows, named at the right of the title line
  for (const TaskWindow& t : tasks_) running += " [" + entry_part(t.entry) + "]";
  attron(A_REVERSE);
  mvhline(0, 0, ' ', COLS);
  mvaddnwstr(0, 0, wide(title).c_str(), COLS);
  if (!running.empty())
    mvaddnwstr(0, std::max(0, COLS - static_cast<int>(running.size()) - 1), wide(running).c_str(),
               COLS);
  attroff(A_REVERSE);
  mvaddstr(1, 0, kPrompt);
  addnwstr(command_.c_str(), COLS - static_cast<int>(std::string(kPrompt).size()));
  int left = 0;
  if (view_.lines) {
    int width = COLS - kNumberWidth;
    if (row_ < top_) top_ = row_;
    if (row_ >= top_ + text_rows()) top_ = row_ - text_rows() + 1;
    left = col_ >= width ? col_ - width + 1 : 0;
    int n = static_cast<int>(view_.lines->size());
    for (int r = 0; r < text_rows(); ++r) {
      int line = top_ + r;
      if (line >= n) {
        if (line == n) mvaddstr(2 + r, 0, "****** ****** End of text ******");
        break;
      }
      char number[16];
      std::snprintf(number, sizeof number, "%06d ", line + 1);
      mvaddstr(2 + r, 0, number);
      std::wstring w = wide((*view_.lines)[line]);
      // As many characters as fill the text's cells (a wide character takes two).
      int count = 0;
      for (int cells = 0, k = left; k < static_cast<int>(w.size()); ++k, ++count) {
        int cw = ::wcwidth(w[k]);
        cells += cw < 0 ? 1 : cw;
        if (cells > width) break;
      }
      if (count > 0) addnwstr(w.c_str() + left, count);
    }
  }
  if (message_.empty()) {
    // An empty message line shows the keys, help first.
    char keys[128];
    format_message(keys, sizeof keys, kScreenMessageSet, 155);
    attron(A_DIM);
    mvaddnwstr(LINES - 1, 0, wide(keys).c_str(), COLS);
    attroff(A_DIM);
  } else {
    std::vector<std::wstring> rows = message_rows();
    int first = LINES - static_cast<int>(rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r)
      mvaddnwstr(first + static_cast<int>(r), 0, rows[r].c_str(), COLS);
  }
  if (on_command_ || !view_.lines) {
    move(1, std::min(COLS - 1, static_cast<int>(std::string(kPrompt).size() + command_.size())));
  } else {
    // The cursor stands after the cells of the characters before it: a wide character takes
    // two cells.
    std::wstring w = line_at(row_);
    int cells = 0;
    for (int k = left; k < col_; ++k) {
      int width = k < static_cast<int>(w.size()) ? ::wcwidth(w[k]) : 1;
      cells += width < 0 ? 1 : width;
    }
    move(2 + row_ - top_, std::min(COLS - 1, kNumberWidth + cells));
  }
  if (show) refresh();
}

void TerminalScreen::refuse_browse() {
  char m[256];
  format_message(m, sizeof m, kScreenMessageSet, 130);
  message_ = m;
}

bool TerminalScreen::put_line(int row, const std::wstring& text) {
  std::string s = narrow(text);
  if (static_cast<int>(s.size()) > view_.capacity) {
    char m[256];
    format_message(m, sizeof m, kScreenMessageSet, 134, static_cast<int>(s.size()), view_.capacity);
    message_ = m;
    return false;
  }
  auto& lines = *view_.lines;
  while (static_cast<int>(lines.size()) <= row) lines.emplace_back();
  lines[row] = s;
  changed();
  return true;
}

void TerminalScreen::insert_char(wchar_t c) {
  std::wstring w = line_at(row_);
  if (col_ > static_cast<int>(w.size())) w.append(col_ - w.size(), L' ');
  w.insert(w.begin() + col_, c);
  if (put_line(row_, w)) ++col_;
}

void TerminalScreen::split_line() {
  auto& lines = *view_.lines;
  std::wstring w = line_at(row_);
  std::size_t at = std::min<std::size_t>(col_, w.size());
  if (row_ >= static_cast<int>(lines.size())) lines.resize(row_ + 1);
  lines[row_] = narrow(w.substr(0, at));
  lines.insert(lines.begin() + row_ + 1, narrow(w.substr(at)));
  changed();
  ++row_;
  col_ = 0;
}

void TerminalScreen::join_back() {
  auto& lines = *view_.lines;
  if (col_ > 0) {
    std::wstring w = line_at(row_);
    if (col_ <= static_cast<int>(w.size())) w.erase(col_ - 1, 1);
    if (put_line(row_, w) || col_ > static_cast<int>(w.size())) --col_;
    return;
  }
  if (row_ == 0 || row_ >= static_cast<int>(lines.size())) {
    if (row_ > 0) --row_, col_ = static_cast<int>(line_at(row_).size());
    return;
  }
  std::wstring above = line_at(row_ - 1);
  int at = static_cast<int>(above.size());
  if (!put_line(row_ - 1, above + line_at(row_))) return;
  lines.erase(lines.begin() + row_);
  --row_;
  col_ = at;
}

void TerminalScreen::delete_here() {
  auto& lines = *view_.lines;
  if (row_ >= static_cast<int>(lines.size())) return;
  std::wstring w = line_at(row_);
  if (col_ < static_cast<int>(w.size())) {
    w.erase(col_, 1);
    put_line(row_, w);
  } else if (row_ + 1 < static_cast<int>(lines.size())) {
    w.append(col_ - w.size(), L' ');
    if (put_line(row_, w + line_at(row_ + 1))) lines.erase(lines.begin() + row_ + 1);
  }
}

void TerminalScreen::text_key(wint_t key, bool function_key) {
  int n = static_cast<int>(view_.lines->size());
  if (function_key) {
    switch (key) {
      case KEY_UP:
        if (row_ > 0) --row_;
        break;
      case KEY_DOWN:
        if (row_ < n) ++row_;
        break;
      case KEY_LEFT:
        if (col_ > 0) --col_;
        break;
      case KEY_RIGHT:
        ++col_;
        break;
      case KEY_HOME:
        col_ = 0;
        break;
      case KEY_END:
        col_ = static_cast<int>(line_at(row_).size());
        break;
      case KEY_PPAGE:
        row_ = std::max(0, row_ - text_rows());
        break;
      case KEY_NPAGE:
        row_ = std::min(n, row_ + text_rows());
        break;
      case KEY_ENTER:
        if (view_.browse) return refuse_browse();
        split_line();
        break;
      case KEY_BACKSPACE:
        if (view_.browse) return refuse_browse();
        join_back();
        break;
      case KEY_DC:
        if (view_.browse) return refuse_browse();
        delete_here();
        break;
      default:
        break;
    }
    return;
  }
  if (key == L'\r' || key == L'\n') {
    if (view_.browse) return refuse_browse();
    split_line();
  } else if (key == 127 || key == 8) {
    if (view_.browse) return refuse_browse();
    join_back();
  } else if (key >= L' ') {
    if (view_.browse) return refuse_browse();
    insert_char(static_cast<wchar_t>(key));
  }
}

// Splits a command line into the word (upper case) and the operands as typed.
Command command_of(const std::wstring& typed) {
  std::string s = narrow(typed);
  std::size_t b = s.find_first_not_of(' ');
  Command c;
  if (b == std::string::npos) return c;
  std::size_t e = s.find(' ', b);
  c.word = upper(s.substr(b, e == std::string::npos ? e : e - b));
  if (e != std::string::npos) {
    std::size_t o = s.find_first_not_of(' ', e);
    if (o != std::string::npos) c.operands = s.substr(o);
  }
  c.code = command_code(c.word);
  return c;
}

void TerminalScreen::start_task(int id, const std::string& entry, SLIST* args) {
  FormLayout layout;
  if (!form_for(entry, args, &layout))
    layout = page_form(entry, args ? list_lines(args) : std::vector<std::string>{}, page_rows());
  TaskWindow t;
  t.id = id;
  t.entry = entry;
  t.args = args;
  t.form = std::make_unique<Form>(std::move(layout), args);
  tasks_.push_back(std::move(t));
  front_ = static_cast<int>(tasks_.size()) - 1;
}

void TerminalScreen::front_task(int id) {
  front_ = -1;
  for (std::size_t i = 0; i < tasks_.size(); ++i)
    if (tasks_[i].id == id) front_ = static_cast<int>(i);
}

void TerminalScreen::refresh_task(int id, const std::string& entry,
                                  const std::vector<std::string>& lines) {
  for (TaskWindow& t : tasks_) {
    if (t.id != id) continue;
    FormLayout layout;
    if (!form_for(t.entry, t.args, &layout)) layout = page_form(t.entry, lines, page_rows());
    t.form = std::make_unique<Form>(std::move(layout), t.args);
    return;
  }
  show(entry, lines);
}

void TerminalScreen::end_task(int id) {
  for (std::size_t i = 0; i < tasks_.size(); ++i) {
    if (tasks_[i].id != id) continue;
    tasks_.erase(tasks_.begin() + static_cast<long>(i));
    front_ = -1;
    return;
  }
}

// The person closed a task's window: what its form answers goes into the task's list (as a
// script's task line does), the task ends.
void TerminalScreen::close_task(std::size_t at) {
  TaskWindow t = std::move(tasks_[at]);
  tasks_.erase(tasks_.begin() + static_cast<long>(at));
  front_ = -1;
  apply_items(t.args, t.form->answer());
  task_closed(t.id);
}

void TerminalScreen::task_key(int got, wint_t key) {
  if (got == KEY_CODE_YES && key == static_cast<wint_t>(KEY_F(6))) {
    front_ = front_ + 1 < static_cast<int>(tasks_.size()) ? front_ + 1 : -1;
    return;
  }
  KeyEvent k;
  if (form_key(got, key, &k) && tasks_[front_].form->key(k))
    close_task(static_cast<std::size_t>(front_));
}

bool TerminalScreen::next_command(Command* out) {
  for (;;) {
    draw(front_ < 0);
    if (front_ >= 0) draw_form(*tasks_[front_].form);
    wint_t key = 0;
    int got = read_key(&key);
    bool fkey = got == KEY_CODE_YES;
    if (front_ >= 0) {
      if (!(fkey && key == KEY_RESIZE)) task_key(got, key);
      continue;
    }
    if (fkey && key == KEY_F(6)) {
      if (!tasks_.empty()) front_ = 0;
      continue;
    }
    int code = 0;
    if (fkey && key == KEY_F(1)) code = kCmdHelp;
    if (fkey && key == KEY_F(3)) code = kCmdEndKey;
    if (fkey && key == KEY_F(5)) code = kCmdCheckKey;
    if (fkey && key == KEY_F(12)) code = kCmdCancelKey;
    if (code != 0) {
      *out = Command{};
      out->code = code;
      message_.clear();
      return true;
    }
    if (fkey && key == KEY_F(10)) {
      std::vector<MenuItem> items;
      if (!window_menu(view_.window, &items)) continue;
      if (int chosen = run_menu(std::move(items)); chosen > 0) {
        *out = Command{};
        out->code = chosen;
        message_.clear();
        return true;
      }
      continue;
    }
    if (fkey && key == KEY_RESIZE) continue;
    if (!fkey && key == L'\t') {
      on_command_ = !on_command_ || !view_.lines;
      continue;
    }
    if (on_command_ || !view_.lines) {
      if ((fkey && key == KEY_ENTER) || (!fkey && (key == L'\r' || key == L'\n'))) {
        Command c = command_of(command_);
        command_.clear();
        if (c.word.empty()) {
          if (view_.lines) on_command_ = false;
          continue;
        }
        *out = c;
        message_.clear();
        return true;
      }
      if ((fkey && key == KEY_BACKSPACE) || (!fkey && (key == 127 || key == 8))) {
        if (!command_.empty()) command_.pop_back();
      } else if (fkey && key == KEY_DOWN && view_.lines) {
        on_command_ = false;
      } else if (!fkey && key >= L' ') {
        command_.push_back(static_cast<wchar_t>(key));
      }
      continue;
    }
    if (fkey && key == KEY_UP && row_ == top_ && top_ == 0) {
      on_command_ = true;
      continue;
    }
    text_key(key, fkey);
  }
}

// A dialog is a form drawn over the window; its answer goes into the list as a scripted
// answer does. A dialog without a form is cancelled (RC -1), saying so on the message line.
int TerminalScreen::run_dialog(const std::string& entry, SLIST* args) {
  FormLayout layout;
  if (!form_for(entry, args, &layout)) {
    char m[256];
    format_message(m, sizeof m, kScreenMessageSet, 152, entry.c_str());
    message_ = m;
    return -1;
  }
  Form form(std::move(layout), args);
  Answer a = run_form(form);
  apply_items(args, a);
  return a.rc;
}

Answer TerminalScreen::run_form(Form& form) {
  for (;;) {
    draw(false);
    draw_form(form);
    wint_t key = 0;
    int got = read_key(&key);
    KeyEvent k;
    if (form_key(got, key, &k) && form.key(k)) return form.answer();
  }
}

// The form's box in the middle of the screen, its focus shown reversed.
void TerminalScreen::draw_form(const Form& form) {
  FormView v = form.render(COLS - 2);
  int height = static_cast<int>(v.lines.size());
  int width = height ? static_cast<int>(v.lines[0].size()) : 0;
  draw_view(v, std::max(0, (LINES - height) / 2), std::max(0, (COLS - width) / 2));
}

void TerminalScreen::draw_view(const FormView& v, int top, int left) {
  int height = static_cast<int>(v.lines.size());
  for (int r = 0; r < height && top + r < LINES; ++r)
    mvaddnwstr(top + r, left, v.lines[r].c_str(), COLS - left);
  for (const FormView::Span& d : v.dim)
    mvchgat(top + d.row, left + d.column, d.length, A_DIM, 0, nullptr);
  for (const FormView::Span& h : v.highlight)
    mvchgat(top + h.row, left + h.column, h.length, A_REVERSE, 0, nullptr);
  move(std::min(LINES - 1, top + v.cursor_row), std::min(COLS - 1, left + v.cursor_column));
  refresh();
}

int TerminalScreen::read_key(wint_t* key) {
  for (;;) {
    int got = get_wch(key);
    if (got == ERR) continue;
    if (got == OK && *key == 12) {  // Ctrl-L: the screen is drawn anew, as after a resize
      clearok(curscr, TRUE);
      got = KEY_CODE_YES;
      *key = KEY_RESIZE;
    }
    if (LINES >= kMinRows && COLS >= kMinColumns) return got;
    char m[512];
    format_message(m, sizeof m, kScreenMessageSet, 151, LINES, COLS, kMinRows, kMinColumns);
    erase();
    std::wstring w = wide(m);
    for (int r = 0; r < LINES && static_cast<std::size_t>(r) * COLS < w.size(); ++r)
      mvaddnwstr(r, 0, w.c_str() + static_cast<std::size_t>(r) * COLS, COLS);
    refresh();
  }
}

int TerminalScreen::run_menu(std::vector<MenuItem> items) {
  Menu menu(std::move(items));
  for (;;) {
    draw(false);
    draw_view(menu.render(LINES - 2), 1, 0);
    wint_t key = 0;
    int got = read_key(&key);
    if (got == KEY_CODE_YES && key == static_cast<wint_t>(KEY_F(10))) return 0;
    KeyEvent k;
    if (form_key(got, key, &k) && menu.key(k)) return menu.code();
  }
}

// What a command shows (an entry browsed, a catalog's list) is a page over the window.
void TerminalScreen::show(const std::string& entry, const std::vector<std::string>& lines) {
  Form form(page_form(entry, lines, page_rows()), nullptr);
  run_form(form);
}

}  // namespace

namespace {
// Whether the terminal type can show the windows: it moves the cursor and has the function keys
// the windows use (a type without them, such as dumb, sends F3 as plain text).
bool usable_terminal() {
  auto has = [](const char* cap) {
    const char* v = tigetstr(cap);
    return v != nullptr && v != reinterpret_cast<const char*>(-1) && *v != 0;
  };
  return has("cup") && has("kf1") && has("kf3") && has("kf12");
}
}  // namespace

std::unique_ptr<Screen> open_terminal() {
  std::setlocale(LC_ALL, "");
  const char* term = std::getenv("TERM");
  std::string type = term ? term : "";
  auto tell = [](const char* text) {
    if (log_stream() != stderr) std::fprintf(stderr, "%s\n", text);
  };
  char text[512];
  SCREEN* s = newterm(nullptr, stdout, stdin);
  if (!s) {
    xpmlog(kScreenMessageSet, 150, type.c_str());
    format_message(text, sizeof text, kScreenMessageSet, 150, type.c_str());
    tell(text);
    return nullptr;
  }
  g_term = s;
  set_term(s);
  if (!usable_terminal()) {
    restore_terminal();
    xpmlog(kScreenMessageSet, 154, type.c_str());
    format_message(text, sizeof text, kScreenMessageSet, 154, type.c_str());
    tell(text);
    return nullptr;
  }
  if (LINES < kMinRows || COLS < kMinColumns) {
    int rows = LINES, cols = COLS;
    restore_terminal();
    xpmlog(kScreenMessageSet, 151, rows, cols, kMinRows, kMinColumns);
    format_message(text, sizeof text, kScreenMessageSet, 151, rows, cols, kMinRows, kMinColumns);
    tell(text);
    return nullptr;
  }
  static bool hooked = false;
  if (!hooked) {
    hooked = true;
    std::atexit(restore_terminal);
    g_previous_terminate = std::set_terminate(terminate_restoring);
    for (int sig : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGHUP, SIGTERM})
      std::signal(sig, fatal_signal);
  }
  hold(g_log, log_stream(), &set_log_stream);
  hold(g_listing, listing_stream(), &set_listing_stream);
  set_escdelay(25);
  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  return std::make_unique<TerminalScreen>();
}

}  // namespace qor::platform::screen

// The program driver: comment stripping, statement splitting (quotes respected, DATALINES
// blocks kept raw), grouping into steps, macro statements run as they are read, %INCLUDE
// sources, the echo of the program's lines (option SOURCE), dispatch to the registered
// runners and the step times (option STIMER).
#include "platform/program/driver.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string_view>

#include "host/generic.h"
#include "host/log.h"
#include "host/options.h"
#include "platform/kernel/exit.h"
#include "platform/kernel/log_sink.h"
#include "platform/output/output_manager.h"
#include "platform/program/macro_symbols.h"

namespace qor::platform {
namespace {

struct Registry {
  std::mutex mu;
  std::map<std::string, StepRunner> procs;
  StepRunner data_step;
  std::map<std::string, GlobalRunner> globals;
};

Registry& registry() {
  static Registry r;
  return r;
}

std::string upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

bool is_name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Statements of the macro language run when they are read, also inside a step.
bool is_macro_statement(const std::string& w) {
  return w == "%LET" || w == "%PUT" || w == "%INCLUDE" || w == "%INC";
}

// Writes a program line to the log with its number, as option SOURCE asks.
void echo_line(int number, std::string_view text) {
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  xpslog("%5i  %.*s", number, static_cast<int>(text.size()), text.data());
}

bool source_on() {
  int on = 0;
  return xoptbgt("SOURCE", &on) == 0 && on;
}

// Reads statements one by one from the text; knows the DATALINES convention.
class Splitter {
 public:
  explicit Splitter(const std::string& t) : text_(t) {}

  bool at_end() {
    skip_space_and_comments();
    return pos_ >= text_.size();
  }

  // The line where a comment began that the text does not close (it ran to the end), or 0.
  int unclosed_comment_line() const { return unclosed_comment_line_; }

  Statement next() {
    skip_space_and_comments();
    Statement st;
    st.line = line_;
    st.column = static_cast<int>(pos_ - line_start_) + 1;
    char quote = 0;
    bool at_statement_start = true;
    while (pos_ < text_.size()) {
      char c = text_[pos_];
      if (c == '%' && at_statement_start && macro_call(&st.text)) break;
      if (quote) {
        st.text.push_back(c);
        advance();
        if (c == quote) quote = 0;
        continue;
      }
      if (c == '\'' || c == '"') {
        quote = c;
        st.text.push_back(c);
        advance();
        continue;
      }
      if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '*') {
        // The comment becomes a blank, keeping its line breaks so that positions inside the
        // statement (compiler diagnostics) stay right.
        int before = line_;
        skip_block_comment();
        st.text.push_back(' ');
        if (line_ > before) {
          st.text.append(static_cast<std::size_t>(line_ - before), '\n');
          st.text.append(pos_ - line_start_, ' ');
        }
        continue;
      }
      if (c == '*' && at_statement_start) {
        // "* text ;" comment statement
        while (pos_ < text_.size() && text_[pos_] != ';') advance();
        if (pos_ < text_.size()) advance();
        skip_space_and_comments();
        st.line = line_;
        st.column = static_cast<int>(pos_ - line_start_) + 1;
        continue;
      }
      if (c == ';') {
        advance();
        break;
      }
      if (!is_space(c)) at_statement_start = false;
      st.text.push_back(c);
      advance();
    }
    // trim
    while (!st.text.empty() && is_space(st.text.back())) st.text.pop_back();
    return st;
  }

  // With echo on, the lines read so far that the log has not shown yet go there (option
  // SOURCE): a statement's lines as it is read, the data lines with their statement.
  void set_echo(bool on) { echo_ = on; }
  void echo_read_lines() { echo_through(pos_); }
  void echo_rest() { echo_through(text_.size()); }

  // Raw lines after a DATALINES/CARDS statement up to the terminating line.
  std::vector<std::string> datalines(bool four) {
    std::vector<std::string> lines;
    // skip the rest of the current line
    while (pos_ < text_.size() && text_[pos_] != '\n') advance();
    if (pos_ < text_.size()) advance();
    while (pos_ < text_.size()) {
      std::size_t end = text_.find('\n', pos_);
      if (end == std::string::npos) end = text_.size();
      std::string ln = text_.substr(pos_, end - pos_);
      if (!ln.empty() && ln.back() == '\r') ln.pop_back();
      std::string trimmed = ln;
      trimmed.erase(0, trimmed.find_first_not_of(" \t"));
      bool done = four ? trimmed.rfind(";;;;", 0) == 0 : trimmed.find(';') != std::string::npos;
      while (pos_ < end) advance();
      if (pos_ < text_.size()) advance();
      if (done) break;
      lines.push_back(ln);
    }
    echo_read_lines();
    return lines;
  }

 private:
  // A call of a macro that the driver does not run (%name or %name(arguments)) is a statement
  // of its own: it needs no semicolon, so it never takes the statement after it along.
  bool macro_call(std::string* text) {
    std::size_t j = pos_ + 1;
    while (j < text_.size() && is_name_char(text_[j])) ++j;
    if (j == pos_ + 1 || is_macro_statement(upper(text_.substr(pos_, j - pos_)))) return false;
    std::size_t k = j;
    while (k < text_.size() && (text_[k] == ' ' || text_[k] == '\t')) ++k;
    if (k < text_.size() && text_[k] == '(') {
      int depth = 0;
      char quote = 0;
      for (j = k; j < text_.size(); ++j) {
        char c = text_[j];
        if (quote) {
          if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"') {
          quote = c;
        } else if (c == '(') {
          ++depth;
        } else if (c == ')' && --depth == 0) {
          ++j;
          break;
        }
      }
    }
    while (pos_ < j) {
      text->push_back(text_[pos_]);
      advance();
    }
    return true;
  }

  // Echoes the lines that hold text before offset end (with SOURCE off they are passed over).
  void echo_through(std::size_t end) {
    if (!echo_) return;
    bool show = source_on();
    while (echo_pos_ < end && echo_pos_ < text_.size()) {
      std::size_t nl = text_.find('\n', echo_pos_);
      std::size_t stop = nl == std::string::npos ? text_.size() : nl;
      ++echo_line_;
      if (show) echo_line(echo_line_, std::string_view(text_).substr(echo_pos_, stop - echo_pos_));
      echo_pos_ = stop == text_.size() ? stop : stop + 1;
    }
  }

  void advance() {
    if (text_[pos_] == '\n') {
      ++line_;
      line_start_ = pos_ + 1;
    }
    ++pos_;
  }
  void skip_block_comment() {
    int first_line = line_;
    advance();
    advance();
    while (pos_ < text_.size() &&
           !(text_[pos_] == '*' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '/'))
      advance();
    if (pos_ < text_.size()) {
      advance();
      advance();
    } else if (!unclosed_comment_line_) {
      unclosed_comment_line_ = first_line;
    }
  }
  void skip_space_and_comments() {
    for (;;) {
      while (pos_ < text_.size() && is_space(text_[pos_])) advance();
      if (pos_ + 1 < text_.size() && text_[pos_] == '/' && text_[pos_ + 1] == '*') {
        skip_block_comment();
        continue;
      }
      break;
    }
  }

  const std::string& text_;
  std::size_t pos_ = 0;
  int line_ = 1;
  std::size_t line_start_ = 0;
  int unclosed_comment_line_ = 0;
  bool echo_ = false;
  std::size_t echo_pos_ = 0;  // the start of the first line not echoed
  int echo_line_ = 0;         // the number of the last line echoed or passed over
};

std::string second_word(const std::string& text) {
  std::istringstream in(text);
  std::string a, b;
  in >> a >> b;
  std::size_t cut = b.find_first_of(";(/");
  if (cut != std::string::npos) b.resize(cut);
  return upper(b);
}

bool is_step_start(const std::string& w) { return w == "DATA" || w == "PROC"; }

bool is_datalines(const std::string& w) {
  return w == "DATALINES" || w == "CARDS" || w == "LINES" || w == "DATALINES4" ||
         w == "CARDS4" || w == "LINES4";
}

// Groups statements into program items: a step runs from its DATA or PROC statement to RUN,
// QUIT, the next step, its data lines or the end of the program.
class StepAssembler {
 public:
  using Emit = std::function<void(ProgramItem&&)>;

  void feed(Statement st, Splitter& sp, const Emit& emit) {
    std::string w = first_word(st.text);
    if (is_macro_statement(w) || w.rfind('%', 0) == 0) {  // macro calls too, never a step's
      emit_global(std::move(st), emit);
      return;
    }
    if (is_step_start(w)) {
      finish(emit);
      open_ = std::make_unique<ProgramItem>();
      open_->is_step = true;
      open_->step.kind = w;
      open_->step.name = w == "PROC" ? second_word(st.text) : "";
      open_->step.line = st.line;
      open_->step.statements.push_back(std::move(st));
      return;
    }
    if (w == "RUN" || w == "QUIT") {
      finish(emit);
      return;
    }
    if (open_) {
      open_->step.statements.push_back(std::move(st));
      if (is_datalines(w)) {
        open_->step.datalines = sp.datalines(w.back() == '4');
        finish(emit);  // the data lines end the step
      }
      return;
    }
    emit_global(std::move(st), emit);
  }

  bool in_step() const { return open_ != nullptr; }

  // Hands over the open step, if any.
  void finish(const Emit& emit) {
    if (!open_) return;
    auto item = std::move(open_);
    emit(std::move(*item));
  }

 private:
  static void emit_global(Statement st, const Emit& emit) {
    ProgramItem item;
    item.global = std::move(st);
    emit(std::move(item));
  }
  std::unique_ptr<ProgramItem> open_;
};

constexpr int kMaxIncludeDepth = 16;

// One text being read: the program or a file that %INCLUDE brought in.
struct Source {
  std::string text;
  std::string directory;  // where relative %INCLUDE paths of this text are found
  std::unique_ptr<Splitter> splitter;
};

// The state of one program run; each run has its own, reached from the thread that runs it.
struct ProgramRun {
  std::vector<std::unique_ptr<Source>> sources;  // the top is being read
  const Step* step = nullptr;
  int step_result = 0;
  int text_result = 0;  // 1 when a source ended inside a comment
};

thread_local ProgramRun* t_run = nullptr;

void push_source(ProgramRun& run, std::string text, std::string directory) {
  auto src = std::make_unique<Source>();
  src->text = std::move(text);
  src->directory = std::move(directory);
  src->splitter = std::make_unique<Splitter>(src->text);
  src->splitter->set_echo(true);
  run.sources.push_back(std::move(src));
}

// The next statement of the run, from the innermost source that has one.
bool next_statement(ProgramRun& run, Statement* st) {
  while (!run.sources.empty()) {
    Splitter& sp = *run.sources.back()->splitter;
    if (sp.at_end()) {
      sp.echo_rest();
      if (int line = sp.unclosed_comment_line()) {
        xpmlog(1, 31, line);
        run.text_result = 1;
      }
      run.sources.pop_back();
      continue;
    }
    *st = sp.next();
    sp.echo_read_lines();
    return true;
  }
  return false;
}

std::string directory_of(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool read_file(const std::string& path, std::string* text) {
  // A directory opens as a stream but reads as nothing: it is no program file.
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  *text = ss.str();
  return true;
}

}  // namespace

std::string first_word(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && is_space(text[i])) ++i;
  std::size_t j = i;
  if (j < text.size() && (text[j] == '%' || text[j] == '&')) ++j;
  while (j < text.size() && (std::isalnum(static_cast<unsigned char>(text[j])) || text[j] == '_'))
    ++j;
  return upper(text.substr(i, j - i));
}

void register_procedure(const std::string& name, StepRunner runner) {
  auto& r = registry();
  std::lock_guard lk(r.mu);
  r.procs[upper(name)] = std::move(runner);
}

void register_data_step(StepRunner runner) {
  auto& r = registry();
  std::lock_guard lk(r.mu);
  r.data_step = std::move(runner);
}

void register_global_statement(const std::string& keyword, GlobalRunner runner) {
  auto& r = registry();
  std::lock_guard lk(r.mu);
  r.globals[upper(keyword)] = std::move(runner);
}

std::vector<ProgramItem> split_program(const std::string& text) {
  std::vector<ProgramItem> items;
  auto emit = [&](ProgramItem&& item) { items.push_back(std::move(item)); };
  Splitter sp(text);
  StepAssembler steps;
  while (!sp.at_end()) {
    Statement st = sp.next();
    if (!st.text.empty()) steps.feed(std::move(st), sp, emit);
  }
  steps.finish(emit);
  return items;
}

namespace {

// The names of the procedures that can run, in order, separated by blanks.
std::string procedure_names() {
  auto& r = registry();
  std::lock_guard lk(r.mu);
  std::string names;
  for (const auto& [name, runner] : r.procs) names += (names.empty() ? "" : " ") + name;
  return names;
}

// The real and processor time of a step; with option STIMER on, a note gives them.
class StepTimer {
 public:
  StepTimer() : wall_(std::chrono::steady_clock::now()), cpu_(std::clock()) {}
  void report(const char* step) const {
    int on = 0;
    if (xoptbgt("STIMER", &on) != 0 || !on) return;
    std::chrono::duration<double> wall = std::chrono::steady_clock::now() - wall_;
    double cpu = static_cast<double>(std::clock() - cpu_) / CLOCKS_PER_SEC;
    xpmlog(1, 23, step, elapsed_text(wall.count()).c_str(), elapsed_text(cpu).c_str());
  }

 private:
  std::chrono::steady_clock::time_point wall_;
  std::clock_t cpu_;
};

int run_global(const Statement& st) {
  std::string w = first_word(st.text);
  GlobalRunner runner;
  {
    auto& r = registry();
    std::lock_guard lk(r.mu);
    auto it = r.globals.find(w);
    if (it != r.globals.end()) runner = it->second;
  }
  if (!runner) {
    if (w.size() > 1 && w[0] == '%') xpmlog(1, 21, w.c_str() + 1, st.line, st.column);
    else xpmlog(1, 2, w.c_str(), st.line, st.column);
    return 1;
  }
  return run_guarded([&] { return runner(st); });
}

int run_step(ProgramRun& run, const Step& step) {
  StepRunner runner;
  {
    auto& r = registry();
    std::lock_guard lk(r.mu);
    if (step.kind == "DATA") {
      runner = r.data_step;
    } else {
      auto it = r.procs.find(step.name);
      if (it != r.procs.end()) runner = it->second;
    }
  }
  if (!runner) {
    if (step.kind == "DATA") {
      xpmlog(1, 3, step.line);
    } else {
      xpmlog(1, 1, step.name.c_str(), step.line);
      xpmlog(1, 22, procedure_names().c_str());
    }
    return 1;
  }
  run.step = &step;
  run.step_result = 0;
  StepTimer timer;
  const char* name = step.kind == "DATA" ? "DATA" : step.name.c_str();
  output::begin_step(name);
  // Each step shows the first internal errors of its own run, whatever earlier steps met.
  reset_internal_error_count();
  const int errors_before = thread_error_line_count();
  int rc = run_guarded([&] { return runner(step); });
  output::end_step();
  rc = std::max(rc, run.step_result);
  // A step that logged an ERROR did not do all it was asked: it does not end as a success.
  if (rc == 0 && thread_error_line_count() > errors_before) rc = 1;
  run.step = nullptr;
  if (rc != 0) xpmlog(1, 4, name, rc);
  timer.report(name);
  return rc;
}

// Makes a run the thread's current one for its lifetime; the previous one (a run that is
// running a step which runs a program) comes back afterwards.
class CurrentRun {
 public:
  explicit CurrentRun(ProgramRun* run) : previous_(t_run) { t_run = run; }
  ~CurrentRun() { t_run = previous_; }
  CurrentRun(const CurrentRun&) = delete;
  CurrentRun& operator=(const CurrentRun&) = delete;

 private:
  ProgramRun* previous_;
};

}  // namespace

int run_program_text(const std::string& text) { return run_program_text(text, ""); }

int run_program_text(const std::string& text, const std::string& directory) {
  ProgramRun run;
  CurrentRun current(&run);
  push_source(run, text, directory);
  int worst = 0;
  bool step_lost_statement = false;  // the open step lost a statement: it does not run
  auto run_item = [&](ProgramItem&& item) {
    int rc = 1;
    if (!item.is_step) rc = run_global(item.global);
    else if (!step_lost_statement) rc = run_step(run, item.step);
    if (item.is_step) step_lost_statement = false;
    worst = std::max(worst, rc);
  };
  StepAssembler steps;
  Statement st;
  while (next_statement(run, &st)) {
    if (st.text.empty()) continue;
    std::string resolved;
    if (!resolve_macro_references(st.text, st.line, &resolved)) {
      step_lost_statement = steps.in_step();
      worst = std::max(worst, 1);
      continue;
    }
    st.text = std::move(resolved);
    // The splitter of the statement's own source: DATALINES read from there.
    Splitter& sp = *run.sources.back()->splitter;
    steps.feed(std::move(st), sp, run_item);
  }
  steps.finish(run_item);
  return std::max(worst, run.text_result);
}

int run_program_file(const std::string& path) {
  std::string text;
  if (!read_file(path, &text)) {
    xpmlog(1, 5, path_text(path).c_str());
    return 2;
  }
  return run_program_text(text, directory_of(path));
}

int include_program_file(const std::string& path, int line) {
  ProgramRun* run = t_run;
  if (!run || run->sources.empty()) {
    xpmlog(1, 13, path_text(path).c_str(), line);
    return 1;
  }
  if (static_cast<int>(run->sources.size()) > kMaxIncludeDepth) {
    xpmlog(1, 15, line, kMaxIncludeDepth, path_text(path).c_str());
    return 1;
  }
  const std::string& base = run->sources.back()->directory;
  std::string full = path.empty() || path[0] == '/' || base.empty() ? path : base + "/" + path;
  std::string text;
  if (path.empty() || !read_file(full, &text)) {
    xpmlog(1, 13, path_text(full).c_str(), line);
    return 1;
  }
  push_source(*run, std::move(text), directory_of(full));
  return 0;
}

const Step* current_step() { return t_run ? t_run->step : nullptr; }

void raise_step_result(int code) {
  if (t_run && t_run->step) t_run->step_result = std::max(t_run->step_result, code);
}

}  // namespace qor::platform

// The program driver: comment stripping, statement splitting (quotes respected, DATALINES
// blocks kept raw), grouping into steps, and dispatch to the registered runners.
#include "platform/program/driver.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "host/log.h"
#include "platform/kernel/exit.h"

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

// Reads statements one by one from the text; knows the DATALINES convention.
class Splitter {
 public:
  explicit Splitter(const std::string& t) : text_(t) {}

  bool at_end() {
    skip_space_and_comments();
    return pos_ >= text_.size();
  }

  Statement next() {
    skip_space_and_comments();
    Statement st;
    st.line = line_;
    st.column = static_cast<int>(pos_ - line_start_) + 1;
    char quote = 0;
    bool at_statement_start = true;
    while (pos_ < text_.size()) {
      char c = text_[pos_];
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
    return lines;
  }

 private:
  void advance() {
    if (text_[pos_] == '\n') {
      ++line_;
      line_start_ = pos_ + 1;
    }
    ++pos_;
  }
  void skip_block_comment() {
    advance();
    advance();
    while (pos_ < text_.size() &&
           !(text_[pos_] == '*' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '/'))
      advance();
    if (pos_ < text_.size()) {
      advance();
      advance();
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
  Splitter sp(text);
  ProgramItem* open_step = nullptr;
  while (!sp.at_end()) {
    Statement st = sp.next();
    if (st.text.empty()) continue;
    std::string w = first_word(st.text);
    if (is_step_start(w)) {
      ProgramItem item;
      item.is_step = true;
      item.step.kind = w;
      item.step.name = w == "PROC" ? second_word(st.text) : "";
      item.step.line = st.line;
      item.step.statements.push_back(st);
      items.push_back(std::move(item));
      open_step = &items.back();
      continue;
    }
    if (open_step && (w == "RUN" || w == "QUIT")) {
      open_step = nullptr;
      continue;
    }
    if (open_step) {
      open_step->step.statements.push_back(st);
      if (w == "DATALINES" || w == "CARDS" || w == "LINES" || w == "DATALINES4" ||
          w == "CARDS4" || w == "LINES4") {
        open_step->step.datalines = sp.datalines(w.back() == '4');
        open_step = nullptr;  // the data lines end the step
      }
      continue;
    }
    if (w == "RUN" || w == "QUIT") continue;
    ProgramItem item;
    item.global = st;
    items.push_back(std::move(item));
  }
  return items;
}

namespace {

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
    xpmlog(1, 2, w.c_str(), st.line, st.column);
    return 1;
  }
  return run_guarded([&] { return runner(st); });
}

int run_step(const Step& step) {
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
    if (step.kind == "DATA") xpmlog(1, 3, step.line);
    else xpmlog(1, 1, step.name.c_str(), step.line);
    return 1;
  }
  int rc = run_guarded([&] { return runner(step); });
  if (rc != 0) xpmlog(1, 4, step.kind == "DATA" ? "DATA" : step.name.c_str(), rc);
  return rc;
}

}  // namespace

int run_program_text(const std::string& text) {
  int worst = 0;
  for (const ProgramItem& item : split_program(text)) {
    int rc = item.is_step ? run_step(item.step) : run_global(item.global);
    worst = std::max(worst, rc);
  }
  return worst;
}

int run_program_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    xpmlog(1, 5, path.c_str());
    return 2;
  }
  std::ostringstream ss;
  ss << in.rdbuf();
  return run_program_text(ss.str());
}

}  // namespace qor::platform

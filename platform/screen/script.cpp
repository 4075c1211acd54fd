// The screen script: one step per line (`cmd`, `code`, `answer`, `task`, `screen`), `#`
// comments. Parsing, the host command words, and the scripted backend that serves the steps.
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "host/log.h"
#include "platform/screen/screen.h"

namespace qor::platform::screen {
namespace {

// Turns script text into steps and replays them as a screen backend. open_script reads the file,
// parse_script passes each line that is not blank or a comment to parse_step, and ScriptedScreen
// sorts the steps into one command queue and one answer queue per entry. Commands leave in script
// order through next_command, while an answer waits until run_dialog asks for its entry, so only
// the order among answers to the same entry matters.
struct CommandWord {
  const char* word;
  int code;
};
// The words must be upper case here, because command_code raises its input before comparing.
constexpr CommandWord kCommandWords[] = {
    {"END", 3001},   {"COPY", 3007},   {"SAVE", 3008},    {"CLOSE", 3029}, {"CANCEL", 3030},
    {"PRINT", 3045}, {"FREE", 3047},   {"INCLUDE", 4005}, {"CHECK", 6020}, {"PRINTOPTS", 6109},
    {"OPEN", 6265},  {"BROWSE", 6014}, {"DIR", 6037},
};

std::string trim(const std::string& s) {
  std::size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return {};
  std::size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

// The first blank-separated word of s and the rest (trimmed).
std::pair<std::string, std::string> split_word(const std::string& s) {
  std::string t = trim(s);
  std::size_t sp = t.find_first_of(" \t");
  if (sp == std::string::npos) return {t, {}};
  return {t.substr(0, sp), trim(t.substr(sp + 1))};
}

bool parse_int(const std::string& s, int* out) {
  if (s.empty()) return false;
  char* end = nullptr;
  long v = std::strtol(s.c_str(), &end, 10);
  // The whole string has to be the number, so "12x" fails at the x. The range is symmetric, which
  // refuses -2147483648 as well. *out is untouched on failure.
  if (*end != 0 || v < -2147483647L || v > 2147483647L) return false;
  *out = static_cast<int>(v);
  return true;
}

// ITEM=value pairs; a value may be double-quoted to hold blanks. false when malformed.
bool parse_items(const std::string& s, Answer* a, bool want_rc) {
  std::size_t i = 0;
  bool have_rc = false;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    if (i >= s.size()) break;
    std::size_t eq = s.find('=', i);
    if (eq == std::string::npos || eq == i) return false;
    std::string name = upper(s.substr(i, eq - i));
    // The name runs up to the next =, so a stray word (A B=1) or a blank before the = shows up as
    // a blank inside the name.
    if (name.find_first_of(" \t") != std::string::npos) return false;
    std::string value;
    i = eq + 1;
    if (i < s.size() && s[i] == '"') {
      std::size_t close = s.find('"', i + 1);
      if (close == std::string::npos) return false;
      value = s.substr(i + 1, close - i - 1);
      i = close + 1;
      // A closing quote must end the value: A="x"y is malformed.
      if (i < s.size() && s[i] != ' ' && s[i] != '\t') return false;
    } else {
      std::size_t sp = s.find_first_of(" \t", i);
      value = s.substr(i, sp == std::string::npos ? std::string::npos : sp - i);
      i = sp == std::string::npos ? s.size() : sp;
    }
    // Only answers treat RC specially; in a task line it is an ordinary item.
    if (want_rc && name == "RC") {
      if (!parse_int(value, &a->rc)) return false;
      have_rc = true;
    } else {
      a->items.emplace_back(name, value);
    }
  }
  return !want_rc || have_rc;
}

// The cast keeps bytes above 127 from reaching isalnum as negative values, which is undefined.
bool valid_entry_word(const std::string& w) {
  if (w.empty()) return false;
  for (char c : w)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '.') return false;
  return true;
}

// On false the step may be half filled, so the caller has to drop it.
bool parse_step(const std::string& line, Step* step) {
  auto [keyword, rest] = split_word(line);
  keyword = upper(keyword);
  if (keyword == "CMD") {
    auto [word, operands] = split_word(rest);
    if (word.empty()) return false;
    step->kind = StepKind::Command;
    step->command.word = upper(word);
    // An unknown word is no fault here: the step is kept with code -1.
    step->command.code = command_code(step->command.word);
    step->command.operands = operands;
    return true;
  }
  if (keyword == "CODE") {
    auto [number, operands] = split_word(rest);
    int code = 0;
    if (!parse_int(number, &code) || code <= 0) return false;
    step->kind = StepKind::Command;
    step->command.code = code;
    step->command.operands = operands;
    return true;
  }
  if (keyword == "ANSWER" || keyword == "TASK") {
    auto [entry, items] = split_word(rest);
    if (!valid_entry_word(entry)) return false;
    step->kind = keyword == "ANSWER" ? StepKind::Answer : StepKind::Task;
    step->entry = entry_part(upper(entry));
    if (!parse_items(items, &step->answer, keyword == "ANSWER")) return false;
    // An answer may consist of RC alone, but a task line without items would change nothing and is
    // refused.
    return keyword == "ANSWER" || !step->answer.items.empty();
  }
  if (keyword == "SCREEN") {
    auto [rows, cols] = split_word(rest);
    step->kind = StepKind::Screen;
    // cols holds everything after the first word, so a third word (24 80 x) makes parse_int fail.
    return parse_int(rows, &step->rows) && parse_int(cols, &step->columns) && step->rows >= 1 &&
           step->columns >= 1 && step->rows <= 1000 && step->columns <= 1000;
  }
  return false;
}

}  // namespace

int command_code(const std::string& word) {
  std::string w = upper(word);
  for (const CommandWord& c : kCommandWords)
    if (w == c.word) return c.code;
  return -1;
}

// A bad line does not stop the parse. With faults null it is dropped silently.
std::vector<Step> parse_script(const std::string& text, std::vector<ScriptFault>* faults) {
  std::vector<Step> steps;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    // Counted before blank and comment lines are skipped, so a fault names the line as numbered in
    // the file.
    ++number;
    std::string t = trim(line);
    if (t.empty() || t[0] == '#') continue;
    Step step;
    if (parse_step(t, &step))
      steps.push_back(std::move(step));
    else if (faults)
      faults->push_back({number, t});
  }
  return steps;
}

ScriptedScreen::ScriptedScreen(const std::vector<Step>& steps) {
  for (const Step& s : steps) {
    switch (s.kind) {
      case StepKind::Command:
        commands_.push_back(s.command);
        break;
      case StepKind::Answer:
        answers_[s.entry].push_back(s.answer);
        break;
      case StepKind::Task: {
        // A task change travels in the command queue, keeping its place among the commands: word
        // carries the entry, change the items.
        Command c;
        c.code = kTaskChange;
        c.word = s.entry;
        c.change = s.answer;
        commands_.push_back(std::move(c));
        break;
      }
      case StepKind::Screen:
        // The size is not replayed in sequence; the last screen line holds from the start.
        rows_ = s.rows;
        columns_ = s.columns;
        break;
    }
  }
}

bool ScriptedScreen::next_command(Command* out) {
  if (commands_.empty()) return false;
  *out = std::move(commands_.front());
  commands_.pop_front();
  return true;
}

// Goes to the front, so the next next_command returns it before the rest of the script.
void ScriptedScreen::unread_command(Command command) {
  commands_.push_front(std::move(command));
}

// The queued answer of the entry, consumed in order; none: cancelled (-1) with a note.
int ScriptedScreen::run_dialog(const std::string& entry, SLIST* args) {
  std::string key = entry_part(entry);
  auto it = answers_.find(key);
  // A used-up queue stays in the map, so an empty one counts as no answer too.
  if (it == answers_.end() || it->second.empty()) {
    xpmlog(kScreenMessageSet, 110, entry.c_str());
    return -1;
  }
  Answer a = std::move(it->second.front());
  it->second.pop_front();
  // The items are applied whatever the return code is.
  apply_items(args, a);
  return a.rc;
}

void ScriptedScreen::show(const std::string& entry, const std::vector<std::string>& lines) {
  xpmout(kScreenMessageSet, 111, entry.c_str());
  // Passed through "%s" so that a percent sign in a line is not read as a format.
  for (const std::string& l : lines) xpsout("%s", l.c_str());
}

// Null only when the file cannot be opened. Faulty lines are logged and counted, and the screen is
// still built from the good ones.
std::unique_ptr<Screen> open_script(const std::string& path, int* faults) {
  if (faults) *faults = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    xpmlog(kScreenMessageSet, 100, path.c_str());
    return nullptr;
  }
  std::ostringstream text;
  text << in.rdbuf();
  std::vector<ScriptFault> found;
  std::vector<Step> steps = parse_script(text.str(), &found);
  for (const ScriptFault& f : found)
    xpmlog(kScreenMessageSet, 101, path.c_str(), f.line, f.text.c_str());
  if (faults) *faults = static_cast<int>(found.size());
  return std::make_unique<ScriptedScreen>(steps);
}

}  // namespace qor::platform::screen

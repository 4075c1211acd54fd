// The DATA step runner for `qor`: compiles the step's statements and runs them. Only
// DATA _NULL_ steps run here (data set input and output come with the data step I/O); they
// execute one iteration. PUT writes to the log. Notes on missing values, conversions and
// invalid operations are written when the step ends.
#include <cstring>
#include <string>

#include "host/log.h"
#include "platform/language/compiler.h"
#include "platform/language/runtime.h"
#include "platform/program/driver.h"

namespace qor::platform::language {
namespace {

constexpr int kSet = kDataStepMessageSet;

// "DATA _NULL_ / options" -> the data set names.
std::vector<std::string> output_names(const std::string& text) {
  std::vector<std::string> names;
  std::size_t i = 4;  // after DATA
  int depth = 0;
  std::string cur;
  auto flush = [&] {
    if (!cur.empty()) names.push_back(cur);
    cur.clear();
  };
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c == '/' && depth == 0) break;
    if (c == '(') ++depth;
    else if (c == ')') --depth;
    else if (depth == 0 && (c == ' ' || c == '\t' || c == '\n' || c == '\r')) flush();
    else if (depth == 0) cur.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  }
  flush();
  return names;
}

void log_places(int number, const std::map<std::pair<int, int>, long>& places) {
  xpmlog(kSet, number);
  for (const auto& [at, count] : places) xpmlog(kSet, 12, count, at.first, at.second);
}

void log_compile_notes(const std::vector<CompileNote>& notes) {
  for (const CompileNote& n : notes) {
    if (n.number == 23) {
      xpmlog(kSet, 23, n.name.c_str(), n.places[0].line, n.places[0].column);
      continue;
    }
    xpmlog(kSet, n.number);
    for (const Place& p : n.places) xpmlog(kSet, 18, p.line, p.column);
  }
}

// Writes the variables of the iteration after an execution fault, as the log shows them.
void log_variables(Frame& f) {
  const Program& p = f.program();
  std::string line;
  for (int pass = 0; pass < 2; ++pass)
    for (std::size_t i = 0; i < p.symbols.size(); ++i) {
      const Symbol& s = p.symbols[i];
      if (s.temporary || s.automatic != (pass == 1)) continue;
      std::string v;
      if (s.is_char) {
        v = f.text(static_cast<int>(i));
        while (!v.empty() && v.back() == ' ') v.pop_back();
      } else {
        char buf[64];
        double x = f.number(static_cast<int>(i));
        if (x != x) std::snprintf(buf, sizeof buf, ".");
        else std::snprintf(buf, sizeof buf, "%.12g", x);
        v = buf;
      }
      if (!line.empty()) line += ' ';
      line += s.display + "=" + v;
    }
  xpslog("%s", line.c_str());
}

int run_data_step(const Step& step) {
  const Statement& head = step.statements.front();
  std::vector<std::string> names = output_names(head.text);
  if (names.size() != 1 || names[0] != "_NULL_") {
    xpmlog(kSet, 22, step.line, names.empty() ? "" : names[0].c_str());
    return 1;
  }
  CompileSession session;
  for (std::size_t i = 1; i < step.statements.size(); ++i) {
    const Statement& st = step.statements[i];
    session.push(st.text, st.line, st.column);
  }
  if (!step.datalines.empty()) xpmlog(421, 23, step.line, 1, "DATALINES");
  std::shared_ptr<const Program> prog = session.compile();
  session.diagnostics().log();
  if (!prog || !step.datalines.empty()) {
    xpmlog(kSet, 2);
    return 1;
  }
  log_compile_notes(session.notes());
  Frame frame(prog);
  frame.begin_iteration(1);
  RunStatus st = frame.run();
  frame.flush_put();
  int rc = 0;
  if (st == RunStatus::Error || st == RunStatus::Aborted) log_variables(frame);
  RunNotes& notes = frame.notes();
  if (!notes.missing_places.empty()) log_places(10, notes.missing_places);
  if (!notes.math_places.empty()) log_places(14, notes.math_places);
  if (st == RunStatus::Error) {
    xpmlog(kSet, 3);
    rc = 1;
  } else if (st == RunStatus::Aborted) {
    rc = frame.abort_code() > 0 ? frame.abort_code() : 1;
  }
  return rc;
}

struct Registration {
  Registration() { register_data_step(run_data_step); }
} registration;

}  // namespace
}  // namespace qor::platform::language

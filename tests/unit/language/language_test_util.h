// Helpers for the language tests: compile statements, run once, read variables.
#pragma once
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/language/compiler.h"
#include "platform/language/runtime.h"

namespace qor::platform::language::testing {

// Compiles statements separated by ';' (no quotes containing ';' in tests).
inline std::shared_ptr<const Program> compile_text(const std::string& text, CompileSession& s) {
  std::string st;
  int line = 1;
  std::istringstream in(text);
  while (std::getline(in, st, ';')) {
    std::size_t b = st.find_first_not_of(" \n\t");
    if (b == std::string::npos) continue;
    (void)s.push(st.substr(b), line++, 1);  // a statement's diagnostics make compile answer null
  }
  return s.compile();
}

struct Ran {
  std::shared_ptr<const Program> program;
  std::unique_ptr<Frame> frame;
  RunStatus status = RunStatus::Done;
  std::vector<std::string> lines;
  double num(const std::string& name) const {
    return frame->number(program->find_symbol(name));
  }
  std::string text(const std::string& name) const {
    return frame->text(program->find_symbol(name));
  }
};

inline Ran run_text(const std::string& text) {
  Ran r;
  CompileSession s;
  r.program = compile_text(text, s);
  if (!r.program) return r;
  r.frame = std::make_unique<Frame>(r.program);
  auto* lines = &r.lines;
  r.frame->set_output([lines](const std::string& l, int) { lines->push_back(l); });
  r.frame->set_loop_budget(1000000);
  r.status = r.frame->run();
  r.frame->flush_put();
  return r;
}

}  // namespace qor::platform::language::testing

// The DATA step runner for `qor`: reads the DATA statement (output data sets with their
// options, _NULL_, VIEW=), compiles the step's statements and runs the observation loop
// (data_step_io.h). `DATA v / VIEW=v;` stores the step as a view member instead; the view
// provider of kind DATASTEP runs it whenever the view is read, its rows kept in memory.
#include <cstring>
#include <string>

#include "host/dataset.h"
#include "host/log.h"
#include "platform/data/dataset_handle.h"
#include "platform/data/views.h"
#include "platform/language/compiler.h"
#include "platform/datastep/data_step_io.h"
#include "platform/language/runtime.h"
#include "platform/library/librefs.h"
#include "platform/program/driver.h"

namespace qor::platform::language {
namespace {

constexpr int kSet = kDataStepMessageSet;
constexpr int kMaxViewDepth = 8;
thread_local int g_view_depth = 0;

struct DataHead {
  std::vector<DataSetRef> outputs;  // empty for _NULL_
  std::string view;                 // VIEW= name, upper case
};

// "DATA a(options) b / VIEW=v" -> the outputs and the view; false after a message.
bool parse_head(const Statement& head, DataHead* out) {
  Diagnostics diags;
  Lexer lex(head.text, head.line, head.column);
  Token t = lex.next();  // DATA
  std::size_t end = 0;
  if (!parse_data_set_list(lex, t.end, &out->outputs, &end, diags)) {
    diags.log();
    return false;
  }
  lex.reset_to(end);
  Token nx = lex.next();
  if (nx.kind == Tok::Op && nx.op == OpCode::Slash_) {
    Token opt = lex.next(), eq = lex.next(), name = lex.next();
    if (opt.kind != Tok::Name || opt.text != "VIEW" || eq.op != OpCode::Eq ||
        name.kind != Tok::Name) {
      xpmlog(kSet, 58, head.line, "give VIEW=name after the slash");
      return false;
    }
    out->view = name.text;
    nx = lex.next();
  }
  if (nx.kind != Tok::End) {
    xpmlog(kSet, 58, head.line, ("'" + nx.text + "' is not expected").c_str());
    return false;
  }
  if (out->outputs.size() == 1 && out->outputs[0].member == "_NULL_" &&
      out->outputs[0].libref.empty())
    out->outputs.clear();
  if (!out->view.empty() &&
      (out->outputs.size() != 1 || out->outputs[0].member != out->view)) {
    xpmlog(kSet, 58, head.line, "the view must be the one data set the step writes");
    return false;
  }
  return true;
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

// Compiles the statements after the DATA statement; null after the messages.
std::shared_ptr<const Program> compile_step(const Step& step, int* datalines_line) {
  CompileSession session;
  *datalines_line = step.line;
  for (std::size_t i = 1; i < step.statements.size(); ++i) {
    const Statement& st = step.statements[i];
    std::string w = first_word(st.text);
    if (w == "DATALINES" || w == "CARDS" || w == "LINES" || w == "DATALINES4" || w == "CARDS4" ||
        w == "LINES4")
      *datalines_line = st.line + 1;
    // A statement that does not parse is in the session's diagnostics; compile then answers
    // null and they are logged below.
    (void)session.push(st.text, st.line, st.column);
  }
  std::shared_ptr<const Program> prog = session.compile();
  session.diagnostics().log();
  if (!prog) {
    xpmlog(kSet, 2);
    return nullptr;
  }
  log_compile_notes(session.notes());
  return prog;
}

// The text that stores a step in a view member: its statements and data lines.
std::string step_text(const Step& step) {
  std::string text;
  for (const Statement& st : step.statements) text += st.text + ";\n";
  for (const std::string& l : step.datalines) text += l + "\n";
  if (!step.datalines.empty()) text += ";\n";
  text += "run;\n";
  return text;
}

int define_view(const Step& step, const DataHead& head) {
  int datalines_line = 0;
  if (!compile_step(step, &datalines_line)) return 1;
  const DataSetRef& ref = head.outputs[0];
  std::string lib = ref.libref.empty() ? "WORK" : ref.libref;
  std::string path;
  if (member_path(lib, ref.member, "qor7bvew", &path) != 0) {
    xpmlog(203, 4);
    return 1;
  }
  // A data set of the same name would hide the view: one that stays stops the step.
  if (int rc = xddel2(lib.c_str(), ref.member.c_str(), "DATA"); rc != 0 && rc != kXoNoSuchMember) {
    data::report_status(rc);
    return 1;
  }
  if (int rc = data::write_view_member(path, "DATASTEP", step_text(step), ref.label)) {
    data::report_status(rc);
    return 1;
  }
  xpmlog(kSet, 47, (lib + "." + ref.member).c_str());
  return 0;
}

int run_data_step(const Step& step) {
  DataHead head;
  if (!parse_head(step.statements.front(), &head)) return 1;
  if (!head.view.empty()) return define_view(step, head);
  int datalines_line = 0;
  std::shared_ptr<const Program> prog = compile_step(step, &datalines_line);
  if (!prog) return 1;
  DataStepRun run(prog, head.outputs, &step.datalines, datalines_line, nullptr);
  return run.run();
}

// The rows of a DATA step view, produced by running its step once when it is opened.
class StepViewRows : public data::ViewRows {
 public:
  explicit StepViewRows(MemoryRows rows) : rows_(std::move(rows)) {}
  int next(unsigned char* row) override {
    if (at_ >= rows_.count) return kXoEndOfData;
    std::size_t len = static_cast<std::size_t>(rows_.row_length);
    std::memcpy(row, rows_.rows.data() + static_cast<std::size_t>(at_) * len, len);
    ++at_;
    return 0;
  }

 private:
  MemoryRows rows_;
  std::int64_t at_ = 0;
};

int open_step_view(const std::string& definition, std::vector<data::Column>* columns,
                   std::unique_ptr<data::ViewRows>* rows) {
  std::vector<ProgramItem> items = split_program(definition);
  if (items.empty() || !items[0].is_step || items[0].step.kind != "DATA") return kXoViewFailed;
  const Step& step = items[0].step;
  DataHead head;
  if (!parse_head(step.statements.front(), &head) || head.outputs.size() != 1)
    return kXoViewFailed;
  if (g_view_depth >= kMaxViewDepth) {
    xpmlog(kSet, 56, head.view.c_str());
    return kXoViewFailed;
  }
  ++g_view_depth;
  int datalines_line = 0;
  std::shared_ptr<const Program> prog = compile_step(step, &datalines_line);
  MemoryRows memory;
  int rc = 1;
  if (prog) {
    DataStepRun run(prog, head.outputs, &step.datalines, datalines_line, &memory);
    rc = run.run();
  }
  --g_view_depth;
  if (rc != 0 || memory.columns.empty()) return kXoViewFailed;
  *columns = memory.columns;
  *rows = std::make_unique<StepViewRows>(std::move(memory));
  return 0;
}

struct Registration {
  Registration() {
    register_data_step(run_data_step);
    data::register_view_provider("DATASTEP", open_step_view);
  }
} registration;

}  // namespace
}  // namespace qor::platform::language

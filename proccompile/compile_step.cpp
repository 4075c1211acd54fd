// Procedure COMPILE's step. The PROC statement's options come first; VAR, BY and OUTPUT are
// the step's own statements; every other statement (the program with its methods, blocks and
// RUNMETHOD statements) goes to one compile session. The program is compiled once, run once or
// per observation and BY group, and the methods it defines are stored in the output catalog.
#include "proccompile/compile_step.h"

#include <algorithm>
#include <vector>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "compiler/partition_network.h"
#include "compiler/method_session.h"
#include "records/rskcmp.h"
#include "engine/methods.h"
#include "engine/rskcon.h"
#include "engine/run_context_startup.h"
#include "records/routine_vectors.h"
#include "envstore/environment.h"
#include "records/object_record.h"
#include "host/compiler.h"
#include "host/exit.h"
#include "host/log.h"
#include "host/module.h"
#include "host/pool.h"
#include "host/objects.h"
#include "host/step.h"
#include "proccompile/compile_options.h"
#include "proccompile/compile_run.h"
#include "support/runtime.h"

namespace qor {

namespace {

constexpr int kCompileSet = 672;
constexpr int kSymbolTableSet = 598, kSymbolTableHeading = 8900;
constexpr int kCheckNoMemory = 1016;  // check_method: no memory for the method's source
constexpr int kErrorParse = 3000;

// One statement of the step: its text (without ';') and its words.
struct StepStatement {
  std::string text;
  std::vector<std::string> words;
  int line = 0, column = 1;  // where the statement starts in the program
};

std::vector<StepStatement> step_statements() {
  std::vector<StepStatement> out;
  int count = 0;
  if (xstpinf(nullptr, &count, nullptr) != 0) return out;
  for (int i = 0; i < count; ++i) {
    XSTEPLN line{};
    if (xstpstm(i, &line) != 0) continue;
    StepStatement s;
    s.text.assign(line.text, static_cast<std::size_t>(line.length));
    s.line = line.line;
    s.column = line.column;
    s.words = split_words(s.text);
    if (!s.words.empty()) out.push_back(std::move(s));
  }
  return out;
}

// The PROC statement's text after PROC COMPILE.
std::string option_text(const StepStatement& proc) {
  std::size_t at = 0;
  for (int word = 0; word < 2; ++word) {
    while (at < proc.text.size() && std::isspace(static_cast<unsigned char>(proc.text[at]))) ++at;
    while (at < proc.text.size() && !std::isspace(static_cast<unsigned char>(proc.text[at]))) ++at;
  }
  return proc.text.substr(at);
}

// The host compiler's SOLVE, DYNAMIC_ARRAY and CALLSUBR; 0, or 1 after the message of the
// function that cannot be installed.
int install_functions(CMPPGM* program) {
  if (cmpamin(program) != 0) return xpslog("%1zUnable to install SOLVE function."), 1;
  if (cmpdyna(program) != 0) return xpslog("%1zUnable to install DYNAMIC_ARRAY function."), 1;
  if (cmpfrna(program) != 0) return xpslog("%1zUnable to install CALLSUBR function."), 1;
  if (install_bucket_function(program) != 0)
    return xpslog("%1zUnable to install partition_network function."), 1;
  return 0;
}

// The state of one step.
struct CompileStep {
  CompileOptions options;
  CompileRun run;
  MethodSession* session = nullptr;
  CMPSESS* context = nullptr;
  RSKCON* con = nullptr;
  std::vector<const char*> libraries;
  std::vector<CMPTEXT> library_texts;     // LIBRARY= names as the compiler's descriptors
  std::vector<CMPTEXT*> library_descriptors;
  std::string package_entry;              // LIBREF.MEMBER.PACKAGE with PACKAGE=
  WOBOBJECT* manager = nullptr;           // the output manager
  std::vector<std::string> program;  // the statements handed to the compile session
  std::vector<std::pair<int, int>> places;  // where each of them starts in the program
  std::vector<std::string> methods;  // the method each of them belongs to ("" outside one)
};

// The libraries a method check compiles with: the package being stored, then LIBRARY=.
std::vector<CMPTEXT*> check_libraries(CompileStep* step, CMPTEXT* package) {
  std::vector<CMPTEXT*> out;
  if (!step->package_entry.empty()) {
    auto n = static_cast<std::uint16_t>(step->package_entry.size());
    *package = CMPTEXT{n, n, step->package_entry.data()};
    out.push_back(package);
  }
  out.insert(out.end(), step->library_descriptors.begin(), step->library_descriptors.end());
  return out;
}

// Opens the environment of ENV= in a run context of the step; a failure is reported and stops
// the compilation.
void setup_environment(CompileStep* step) {
  if (wiinstl(kEngineKey, "QORENGIN", 1) != 0) {
    xebug("COMPILE cannot load QORENGIN appendage.");
    xexit(kCompileExitNoAppendage);
  }
  if (wiinstl(kEnvironmentKey, "QORENVSV", 1) != 0) {
    xebug("COMPILE cannot load QORENVSV appendage.");
    xexit(kCompileExitNoAppendage);
  }
  std::string& name = step->options.environment;
  // A context only partly built (its failure reported) is ended; the step then fails below.
  if (rskinit(&step->con, 0, nullptr, nullptr) != 0) {
    rskterm(step->con);
    step->con = nullptr;
  }
  NameHead head{0, static_cast<std::uint16_t>(name.size()), name.data()};
  if (step->con && rssenvy(step->con, &head) == 0 &&
      rskcmp0(step->con, step->context->program, 1, 0, nullptr) == 0) {
    // The environment declares the names it knows as a run does: arrays, parameter matrices
    // and the cash-flow vectors become vectors the methods may subscript.
    step->session->con = step->con;
    step->context->declaration_callback = &rskcmpd;
    return;
  }
  xpmlog(kCompileSet, 15, static_cast<int>(name.size()), name.c_str());
  step->context->error_word = 1;
  name.clear();
}

// The method a program line belongs to: that of the last statement starting at or before it;
// empty outside a method.
const std::string& method_at(const CompileStep* step, int line) {
  static const std::string kNone;
  const std::string* method = &kNone;
  for (std::size_t i = 0; i < step->places.size() && step->places[i].first <= line; ++i)
    method = &step->methods[i];
  return *method;
}

// The compile session places each statement at its line and column in the program, so its
// messages name the program's own positions; a statement's method is named after its position
// ("Line L column C (method M):").
std::string with_method(const std::string& text, const CompileStep* step) {
  static const std::string kLine = "Line ";
  std::string out;
  std::size_t from = 0;
  for (std::size_t at = text.find(kLine); at != std::string::npos; at = text.find(kLine, from)) {
    std::size_t end = at + kLine.size();
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
    if (end == at + kLine.size()) {
      out.append(text, from, end - from);
      from = end;
      continue;
    }
    const int line = std::stoi(text.substr(at + kLine.size(), end - at - kLine.size()));
    std::size_t colon = text.find(':', end);
    out.append(text, from, (colon == std::string::npos ? end : colon) - from);
    from = colon == std::string::npos ? end : colon;
    const std::string& method = method_at(step, line);
    if (colon != std::string::npos && !method.empty()) out += " (method " + method + ")";
  }
  out.append(text, from, std::string::npos);
  return out;
}

// The method of the program line of a message the session gives when it compiles the program;
// the position itself is the program's already.
const char* compile_position(CMPSESS* session, int* line, int*) {
  auto* step = static_cast<CompileStep*>(session->position_user);
  if (!step) return nullptr;
  const std::string& method = method_at(step, *line);
  return method.empty() ? nullptr : method.c_str();
}

// Logs the captured compiler messages of a refused statement, with the method named.
void log_captured(const CMPTEXT& messages, const CMPTEXT& errors, const CompileStep* step) {
  const CMPTEXT& t = messages.length ? messages : errors;
  if (!t.length) return;
  std::string text = with_method(std::string(t.text, t.length), step);
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  xpslog("%*s", static_cast<int>(text.size()), text.c_str());
}

// Hands the program's statements to the compile session, then ends its source. 0, or 1 when a
// statement was refused.
int compile_statements(CompileStep* step) {
  char message_text[2048], error_text[512];
  int result = 0;
  for (std::size_t i = 0; i < step->program.size(); ++i) {
    CMPTEXT messages{sizeof message_text, 0, message_text};
    CMPTEXT errors{sizeof error_text, 0, error_text};
    std::string statement = step->program[i] + ";";
    // The statement is text i + 1 of the session, placed at its line and column.
    cmpopt2(step->context, kCmpOptionLineBase, static_cast<int>(i) + 1 - step->places[i].first);
    cmpopt2(step->context, kCmpOptionColumn, step->places[i].second);
    if (cmpprss(step->context, statement.c_str(), 0, &messages, &errors) > 0) {
      log_captured(messages, errors, step);
      result = 1;
    }
  }
  method_endcheck(step->context);
  CMPTEXT messages{sizeof message_text, 0, message_text};
  CMPTEXT errors{sizeof error_text, 0, error_text};
  int rc = cmpprss(step->context, kCmpEndMarker, 0, &messages, &errors);
  if (rc > 0 || rc == kCmpIncomplete) {
    log_captured(messages, errors, step);
    if (rc == kCmpIncomplete) xpmlog(kCompileSet, 30);
    result = 1;
  }
  return result != 0 || step->context->error_word != 0 ? 1 : 0;
}

// The listings asked for: the statements and the VAR list.
void list(CompileStep* step) {
  const CompileListing& l = step->options.listing;
  if (!(l.source || l.program || l.dependencies || l.code || l.xref || l.details)) return;
  xpmout(kCompileSet, 17);
  for (CMPSYM* s = cmplstv(step->context->program); s; s = s->next)
    if (s->cls == 'v' || s->cls == 'a' || s->cls == 'm')
      xpmout(kCompileSet, 31, "        ", s->name_len, s->name);
  if (!step->run.var_list.empty()) {
    xpmout(kCompileSet, 18);
    for (const std::string& name : step->run.var_list)
      xpmout(kCompileSet, 31, "VAR:    ", static_cast<int>(name.size()), name.c_str());
  }
  if (l.dependencies) {
    xpmout(kCompileSet, 37);
    cmppdep(step->context->program);
  }
  if (l.source || l.program) {
    xpmout(kCompileSet, 32);
    int number = 0;
    for (const std::string& text : step->program)
      xpmout(kCompileSet, 33, ++number, static_cast<int>(text.size()), text.c_str());
  }
}

// Checks a method against the open environment: it is defined there and its source translated
// as a method of its kind. 0, or 1 when the check failed.
int check_method(CompileStep* step, MethodRecord* m, bool first) {
  NameHead name{0, static_cast<std::uint16_t>(m->name_length), m->name};
  NameHead description{0, static_cast<std::uint16_t>(m->description_length), m->description};
  RSKOBJF* object = nullptr;
  if (rsktrnd(step->con, &object, &name, &description, m->kind, nullptr) != 0 || !object)
    return 1;
  CMPTEXT start{20, static_cast<std::uint16_t>(std::strlen(m->start_label)), m->start_label};
  CMPTEXT end{20, static_cast<std::uint16_t>(std::strlen(m->end_label)), m->end_label};
  CMPTEXT* lines = nullptr;
  int count = 0;
  if (cmplsrc(step->context->program, &start, &end, &lines, &count) != 0) return 1;
  // Every non-empty line followed by its terminating zero byte, in memory of the run context.
  std::size_t size = 0;
  int line_count = 0;
  for (int i = 0; i < count; ++i)
    if (lines[i].length > 0) {
      size += lines[i].length + 1u;
      ++line_count;
    }
  QORPOOL* pool = step->con->current_pool ? step->con->current_pool : step->con->env_pool;
  char* text = size && pool ? static_cast<char*>(pool->allocate(pool, size, kPoolPlain)) : nullptr;
  if (size && !text) {
    xpmlog(kCompileSet, 23, m->name_length, m->name);
    return kCheckNoMemory;
  }
  char* at = text;
  for (int i = 0; i < count; ++i) {
    if (lines[i].length == 0) continue;
    std::memcpy(at, lines[i].text, lines[i].length);
    at += lines[i].length;
    *at++ = 0;
  }
  CMPTEXT package{};
  std::vector<CMPTEXT*> libraries = check_libraries(step, &package);
  int rc = first && rskcmp0(step->con, nullptr, 0, static_cast<int>(libraries.size()),
                            libraries.data()) != 0;
  auto* method = static_cast<RSKTRN*>(object->record);
  if (rc == 0)
    rc = rsktrni(step->con, method, text, static_cast<int>(size), line_count, 0, nullptr, 0, 3) != 0;
  if (text) pool->free(pool, text, size, 0);
  return rc ? 1 : 0;
}

// An output title: method 439 with level 1, justification -1 and the text as label.
void set_title(WOBOBJECT* manager, const std::string& title) {
  KPWLABEL label{};
  kpwtxt(&label, title.data(), static_cast<int>(title.size()));
  WOBARG args[3] = {{kpw::kTitleLevel, kpw::kInteger, nullptr, 1},
                    {kpw::kTitleJustify, kpw::kInteger, nullptr, -1},
                    {kpw::kTitleLabel, kpw::kLabelType, &label, 0}};
  void* argv[3] = {&args[0], &args[1], &args[2]};
  wobmth(manager, nullptr, kpw::kSetTitle, 3, argv);
}

// A message about a subroutine or method (name) and the output catalog: with OUTLIB= given as
// a path, message path_number with the path; otherwise catalog_number with libref and member.
void catalog_message(const CompileStep* step, int path_number, int catalog_number,
                     const char* name, int name_length, const std::string* entry = nullptr) {
  const CompileOptions& o = step->options;
  if (!o.out_path.empty()) {
    xpmlog(kCompileSet, path_number, name_length, name, static_cast<int>(o.out_path.size()),
           o.out_path.c_str());
  } else if (entry) {
    xpmlog(kCompileSet, catalog_number, name_length, name, static_cast<int>(entry->size()),
           entry->c_str());
  } else {
    xpmlog(kCompileSet, catalog_number, name_length, name, static_cast<int>(o.out_libref.size()),
           o.out_libref.c_str(), static_cast<int>(o.out_member.size()), o.out_member.c_str());
  }
}

// LISTCODE: the generated code under the output title "Listing of Program Code"; with a debug
// value the symbol table of the compiled program.
void list_code(CompileStep* step) {
  if (step->options.listing.code) {
    xpmout(kCompileSet, 19);
    if (step->manager) set_title(step->manager, "Listing of Program Code");
    cmppsts(step->context->program);
  }
  if (step->options.debug) {
    xpmout(kSymbolTableSet, kSymbolTableHeading, step->options.debug);
    cmppsbt(step->context->program);
  }
}

// The FUNCTIONs and SUBROUTINEs the program defines: with PACKAGE= each is stored in the
// package of the output catalog (one transaction each, stopping at the first failure);
// without it they are listed. 0, or 1 after a failure.
int write_subroutines(CompileStep* step) {
  CMPPGM* program = step->context->program;
  CMPSUBDEF* units = cmpsubl(program);
  if (!units) return 0;
  if (step->package_entry.empty()) {
    xpmlog(kCompileSet, 2);
    for (CMPSUBDEF* u = units; u; u = u->next) catalog_message(step, 3, 4, u->name, u->name_len);
    return 0;
  }
  std::string& entry = step->package_entry;
  auto n = static_cast<std::uint16_t>(entry.size());
  CMPTEXT name{n, n, entry.data()};
  CMPTEXT* descriptors[1] = {&name};
  void* package = rsxlib(descriptors, 1, program);
  if (!package) {
    xpmlog(kCompileSet, 5, static_cast<int>(entry.size()), entry.c_str());
    return 1;
  }
  for (CMPSUBDEF* u = units; u; u = u->next) {
    if (rsxfca(package, u->name, u->name_len, program) != 0) {
      step->context->error_word = 1;
      catalog_message(step, 6, 7, u->name, u->name_len, &entry);
      return 1;
    }
    catalog_message(step, 8, 9, u->name, u->name_len, &entry);
  }
  return 0;
}

// MODEL=: the program's statements saved as an entry of type MODEL, named LIB.CATALOG.ENTRY,
// or ENTRY in the output catalog (WORK.MODELS without one). 0, or 1 after message 672/1.
int save_model(CompileStep* step) {
  const std::string& model = step->options.model;
  std::string full = model;
  if (model.find('.') == std::string::npos)
    full = step->options.catalog_output
               ? step->options.out_libref + "." + step->options.out_member + "." + model
               : "WORK.MODELS." + model;
  full += ".MODEL";
  std::string& label = step->options.label;
  CMPTEXT none{0, 0, nullptr};
  auto n = static_cast<std::uint16_t>(std::min<std::size_t>(label.size(), 256));
  CMPTEXT description{n, n, label.data()};
  int rc = cmpsavs(step->context, full.c_str(), static_cast<int>(full.size()), &none,
                   &description, &none);
  if (rc != 0) {
    xpmlog(kCompileSet, 1, static_cast<int>(model.size()), model.c_str(), rc);
    return 1;
  }
  xpmlog(kCompileSet, 35, static_cast<int>(model.size()), model.c_str(),
         static_cast<int>(full.size()), full.c_str());
  return 0;
}

// The method listing table of LISTMETH: one text column "methstmts" bound to a line, the
// first row the heading 672/10; closed and published when the methods are listed.
struct MethodTable {
  WOBOBJECT* data = nullptr;
  WOBOBJECT* table = nullptr;
  char line[kpw::kTextWidth + 1] = {};
};

int kpw_call(WOBOBJECT* object, int method, std::vector<WOBARG> args) {
  std::vector<void*> argv;
  for (auto& a : args) argv.push_back(&a);
  int rc = static_cast<int>(
      wobmth(object, nullptr, method, static_cast<int>(argv.size()), argv.data()));
  if (rc < 0) xprrlog(rc);
  return rc;
}

void table_row(void* user, const char* text, int length) {
  auto* t = static_cast<MethodTable*>(user);
  std::memset(t->line, ' ', kpw::kTextWidth);
  std::memcpy(t->line, text, std::clamp(length, 0, static_cast<int>(kpw::kTextWidth)));
  kpw_call(t->data, kpw::kAddRow, {});
}

// Opens the table; 0, or 1 after a failing output call.
int open_method_table(WOBOBJECT* manager, MethodTable* t) {
  char heading[256];
  int n = std::max(0, wkread(kCompileSet, 10, heading, sizeof heading));
  KPWLABEL label{};
  kpwtxt(&label, heading, n);
  static const char kName[] = "MethodListing", kColumn[] = "methstmts",
                    kTemplate[] = "cmp.MethodListing";
  std::memset(t->line, ' ', kpw::kTextWidth);
  if (kpw_call(manager, kpw::kGetObject,
               {{kArgClassName, kWobText, "kpw", 3},
                {kArgObjectName, kWobText, "data", 4},
                {kpw::kName, kWobText, kName, static_cast<int>(sizeof kName - 1)},
                {kpw::kLabel, kpw::kLabelType, &label, 0},
                {kArgResult, kWobObjectSlot, &t->data, 0}}) < 0 ||
      !t->data)
    return 1;
  if (kpw_call(t->data, kpw::kAddColumn,
               {{kpw::kName, kWobText, kColumn, static_cast<int>(sizeof kColumn - 1)},
                {kpw::kColumnType, kpw::kInteger, nullptr, kpw::kTextColumn},
                {kpw::kFormatWidth, kpw::kInteger, nullptr, kpw::kTextWidth},
                {kpw::kValueAddress, kpw::kAddress, t->line, 0}}) < 0 ||
      kpw_call(t->data, kpw::kCloseColumns, {}) < 0 ||
      kpw_call(manager, kpw::kTable,
               {{kpw::kDataObject, kpw::kAddress, t->data, 0},
                {kpw::kTemplate, kWobText, kTemplate, static_cast<int>(sizeof kTemplate - 1)},
                {kpw::kTableFlag, kpw::kInteger, nullptr, 1},
                {kpw::kOutputSlot, kWobObjectSlot, &t->table, 0}}) < 0)
    return 1;
  table_row(t, heading, n);
  return 0;
}

// Closes and publishes the table; 0, or 1 after a failing output call.
int close_method_table(WOBOBJECT* manager, MethodTable* t) {
  if (kpw_call(t->data, kpw::kCloseObject, {}) < 0) return 1;
  return kpw_call(manager, kpw::kPublish, {{kpw::kOutput, kpw::kAddress, t->table, 0}}) < 0 ? 1
                                                                                            : 0;
}

// Stores the methods defined in this step in the output catalog; with an environment open,
// only those that pass its check. 0, 1 when a method fails the check, kCompileExitNotStored
// when one cannot be stored.
int write_methods(CompileStep* step) {
  int result = 0;
  bool first = true;
  MethodTable table;
  bool listing = step->options.listing.methods;
  if (listing && (!step->manager || open_method_table(step->manager, &table) != 0)) return 1;
  for (MethodRecord* m = step->session->methods_head; m; m = m->next) {
    if (!m->defined_here || !m->complete) continue;
    if (listing) list_method(step->context, m, &table_row, &table);
    if (step->con) {
      int failed = check_method(step, m, first);
      first = false;
      if (failed) {
        if (failed != kCheckNoMemory) catalog_message(step, 21, 22, m->name, m->name_length);
        result = std::max(result, 1);
        continue;
      }
    }
    // Host status words are negative: any nonzero result is a method not stored.
    if (write_method(step->context, m) != 0) {
      catalog_message(step, 11, 12, m->name, m->name_length);
      result = kCompileExitNotStored;
    } else {
      catalog_message(step, 13, 14, m->name, m->name_length);
    }
  }
  if (listing && close_method_table(step->manager, &table) != 0)
    return std::max(result, kCompileExitNotCompiled);
  return result;
}

// Sorts the step's statements: VAR, BY and OUTPUT are read here, the rest is the program.
int sort_statements(CompileStep* step, const std::vector<StepStatement>& statements) {
  int result = 0;
  std::string method;  // the method the statements belong to
  for (std::size_t i = 1; i < statements.size(); ++i) {
    const StepStatement& s = statements[i];
    std::string keyword = upper(s.words.front());
    int rc = 0;
    if (keyword == "VAR" || keyword == "VARS" || keyword == "VARIABLE" ||
        keyword == "VARIABLES")
      rc = read_var_statement(&step->run, s.words);
    else if (keyword == "BY")
      rc = read_by_statement(&step->run, s.words);
    else if (keyword == "OUTPUT" && s.words.size() > 1)
      rc = read_output_statement(&step->run, s.words);
    else if (keyword != "KVLMODELS") {
      if (keyword == "METHOD" && s.words.size() > 1) method = s.words[1];
      step->program.push_back(s.text);
      step->places.emplace_back(s.line, s.column);
      step->methods.push_back(method);
      if (keyword == "ENDMETHOD") method.clear();
    }
    if (rc != 0) result = 1;
  }
  return result;
}

// Points the session's method store at the output catalog.
void set_output_catalog(CompileStep* step) {
  MethodSession* s = step->session;
  std::memset(s->output_library, 0, sizeof s->output_library);
  std::memcpy(s->output_library, step->options.out_libref.data(),
              std::min<std::size_t>(step->options.out_libref.size(), sizeof s->output_library));
  std::memset(s->output_catalog, 0, sizeof s->output_catalog);
  std::memcpy(s->output_catalog, step->options.out_member.data(),
              std::min<std::size_t>(step->options.out_member.size(), kMethodNameMax));
}

// Compiles and runs the program and stores its methods; the step's session is open. 0, or
// the step's exit code: kCompileExitNotCompiled when the step stops before storing (a
// statement refused, the program not compiled or failing), kCompileExitNotStored when a
// method, subroutine or model could not be stored.
int compile_and_run(CompileStep* step, const std::vector<StepStatement>& statements) {
  CMPPGM* program = step->context->program;
  if (!step->options.libraries.empty()) {
    for (std::string& l : step->options.libraries) {
      l = upper(l);
      step->libraries.push_back(l.c_str());
      auto n = static_cast<std::uint16_t>(l.size());
      step->library_texts.push_back(CMPTEXT{n, n, l.data()});
    }
    for (CMPTEXT& t : step->library_texts) step->library_descriptors.push_back(&t);
    step->session->libraries = step->libraries.data();
    step->session->library_count = static_cast<int>(step->libraries.size());
    handle_liblist(step->context);
    // The same libraries give the functions and subroutines the program calls.
    if (!rsxlib(step->library_descriptors.data(),
                static_cast<int>(step->library_descriptors.size()), program))
      step->context->error_word = 1;
  }
  if (step->options.catalog_output) set_output_catalog(step);
  if (!step->options.package.empty())
    step->package_entry = upper(step->options.out_libref + "." + step->options.out_member + "." +
                                step->options.package);
  if (!step->options.environment.empty()) setup_environment(step);
  if (sort_statements(step, statements) != 0) step->context->error_word = kErrorParse;
  // A step stopped by errors stores nothing: when it defines methods, the log says so. With or
  // without an output catalog the step ends nonzero, since the log holds its error.
  auto stopped = [&] {
    if (!step->options.catalog_output) return kCompileExitNotCompiled;
    if (std::any_of(step->methods.begin(), step->methods.end(),
                    [](const std::string& m) { return !m.empty(); }))
      xpmlog(kCompileSet, 9501, static_cast<int>(step->options.out_libref.size()),
             step->options.out_libref.c_str(), static_cast<int>(step->options.out_member.size()),
             step->options.out_member.c_str());
    return kCompileExitNotCompiled;
  };
  if (step->context->error_word != 0) return stopped();
  if (bind_step_variables(&step->run, program) != 0) return stopped();
  if (compile_statements(step) != 0) return stopped();
  list(step);
  char work[64] = {};
  if (cmppdv(0, work, 0, program) != 0 || program->error_count) return stopped();
  if (cmpgen(program) != 0 || program->error_count) {
    xpmlog(kCompileSet, 34);
    return stopped();
  }
  list_code(step);
  bool failed = run_program(&step->run, program) != 0;
  if (close_step_data(&step->run, failed) != 0) failed = true;
  int result = 0;
  if (!step->options.model.empty() && !failed && save_model(step) != 0)
    result = kCompileExitNotStored;
  if (!step->options.catalog_output || failed) return failed ? stopped() : result;
  if (write_subroutines(step) != 0) return kCompileExitNotStored;
  return std::max(result, write_methods(step));
}

// The output delivery system's manager from the object system's root; ends the step with a
// negative result of the root's method.
WOBOBJECT* output_manager() {
  WOBOBJECT* manager = nullptr;
  WOBARG args[3] = {{kArgClassName, kWobText, "kpw", 3},
                    {kArgObjectName, kWobText, "manager", 7},
                    {kArgResult, kWobObjectSlot, &manager, 0}};
  void* argv[3] = {&args[0], &args[1], &args[2]};
  int rc = static_cast<int>(wobmth(xobinit(nullptr), nullptr, kRootGetObject, 3, argv));
  if (rc < 0) xexit(rc);
  return manager;
}

// The procedure's title in the output: method 439 with level 1, justification -1 and the
// label "COMPILE Procedure", then method 435.
void set_output_title(WOBOBJECT* manager) {
  set_title(manager, "COMPILE Procedure");
  wobmth(manager, nullptr, kpw::kStartOutput, 0, nullptr);
}

}  // namespace

void qorcompl() {
  // The host compiler appendage: without it nothing of the step can run.
  if (wiinstl(kCompilerKey, kCompilerModule, 1) != 0) {
    xpmlog(kCompileSet, 36);
    xexit(kCompileExitNoFunction);
  }
  std::vector<StepStatement> statements = step_statements();
  CompileStep step;
  step.run.options = &step.options;
  if (statements.empty() || read_compile_options(option_text(statements.front()),
                                                 &step.options) != 0)
    xexit(kErrorParse);
  WOBOBJECT* manager = output_manager();
  step.manager = manager;
  step.session = rskcompi(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
  if (!step.session) xexit(1016);
  step.context = step.session->context;
  step.context->position_callback = &compile_position;
  step.context->position_user = &step;
  if (install_functions(step.context->program) != 0) {
    rskcompe(step.context);
    xexit(kCompileExitNoFunction);
  }
  set_output_title(manager);
  int result = compile_and_run(&step, statements);
  (void)close_step_data(&step.run, true);  // dropped: nothing to keep
  if (step.con) {
    if (step.con->compiler && step.con->compiler->session.program == step.context->program)
      step.con->compiler->session.program = nullptr;
    rskterm(step.con);
  }
  rskcompe(step.context);
  xexit(result);
}

}  // namespace qor

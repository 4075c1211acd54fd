// The qor command: runs a QOR program. Log on stderr (or -log FILE), listing on stdout (or
// -print FILE). Options: --generic, -OPTION value, -set NAME value, -events FILE, -html FILE
// (the output system's tables and graphs also as an HTML page), and --script FILE, the screen
// script that editors and displays read their commands from. `qor serve` runs the component
// server, `qor call` is its client; --worker is the server's worker mode. `qor graph` draws
// every BY group of a result data set as SVG files and an HTML page.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/classes.h"
#include "host/editors.h"
#include "host/library.h"
#include "host/frame_manager.h"
#include "host/lists.h"
#include "host/log.h"
#include "host/module.h"
#include "host/slist_documents.h"
#include "platform/kernel/log_sink.h"
#include "platform/kernel/options_store.h"
#include "platform/objects/object_monitor.h"
#include "platform/output/output_manager.h"
#include "platform/program/driver.h"
#include "platform/screen/screen.h"
#include "platform/server/server.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: qor [--generic] [-log FILE] [-print FILE] [-events FILE]\n"
               "           [-html FILE] [-set NAME VALUE] [-OPTION VALUE] [--script FILE]\n"
               "           PROGRAM.qor\n"
               "       qor [options] [--script FILE] edit LIB.CAT.ENTRY.TYPE [MODE]\n"
               "       qor [options] edit cmpsub LIB.CAT.ENTRY [--mode B|N|E|C] [--script FILE]\n"
               "       qor [options] edit cmpsub LIB.CAT.ENTRY --exists | --delete | --source |\n"
               "                 --rename NEWENTRY | --copy LIB.CAT.ENTRY [--replace]\n"
               "       qor [options] edit action LIB.CAT.ENTRY[.TYPE] | NAME --profile | NAME --env LIB.ENV\n"
               "             [--mode B|N|E]\n"
               "       qor [options] edit model LIB.CAT.ENTRY[.MODSPEC|.MODPARMS] --mode B|N|E|C|F\n"
               "                 [--env LIB.ENV] [--script FILE]\n"
               "       qor [options] edit model LIB.CAT.ENTRY[.TYPE] --exists | --delete |\n"
               "                 --source | --modspec | --rename NEWENTRY | --copy LIB.CAT.ENTRY [--replace] |\n"
               "                 --map MAPFILE --to LIB.CAT.ENTRY [--data DSLIST]\n"
               "       qor serve [qor options] [--socket PATH] [--max-request BYTES]\n"
               "                 [--max-instances N] [--end-wait SECONDS] [--trace N] [--monitor]\n"
               "       qor call --socket PATH CLASS [--instance ID] METHOD|--slot N [ARG ...]\n"
               "       qor call --script FILE\n"
               "       qor [options] graph LIB.MEMBER [--out DIR] [--lib LIBREF=DIR ...]\n");
  return 2;
}

// A whole number of an option, or -1.
long long count_of(const char* text) {
  char* end = nullptr;
  long long n = std::strtoll(text, &end, 10);
  return end && *end == '\0' && n >= 0 ? n : -1;
}

std::FILE* open_out(const char* path) {
  std::FILE* f = std::fopen(path, "w");
  if (!f) std::fprintf(stderr, "qor: cannot write %s\n", path);
  return f;
}

// The three levels of LIB.CAT.ENTRY; false for any other form.
bool three_levels(const std::string& name, std::string parts[3]) {
  std::size_t a = name.find('.'), b = a == std::string::npos ? a : name.find('.', a + 1);
  if (b == std::string::npos || name.find('.', b + 1) != std::string::npos) return false;
  parts[0] = name.substr(0, a);
  parts[1] = name.substr(a + 1, b - a - 1);
  parts[2] = name.substr(b + 1);
  return !parts[0].empty() && !parts[1].empty() && !parts[2].empty();
}

// The levels of LIB.CAT.ENTRY.TYPE; false for any other form.
bool four_levels(const std::string& name, std::string parts[3], std::string* type) {
  std::size_t last = name.rfind('.');
  if (last == std::string::npos || !three_levels(name.substr(0, last), parts)) return false;
  *type = name.substr(last + 1);
  return !type->empty();
}

// qor edit cmpsub and qor edit model: the compiled-subroutine editor in a mode, the model
// editor's check or fit, or one of their catalog operations (a model also maps onto new
// names), run through the editors' routine table of module QORLST1. The result is logged as
// note 421/7 and the editor's message line goes to stderr; results 0 and 1 exit 0 (and a
// mapping's count of role items).
int run_editor(const std::vector<std::string>& args, std::string script, bool model) {
  using namespace qor::platform;
  std::string name, mode = model ? "" : "E", other, member_type, map_file, data_sets, env;
  std::string target[3], parts[3];
  qor::QOREDITREQ req{};
  req.request = qor::EditRequest::Edit;
  int operations = 0;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    bool more = i + 1 < args.size();
    if (a == "--mode" && more) {
      mode = screen::upper(args[++i]);
    } else if ((a == "--script" || a == "-script") && more) {
      script = args[++i];
    } else if (a == "--exists" || a == "--delete" || a == "--source") {
      req.request = a == "--exists"   ? qor::EditRequest::Exists
                    : a == "--delete" ? qor::EditRequest::Delete
                                      : qor::EditRequest::Source;
      ++operations;
    } else if (a == "--rename" && more) {
      req.request = qor::EditRequest::Rename;
      other = args[++i];
      ++operations;
    } else if (a == "--copy" && more && three_levels(args[i + 1], target)) {
      req.request = qor::EditRequest::Copy;
      ++i;
      ++operations;
    } else if (a == "--replace") {
      req.replace = 1;
    } else if (model && a == "--map" && more) {
      req.request = qor::EditRequest::Map;
      map_file = args[++i];
      ++operations;
    } else if (model && a == "--to" && more && three_levels(args[i + 1], target)) {
      ++i;
    } else if (model && a == "--modspec") {
      req.request = qor::EditRequest::ModelSpec;
      ++operations;
    } else if (model && a == "--data" && more) {
      data_sets = args[++i];
    } else if (model && a == "--env" && more) {
      env = args[++i];
    } else if (name.empty() && !a.empty() && a[0] != '-') {
      name = a;
    } else {
      return usage();
    }
  }
  if (model && !three_levels(name, parts) && !four_levels(name, parts, &member_type))
    return usage();
  if ((!model && !three_levels(name, parts)) || operations > 1 ||
      (req.replace && req.request != qor::EditRequest::Copy) ||
      (req.request == qor::EditRequest::Map && target[0].empty()) ||
      (!data_sets.empty() && req.request != qor::EditRequest::Map))
    return usage();
  if (model && req.request == qor::EditRequest::Edit && mode.empty()) {
    qor::xpmlog(screen::kScreenMessageSet, 106);
    return 2;
  }
  std::string env_parts[2];
  if (!env.empty()) {
    std::size_t dot = env.find('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 >= env.size() ||
        env.find('.', dot + 1) != std::string::npos || req.request != qor::EditRequest::Edit)
      return usage();
    env_parts[0] = env.substr(0, dot);
    env_parts[1] = env.substr(dot + 1);
  }
  if (model && req.request != qor::EditRequest::Edit && mode.empty()) mode = "C";
  if (mode.size() != 1 || std::string(model ? "BNECF" : "BNEC").find(mode) == std::string::npos) {
    qor::xpmlog(screen::kScreenMessageSet, 105, mode.c_str());
    return 2;
  }
  bool window = req.request == qor::EditRequest::Edit && screen::is_window_mode(mode);
  int faults = 0;
  if ((window || !script.empty()) && screen::select_screen(script, window, &faults) != 0) return 2;
  if (qor::wiinstl(qor::kEditorsKey, qor::kEditorsModule, 1) != 0) {
    screen::install(nullptr);
    qor::xpmlog(screen::kScreenMessageSet, 104,
                model ? "The model editor" : "The compiled-subroutine editor");
    return 1;
  }
  auto* table = static_cast<qor::QOREDITORS*>(qor::hivector(qor::kEditorsKey & 0xFFFF));
  req.mode = mode[0];
  req.library = parts[0].c_str();
  req.catalog = parts[1].c_str();
  req.entry = parts[2].c_str();
  req.to_library = target[0].c_str();
  req.to_catalog = target[1].c_str();
  req.to_entry = req.request == qor::EditRequest::Rename ? other.c_str() : target[2].c_str();
  req.member_type = member_type.empty() ? nullptr : member_type.c_str();
  req.map_file = map_file.c_str();
  req.data_sets = data_sets.empty() ? nullptr : data_sets.c_str();
  req.env_library = env.empty() ? nullptr : env_parts[0].c_str();
  req.env_name = env.empty() ? nullptr : env_parts[1].c_str();
  qor::FMCOM fm{};
  qor::SLPOOL* pool = qor::slpool_new(1);
  qor::SLIST* lines = nullptr;
  if (pool) qor::slnewl(pool, 0, &lines);
  int rc = model ? table->mdleqor(&req, &fm, lines) : table->cmpeqor(&req, &fm, lines);
  screen::install(nullptr);  // a terminal is restored before anything is written
  qor::xpmlog(421, 7, name.c_str(), rc);
  std::string message = fm.message;
  while (!message.empty() && message.back() == ' ') message.pop_back();
  if (!message.empty()) std::fprintf(stderr, "%s\n", message.c_str());
  if ((req.request == qor::EditRequest::Source || req.request == qor::EditRequest::ModelSpec) &&
      rc == 0) {
    for (int i = 1, n = qor::slnitm(lines); i <= n; ++i) {
      qor::SLITEM it{};
      if (qor::slitem(lines, i, &it) == 0 && it.type == qor::kSlChar)
        std::printf("%.*s\n", it.text_len, it.text);
    }
  }
  if (pool) qor::slpool_free(pool);
  std::fflush(stdout);
  // A mapping answers the number of role items that carry an old name.
  bool good = rc == 0 || rc == 1 || (req.request == qor::EditRequest::Map && rc > 0);
  return good && faults == 0 ? 0 : 1;
}

// qor edit action: the action editor module's routines as a client calls them. NAME in the form
// LIB.CAT.ENTRY[.TYPE] is actedvr; NAME --profile is actedit (the member NAME.RISK24 of
// QORUSER.PROFILE); NAME --env LIB.ENV the method NAME of that environment. The routine's message and the editor's message line go to stderr; results
// 0 and 1 exit 0.
int run_action_editor(const std::vector<std::string>& args, std::string script) {
  using namespace qor::platform;
  std::string name, mode = "E", env;
  bool profile = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    bool more = i + 1 < args.size();
    if (a == "--mode" && more) {
      mode = args[++i];
    } else if ((a == "--script" || a == "-script") && more) {
      script = args[++i];
    } else if (a == "--profile") {
      profile = true;
    } else if (a == "--env" && more) {
      env = args[++i];
    } else if (name.empty() && !a.empty() && a[0] != '-') {
      name = a;
    } else {
      return usage();
    }
  }
  if (name.empty() || (profile && !env.empty())) return usage();
  int faults = 0;
  if (screen::select_screen(script, true, &faults) != 0) return 2;
  std::string why;
  const qor::CLSCLASS* cls = qor::clsfind("ActionEditor", &why);
  const qor::CLSMETHOD* method = nullptr;
  for (std::size_t i = 0; cls && i < cls->methods.size(); ++i)
    if (cls->methods[i].name == (profile ? "actedit" : !env.empty() ? "actedenv" : "actedvr"))
      method = &cls->methods[i];
  if (!method) {
    screen::install(nullptr);
    qor::xpmlog(screen::kScreenMessageSet, 104, "The action editor");
    return 1;
  }
  auto text = [](const std::string& t) { return qor::CLSARG{qor::kClsText, t, 0, 0}; };
  qor::CLSARG number{qor::kClsNumber, "", 0, 0};
  qor::CLSCALL call;
  call.cls = cls->name;
  call.method = method->name;
  if (profile)
    call.args = {number, text(""), number, text(mode), text(name)};
  else if (!env.empty())
    call.args = {number, text(""), text(env), text(mode), text(name)};
  else
    call.args = {number, text(""), text(name), text(mode)};
  int status = method->routine(nullptr, &call);
  screen::install(nullptr);  // a terminal is restored before anything is written
  int rc = static_cast<int>(call.args[0].number);
  qor::xpmlog(421, 7, name.c_str(), rc);
  std::string shown = call.result.substr(std::min(call.result.size(), call.result.find(' ') + 1));
  if (call.result.find(' ') != std::string::npos) std::fprintf(stderr, "%s\n", shown.c_str());
  return status == 0 && (rc == 0 || rc == 1) && faults == 0 ? 0 : 1;
}

// qor edit: the screen is chosen first (a window mode without one is refused). `qor edit cmpsub`
// runs the compiled-subroutine editor and `qor edit model` the model editor (its window in modes
// B, N and E); the other editors are not part of this build yet, so the edit then reports them as not
// available.
int run_edit(const std::vector<std::string>& args, const std::string& script) {
  using namespace qor::platform;
  if (!args.empty() && screen::upper(args[0]) == "CMPSUB")
    return run_editor(std::vector<std::string>(args.begin() + 1, args.end()), script, false);
  if (!args.empty() && screen::upper(args[0]) == "MODEL")
    return run_editor(std::vector<std::string>(args.begin() + 1, args.end()), script, true);
  if (!args.empty() && screen::upper(args[0]) == "ACTION")
    return run_action_editor(std::vector<std::string>(args.begin() + 1, args.end()), script);
  if (args.size() > 2) return usage();
  std::string mode = args.size() > 1 ? args[1] : "E";
  if (mode.size() != 1 || std::string("BNECFbnecf").find(mode) == std::string::npos) {
    qor::xpmlog(screen::kScreenMessageSet, 105, mode.c_str());
    return 2;
  }
  int faults = 0;
  int rc = screen::select_screen(script, screen::is_window_mode(mode), &faults);
  if (rc != 0) return rc;
  screen::install(nullptr);  // a terminal is restored before the message is written
  // An entry of a type that has an editor of its own names the command that edits it (a
  // SOURCE entry may be a compiled subroutine's or a model's: it is not named).
  std::string parts[3], type;
  if (four_levels(args[0], parts, &type)) {
    std::string entry = parts[0] + "." + parts[1] + "." + parts[2];
    type = screen::upper(type);
    std::string editor, how = entry;
    if (type == "RISK24") {
      editor = "action", how = args[0];
    } else if (type == "CMPSUB") {
      editor = "cmpsub";
    } else if (type == "MODEL" || type == "MODSPEC" || type == "MODPARMS") {
      editor = "model";
      if (type != "MODEL") how = args[0];
    }
    if (!editor.empty()) {
      how += " --mode " + screen::upper(mode);
      qor::xpmlog(screen::kScreenMessageSet, 107, type.c_str(), editor.c_str(), how.c_str());
      return 1;
    }
  }
  qor::xpmlog(screen::kScreenMessageSet, 104, ("The editor of " + args[0]).c_str());
  return 1;
}

// ---- qor graph ----

// qor graph LIB.MEMBER [--out DIR] [--lib LIBREF=DIR]: makes a risk-graph object, opens the data
// set, starts its display and moves through every BY group (BYGROUP 1 ... n), so that the display
// writes g<n>.svg per group and index.html into DIR (option GRAPHDIR: graphs); then ends the
// display, closes the graph and deletes the object. After a failure its text goes to stderr and
// the exit is 1 (a group that cannot be moved to does not keep the others from being drawn).
int run_graph(const std::vector<std::string>& args) {
  using namespace qor::platform;
  std::string name;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    bool more = i + 1 < args.size();
    if (a == "--out" && more) {
      set_option_text("GRAPHDIR", args[++i]);
    } else if (a == "--lib" && more) {
      const std::string& assignment = args[++i];
      std::size_t eq = assignment.find('=');
      if (eq == std::string::npos || eq == 0 || eq + 1 == assignment.size()) return usage();
      std::string ref = screen::upper(assignment.substr(0, eq)), dir = assignment.substr(eq + 1);
      if (qor::xhlasn2(ref.c_str(), dir.c_str(), -1, nullptr) != 0) {
        std::fprintf(stderr, "qor: library %s cannot be assigned to %s\n", ref.c_str(), dir.c_str());
        return 1;
      }
    } else if (name.empty() && !a.empty() && a[0] != '-') {
      name = a;
    } else {
      return usage();
    }
  }
  if (name.empty()) return usage();
  std::string message;
  int rc = output::draw_result_graph(name, nullptr, &message);
  if (rc != 0) std::fprintf(stderr, "%s\n", message.empty() ? "qor graph failed" : message.c_str());
  std::fflush(stdout);
  return rc;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace qor::platform;
  using namespace qor::platform::output;
  std::string program, script, html;
  std::vector<std::string> edit;
  std::string mode;  // "", "serve" or "worker"
  ServeOptions serve;
  int worker_fd = -1;
  std::string worker_id;
  int first = 1;
  if (argc > 1 && std::strcmp(argv[1], "call") == 0)
    return call_command(std::vector<std::string>(argv + 2, argv + argc));
  if (argc > 1 && std::strcmp(argv[1], "serve") == 0) {
    mode = "serve";
    first = 2;
  }
  for (int i = first; i < argc; ++i) {
    std::string a = argv[i];
    auto need = [&](int n) { return i + n < argc; };
    if (mode == "serve" && a == "--socket" && need(1)) {
      serve.socket = argv[++i];
    } else if (mode == "serve" && a == "--max-request" && need(1) && count_of(argv[i + 1]) > 0) {
      serve.max_request = count_of(argv[++i]);
    } else if (mode == "serve" && a == "--max-instances" && need(1) && count_of(argv[i + 1]) > 0) {
      serve.max_instances = static_cast<int>(count_of(argv[++i]));
    } else if (mode == "serve" && a == "--end-wait" && need(1) && count_of(argv[i + 1]) >= 0 &&
               count_of(argv[i + 1]) <= 86400) {
      serve.end_wait = static_cast<int>(count_of(argv[++i]));
    } else if ((a == "--trace") && need(1) && count_of(argv[i + 1]) >= 0) {
      serve.trace = static_cast<int>(count_of(argv[++i]));
    } else if (a == "--monitor") {
      serve.monitor = true;
    } else if (a == "--worker" && need(1) && count_of(argv[i + 1]) >= 0) {
      mode = "worker";
      worker_fd = static_cast<int>(count_of(argv[++i]));
    } else if (a == "--worker-id" && need(1)) {
      worker_id = argv[++i];
    } else if (a == "--generic" || a == "-generic") {
      serve.worker_arguments.push_back(a);
      set_option_text("GENERIC", "1");
    } else if (a == "-log" && need(1)) {
      std::FILE* f = open_out(argv[++i]);
      if (!f) return 2;
      set_log_stream(f);
    } else if (a == "-print" && need(1)) {
      std::FILE* f = open_out(argv[++i]);
      if (!f) return 2;
      set_listing_stream(f);
    } else if (a == "-events" && need(1)) {
      std::FILE* f = open_out(argv[++i]);
      if (!f) return 2;
      set_events_stream(f);
    } else if ((a == "--script" || a == "-script") && need(1)) {
      // The server's workers read the same screen script: their displays take their answers
      // from it.
      serve.worker_arguments.insert(serve.worker_arguments.end(), {a, argv[i + 1]});
      script = argv[++i];
    } else if (a == "edit" && program.empty() && edit.empty() && need(1)) {
      for (++i; i < argc; ++i) edit.push_back(argv[i]);
    } else if (a == "graph" && program.empty() && edit.empty() && mode.empty() && need(1)) {
      std::vector<std::string> rest(argv + i + 1, argv + argc);
      return run_graph(rest);
    } else if (a == "-html" && need(1)) {
      html = argv[++i];
    } else if (a == "-set" && need(2)) {
      serve.worker_arguments.insert(serve.worker_arguments.end(), {a, argv[i + 1], argv[i + 2]});
      set_option_variable(argv[i + 1], argv[i + 2]);
      i += 2;
    } else if (a.size() > 1 && a[0] == '-' && need(1) && is_option(a.substr(1))) {
      serve.worker_arguments.insert(serve.worker_arguments.end(), {a, argv[i + 1]});
      if (set_option_text(a.substr(1), argv[++i]) != 0) {
        std::fprintf(stderr, "qor: bad value for option %s\n", a.c_str() + 1);
        return 2;
      }
    } else if (a.size() > 1 && a[0] == '-') {
      std::fprintf(stderr, "qor: unknown argument %s\n", a.c_str());
      return usage();
    } else if (program.empty() && mode.empty()) {
      program = a;
    } else {
      return usage();
    }
  }
  if (mode == "worker" || mode == "serve") {
    int faults = 0;
    if (!script.empty() && screen::select_screen(script, false, &faults) != 0) return 2;
    if (mode == "worker") return run_worker(worker_fd, worker_id, serve.trace, serve.monitor);
    return run_server(serve);
  }
  if (!edit.empty()) return run_edit(edit, script);
  if (program.empty()) return usage();
  set_listing_pages(true);
  int faults = 0;
  if (!script.empty() && screen::select_screen(script, false, &faults) != 0) return 2;
  if (!html.empty() && open_html(html, "") != 0) return 2;
  int rc = run_program_file(program);
  if (html_is_open() && close_html() != 0 && rc == 0) rc = 1;
  if (rc == 0 && faults > 0) rc = 1;
  std::fflush(stdout);
  return rc == 0 ? 0 : (rc > 255 || rc < 0 ? 1 : rc);
}

// The qor command: runs a QOR program. Log on stderr (or -log FILE), listing on stdout (or
// -print FILE). Options: --generic, -OPTION value, -set NAME value, -events FILE, -html FILE
// (the output system's tables and graphs also as an HTML page), and --script FILE, the screen
// script that editors and displays read their commands from. `qor serve` runs the component
// server, `qor call` is its client; --worker is the server's worker mode.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/log.h"
#include "platform/kernel/log_sink.h"
#include "platform/kernel/options_store.h"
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
               "       qor serve [qor options] [--socket PATH] [--max-request BYTES]\n"
               "                 [--max-instances N] [--trace N] [--monitor]\n"
               "       qor call --socket PATH CLASS [--instance ID] METHOD|--slot N [ARG ...]\n"
               "       qor call --script FILE\n");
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

// qor edit: the screen is chosen first (a window mode without one is refused); the source
// editors are not part of this build yet, so the edit then reports them as not available.
int run_edit(const std::vector<std::string>& args, const std::string& script) {
  using namespace qor::platform;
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
  qor::xpmlog(screen::kScreenMessageSet, 104, ("The editor of " + args[0]).c_str());
  return 1;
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
      script = argv[++i];
    } else if (a == "edit" && program.empty() && edit.empty() && need(1)) {
      for (++i; i < argc; ++i) edit.push_back(argv[i]);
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
  if (mode == "worker") return run_worker(worker_fd, worker_id, serve.trace, serve.monitor);
  if (mode == "serve") return run_server(serve);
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

// The qor command: runs a QOR program. Log on stderr (or -log FILE), listing on stdout (or
// -print FILE). Options: --generic, -OPTION value, -set NAME value, -events FILE, -html FILE
// (the output system's tables and graphs also as an HTML page).
#include <cstdio>
#include <cstring>
#include <string>

#include "host/log.h"
#include "platform/kernel/log_sink.h"
#include "platform/kernel/options_store.h"
#include "platform/output/output_manager.h"
#include "platform/program/driver.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: qor [--generic] [-log FILE] [-print FILE] [-events FILE]\n"
               "           [-html FILE] [-set NAME VALUE] [-OPTION VALUE] PROGRAM.qor\n");
  return 2;
}

std::FILE* open_out(const char* path) {
  std::FILE* f = std::fopen(path, "w");
  if (!f) std::fprintf(stderr, "qor: cannot write %s\n", path);
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace qor::platform;
  using namespace qor::platform::output;
  std::string program, html;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto need = [&](int n) { return i + n < argc; };
    if (a == "--generic" || a == "-generic") {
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
    } else if (a == "-html" && need(1)) {
      html = argv[++i];
    } else if (a == "-set" && need(2)) {
      set_option_variable(argv[i + 1], argv[i + 2]);
      i += 2;
    } else if (a.size() > 1 && a[0] == '-' && need(1) && is_option(a.substr(1))) {
      if (set_option_text(a.substr(1), argv[++i]) != 0) {
        std::fprintf(stderr, "qor: bad value for option %s\n", a.c_str() + 1);
        return 2;
      }
    } else if (a.size() > 1 && a[0] == '-') {
      std::fprintf(stderr, "qor: unknown argument %s\n", a.c_str());
      return usage();
    } else if (program.empty()) {
      program = a;
    } else {
      return usage();
    }
  }
  if (program.empty()) return usage();
  set_listing_pages(true);
  if (!html.empty() && open_html(html, "") != 0) return 2;
  int rc = run_program_file(program);
  if (html_is_open() && close_html() != 0 && rc == 0) rc = 1;
  std::fflush(stdout);
  return rc == 0 ? 0 : (rc > 255 || rc < 0 ? 1 : rc);
}

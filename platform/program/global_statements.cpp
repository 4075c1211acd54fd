// Global statements the driver runs itself: OPTIONS and %PUT.
#include <cctype>
#include <sstream>

#include "host/log.h"
#include "platform/kernel/options_store.h"
#include "platform/program/driver.h"

namespace qor::platform {
namespace {

// OPTIONS name=value name noname ...;
int run_options(const Statement& st) {
  std::istringstream in(st.text);
  std::string word;
  in >> word;  // OPTIONS
  int rc = 0;
  while (in >> word) {
    std::string name = word, value;
    auto eq = word.find('=');
    if (eq != std::string::npos) {
      name = word.substr(0, eq);
      value = word.substr(eq + 1);
      if (value.empty()) in >> value;
      if (value.size() >= 2 && (value.front() == '\'' || value.front() == '"'))
        value = value.substr(1, value.size() - 2);
    } else if (is_option(name)) {
      value = "1";
    } else if (name.size() > 2 && (name[0] == 'n' || name[0] == 'N') &&
               (name[1] == 'o' || name[1] == 'O') && is_option(name.substr(2))) {
      name = name.substr(2);
      value = "0";
    }
    int r = set_option_text(name, value);
    if (r == 1) {
      xpmlog(1, 6, name.c_str());
      rc = 1;
    } else if (r == 2) {
      xpmlog(1, 7, name.c_str(), value.c_str());
      rc = 1;
    }
  }
  return rc;
}

// %PUT text;
int run_put(const Statement& st) {
  std::string text = st.text;
  std::size_t i = text.find_first_of(" \t\n");
  text = i == std::string::npos ? "" : text.substr(i + 1);
  xpslog("%s", text.c_str());
  return 0;
}

struct Registration {
  Registration() {
    register_global_statement("OPTIONS", run_options);
    register_global_statement("OPTION", run_options);
    register_global_statement("%PUT", run_put);
  }
} registration;

}  // namespace
}  // namespace qor::platform

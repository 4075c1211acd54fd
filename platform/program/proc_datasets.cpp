// PROC DATASETS LIBRARY=ref; — for now the member listing only: the members of the library with
// their member types, in the listing. Other statements of the step are not run.
#include <cctype>
#include <sstream>
#include <string>

#include "host/library.h"
#include "host/log.h"
#include "platform/library/padded_names.h"
#include "platform/program/driver.h"

namespace qor::platform {
namespace {


// The value of LIBRARY= (or LIB=, DDNAME=) on the PROC statement; WORK when absent.
std::string library_option(const std::string& text) {
  std::istringstream in(text);
  std::string word, lib = "WORK";
  while (in >> word) {
    std::string w = library::upper_text(word);
    auto eq = w.find('=');
    if (eq == std::string::npos) continue;
    std::string key = w.substr(0, eq), value = w.substr(eq + 1);
    if (value.empty()) in >> value;
    if (key == "LIBRARY" || key == "LIB" || key == "DDNAME") lib = library::upper_text(value);
  }
  return lib;
}

int run_datasets(const Step& step) {
  std::string lib = library_option(step.statements.front().text);
  XDMEMBER* members = nullptr;
  int count = 0;
  if (xdname2(lib.c_str(), "ALL", &members, &count) != 0) {
    xpmlog(39, 12, lib.c_str());
    return 1;
  }
  xpsout("Directory of library %s", lib.c_str());
  xpsout("");
  xpsout("  #  Name                              Member Type");
  for (int i = 0; i < count; ++i) {
    std::string type = members[i].memtype;
    type.erase(type.find_last_not_of(' ') + 1);
    xpsout("%3i  %-32s  %s", i + 1, members[i].name, type.c_str());
  }
  xdnamcl(members);
  return 0;
}

struct Registration {
  Registration() { register_procedure("DATASETS", run_datasets); }
} registration;

}  // namespace
}  // namespace qor::platform

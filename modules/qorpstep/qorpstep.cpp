// qorpstep: a procedure module for the tests. Its entry reads the running step through the
// host and writes to the log its name, each statement with its line and each data line. An
// option RC=n on the PROC statement sets the step's result to n; EXIT=n ends it with xexit.
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/exit.h"
#include "host/log.h"
#include "host/module.h"
#include "host/step.h"

namespace {

// The number after "KEY=" in the PROC statement, or -1.
int option_value(const std::string& statement, const char* key) {
  std::string upper = statement;
  for (auto& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  std::size_t at = upper.find(key);
  return at == std::string::npos ? -1 : std::atoi(upper.c_str() + at + std::strlen(key));
}

void qorpstep() {
  char name[33];
  int statements = 0, datalines = 0;
  if (qor::xstpinf(name, &statements, &datalines) != 0) {
    qor::xpslog("QORPSTEP: no step");
    qor::xstprc(2);
    return;
  }
  qor::xpslog("QORPSTEP: PROC %s, %i statements, %i data lines", name, statements, datalines);
  qor::XSTEPLN ln;
  for (int i = 0; i < statements; ++i) {
    if (qor::xstpstm(i, &ln) != 0) continue;
    qor::xpslog("QORPSTEP: statement %i at line %i: %*s", i, ln.line, ln.length, ln.text);
  }
  for (int i = 0; i < datalines; ++i) {
    if (qor::xstpdat(i, &ln) != 0) continue;
    qor::xpslog("QORPSTEP: data line %i: %*s", i, ln.length, ln.text);
  }
  std::string proc;  // the PROC statement; empty when the step has none
  if (qor::xstpstm(0, &ln) == 0) proc.assign(ln.text, static_cast<std::size_t>(ln.length));
  if (int rc = option_value(proc, "RC="); rc >= 0) qor::xstprc(rc);
  if (int code = option_value(proc, "EXIT="); code >= 0) qor::xexit(code);
}

}  // namespace

QOR_MODULE(QORPSTEP, "qorpstep", qorpstep, qor::kModuleProcedure)

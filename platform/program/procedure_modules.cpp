// Procedures that are the system's modules: PROC RADA, COMPILE and JWCODE run the entry of
// their module's control block, loaded with the module loader when the step is met. The host
// routines of host/step.h give the entry its step.
#include "platform/program/procedure_modules.h"

#include <algorithm>
#include <cstring>

#include "host/log.h"
#include "host/module.h"
#include "host/step.h"
#include "platform/kernel/modules.h"
#include "platform/library/librefs.h"
#include "platform/program/driver.h"

namespace qor::platform {

int run_module_procedure(const std::string& module, const Step& step) {
  const QORPCN* pcn = is_valid_name(module, 8) ? load_module(module) : nullptr;
  if (!pcn) {
    xpmlog(1, 18, step.name.c_str(), module.c_str());
    return 1;
  }
  if (pcn->kind != kModuleProcedure || !pcn->entry) {
    xpmlog(1, 19, step.name.c_str(), module.c_str());
    return 1;
  }
  // The driver has made this step the current one; the entry's result is raised through
  // xstprc or comes from xexit.
  pcn->entry();
  return 0;
}

void register_procedure_module(const std::string& procedure, const std::string& module) {
  register_procedure(procedure,
                     [module](const Step& step) { return run_module_procedure(module, step); });
}

namespace {

struct Registration {
  Registration() {
    register_procedure_module("RADA", "qorproc");
    register_procedure_module("COMPILE", "qorcompl");
    register_procedure_module("JWCODE", "qorgencd");
  }
} registration;

int line_of(const Statement& st, XSTEPLN* out) {
  out->text = st.text.data();
  out->length = static_cast<int>(st.text.size());
  out->line = st.line;
  out->column = st.column;
  return 0;
}

}  // namespace
}  // namespace qor::platform

namespace qor {

int xstpinf(char* name, int* statements, int* datalines) {
  const platform::Step* step = platform::current_step();
  if (!step) return kStepNone;
  if (name) {
    std::size_t n = std::min<std::size_t>(step->name.size(), 32);
    std::memcpy(name, step->name.data(), n);
    name[n] = 0;
  }
  if (statements) *statements = static_cast<int>(step->statements.size());
  if (datalines) *datalines = static_cast<int>(step->datalines.size());
  return 0;
}

int xstpstm(int index, XSTEPLN* statement) {
  const platform::Step* step = platform::current_step();
  if (!step) return kStepNone;
  if (!statement || index < 0 || index >= static_cast<int>(step->statements.size()))
    return kStepBadIndex;
  return platform::line_of(step->statements[static_cast<std::size_t>(index)], statement);
}

int xstpdat(int index, XSTEPLN* line) {
  const platform::Step* step = platform::current_step();
  if (!step) return kStepNone;
  if (!line || index < 0 || index >= static_cast<int>(step->datalines.size()))
    return kStepBadIndex;
  const std::string& text = step->datalines[static_cast<std::size_t>(index)];
  *line = XSTEPLN{text.data(), static_cast<int>(text.size()), 0, 1};
  return 0;
}

void xstprc(int code) { platform::raise_step_result(code); }

}  // namespace qor

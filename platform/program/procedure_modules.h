// Procedures run by the system's modules: a procedure name mapped to the module whose
// control block (kind kModuleProcedure) has the entry that runs the step.
#pragma once
#include <string>

#include "platform/program/driver.h"

namespace qor::platform {

// PROC <procedure> loads lib<module>.so and calls its entry with the step current.
void register_procedure_module(const std::string& procedure, const std::string& module);

// Runs a step through a module's entry; 1 after a message when the module cannot be loaded
// or is not a procedure module, else the step's result.
[[nodiscard]] int run_module_procedure(const std::string& module, const Step& step);

}  // namespace qor::platform

// The Risk methods that start the engine's run drivers (a project run, the pricing of a
// portfolio file, the market rates of transformation sets) and the run option block they share
// with the option methods.
#pragma once
#include "components/risk_bodies.h"

namespace qor {

struct OptionRecord;

// The instance's run option block: the option values of the project runs it starts. Null until
// the first SetRunOptions when create is false (a run then takes the project's own options, as
// RUNPROJECT does); with create, a block not set yet starts as the environment's options.
OptionRecord* run_option_block(RSKCON* con, bool create);

// Applies the ANALYSIS, OUTPUT and SYSTEM groups of the request list to block as one change;
// a list that lacks one of them changes nothing and fails the method (598/9769 naming it).
// True when applied: an option the setter refused (reported) keeps its value while the others
// are taken, and the method fails (598/9761).
bool apply_option_groups(rskdox_state* s, OptionRecord* block, const char* method);

// The bodies of the run methods; null for other slots.
RskBody risk_run_body(int slot);
// The bodies of the output list and output detail methods; null for other slots.
RskBody risk_output_body(int slot);
// The bodies of the project, analysis, run-option and trace-option methods and, after them,
// those of risk_run_body and risk_output_body.
RskBody risk_project_body(int slot);

}  // namespace qor

// The project run driver: runs one project of the open risk environment from the preparation
// through the states, the pricing, the roll-up, the completion and the outputs to the clean-up.
#pragma once

namespace qor {

struct RSKCON;
struct RSKPRJ;
struct NameHead;
struct NameListNode;
struct OptionRecord;
struct RunOptionsRecord;

// Runs the project. Name lists may be null; a null currency or name means "take the
// project's"; libref is 8 characters, in and out. 0 when the run completed, else the code of
// the step that ended it.
int rskrun(RSKCON* con, RSKPRJ* project, double date, const char* currency,
           const NameHead* output_name, const NameHead* output_path, OptionRecord* options,
           NameListNode* sources, int run_reports, const NameHead* run_name,
           RunOptionsRecord* record, char* libref);

}  // namespace qor

// Batch reports (a source file that produces a report from a run's outputs) and web reports
// (a run's result published to a web applet page): their records, definition, lookup,
// listing and freeing, and the submission of a source file that running a batch report and
// the RUNQORFILE statement share. Report names share one space with the registered reports.
#pragma once
#include <cstdint>

#include "engine/names.h"
#include "engine/output_routines.h"

namespace qor {

struct RSKCON;
struct RSKOBJF;

constexpr int kObjBatchReport = 17;
constexpr int kObjWebReport = 25;

// A batch report: a source file run over a run's outputs.
struct RSKREP {
  RSKREP* link;
  RSKNAME name;
  RSKPNAME file;  // as the user gave it
  RSKNAME type;
  RSKPNAME sample;
  std::int32_t type_code;  // 1-based position of the type in the report type names; 0 none
};

// Web report kinds.
enum WebReportKind : std::int32_t { kWebSim = 0, kWebPlc = 1, kWebPls = 2 };

// A web report. Its texts live in storage the caller provides (the environment pool); the
// address table belongs to the record.
struct RSKWEB {
  RSKWEB* link;
  RSKNAME name;
  NameHead description;  // length 0: none
  RSKNAME type;
  NameHead host;
  NameHead code_base;  // length 0: none
  std::int32_t kind;
  std::int32_t bookmark;
  NameHead* addresses;
  std::int32_t address_count;
  std::int32_t type_code;
};


// Defines a batch report; a name that is a web or registered report is refused. Outside an
// environment load the source file is looked up along the search path, and one that is not
// found is reported (the report is still defined). 0 with *out set, or 1 after a message.
[[nodiscard]] int rskrepd(RSKCON* con, RSKOBJF** out, const NameHead* name, const NameHead* description,
            const NameHead* file, const NameHead* type, const NameHead* sample,
            RSKOBJF* existing);
void rskrepf(RSKCON* con, RSKREP* report);
void rskrepp(RSKCON* con, void* record);
// Runs a batch report: submits its source file (rsksfde's result, kSourceMissing included).
[[nodiscard]] int rskrepr(RSKCON* con, RSKREP* report);

// Defines a web report over the caller's texts and address table; a name that is a batch or
// registered report is refused. 0 with *out set, or 1 after a message.
[[nodiscard]] int rskwebd(RSKCON* con, RSKOBJF** out, const NameHead* name, const NameHead* reserved,
            const NameHead* description, const NameHead* type, const NameHead* host,
            const NameHead* code_base, int kind, NameHead* addresses, int address_count,
            int bookmark, RSKOBJF* existing);
void rskwebf(RSKCON* con, RSKWEB* report);
void rskwebp(RSKCON* con, void* record);
// The three-letter text of a web report kind ("SIM", "PLC", "PLS"); "???" for another.
const char* web_kind_text(int kind);

constexpr int kSourceMissing = 2;
// Includes a source file found along the search path into a submitted program and runs it
// (length < 0: text is NUL-terminated). 0; kSourceMissing when no readable file of that name
// is found (a directory is none): nothing is submitted and nothing said, so that the caller
// names in one message what could not run; 1 when its code fails (the host's messages say
// why).
[[nodiscard]] int rsksfde(RSKCON* con, const char* text, int length);

}  // namespace qor

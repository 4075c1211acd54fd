// The archive of a run's outputs: a second library to which every output data set closed
// while the archive is active is appended, with the run's date-time, job, project and run
// name, by generated code handed to the code submission service.
#pragma once
#include <string>
#include <vector>

#include "engine/names.h"

namespace qor {

struct RSKCON;
struct RSKOUT;

// The archive of one close of a run's outputs.
struct ArchiveState {
  unsigned char active;
  char libref[8];  // blank padded
  double run_time;
  RSKNAME job;  // the host symbol SYSJOBID
};

// One piece of generated code: its text and whether it runs the queue.
struct CodePiece {
  std::string text;
  bool run;
};

// Opens the archive at path: expanded (598/1421), made when missing (598/1422) and assigned
// a library (598/1423). 0 with the archive active, or 1 with it inactive.
[[nodiscard]] int open_archive(RSKCON* con, ArchiveState* archive, const RSKOUT* output, const char* path,
                 int length);

// The code that appends member of output's library to the archive library: a reset run by
// itself, then the pieces that copy the archive's member when it exists, add the run's
// columns to the output's member and write the two together as the archive's member. Empty
// when a libref or the member name is no valid name (nothing of it reaches the code).
std::vector<CodePiece> archive_code(const ArchiveState& archive, const RSKOUT& output,
                                    const std::string& member, bool member_in_archive);

// Appends member of the output's library to the active archive; 0, or 1 when the member or a
// libref is no valid name or the submission failed.
[[nodiscard]] int append_archive(RSKCON* con, ArchiveState* archive, const RSKOUT* output,
                                 const std::string& member);

// Ends the archive: a reset run by itself (the submission's result); the archive is inactive
// after.
[[nodiscard]] int close_archive(RSKCON* con, ArchiveState* archive);

// The pieces of the generated view of kind SIMREPS or OPTRESLT in library libref; empty when
// the libref is no valid name.
std::vector<CodePiece> result_view_code(int kind, const std::string& libref);

// The code that sorts the OPTVALUE data set of library libref by analysis and frontier point
// (AnalysisNumber AnalysisPart); empty when the libref is no valid name.
std::vector<CodePiece> sort_opt_values_code(const std::string& libref);
// Submits it for the output's library (logging "Submitting SORT:" while debugging); the
// submission's result, 1 for a libref that is no valid name.
[[nodiscard]] int sort_opt_values(RSKCON* con, const RSKOUT* output);

// Hands one piece to the code submission service with the notes and the source off (on while
// debugging): queued, or with run set, run with what was queued; the service's result.
[[nodiscard]] int submit_code(RSKCON* con, const CodePiece& piece);

// A text as a single-quoted literal of the language (quotes doubled, control characters
// blanked), so no macro reference or statement in it is ever resolved or run.
std::string quoted_literal(const std::string& text);

// True for a name of 1 to max letters, digits and underscores that starts with no digit.
bool valid_code_name(const std::string& name, std::size_t max);

}  // namespace qor

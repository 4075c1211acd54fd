// The audit trail of a run context: numbered messages written one per line to the audit file
// named by option variable AUDIT_FILE (or "audit.log"), outside the log and the listing.
#pragma once
#include <cstdarg>

namespace qor {

struct RSKCON;

// Sets up the audit output at start-up: no audit output unless option variable AUDIT_FILE is
// set; then its value, with "!NAME" references expanded, is the audit file, opened by rskadti.
// 0, or 1 when no audit file at all can be assigned (the log says so; records then go to the
// listing).
[[nodiscard]] int get_audit_outfile(RSKCON* con);
// Opens the audit output: the audit path, or "audit.log" when it is empty or unusable.
// 0, or 1 when not even "audit.log" can be assigned.
[[nodiscard]] int rskadti(RSKCON* con);
// Writes one audit record: the text of message (set, number) with the arguments. 0.
int rskadtp(RSKCON* con, int set, int number, ...);
// Writes a date-time in the context's DATETIME format and width into out (room bytes,
// terminated), as the audit records show it; the number of characters written.
int audit_datetime(const RSKCON* con, double value, char* out, int room);
// Prints the text of message (set, number), cut to 513 bytes, formatted with the arguments as
// one line of the listing; a message that cannot be read prints nothing. 0.
int zxpmout(int set, int number, std::va_list args);

}  // namespace qor

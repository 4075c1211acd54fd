// Host system options (GENERIC, DEBUG, DATE, STIMER, PAPC, NOTES, SOURCE, YEARCUTOFF, the
// metadata server's METASERVER, METAREPOSITORY, METAPORT and METAUSER, ...) and option
// variables (SEARCH_PATH, RISKBOOK, RISKSAMP, QORROOT, PWPATH, AUDIT_FILE, QORMETA).
#pragma once

namespace qor {

// Getters return 0 on success, nonzero for an unknown option. Setters return 0, 1 for an
// unknown option and 2 for a value outside the option's range.
[[nodiscard]] int xoptbgt(const char* name, int* value);
[[nodiscard]] int xoptigt(const char* name, long* value);
[[nodiscard]] int xoptcgt(const char* name, char* buf, int room);
[[nodiscard]] int xoptbst(const char* name, int value);
[[nodiscard]] int xoptist(const char* name, long value);
[[nodiscard]] int xoptcst(const char* name, const char* value);
// The length of an option's text value (what xoptcgt would give); -1 for an unknown option.
long xoptclen(const char* name);

// An option variable into buf (1024 bytes); nonzero when it is not set.
int wzosvar(const char* name, char* buf);
// The same into buf of room bytes with the value's length in *length: 0, 1 when not set, or
// 0x80002011 (the buffer holds nothing) when the value needs more room than room - 1.
int wzosvar(const char* name, char* buf, int room, int* length);

}  // namespace qor

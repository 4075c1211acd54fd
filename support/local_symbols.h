// A process-wide table of numeric symbols that stands in for the host session's symbol table until
// the program driver provides one; the random streams publish SYSRANDOM here.
#pragma once

namespace qor::local_symbols {

// Sets symbol name (case as given) to value.
void set_number(const char* name, double value);
// The value of symbol name into *value; false when it was never set.
bool get_number(const char* name, double* value);

}  // namespace qor::local_symbols

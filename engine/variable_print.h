// Printing variables to the listing: one variable, or every variable by section.
#pragma once

namespace qor {

struct RSKCON;
struct RSKVAR;
class PrintLine;

// Prints var, or with a null var the sections that selector names (0 all; 1 system,
// 2 risk factors and arrays, 3 instrument, 6 reference, 7 output, 8 project, 9 state,
// 11 counterparty, 12 mitigation).
void rskvarp(RSKCON* con, RSKVAR* var, int selector);
// Adds one variable's description to line, which it then ends.
void print_variable(RSKCON* con, PrintLine& line, RSKVAR* var);

}  // namespace qor
